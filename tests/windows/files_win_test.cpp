// Files on Windows: names in the system code page, bytes as stored, and
// shared with the system's own readers and writers.
#include <windows.h>
// Its A-or-W macro would rename our function of this name.
#undef GetPrivateProfileString

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "picturefile.h"
#include "profile.h"
#include "sysfile.h"
#include "window.h"

namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, temp);
    // A folder whose name is not ASCII: "Café" in the system code page.
    folder_ = std::string(temp) + "brvfiles-" + std::to_string(::GetCurrentProcessId()) + "-caf\xE9";
    ASSERT_TRUE(::CreateDirectoryA(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const std::string& f : made_) ::DeleteFileA(f.c_str());
    ::RemoveDirectoryA(folder_.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "\\" + name;
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD wrote = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    ::CloseHandle(h);
    made_.push_back(path);
    return path;
  }
  std::string folder_;
  std::vector<std::string> made_;
};

TEST_F(FilesTest, NamesInTheSystemCodePage) {
  const std::string page = write("intro\xE9.ini", "[P1]\r\nTitle=Hi\r\n");
  EXPECT_TRUE(brv::IsExistingFile(page));
  EXPECT_FALSE(brv::IsExistingFile(folder_));
  EXPECT_FALSE(brv::IsExistingFile(folder_ + "\\missing.ini"));
  EXPECT_EQ(brv::ProfileFile(page).getString("P1", "Title", "DEF"), "Hi");
  EXPECT_EQ(brv::GetPrivateProfileString("P1", "Title", "DEF", 4096, page), "Hi");
  const std::string picture = write("logo\xE9.bmp", "");
  const auto found = brv::FindPicture(picture);
  ASSERT_TRUE(found.has_value());
  std::string spelt = found->Path;  // found with "/", as the page logic spells a path
  for (char& c : spelt) c = c == '/' ? '\\' : c;
  EXPECT_EQ(spelt, picture);
}

// CR LF, a lone CR and Ctrl-Z come as they are stored: no text mode.
TEST_F(FilesTest, BytesAsStored) {
  const std::string bytes = std::string("[P1]\r\nTitle=a\rb\x1a\r\n\x1a", 20);
  const std::string path = write("bytes.ini", bytes);
  std::string read;
  int error = 0;
  ASSERT_TRUE(brv::ReadWholeFile(path, read, nullptr, error));
  EXPECT_EQ(read, bytes);
}

// Held open by us, the file can still be written and deleted by a host.
TEST_F(FilesTest, OpenForReadingLetsAHostWriteAndDelete) {
  const std::string path = write("held.ini", "[Brivant]\r\nDontShowIntro=0\r\n");
  const brv::Fd held = brv::OpenForReading(path);
  ASSERT_TRUE(held);
  EXPECT_TRUE(::WritePrivateProfileStringA("Brivant", "DontShowIntro", "1", path.c_str())) << ::GetLastError();
  char value[4] = {};
  ::GetPrivateProfileStringA("Brivant", "DontShowIntro", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "1");
  EXPECT_TRUE(::DeleteFileA(path.c_str())) << ::GetLastError();
  errno = 0;
  EXPECT_FALSE(brv::OpenForReading(folder_));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
