#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagefile.h"
#include "pageview.h"
#include "settings.h"
#include "window.h"

namespace brv {

// The window object's state, in this order.
struct FormFields {
  std::string PageFileName;
  std::int32_t BackPage = 0;
  std::int32_t NextPage = 0;
  std::int32_t DefaultHeight = 0;
  std::int32_t StartPage = 0;
  std::int32_t ReturnPage = 0;
};

// The typed characters the key handler acts on.
inline constexpr char kKeyBackspace = 8;  // Back
inline constexpr char kKeyReturn = 13;    // Next
inline constexpr char kKeyEscape = 27;    // Close

// Where FormCreate takes its input from.
struct FormEnvironment {
  std::vector<std::string> args;  // words after the program's own name
  std::string cwd;
  std::string settingsFile;
};

// The intro's logic behind the window's handlers, free of any window system.
class IntroForm {
 public:
  explicit IntroForm(IntroWindow& window) : window_(window) {}

  void FormCreate(const FormEnvironment& env);
  void FormShow();
  // `key` is the typed character, passed by reference so that a key handler
  // could change it; this one only reads it, and the window then handles the
  // character as usual.
  void FormKeyPress(char& key);
  void NextClick();
  void BackClick();
  void btnCloseClick();
  void TxtClick(int line);  // 1..10
  void lDontShowClick();
  void DontShowChange();

  // Shows page n. Throws PictureError from the first picture that cannot be read.
  void ShowPage(std::int32_t n);

  // Pages then come from this file, already read, instead of from disk: the
  // authors' tool reads a file once for all its pages. Null: from disk.
  void readPagesFrom(const ProfileFile* file) { pageFile_ = file; }

  // Waits until the check box's last state is saved (the save runs on a
  // thread of its own); false when `wait` passed first.
  bool WaitSettingSaved(std::chrono::milliseconds wait);
  // The end of the program: waits for the last state as SettingsWriter's
  // end does, and says on standard error when it could not be saved.
  void FinishSaving() { settingsWriter_.reset(); }

  const FormFields& fields() const { return fields_; }
  const PageView& view() const { return view_; }

 private:
  void LayoutLine(int i, const LineEntry& line, const PictureEntry& picture, int& y);
  void SetLineCaption(LineView& line, const LineEntry& entry, int available);
  void SaveSetting();

  IntroWindow& window_;
  FormFields fields_;
  PageView view_;
  std::string settingsFile_;
  const ProfileFile* pageFile_ = nullptr;
  std::unique_ptr<SettingsWriter> settingsWriter_;  // made on the first save
};

}  // namespace brv
