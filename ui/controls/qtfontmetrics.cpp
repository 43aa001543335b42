#include "qtfontmetrics.h"

#include <QString>

namespace brv {

int QtFontMetrics::advance(std::u32string_view run) const {
  return fm_.horizontalAdvance(QString::fromUcs4(run.data(), static_cast<qsizetype>(run.size())));
}

}  // namespace brv
