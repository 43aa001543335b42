#pragma once
#include <QFont>
#include <QFontMetrics>

#include "measure.h"

namespace brv {

// Line breaking measured with the font the lines are drawn in, so the boxes
// the layout computes are the ones the text fills.
class QtFontMetrics final : public FontMetrics {
 public:
  explicit QtFontMetrics(const QFont& font) : fm_(font) {}
  int advance(std::u32string_view run) const override;
  int lineHeight() const override { return fm_.height(); }
  int averageCharWidth() const override { return fm_.averageCharWidth(); }

 private:
  QFontMetrics fm_;
};

}  // namespace brv
