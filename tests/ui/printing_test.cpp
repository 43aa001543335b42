// Printing without a print server: the failures that are decided before a job
// exists. Printing to a real queue is covered end to end.
#include "printing.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

// Under AddressSanitizer a request for more memory than exists ends the
// process; the too-large window below needs it to fail as it does without.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Points the print system at a socket in a private folder, with no
// client-side default destination, and puts the environment back afterwards.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"CUPS_SERVER", "HOME", "PRINTER", "LPDEST"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
    setenv("CUPS_SERVER", socketPath().toLocal8Bit().constData(), 1);
    window_.resize(120, 80);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  QString socketPath() const { return dir_.filePath("cups.sock"); }

  static std::string MessageOf(QWidget* window) {
    try {
      brv::PrintWindow(window);
    } catch (const brv::PrintError& e) {
      return e.what();
    }
    return "(printed)";
  }

  QTemporaryDir dir_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  QWidget window_;
};

TEST_F(PrintingTest, NoPrintServerMeansNoDefaultPrinter) {
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
  // Nothing of a failed press carries over to the next.
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

TEST_F(PrintingTest, ADefaultNamedOnlyOnTheClientIsNotInstalled) {
  setenv("PRINTER", "nosuchqueue", 1);
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

TEST_F(PrintingTest, AWindowTooLargeToCaptureIsReportedBeforeAnyJob) {
  // The largest window takes a petabyte as an image: the capture fails,
  // before the print system is asked, which would say there is no printer.
  window_.resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  ASSERT_EQ(window_.width(), QWIDGETSIZE_MAX);
  EXPECT_EQ(MessageOf(&window_), "Out of memory");
}

// A server that takes the connection but never answers keeps the first print
// in its hand-over for as long as the test wants: a press meanwhile is
// refused, and the event loop keeps running, or the timer could not fire.
TEST_F(PrintingTest, APressDuringTheHandOverIsRefusedAndTheFirstGoesOn) {
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(socketPath()));
  std::string second;
  bool timerRan = false;
  QTimer::singleShot(0, [&] {
    timerRan = true;
    second = MessageOf(&window_);
    silent.close();  // lets the first print end: the server is gone
  });
  const std::string first = MessageOf(&window_);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(second, "Printing in progress");
  EXPECT_EQ(first, "There is no default printer currently selected");
  // Once it has ended, printing is possible again.
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

}  // namespace
