/*
 * Draws a two-state box with its caption and tells assistive tools when the state flips. A left
 * click released inside the control and a Space press both end in toggle(), which flips the state
 * and emits changed() last, so its slots read the new value. The event handlers mostly set a flag
 * and ask for a repaint; paintEvent() works out the picture from the current flags, font and
 * focus.
 */
#include "checkbox.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "focusmark.h"
#include "mnemonic.h"

namespace brv {

namespace {
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
}

CheckBox::CheckBox(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void CheckBox::setText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
}

void CheckBox::setChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  update();
  checkedChanged();
}

void CheckBox::toggle() {
  checked_ = !checked_;
  update();
  checkedChanged();
  emit changed();
}

void CheckBox::checkedChanged() {
  QAccessible::State changed;
  // This is a mask of which states changed, not their new values, so it is true for unchecking as
  // well.
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

QSize CheckBox::sizeHint() const {
  const QFontMetrics fm(font());
  // A caption 60 pixels wide in a font 16 high gives 79 x 16: 19 to the caption, and the taller of
  // box and line.
  return {captionLeft() + fm.horizontalAdvance(ShownMnemonicText(text_)), std::max(kBoxSize, fm.height())};
}

void CheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton box;
  box.initFrom(this);
  box.rect = QRect(kBoxLeft, (height() - kBoxSize) / 2, kBoxSize, kBoxSize);
  box.state |= checked_ ? QStyle::State_On : QStyle::State_Off;
  if (pressed_) box.state |= QStyle::State_Sunken;
  // The focus shows as our mark around the caption; the style's own hint on
  // the box (a pale outline) is left out.
  box.state &= ~QStyle::State_HasFocus;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);

  const QRect caption(captionLeft(), 0, width() - captionLeft(), height());
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(caption, kCaptionFlags, text_);
  if (hasFocus()) {
    DrawFocusMark(p, p.boundingRect(caption, kCaptionFlags, text_).adjusted(-2, -2, 2, 2) & rect(),
                  palette().color(QPalette::Window));
  }
}

void CheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void CheckBox::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only after a press that began here.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // Letting go outside cancels the click; toggle() repaints by itself, so only the cancelled case
  // needs update().
  if (rect().contains(event->position().toPoint()))
    toggle();
  else
    update();
}

void CheckBox::keyPressEvent(QKeyEvent* event) {
  // Holding Space down toggles once; the repeats go on to QWidget.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    toggle();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CheckBox::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace brv
