#pragma once
#include <QEvent>
#include <QFont>
#include <QWidget>

namespace brv {

// Window descriptions can only give point sizes, but the window's fonts are
// given in pixels. A control keeps its chosen pixel size across any later
// setFont (a style change, a description that sets the font afterwards).
class PixelFontKeeper {
 public:
  int size() const { return px_; }
  void set(QWidget& w, int px) {
    px_ = px;
    apply(w);
  }
  // Call from changeEvent.
  void onChange(QWidget& w, const QEvent& e) {
    if (e.type() == QEvent::FontChange) apply(w);
  }

 private:
  void apply(QWidget& w) const {
    if (px_ <= 0 || w.font().pixelSize() == px_) return;
    QFont f = w.font();
    f.setPixelSize(px_);
    w.setFont(f);
  }
  int px_ = 0;
};

}  // namespace brv
