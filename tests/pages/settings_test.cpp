#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#undef GetPrivateProfileString
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "profile.h"
#include "tempfolder.h"

namespace {

using brvtest::ReadFile;
using brvtest::TempFolder;
using brvtest::WriteFile;

#ifdef _WIN32
// On Windows the system's own writer stores the setting and lays the file
// out its own way: what must hold there is that every value reads, by the
// system's reader, as in the bytes our writer's rule gives, which the Linux
// build stores and which are held to that rule here.
void ExpectSavedKeepingTheRest(const std::string& path, const std::string& before, bool checked,
                               const std::string& after) {
  EXPECT_EQ(brv::ProfileWithValue(before, brv::kSettingsSection, brv::kDontShowKey, checked ? "1" : "0"),
            after);
  const brv::ProfileFile expected = brv::ProfileFile::FromBytes(after);
  for (const char* section : {"Window", "Brivant", "Other", "Last"}) {
    for (const char* key : {"Left", "DontShowIntro", "Language", "A", "X"}) {
      EXPECT_EQ(brv::GetPrivateProfileString(section, key, "<def>", brv::kProfileBufferSize, path),
                expected.getString(section, key, "<def>"))
          << "[" << section << "] " << key << " in " << after;
    }
  }
}
#else
// The bytes the setting left in the file.
void ExpectSavedKeepingTheRest(const std::string& path, const std::string&, bool, const std::string& after) {
  EXPECT_EQ(ReadFile(path), after);
}
#endif

// Where the settings file is depends on the environment only on Linux.
#ifndef _WIN32
// Sets an environment variable for one scope and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsFilePath, Folders) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* path;
  };
  const Case cases[] = {
      {"/x/conf", "/x/conf/Brivant.ini"},
      {"", "/home/u/.config/Brivant.ini"},
      {nullptr, "/home/u/.config/Brivant.ini"},
      // A relative folder is ignored, as if unset.
      {"conf", "/home/u/.config/Brivant.ini"},
      {"./conf", "/home/u/.config/Brivant.ini"},
      {"../x", "/home/u/.config/Brivant.ini"},
      {" /x/conf", "/home/u/.config/Brivant.ini"},
  };
  for (const Case& c : cases) {
    EnvVar xdg("XDG_CONFIG_HOME", c.xdg);
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(brv::SettingsFilePath(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    const std::string path = brv::SettingsFilePath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/.config/Brivant.ini")) << path;
  }
}
#else
// The bare name, which the system's profile functions take for the Windows
// folder's file. The host tests, which keep that file too, run alone.
TEST(SettingsFilePath, Folders) {
  ASSERT_EQ(brv::SettingsFilePath(), "Brivant.ini");
  char folder[MAX_PATH + 1] = {};
  ASSERT_NE(::GetWindowsDirectoryA(folder, MAX_PATH), 0u);
  const std::string file = std::string(folder) + "\\Brivant.ini";
  const std::string before = ReadFile(file);
  const bool existed = std::filesystem::exists(file);
  WriteFile(file, "[Brivant]\r\nDontShowIntro=1\r\n");
  EXPECT_TRUE(brv::LoadDontShowIntro(brv::SettingsFilePath()));
  ASSERT_TRUE(brv::SaveDontShowIntro(brv::SettingsFilePath(), false));
  EXPECT_FALSE(brv::LoadDontShowIntro(file));
  if (existed) {
    WriteFile(file, before);
  } else {
    std::filesystem::remove(file);
  }
}
#endif

struct LoadCase {
  std::string file;  // empty: no file at all
  bool checked;
};

TEST(LoadDontShowIntro, Table) {
  // The numeric cases fit a value cut to its low byte: 257 leaves 1 and counts as checked, 256
  // leaves 0 and does not. For the twelve-character limit, thirteen characters ending in 1 lose
  // that 1 and read as 0, while 0000000000010 loses only its last 0 and reads as 1.
  const LoadCase cases[] = {
      {"[Brivant]\nDontShowIntro=1\n", true},
      {"[Brivant]\nDontShowIntro=2\n", true},
      {"[Brivant]\nDontShowIntro=257\n", true},
      {"[Brivant]\nDontShowIntro=-1\n", true},
      {"[Brivant]\nDontShowIntro=$FF\n", true},
      {"[Brivant]\nDontShowIntro=0\n", false},
      {"[Brivant]\nDontShowIntro=256\n", false},
      {"[Brivant]\nDontShowIntro=yes\n", false},
      {"[Brivant]\nDontShowIntro=\n", false},
      {"[Brivant]\nOther=1\n", false},
      {"[Other]\nDontShowIntro=1\n", false},
      {"", false},
      {"[Brivant]\nDontShowIntro= 1 \n", true},
      {"[Brivant]\nDontShowIntro=\"1\"\n", true},
      {"[Brivant]\nDontShowIntro=' 1'\n", true},
      {"[bRiVaNt]\r\ndontshowintro=1", true},
      // Twelve characters are read, so a long value is cut to a number.
      {"[Brivant]\nDontShowIntro=000000000001\n", true},
      {"[Brivant]\nDontShowIntro=0000000000001\n", false},
      {"[Brivant]\nDontShowIntro=0000000000010\n", true},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the case without a file from finding the one written before
    // it.
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    if (!c.file.empty()) WriteFile(path, c.file);
    EXPECT_EQ(brv::LoadDontShowIntro(path), c.checked) << c.file;
    // Loading never writes.
    if (c.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(ReadFile(path), c.file);
    }
  }
}

TEST(SaveDontShowIntro, PreservesEveryOtherByte) {
  const std::string before =
      "\xEF\xBB\xBF; host settings\r\n"
      "[Window]\r\nLeft=10\r\n\r\n"
      "[bRiVaNt]\r\n  dontshowintro = 0\r\nLanguage=de\r\n\r\n"
      "[Brivant]\r\nDontShowIntro=0\r\n"
      "[Last]\r\nX=\"quoted\"";
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, before);
  ASSERT_TRUE(brv::SaveDontShowIntro(path, true));
  const std::string on =
      "\xEF\xBB\xBF; host settings\r\n"
      "[Window]\r\nLeft=10\r\n\r\n"
      "[bRiVaNt]\r\n  dontshowintro =1\r\nLanguage=de\r\n\r\n"
      "[Brivant]\r\nDontShowIntro=0\r\n"
      "[Last]\r\nX=\"quoted\"";
  ExpectSavedKeepingTheRest(path, before, true, on);
  EXPECT_TRUE(brv::LoadDontShowIntro(path));
  ASSERT_TRUE(brv::SaveDontShowIntro(path, false));
  std::string off = on;
  off.replace(off.find("intro =1"), 8, "intro =0");
  ExpectSavedKeepingTheRest(path, on, false, off);
  EXPECT_FALSE(brv::LoadDontShowIntro(path));
}

TEST(SaveDontShowIntro, AddsKeyAndSectionKeepingTheFileStyle) {
  const std::pair<std::string, std::string> cases[] = {
      {"[Brivant]\r\nLanguage=de", "[Brivant]\r\nLanguage=de\r\nDontShowIntro=1\r\n"},
      {"[Other]\nA=1\n", "[Other]\nA=1\n[Brivant]\nDontShowIntro=1\n"},
      {"; only a comment", "; only a comment\n[Brivant]\nDontShowIntro=1\n"},
  };
  for (const auto& [before, after] : cases) {
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    WriteFile(path, before);
    ASSERT_TRUE(brv::SaveDontShowIntro(path, true));
    ExpectSavedKeepingTheRest(path, before, true, after);
  }
}

// On Windows the file's folder is the Windows folder, which is there.
#ifndef _WIN32
TEST(SaveDontShowIntro, CreatesFolderAndFile) {
  TempFolder dir;
  const std::string path = dir.file("config/deeper/Brivant.ini");
  ASSERT_TRUE(brv::SaveDontShowIntro(path, true));
  EXPECT_EQ(ReadFile(path), "[Brivant]\nDontShowIntro=1\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(brv::SaveDontShowIntro(path, false));
  EXPECT_EQ(ReadFile(path), "[Brivant]\nDontShowIntro=0\n");
}
#endif

TEST(SaveDontShowIntro, ToggleWritesEachTime) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  for (const bool state : {true, false, true, true, false}) {
    ASSERT_TRUE(brv::SaveDontShowIntro(path, state));
    EXPECT_EQ(brv::LoadDontShowIntro(path), state);
  }
#ifdef _WIN32
  EXPECT_EQ(ReadFile(path), "[Brivant]\r\nDontShowIntro=0\r\n");  // the system's own line ends
#else
  EXPECT_EQ(ReadFile(path), "[Brivant]\nDontShowIntro=0\n");
#endif
}

TEST(SaveDontShowIntro, UnwritableFolderReportsFailure) {
  TempFolder dir;
#ifdef _WIN32
  const bool root = true;  // no modes to take away: the case that holds for anyone
#else
  const bool root = ::geteuid() == 0;
#endif
  if (root) {
    // Permissions do not stop root; a folder below a regular file cannot be
    // made by anyone.
    WriteFile(dir.file("notafolder"), "x");
    EXPECT_FALSE(brv::SaveDontShowIntro(dir.file("notafolder/Brivant.ini"), true));
    EXPECT_EQ(ReadFile(dir.file("notafolder")), "x");
    EXPECT_FALSE(brv::SaveDontShowIntro(dir.file("notafolder/sub/Brivant.ini"), true));
  } else {
    const std::string folder = dir.file("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Brivant.ini";
    WriteFile(path, "[Brivant]\nDontShowIntro=0\n");
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    // No new file can be made there, nor a new folder.
    EXPECT_FALSE(brv::SaveDontShowIntro(folder + "/Other.ini", true));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Other.ini"));
    EXPECT_FALSE(brv::SaveDontShowIntro(folder + "/new/Brivant.ini", true));
    // The file that is there and may be written is rewritten in place.
    EXPECT_TRUE(brv::SaveDontShowIntro(path, true));
    EXPECT_EQ(ReadFile(path), "[Brivant]\nDontShowIntro=1\n");
  }
}

#ifndef _WIN32
TEST(SaveDontShowIntro, SymbolicLinkStaysALink) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("shared"));
  const std::string target = dir.file("shared/Brivant.ini");
  WriteFile(target, "[Brivant]\nDontShowIntro=0\n");
  std::filesystem::create_directory(dir.file("config"));
  const std::string link = dir.file("config/Brivant.ini");
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(brv::SaveDontShowIntro(link, true));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[Brivant]\nDontShowIntro=1\n");
  EXPECT_TRUE(brv::LoadDontShowIntro(link));
}
#endif

}  // namespace

// Our own writer and reader: the Windows build uses the system's.
#ifndef _WIN32
namespace {

// A read-only settings file stays as it is, even where the folder would let
// a new file be renamed over it; the write fails as a failed write does.
TEST(SaveDontShowIntro, ReadOnlyFileStaysAsItIs) {
  for (const mode_t mode : {0444, 0400}) {
    SCOPED_TRACE(mode);
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    WriteFile(path, "[Brivant]\nDontShowIntro=0\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_FALSE(brv::SaveDontShowIntro(path, true));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(path), "[Brivant]\nDontShowIntro=0\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, mode);
  }
}

// Lines across the pieces a file is read in: a CR LF split between two, a
// header longer than a piece, a line longer than what is kept of it.
TEST(SaveDontShowIntro, LinesAcrossPiecesAreWrittenAsWhole) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string pad(kPiece - std::string("[A]\r\nX=").size() - 1, 'x');
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    bool wantedBefore;
  };
  const std::string longName(3 * kPiece, 'n');
  const Case cases[] = {
      {"CR LF split", "[A]\r\nX=" + pad + "\r\n[Brivant]\r\nK=1\r\n",
       "[A]\r\nX=" + pad + "\r\n[Brivant]\r\nK=1\r\nDontShowIntro=1\r\n", false},
      {"a key after a CR LF split", "[Brivant]\r\nX=" + pad.substr(4) + "\r\nDontShowIntro=0\r\n",
       "[Brivant]\r\nX=" + pad.substr(4) + "\r\nDontShowIntro=1\r\n", false},
      {"a long header of another name", "[" + longName + "]\nDontShowIntro=1\n[Brivant]\n",
       "[" + longName + "]\nDontShowIntro=1\n[Brivant]\nDontShowIntro=1\n", false},
      {"a long line that is no header", "[Brivant" + std::string(2 * kPiece, ' ') + "]x]\nDontShowIntro=1\n",
       "[Brivant" + std::string(2 * kPiece, ' ') + "]x]\nDontShowIntro=1\n[Brivant]\nDontShowIntro=1\n", false},
      {"a header with long blanks", "[Brivant" + std::string(2 * kPiece, ' ') + "]\nDontShowIntro=1\n",
       "[Brivant" + std::string(2 * kPiece, ' ') + "]\nDontShowIntro=1\n", true},
      {"a long value before the key", "[Brivant]\nA=" + longName + "\nDontShowIntro=1",
       "[Brivant]\nA=" + longName + "\nDontShowIntro=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    WriteFile(path, c.before);
    EXPECT_EQ(brv::LoadDontShowIntro(path), c.wantedBefore);
    ASSERT_TRUE(brv::SaveDontShowIntro(path, true));
    EXPECT_TRUE(ReadFile(path) == c.after) << "the file is not as it should be";
    EXPECT_TRUE(brv::LoadDontShowIntro(path));
  }
}

// The memory this process has mapped now.
std::size_t MappedBytes() {
  std::size_t pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A settings file larger than the memory the process may have is read and
// written all the same: in a child whose address space may grow by 16 MB,
// a 48 MB file is read and its one value changed.
TEST(SaveDontShowIntro, AFileLargerThanTheMemoryAllowed) {
  constexpr std::size_t kMb = 1024 * 1024;
  std::string filler;
  for (int i = 0; filler.size() < 48 * kMb; ++i) filler += "Key" + std::to_string(i) + "=some value\n";
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    bool wantedBefore;
  };
  const Case cases[] = {
      {"the key first in a large section", "[Brivant]\nDontShowIntro=1\n" + filler,
       "[Brivant]\nDontShowIntro=0\n" + filler, true},
      {"the key last in a large section", "[Brivant]\n" + filler + "DontShowIntro=1\n",
       "[Brivant]\n" + filler + "DontShowIntro=0\n", true},
      {"the section after a large one", "[Host]\n" + filler + "[Brivant]\n",
       "[Host]\n" + filler + "[Brivant]\nDontShowIntro=0\n", false},
      {"one large line", "[Brivant]\nX=" + std::string(48 * kMb, 'v') + "\n",
       "[Brivant]\nX=" + std::string(48 * kMb, 'v') + "\nDontShowIntro=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    WriteFile(path, c.before);
    const std::size_t bound = MappedBytes() + 16 * kMb;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit limit{bound, bound};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
      int error = 0;
      const brv::Wanted wanted = brv::ReadWanted(path, &error);
      if (wanted == brv::Wanted::Unreadable) ::_exit(4);
      if ((wanted == brv::Wanted::DontShow) != c.wantedBefore) ::_exit(5);
      // Written twice: the second time the value is there as it should be.
      ::_exit(brv::SaveDontShowIntro(path, true) && brv::SaveDontShowIntro(path, false) ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: not read in the memory allowed; 5: read wrong; 6: not written";
    EXPECT_TRUE(ReadFile(path) == c.after) << "the file is not as it should be";
  }
}

// A file that cannot be read is no answer: `--wanted` tells it from "show".
TEST(ReadWanted, AFileThatCannotBeReadIsNoAnswer) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("folder.ini"));
  int error = 0;
  EXPECT_EQ(brv::ReadWanted(dir.file("folder.ini"), &error), brv::Wanted::Unreadable);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(brv::ReadWanted(dir.file("missing.ini"), &error), brv::Wanted::Show);
  WriteFile(dir.file("set.ini"), "[Brivant]\nDontShowIntro=1\n");
  EXPECT_EQ(brv::ReadWanted(dir.file("set.ini"), &error), brv::Wanted::DontShow);
  EXPECT_EQ(error, 0);
}

}  // namespace
#endif  // _WIN32
