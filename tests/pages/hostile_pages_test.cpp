// Page files no author would write: huge, many-sectioned, binary, changing
// under the window. Each shows its pages (or empty ones) without a crash; the
// time each takes is printed, not asserted.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "fake_window.h"
#include "fd.h"
#include "form.h"
#include "pagefile.h"
#include "settings.h"

namespace brv {
namespace {

using namespace std::string_literals;
using testing::FakeWindow;
using testing::TempDir;

class Stopwatch {
 public:
  explicit Stopwatch(std::string what) : what_(std::move(what)), t0_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count();
    std::cout << "[ figures  ] " << what_ << ": " << ms << " ms\n";
  }

 private:
  std::string what_;
  std::chrono::steady_clock::time_point t0_;
};

// Writes `block` `times` times, then `tail`.
void WriteRepeated(const std::string& path, const std::string& block, int times, const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < times; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out << tail;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

struct Shown {
  std::int32_t page;
  std::string title;  // expected title
  std::int32_t next;  // expected NextPage
};

struct HostileCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::vector<Shown> pages;
};

std::string Words(std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "word ";
  s.resize(bytes);
  return s;
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  cases.push_back({"100 MB page file, the page at its end",
                   [](const std::string& path) {
                     std::string block;
                     for (int i = 0; block.size() < (1 << 20); ++i) {
                       block += "[Other" + std::to_string(i) + "]\nTitle=not this one\nL1=C,filler filler\n";
                     }
                     block.resize(1 << 20);
                     block += "\n";
                     WriteRepeated(path, block, 100, "[P1]\nTitle=End\nNext=7\n");
                   },
                   {{1, "End", 7}, {2, "", 3}}});
  cases.push_back({"a million sections",
                   [](const std::string& path) {
                     std::string all;
                     for (int i = 1; i <= 1000000; ++i)
                       all += "[P" + std::to_string(i) + "]\nTitle=t" + std::to_string(i) + "\n";
                     WriteRepeated(path, all, 1, "");
                   },
                   {{1, "t1", 2}, {500000, "t500000", 500001}, {1000000, "t1000000", 1000001}, {0, "", 1}}});
  cases.push_back(
      {"a section of 10,000 keys",
       [](const std::string& path) {
         std::string all = "[P1]\n";
         for (int i = 0; i < 10000; ++i)
           all.append("K").append(std::to_string(i)).append("=").append(std::to_string(i)).append("\n");
         all += "Title=Last\nNext=$10\nL10=@3,ten\n[P2]\nTitle=Two\n";
         WriteRepeated(path, all, 1, "");
       },
       {{1, "Last", 16}, {2, "Two", 3}}});
  cases.push_back({"lines of a megabyte",
                   [](const std::string& path) {
                     const std::string mb = Words(1 << 20);
                     WriteRepeated(path,
                                   mb + "\n[P1]\nTitle=" + mb + "\nL1=C," + mb +
                                       "\nL2=" + std::string(1 << 20, 'x') + "\nB3=L," + mb +
                                       "\nNext=" + std::string(1 << 20, '9') + "\n",
                                   1, "");
                   },
                   {{1, TrimControls(Words(4095)), 0}}});
  cases.push_back({"NUL and every other byte",
                   [](const std::string& path) {
                     std::string all;
                     for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
                     std::string page = "[P1]\nTitle=a\0b\nL1=C,"s + all +
                                        "\nL2=\0\0\0\nB1=\0.bmp\n[P\0"
                                        "2]\nTitle=x\n"s;
                     WriteRepeated(path, all + "\n" + page, 1, all);
                   },
                   {{1, "a", 2}, {2, "", 3}}});
  cases.push_back({"a megabyte of random bytes",
                   [](const std::string& path) {
                     std::mt19937 random(8);
                     std::string all(1 << 20, '\0');
                     for (char& c : all) c = static_cast<char>(random() & 0xFF);
                     WriteRepeated(path, all, 1, "\n[P1]\nTitle=found\n");
                   },
                   {{1, "found", 2}, {-1, "", 0}}});
  return cases;
}

TEST(HostilePages, EachShowsItsPagesWithoutACrash) {
  for (const HostileCase& c : Cases()) {
    TempDir dir;
    const std::string path = dir.file("pages.ini");
    {
      Stopwatch w(std::string(c.name) + ", writing it");
      c.make(path);
    }
    FakeWindow window;
    IntroForm form(window);
    form.FormCreate({{"1", path}, "/", dir.file("Brivant.ini")});
    for (const Shown& s : c.pages) {
      {
        Stopwatch w(std::string(c.name) + ", page " + std::to_string(s.page));
        form.ShowPage(s.page);
      }
      EXPECT_EQ(form.view().TitleText, s.title) << c.name << ", page " << s.page;
      EXPECT_EQ(form.fields().NextPage, s.next) << c.name << ", page " << s.page;
      EXPECT_EQ(form.view().PageNumberText, "- " + std::to_string(s.page) + " -");
      for (const LineView& l : form.view().Lines) {
        EXPECT_TRUE(!l.Visible || !l.Text.empty()) << c.name;
        EXPECT_LT(l.Text.size(), 4096u) << c.name;
      }
    }
  }
}

TEST(HostilePages, LongLinesAreCutToTheBufferAndMeasuredToTheirStart) {
  TempDir dir;
  const std::string path =
      dir.write("pages.ini", "[P1]\nL1=C," + Words(1 << 20) + "\nL2=" + std::string(1 << 20, 'x') + "\n");
  FakeWindow window;
  IntroForm form(window);
  form.FormCreate({{"1", path}, "/", dir.file("Brivant.ini")});
  form.ShowPage(1);
  const LineView& l1 = form.view().Lines[0];
  const LineView& l2 = form.view().Lines[1];
  // 4095 characters read, "C," taken off.
  EXPECT_EQ(l1.Text, Words(4093));
  EXPECT_EQ(l2.Text, std::string(4095, 'x'));
  // Only the first 255 characters are measured: one word of 255 x's.
  EXPECT_EQ(l2.Width, 255 * 7 + 2);
  EXPECT_EQ(l2.Height, 18);
}

TEST(HostilePages, FileChangedBetweenTwoPageChanges) {
  TempDir dir;
  const std::string path = dir.write("pages.ini", "[P1]\nTitle=One\nNext=2\n[P2]\nTitle=Two\n");
  FakeWindow window;
  IntroForm form(window);
  form.FormCreate({{"1", path}, "/", dir.file("Brivant.ini")});
  form.FormShow();
  ASSERT_EQ(form.view().TitleText, "One");

  // Replaced by another file under the same name: the next page comes from it.
  const std::string other = dir.write("new.ini", "[P2]\nTitle=New two\nNext=5\nL1=@1,back\n");
  std::filesystem::rename(other, path);
  form.NextClick();
  EXPECT_EQ(form.view().TitleText, "New two");
  EXPECT_EQ(form.fields().NextPage, 5);
  EXPECT_TRUE(form.view().Lines[0].Visible);

  // Truncated to nothing: an empty page whose Next and Back are its neighbours.
  std::filesystem::resize_file(path, 0);
  form.TxtClick(1);
  EXPECT_EQ(form.view().TitleText, "");
  EXPECT_EQ(form.view().PageNumberText, "- 1 -");
  EXPECT_EQ(form.fields().NextPage, 2);
  EXPECT_EQ(form.fields().BackPage, 0);

  // Cut in the middle of a line: what is there is read.
  dir.write("pages.ini", "[P2]\nTitle=Half writ");
  form.NextClick();
  EXPECT_EQ(form.view().TitleText, "Half writ");

  // Deleted: nothing shown, both buttons off, the page number stays.
  std::filesystem::remove(path);
  form.ShowPage(3);
  EXPECT_EQ(form.view().TitleText, "");
  EXPECT_EQ(form.view().PageNumberText, "- 2 -");
  EXPECT_EQ(form.fields().NextPage, 0);
  EXPECT_FALSE(form.view().NextEnabled);

  // A folder in its place counts as missing; a file again shows again.
  std::filesystem::create_directory(path);
  form.ShowPage(1);
  EXPECT_EQ(form.fields().NextPage, 0);
  std::filesystem::remove(path);
  dir.write("pages.ini", "[P1]\nTitle=Back again\n");
  form.ShowPage(1);
  EXPECT_EQ(form.view().TitleText, "Back again");
}

// Windows has neither FIFOs nor such devices.
#ifndef _WIN32
TEST(HostilePages, DeviceOrFifoAsPageFileIsAnEmptyFile) {
  // /dev/zero never ends and a FIFO without a writer blocks whoever opens it:
  // neither may take the window's memory or hang it.
  TempDir dir;
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {std::string("/dev/zero"), std::string("/dev/null"), fifo}) {
    const std::string path = dir.file("pages.ini");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    FakeWindow window;
    IntroForm form(window);
    form.FormCreate({{"4", path}, "/", target});  // the settings file too
    EXPECT_FALSE(window.dontShowChecked) << target;
    {
      Stopwatch w("page file " + target);
      form.FormShow();
    }
    EXPECT_EQ(form.view().PageNumberText, "- 4 -") << target;
    EXPECT_EQ(form.view().TitleText, "") << target;
    EXPECT_EQ(form.fields().NextPage, 5) << target;
    EXPECT_EQ(form.fields().BackPage, 3) << target;
    // Writing the setting there is refused, without reading it first.
    EXPECT_FALSE(SaveDontShowIntro(target, true)) << target;
  }
}
#endif

// A page file that exists but cannot be opened (here a socket, which no one
// opens, or on Windows a file another program holds without sharing it; an
// unreadable file is another) is an existing page file without sections,
// not a missing one.
TEST(HostilePages, PageFileThatCannotBeOpenedIsAnEmptyFile) {
  TempDir dir;
  const std::string path = dir.file("pages.ini");
#ifdef _WIN32
  dir.write("pages.ini", "[P4]\r\nTitle=Held\r\nNext=0\r\n");
  const HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  const brv::Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(socket);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
#endif
  FakeWindow window;
  IntroForm form(window);
  form.FormCreate({{"4", path}, "/", dir.file("settings.ini")});
  form.FormShow();
  EXPECT_EQ(form.view().PageNumberText, "- 4 -");
  EXPECT_EQ(form.fields().NextPage, 5);
  EXPECT_EQ(form.fields().BackPage, 3);
  EXPECT_TRUE(form.view().NextEnabled);
#ifdef _WIN32
  ::CloseHandle(held);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
#define BRV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRV_TEST_ASAN 1
#endif
#endif

// A page whose section does not fit in memory reads as a page file that
// cannot be read: the defaults, and nothing thrown at the window. Pages
// before it still show. In a child process with little address space.
// Needs fork and an address space limit: Linux only.
#ifndef _WIN32
TEST(HostilePages, SectionTooLargeForMemoryGivesTheDefaults) {
#ifdef BRV_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  TempDir dir;
  const std::string path = dir.write("pages.ini", "[P2]\nTitle=Small\nNext=0\n[P1]\nTitle=Big\nL1=");
  std::filesystem::resize_file(path, std::uintmax_t{2} << 30);  // sparse: takes no disk
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{512u << 20, 512u << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    FakeWindow window;
    IntroForm form(window);
    form.FormCreate({{"1", path}, "/", dir.file("settings.ini")});
    try {
      form.FormShow();
    } catch (...) {
      ::_exit(3);
    }
    const bool defaults = form.view().PageNumberText == "- 1 -" && form.view().TitleText.empty() &&
                          form.fields().NextPage == 2 && form.fields().BackPage == 0;
    form.ShowPage(2);
    const bool small = form.view().TitleText == "Small" && form.fields().NextPage == 0;
    ::_exit(defaults ? (small ? 0 : 5) : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit, 3: thrown, 4: page 1 not the defaults, 5: page 2 wrong";
#endif
}
#endif

}  // namespace
}  // namespace brv
