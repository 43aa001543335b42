// A Windows host beside the intro: it keeps "Brivant.ini" through the
// system's profile functions with the bare name, so in the Windows folder,
// and the intro must read and write the same file. Runs brvintro.exe as a
// host would, with a bound on every wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "settings.h"

namespace {

constexpr DWORD kWaitMs = 30000;

std::string WindowsFolderFile() {
  char folder[MAX_PATH + 1] = {};
  ::GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\Brivant.ini";
}

// The exit code of `command`, started in `folder` (the host's, when empty).
DWORD ExitCodeOf(const std::string& command, const std::string& folder = {}) {
  std::string line = command;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &start, &process)) {
    ADD_FAILURE() << "cannot start " << command;
    return 255;
  }
  DWORD code = 255;
  if (::WaitForSingleObject(process.hProcess, kWaitMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << command << " did not end within " << kWaitMs << " ms";
    ::TerminateProcess(process.hProcess, 255);
  } else {
    ::GetExitCodeProcess(process.hProcess, &code);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

std::string Intro(const char* words) { return std::string("\"") + BRV_INTRO + "\" " + words; }

class HostTest : public testing::Test {
 protected:
  void SetUp() override { ::DeleteFileA(WindowsFolderFile().c_str()); }
  void TearDown() override { ::DeleteFileA(WindowsFolderFile().c_str()); }
};

// What the host stores, as it stores it; then what the intro makes of it.
TEST_F(HostTest, WantedReadsWhatTheHostWrote) {
  const struct {
    const char* stored;  // nullptr: no key at all
    bool ticked;
  } cases[] = {
      {nullptr, false}, {"1", true},    {"0", false},     {"\"1\"", true},  {"'1'", true},
      {"  1  ", true},  {"2", true},    {"256", false},   {"257", true},    {"-1", true},
      {"$FF", true},    {"$100", false}, {"$101", true},  {"", false},      {"yes", false},
  };
  for (const auto& c : cases) {
    ::DeleteFileA(WindowsFolderFile().c_str());
    if (c.stored) {
      ASSERT_TRUE(::WritePrivateProfileStringA("Brivant", "DontShowIntro", c.stored, "Brivant.ini"));
    }
    // Exit 1: "Don't Show This" is ticked, the intro is not wanted.
    EXPECT_EQ(ExitCodeOf(Intro("--wanted")), c.ticked ? 1u : 0u) << (c.stored ? c.stored : "(no key)");
  }
}

// The bare name is the Windows folder's file, never the current folder's.
TEST_F(HostTest, WantedIgnoresAFileInTheCurrentFolder) {
  char temp[MAX_PATH + 1] = {};
  ::GetTempPathA(MAX_PATH, temp);
  const std::string here = std::string(temp) + "brvhost-" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(here.c_str(), nullptr);
  const std::string local = here + "\\Brivant.ini";
  std::ofstream(local, std::ios::binary) << "[Brivant]\r\nDontShowIntro=1\r\n";
  ASSERT_TRUE(::WritePrivateProfileStringA("Brivant", "DontShowIntro", "0", "Brivant.ini"));
  EXPECT_EQ(ExitCodeOf(Intro("--wanted"), here), 0u);
  ::DeleteFileA(local.c_str());
  ::RemoveDirectoryA(here.c_str());
}

// The intro's own write lands where the host reads, and loading writes
// nothing.
TEST_F(HostTest, TheHostReadsWhatTheIntroWrote) {
  EXPECT_FALSE(brv::LoadDontShowIntro(brv::SettingsFilePath()));
  EXPECT_EQ(::GetFileAttributesA(WindowsFolderFile().c_str()), INVALID_FILE_ATTRIBUTES);
  for (const bool ticked : {true, false, true}) {
    ASSERT_TRUE(brv::SaveDontShowIntro(brv::SettingsFilePath(), ticked));
    char value[16] = {};
    ::GetPrivateProfileStringA("Brivant", "DontShowIntro", "missing", value, sizeof value, "Brivant.ini");
    EXPECT_STREQ(value, ticked ? "1" : "0");
    EXPECT_EQ(ExitCodeOf(Intro("--wanted")), ticked ? 1u : 0u);
  }
  // The host's other keys stay.
  ASSERT_TRUE(::WritePrivateProfileStringA("Brivant", "Other", "kept", "Brivant.ini"));
  ASSERT_TRUE(brv::SaveDontShowIntro(brv::SettingsFilePath(), false));
  char other[16] = {};
  ::GetPrivateProfileStringA("Brivant", "Other", "", other, sizeof other, "Brivant.ini");
  EXPECT_STREQ(other, "kept");
}

// A running copy is the mutex named after the program file: held here, it
// makes --running answer 0 and a plain start end at once with 0, as a
// second copy does; without it a plain start says it has no window.
TEST(SingleInstance, TheMutexNamedAfterTheProgramFile) {
  EXPECT_EQ(ExitCodeOf(Intro("--running")), 1u);
  EXPECT_EQ(ExitCodeOf(Intro("3")), 1u);  // a first copy: no window in this build
  HANDLE held = ::CreateMutexA(nullptr, FALSE, "brvintro.exe");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ExitCodeOf(Intro("--running")), 0u);
  EXPECT_EQ(ExitCodeOf(Intro("3")), 0u);  // a second copy ends silently
  // Another file name, even in letter case alone, is another program.
  char temp[MAX_PATH + 1] = {};
  ::GetTempPathA(MAX_PATH, temp);
  const std::string other = std::string(temp) + "BRVINTRO-" + std::to_string(::GetCurrentProcessId()) + ".exe";
  ASSERT_TRUE(::CopyFileA(BRV_INTRO, other.c_str(), FALSE));
  EXPECT_EQ(ExitCodeOf("\"" + other + "\" --running"), 1u);
  ::DeleteFileA(other.c_str());
  ::CloseHandle(held);
  EXPECT_EQ(ExitCodeOf(Intro("--running")), 1u);
}

}  // namespace
