#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "form.h"

namespace Ui {
class TfrmHelp;
}

namespace brv {

class PictureBox;
class QtFontMetrics;
class TextLine;

// The intro window. Its fixed settings come from brvhlp.ui; the page logic
// (IntroForm) drives it through the IntroWindow operations.
class TfrmHelp : public QWidget, public IntroWindow {
  Q_OBJECT

 public:
  // `args` are the words of the command line after the program's name.
  explicit TfrmHelp(std::vector<std::string> args, QWidget* parent = nullptr);
  ~TfrmHelp() override;

  const IntroForm& form() const { return form_; }
  IntroForm& form() { return form_; }
  // Before the window is shown: see IntroForm::readPagesFrom.
  void readPagesFrom(const ProfileFile* file) { form_.readPagesFrom(file); }
  // Before the window is shown, for tests: the wall clock (seconds) that
  // decides whether a picture's stamp is old enough to be trusted.
  void setPictureClock(std::int64_t (*now)());
  // Why the start page failed when the window was first shown, or empty.
  const std::string& startPageError() const { return startPageError_; }

  // IntroWindow.
  int ContentWidth() const override;
  int TitleBottom() const override;
  LineBox MeasureLine(std::string_view text, int width, LineStyle style) const override;
  PictureSize ReadPicture(int index, const FoundPicture& picture) override;
  int BottomBarHeight() const override;
  int WindowHeight() const override;
  void Present(const PageView& view) override;
  void RedrawCloseAndPrint() override;
  void Release(Button button) override;
  void CloseWindow() override;
  bool DontShowChecked() const override;
  void SetDontShowChecked(bool checked) override;

 public slots:
  void NextClick();
  void BackClick();
  void btnCloseClick();
  void btnPrintClick();
  void TxtClick();
  void lDontShowClick();
  void DontShowChange();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate(const std::vector<std::string>& args);
  void FormShow();
  void FormKeyPress(char& key);
  void CentreOnScreen();
  void PresentLine(std::size_t i, const LineView& line);
  void PresentPicture(std::size_t i, const PictureView& picture);
  QFont lineFont(LineStyle style) const;
  const QtFontMetrics& lineMetrics(LineStyle style) const;

  struct Parts;  // what only the window's own code sees

  std::unique_ptr<Ui::TfrmHelp> ui_;  // the widgets of brvhlp.ui
  std::unique_ptr<Parts> parts_;
  IntroForm form_{*this};
  std::array<TextLine*, kPageItems> lines_{};
  std::array<PictureBox*, kPageItems> pictures_{};
  bool shown_ = false;
  std::string startPageError_;
};

}  // namespace brv
