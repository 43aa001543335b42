#include "printscale.h"

#include <cstdint>
#include <limits>

namespace brv {

int MulDiv(int x, int y, int z) {
  if (z == 0) return -1;
  const std::int64_t product = std::int64_t{x} * y;
  std::int64_t quotient = product / z;
  const std::int64_t remainder = product % z;
  // Round half away from zero: compare twice the remainder with the divisor,
  // both as magnitudes.
  const std::int64_t twiceRest = remainder < 0 ? -2 * remainder : 2 * remainder;
  const std::int64_t divisor = z < 0 ? -std::int64_t{z} : std::int64_t{z};
  if (twiceRest >= divisor) quotient += (product < 0) != (z < 0) ? -1 : 1;
  // A result that does not fit is reported the same way as a zero divisor.
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(quotient);
}

PrintSize PrintedSize(int imageWidth, int imageHeight, int pageWidth, int pageHeight) {
  // An empty image or page has nothing to scale; printing nothing beats
  // dividing by zero.
  if (imageWidth <= 0 || imageHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return {};
  const int w = MulDiv(imageWidth, pageHeight, imageHeight);
  if (w >= 0 && w < pageWidth) return {w, pageHeight};
  return {pageWidth, MulDiv(imageHeight, pageWidth, imageWidth)};
}

}  // namespace brv
