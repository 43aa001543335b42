# GoogleTest for a Windows build: Debian ships no mingw build of it, so it is
# built here from Debian's own source (package googletest), once per build
# folder, with the targets the tests link.
set(BRV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source to build for Windows")
if(NOT EXISTS ${BRV_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${BRV_GTEST_SOURCE}: install the package googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It names its targets GTest::gtest, GTest::gtest_main and GTest::gmock itself.
add_subdirectory(${BRV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
