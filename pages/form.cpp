#include "form.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "cmdline.h"
#include "profile.h"
#include "settings.h"

namespace brv {
namespace {

// Page files and bitmaps can carry absurd sizes; positions saturate instead of
// wrapping around.
int sat(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

void IntroForm::FormCreate(const FormEnvironment& env) {
  settingsFile_ = env.settingsFile;
  window_.SetDontShowChecked(LoadDontShowIntro(settingsFile_));
  const CommandLine cl = ReadCommandLine(env.args, env.cwd);
  fields_.PageFileName = cl.PageFileName;
  fields_.StartPage = cl.StartPage;
  fields_.ReturnPage = cl.ReturnPage;
}

void IntroForm::FormShow() {
  fields_.DefaultHeight = window_.WindowHeight();
  // A missing page file leaves the height as it was: the window's own.
  view_.WindowHeight = fields_.DefaultHeight;
  ShowPage(fields_.StartPage);
}

void IntroForm::FormKeyPress(char& key) {
  // Three separate tests, in this order; none of them changes the key.
  if (key == kKeyReturn) NextClick();
  if (key == kKeyBackspace) BackClick();
  if (key == kKeyEscape) btnCloseClick();
}

void IntroForm::NextClick() {
  window_.Release(Button::Next);
  if (fields_.ReturnPage != 0) {
    ShowPage(fields_.ReturnPage);
    fields_.ReturnPage = 0;  // not reached when the page failed: the return stays pending
    return;
  }
  if (fields_.NextPage > 0) ShowPage(fields_.NextPage);
}

void IntroForm::BackClick() {
  window_.Release(Button::Back);
  if (fields_.ReturnPage != 0) {
    ShowPage(fields_.ReturnPage);
    fields_.ReturnPage = 0;
    return;
  }
  if (fields_.BackPage > 0) ShowPage(fields_.BackPage);
}

void IntroForm::btnCloseClick() {
  window_.Release(Button::Close);
  window_.CloseWindow();
}

void IntroForm::TxtClick(int line) {
  if (line < 1 || line > kPageItems) return;
  const LineView& lv = view_.Lines[line - 1];
  // A hidden line cannot be clicked; its Link may be left from an earlier page.
  if (!lv.Visible) return;
  if (lv.Link != 0) ShowPage(lv.Link);
}

void IntroForm::lDontShowClick() {
  window_.SetDontShowChecked(!window_.DontShowChecked());
  SaveSetting();
}

void IntroForm::DontShowChange() { SaveSetting(); }

void IntroForm::SaveSetting() {
  if (!settingsWriter_) settingsWriter_ = std::make_unique<SettingsWriter>(settingsFile_);
  settingsWriter_->Save(window_.DontShowChecked());
}

bool IntroForm::WaitSettingSaved(std::chrono::milliseconds wait) {
  return !settingsWriter_ || settingsWriter_->WaitSaved(wait);
}

void IntroForm::ShowPage(std::int32_t n) {
  for (LineView& l : view_.Lines) l.Visible = false;
  for (PictureView& p : view_.Pictures) {
    p.Visible = false;
    p.FileName.clear();
  }
  view_.TitleText.clear();
  view_.TitleVisible = true;
  fields_.NextPage = 0;
  view_.NextEnabled = false;
  fields_.BackPage = 0;
  view_.BackEnabled = false;

#ifdef _WIN32
  // The system's profile functions read the page, value by value.
  if ((!pageFile_ || !pageFile_->exists()) && !IsExistingFile(fields_.PageFileName)) {
    window_.Present(view_);
    return;
  }
  const PageEntry page = pageFile_ ? ReadPage(*pageFile_, n) : ReadPage(fields_.PageFileName, n);
#else
  // Read first, so that a page file that opens needs no look-up of its own:
  // one that was read is an existing file; for one that was not (unreadable,
  // a folder, missing), the path decides.
  std::optional<ProfileFile> fresh;
  // Only the page's own section is read, however large the file.
  const ProfileFile& file =
      pageFile_ ? *pageFile_
                : fresh.emplace(ProfileFile::FirstSection(fields_.PageFileName, PageSectionName(n)));
  if (!file.exists() && !IsExistingFile(fields_.PageFileName)) {
    window_.Present(view_);
    return;
  }

  const PageEntry page = ReadPage(file, n);
#endif
  view_.PageNumberText = "- " + std::to_string(n) + " -";
  view_.PageNumber = n;
  view_.TitleText = page.Title;
  int y = sat(std::int64_t{window_.TitleBottom()} + kItemGap);
  fields_.NextPage = page.NextPage;
  view_.NextEnabled = fields_.NextPage > 0;
  fields_.BackPage = page.BackPage;
  view_.BackEnabled = fields_.BackPage > 0;
  view_.DontShowVisible = fields_.NextPage == 0 || fields_.BackPage == 0;

  try {
    for (int i = 0; i < kPageItems; ++i) LayoutLine(i, page.Lines[i], page.Pictures[i], y);
  } catch (...) {
    // The window shows the page as far as it was placed; the height and the
    // Close and Print buttons stay as they were.
    window_.Present(view_);
    throw;
  }

  const int need = sat(std::int64_t{y} + kBottomExtra + window_.BottomBarHeight());
  view_.WindowHeight = std::max(need, fields_.DefaultHeight);
  window_.Present(view_);
  window_.RedrawCloseAndPrint();
}

void IntroForm::LayoutLine(int i, const LineEntry& line, const PictureEntry& picture, int& y) {
  LineView& lv = view_.Lines[i];
  PictureView& pv = view_.Pictures[i];

  lv.Link = line.Link;
  lv.Top = y;
  const bool isLink = line.Link > 0;
  lv.Style = isLink ? LineStyle::BoldUnderline : LineStyle::Bold;
  lv.Color = isLink ? LineColour::Blue : LineColour::Black;
  lv.Cursor = isLink ? crHandPoint : crDefault;

  pv.Path = picture.Path;
  pv.FileName.clear();
  bool shown = false;
  if (!picture.Path.empty()) {
    if (const std::optional<FoundPicture> found = window_.FileExists(picture.Path)) {
      pv.FileName = found->Path;
      const PictureSize size = window_.ReadPicture(i + 1, *found);
      pv.Width = size.Width;
      pv.Height = size.Height;
      pv.Visible = shown = true;
    }
  }
  const std::int64_t bw = shown ? pv.Width : 0;
  const std::int64_t bh = shown ? pv.Height : 0;
  const std::int64_t w = window_.ContentWidth();

  if (picture.Placement == PicturePlacement::Center) {
    lv.Left = kMargin;
    SetLineCaption(lv, line, sat(w - 2 * kMargin));
    if (lv.Visible) y = sat(std::int64_t{y} + lv.Height + kItemGap);
    pv.Top = y;
    pv.Left = sat((w - bw) / 2);
    if (shown) y = sat(std::int64_t{y} + bh + kItemGap);
    return;
  }

  if (picture.Placement == PicturePlacement::Left) {
    pv.Left = kMargin;
    pv.Top = y;
    const std::int64_t x = shown ? kMargin + bw + kSideGap : kMargin;
    lv.Left = sat(x);
    SetLineCaption(lv, line, sat(w - x - kMargin));
  } else {
    std::int64_t r = w - kMargin;
    if (shown) {
      pv.Left = sat(r - bw);
      pv.Top = y;
      r = r - bw - kSideGap;
    }
    lv.Left = kMargin;
    SetLineCaption(lv, line, sat(r - kMargin));
  }
  std::int64_t h = lv.Visible ? lv.Height : 0;
  if (shown && bh > h) h = bh;
  if (h > 0) y = sat(std::int64_t{y} + h + kItemGap);
}

void IntroForm::SetLineCaption(LineView& line, const LineEntry& entry, int available) {
  line.Text = entry.Text;
  line.Room = available;
  LineBox box = window_.MeasureLine(line.Text, available, line.Style);
  line.Width = box.Width;
  line.Height = box.Height;
  line.Lines = std::move(box.lines);
  line.Visible = !line.Text.empty();
  if (available > line.Width) {
    const std::int64_t spare = std::int64_t{available} - line.Width;
    if (entry.Alignment == LineAlignment::Center) line.Left = sat(line.Left + spare / 2);
    if (entry.Alignment == LineAlignment::Right) line.Left = sat(line.Left + spare);
  }
}

}  // namespace brv
