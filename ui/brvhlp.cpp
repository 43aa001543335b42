#include "brvhlp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "accessibility.h"
#include "cmdline.h"
#include "desktop.h"
#include "errorreport.h"
#include "handcursor.h"
#include "picturecache.h"
#include "picturefile.h"
#include "picturereader.h"
#include "printing.h"
#include "qtfontmetrics.h"
#include "settings.h"
#include "text.h"
#include "ui_brvhlp.h"

namespace brv {

namespace {

QString Shown(const std::string& bytes) { return QString::fromStdString(DecodeText(bytes)); }

// A window description states font sizes in points only; ours are pixel
// sizes, kept beside the font as the property "fontPixelSize".
void ApplyPixelFontSizes(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    const QVariant pixels = w->property("fontPixelSize");
    if (!pixels.isValid() || pixels.toInt() <= 0) continue;
    QFont font = w->font();
    font.setPixelSize(pixels.toInt());
    w->setFont(font);
  }
}

}  // namespace

struct TfrmHelp::Parts {
  AccessiblePages accessiblePages;
  PictureCache pictures{kPageItems};  // what each picture box shows
  // Bold, BoldUnderline: kept across lines and pages, so each character is
  // measured once for the window's life.
  std::array<std::optional<QtFontMetrics>, 2> lineMetrics;
  // The path each picture box is named after: a picture that stays is not
  // named again (24K of the 4.70M instructions of the benchmark's page change).
  std::array<std::string, kPageItems> namedAfter;
};

TfrmHelp::TfrmHelp(std::vector<std::string> args, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmHelp>()), parts_(std::make_unique<Parts>()) {
  ui_->setupUi(this);
  ApplyPixelFontSizes(this);
  lines_ = {ui_->T1, ui_->T2, ui_->T3, ui_->T4, ui_->T5, ui_->T6, ui_->T7, ui_->T8, ui_->T9, ui_->T10};
  pictures_ = {ui_->B1, ui_->B2, ui_->B3, ui_->B4, ui_->B5, ui_->B6, ui_->B7, ui_->B8, ui_->B9, ui_->B10};
  // A normal window, not a utility one: the desktops give a utility window
  // neither the focus when it appears nor a place in the task bar.
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(size());
  MakeOnPrimaryScreen(this);
  layout()->activate();
  ui_->TopPanel->setFocus();
  qApp->installEventFilter(this);  // sees every typed character first
  RunHandler(this, [&] { FormCreate(args); });
}

TfrmHelp::~TfrmHelp() = default;

void TfrmHelp::setPictureClock(std::int64_t (*now)()) { parts_->pictures = PictureCache(kPageItems, now); }

// Handlers.

void TfrmHelp::FormCreate(const std::vector<std::string>& args) {
  form_.FormCreate(FormEnvironment{args, CurrentDirectory(), SettingsFilePath()});
}

void TfrmHelp::FormShow() { form_.FormShow(); }

void TfrmHelp::FormKeyPress(char& key) {
  RunHandler(this, [&] { form_.FormKeyPress(key); });
}

void TfrmHelp::NextClick() {
  RunHandler(this, [&] { form_.NextClick(); });
}
void TfrmHelp::BackClick() {
  RunHandler(this, [&] { form_.BackClick(); });
}
void TfrmHelp::btnCloseClick() {
  RunHandler(this, [&] { form_.btnCloseClick(); });
}
// Print stays latched after the press; a second press lets it up.
void TfrmHelp::btnPrintClick() {
  RunHandler(this, [&] { PrintWindow(this); });
}
void TfrmHelp::lDontShowClick() {
  RunHandler(this, [&] { form_.lDontShowClick(); });
}
void TfrmHelp::DontShowChange() {
  RunHandler(this, [&] { form_.DontShowChange(); });
}

void TfrmHelp::TxtClick() {
  const auto it = std::find(lines_.begin(), lines_.end(), sender());
  if (it == lines_.end()) return;
  const int line = static_cast<int>(it - lines_.begin()) + 1;
  RunHandler(this, [&] { form_.TxtClick(line); });
}

// Window events.

void TfrmHelp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The window is centred and shown even when the start page fails; the
  // report comes once it is on the screen.
  try {
    FormShow();
  } catch (const std::exception& e) {
    startPageError_ = ErrorMessage(e).toStdString();
  }
  NameIcon(this, QString::fromLatin1(kApplicationTitle));
  CentreOnScreen();
  if (!startPageError_.empty()) {
    const QString failure = QString::fromStdString(startPageError_);
    QTimer::singleShot(0, this, [this, failure] { ShowErrorReport(this, failure); });
  }
}

void TfrmHelp::CentreOnScreen() { CentreByFrame(this); }

void TfrmHelp::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Closing ends the program, whatever else may still be open.
  QCoreApplication::quit();
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !isActiveWindow()) return false;
  // Only the first delivery of a key event counts: the focused control, or
  // the window itself when nothing has the focus.
  QWidget* first = focusWidget() != nullptr ? focusWidget() : this;
  if (watched != first) return false;
  const QString text = static_cast<QKeyEvent*>(event)->text();
  if (text.size() != 1 || text[0].unicode() > 127) return false;
  char key = static_cast<char>(text[0].unicode());
  FormKeyPress(key);
  return false;  // the event goes on as typed: the handler does not change the key
}

// IntroWindow.

int TfrmHelp::ContentWidth() const { return ui_->TopPanel->width(); }

int TfrmHelp::TitleBottom() const { return ui_->Title->y() + ui_->Title->height(); }

QFont TfrmHelp::lineFont(LineStyle style) const {
  QFont font = ui_->T1->font();
  font.setBold(true);
  font.setUnderline(style == LineStyle::BoldUnderline);
  // Drawn as measured: no kerning, no shaping of Latin text.
  return LineFont(font);
}

// Made anew only when the line font changes.
const QtFontMetrics& TfrmHelp::lineMetrics(LineStyle style) const {
  const QFont font = lineFont(style);
  std::optional<QtFontMetrics>& metrics = parts_->lineMetrics[style == LineStyle::BoldUnderline ? 1 : 0];
  if (!metrics || metrics->font() != font) metrics.emplace(font);
  return *metrics;
}

LineBox TfrmHelp::MeasureLine(std::string_view text, int width, LineStyle style) const {
  return brv::MeasureLine(text, width, lineMetrics(style));
}

PictureSize TfrmHelp::ReadPicture(int index, const FoundPicture& picture) {
  const auto slot = static_cast<std::size_t>(index - 1);
  PictureBox* box = pictures_.at(slot);
  // Decoded only when the file changed since it was last decoded, here or for
  // another picture of the window.
  const std::optional<int> shownIn = parts_->pictures.ShownIn(index - 1, picture.Stamp);
  if (shownIn != index - 1) {
    parts_->pictures.Showing(index - 1, std::nullopt);
    if (shownIn) {
      box->setShown(pictures_[static_cast<std::size_t>(*shownIn)]->shown());
    } else {
      box->setPicture(ReadBitmap(picture.Path));
    }
    parts_->pictures.Showing(index - 1, picture.Stamp);
  }
  const QSize size = box->pictureSize();
  return PictureSize{size.width(), size.height()};
}

int TfrmHelp::BottomBarHeight() const { return ui_->BotPanel->height(); }

int TfrmHelp::WindowHeight() const { return height(); }

void TfrmHelp::PresentLine(std::size_t i, const LineView& line) {
  TextLine* label = lines_[i];
  label->setVisible(line.Visible);
  if (!line.Visible) return;
  // Each change sends events and may lay the line out anew: only what differs is set.
  const QFont font = lineFont(line.Style);
  if (label->font() != font) label->setFont(font);
  const QColor colour = line.Color == LineColour::Blue ? Qt::blue : Qt::black;
  if (label->palette().color(QPalette::WindowText) != colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
  const QCursor cursor = CursorForNumber(line.Cursor);
  if (label->cursor() != cursor) label->setCursor(cursor);
  label->setGeometry(line.Left, line.Top, line.Width, line.Height);
  label->setBrokenLines(line.Lines);
  label->setLinkTarget(line.Link);
}

void TfrmHelp::PresentPicture(std::size_t i, const PictureView& picture) {
  PictureBox* box = pictures_[i];
  box->setVisible(picture.Visible);
  if (!picture.Visible) return;
  box->move(picture.Left, picture.Top);
  if (std::string& named = parts_->namedAfter[i]; named != picture.Path) {
    box->setAccessibleName(PictureName(picture.Path));
    named = picture.Path;
  }
}

void TfrmHelp::Present(const PageView& view) {
  // A page change takes the focus to the page: the new page starts from its
  // pane, as the window did, and a screen reader reads it from there. Only
  // the check box keeps the focus, where the new page shows it too.
  QWidget* focus = focusWidget();
  if (focus != nullptr && !(focus == ui_->DontShow && view.DontShowVisible)) ui_->TopPanel->setFocus();
  parts_->accessiblePages.Changing(ui_->TopPanel, ui_->BotPanel);
  // A new height repaints the whole window. Resized first, every change
  // below falls inside that one dirty area; resized last, Qt first kept each
  // moved line and picture as a region of its own and united them one by
  // one (0.22M of 4.92M instructions of the benchmark's page change).
  if (view.WindowHeight > 0 && view.WindowHeight != height()) {
    ResizeKeepingCorner(this, QSize(width(), view.WindowHeight));  // the top-left corner stays
  }
  // The page number's label has a fixed size (brvhlp.ui): a new text then
  // posts no layout request to its pane, which woke the event loop once more
  // per change (13K of the 4.66M instructions of the benchmark's page change).
  if (!view.PageNumberText.empty()) {
    ui_->PageNum->setText(Shown(view.PageNumberText));
    // Said in words, not as the dashes around the number.
    ui_->PageNum->setAccessibleName(
        QCoreApplication::translate("brv::Accessibility", "Page %1 of the tour").arg(view.PageNumber));
  }
  ui_->Title->setText(Shown(view.TitleText));
  ui_->Title->setVisible(view.TitleVisible);
  // Item by item from the top, each picture before its line: Qt adds each
  // changed area to the window's dirty region, cheaply when it lies below the
  // areas already there. All lines first and then all pictures took 70K more
  // of the 4.78M instructions of the benchmark's change between pages of one
  // height (and the line before its picture 60K more).
  for (std::size_t i = 0; i < kPageItems; ++i) {
    PresentPicture(i, view.Pictures[i]);
    PresentLine(i, view.Lines[i]);
  }
  ui_->Next->setEnabled(view.NextEnabled);
  ui_->Back->setEnabled(view.BackEnabled);
  ui_->DontShow->setVisible(view.DontShowVisible);
  ui_->lDontShow->setVisible(view.DontShowVisible);
  parts_->accessiblePages.Changed();
}

void TfrmHelp::RedrawCloseAndPrint() {
  // Both at once in one paint: a repaint paints every dirty part of the
  // window, so a second one painted Print and the panel behind it again
  // (0.11M of 5.04M instructions of the benchmark's page change).
  ui_->btnClose->update();
  // A control shown on the new page asked, as it was shown, to be painted
  // later: taken now, that request is met by this paint, not by a second
  // paint of the control and what lies behind it once this one is done
  // (changes to and from a page with three more controls: 1.19M
  // instructions each, 1.16M without the second paint).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  ui_->btnPrint->repaint();
}

void TfrmHelp::Release(Button button) {
  switch (button) {
    case Button::Next:
      ui_->Next->release();
      break;
    case Button::Back:
      ui_->Back->release();
      break;
    case Button::Close:
      ui_->btnClose->release();
      break;
    case Button::Print:
      ui_->btnPrint->release();
      break;
  }
}

void TfrmHelp::CloseWindow() { close(); }

bool TfrmHelp::DontShowChecked() const { return ui_->DontShow->isChecked(); }

void TfrmHelp::SetDontShowChecked(bool checked) { ui_->DontShow->setChecked(checked); }

}  // namespace brv
