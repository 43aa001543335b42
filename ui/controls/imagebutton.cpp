/*
 * Paints a latching button from a face picture, a caption and a glyph. A mouse release inside it
 * and Space both go to click(), which changes the latch through setLatched() and then emits
 * clicked(). paintEvent() asks look() for the one state to draw, worked out from the enabled
 * state, latched_, tracking_ and inside_. The glyph pixmaps are prepared ahead by rebuildGlyphs(),
 * which has to run again when the strip, the image count or the style changes.
 */
#include "imagebutton.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "focusmark.h"
#include "keycolour.h"
#include "ownimage.h"

namespace brv {

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void ImageButton::setText(const QString& text) {
  text_ = text;
  update();
}

QString ImageButton::shownCaption() const {
  if (text_.isEmpty()) return text_;
  // The caption has to fit the face picture, which may be narrower than the control. A face of 100
  // with a glyph of 20 leaves 100 - 4 - 20 = 76 pixels.
  const int face = faceUp_.isNull() ? width() : faceUp_.width();
  const int room = face - 2 * kFaceEdge - glyphWidth();
  return QFontMetrics(font()).elidedText(text_, Qt::ElideRight, std::max(0, room));
}

void ImageButton::setGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  rebuildGlyphs();
}

void ImageButton::setNumGlyphs(int n) {
  // The strip holds one or two images; the lower bound also keeps the division in rebuildGlyphs()
  // from being by zero.
  numGlyphs_ = std::clamp(n, 1, 2);
  rebuildGlyphs();
}

void ImageButton::setFaceHeld(const QPixmap& face) {
  faceHeld_ = face;
  update();
}

void ImageButton::setFaceUp(const QPixmap& face) {
  faceUp_ = face;
  update();
}

void ImageButton::setGlyphFile(const QString& path) {
  glyphFile_ = path;
  setGlyph(OwnPixmap(path));
}

void ImageButton::setFaceHeldFile(const QString& path) {
  faceHeldFile_ = path;
  setFaceHeld(OwnPixmap(path));
}

void ImageButton::setFaceUpFile(const QString& path) {
  faceUpFile_ = path;
  setFaceUp(OwnPixmap(path));
}

void ImageButton::setCaptionDown(int px) {
  captionDown_ = px;
  update();
}

void ImageButton::setCaptionColour(const QColor& color) {
  captionColour_ = color;
  update();
}

void ImageButton::setLatched(bool latched) {
  if (latched_ == latched) return;
  latched_ = latched;
  // The others are let go through setLatched(false), which never comes back here, so the calls
  // cannot loop.
  if (latched_) releaseGroup();
  update();
  latchChanged();
}

// Assistive tools read the latch as the button's checked state, a state
// whose changes reach them.
void ImageButton::latchChanged() {
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void ImageButton::releaseGroup() {
  // The search also goes down into child windows, hence the window() test. Group 0, the default,
  // is a group like any other: its buttons release each other too.
  for (ImageButton* other : window()->findChildren<ImageButton*>())
    if (other != this && other->groupIndex_ == groupIndex_ && other->window() == window()) other->release();
}

// The order of the tests is the priority: disabled hides the latch, and a latched button looks the
// same while it is being pressed.
ImageButton::Look ImageButton::look() const {
  if (!isEnabled()) return Look::Disabled;
  if (latched_) return Look::Latched;
  if (tracking_ && inside_) return Look::Held;
  return Look::Up;
}

void ImageButton::rebuildGlyphs() {
  glyphNormal_ = {};
  glyphDisabled_ = {};
  if (!glyph_.isNull()) {
    const QImage strip = glyph_.toImage();
    // A strip 40 wide with two images gives two of 20.
    const int w = strip.width() / numGlyphs_;
    // Each image is cut out before keying, so its own bottom-left pixel sets its transparent
    // colour.
    glyphNormal_ = QPixmap::fromImage(WithKeyColourTransparent(strip.copy(0, 0, w, strip.height())));
    if (numGlyphs_ == 2) {
      glyphDisabled_ = QPixmap::fromImage(WithKeyColourTransparent(strip.copy(w, 0, w, strip.height())));
    } else {
      QStyleOption opt;
      opt.initFrom(this);
      // The style makes this greyed image, which is why a style change rebuilds the glyphs.
      glyphDisabled_ = style()->generatedIconPixmap(QIcon::Disabled, glyphNormal_, &opt);
    }
  }
  update();
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Look state = look();
  p.fillRect(rect(), palette().color(QPalette::Button));
  const QPixmap& face = state == Look::Held ? faceHeld_ : faceUp_;
  if (!face.isNull()) p.drawPixmap(0, 0, face);

  // Caption then glyph, no gap, the pair centred; pressed looks shift it.
  const QFontMetrics fm(font());
  const QString caption = shownCaption();
  const int textW = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
  const QPixmap& glyph = state == Look::Disabled ? glyphDisabled_ : glyphNormal_;
  const int glyphW = glyph.isNull() ? 0 : glyph.width();
  const int shift = (state == Look::Held || state == Look::Latched) ? captionDown_ : 0;
  // In a width of 100, a caption of 40 and a glyph of 20 start at x = 20, the glyph at 60; a shift
  // of 1 makes them 21 and 61.
  const int x = (width() - textW - glyphW) / 2 + shift;
  const int textTop = (height() - fm.height()) / 2 + shift;

  if (!caption.isEmpty()) {
    p.setFont(font());
    const int baseline = textTop + fm.ascent();
    // The black copy, one pixel down and right, is a shadow and must be drawn before the caption
    // that covers most of it.
    p.setPen(Qt::black);
    p.drawText(x + 1, baseline + 1, caption);
    p.setPen(state == Look::Disabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                     : captionColour_);
    p.drawText(x, baseline, caption);
  }
  if (!glyph.isNull()) p.drawPixmap(x + textW, (height() - glyph.height()) / 2 + shift, glyph);
  if (hasFocus()) drawFocusMark(p, face);
}

// Inside the face, clear of its bevel and of the caption and glyph, in the
// colour that stands out from the face under it (dark up, green held).
void ImageButton::drawFocusMark(QPainter& painter, const QPixmap& face) {
  constexpr int kInset = 4;
  const QRect area = face.isNull() ? rect() : QRect(QPoint(0, 0), face.size()) & rect();
  const QRect frame = area.adjusted(kInset, kInset, -kInset, -kInset);
  const QColor ground =
      face.isNull() ? palette().color(QPalette::Button) : GroundAlong(face.toImage(), frame);
  DrawFocusMark(painter, frame, ground);
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  tracking_ = true;
  inside_ = true;
  update();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  // Dragging off the button while it is held shows it up again, and dragging back shows it held; a
  // repaint is needed only at the crossing.
  const bool inside = rect().contains(event->position().toPoint());
  if (inside != inside_) {
    inside_ = inside;
    update();
  }
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !tracking_) return;
  tracking_ = false;
  const bool inside = rect().contains(event->position().toPoint());
  // Both press flags are cleared before click(), so slots of clicked() do not find the button
  // still held.
  inside_ = false;
  if (!inside) {
    update();
    return;
  }
  click();
}

// Space presses a focused button once per press, as a click does. Enter is
// left to the window, where it means Next whatever has the focus.
void ImageButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Repeats are swallowed here rather than passed on, so a held Space reaches neither click()
    // nor the parent.
    if (!event->isAutoRepeat()) click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ImageButton::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void ImageButton::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void ImageButton::click() {
  // With allowAllUp_ off, a click on a latched button leaves it latched, yet clicked() is still
  // emitted.
  if (!latched_)
    setLatched(true);
  else if (allowAllUp_)
    setLatched(false);
  update();
  emit clicked();
}

void ImageButton::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  // Disabling in mid-press also drops the press: with tracking_ false, the later release does
  // nothing.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // A disabled button comes back up when enabled again.
    tracking_ = false;
    inside_ = false;
    if (latched_) {
      // The field is set directly, past setLatched(), so assistive tools have to be told by the
      // call that follows.
      latched_ = false;
      latchChanged();
    }
  }
  if (event->type() == QEvent::StyleChange) rebuildGlyphs();
  QWidget::changeEvent(event);
}

}  // namespace brv
