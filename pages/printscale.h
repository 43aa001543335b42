#pragma once

namespace brv {

struct PrintSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const PrintSize&) const = default;
};

// x * y / z rounded to the nearest whole number, halves away from zero.
int MulDiv(int x, int y, int z);

// Size of a W x H window image printed to fit a PW x PH printable area,
// keeping its proportions, drawn at the top-left corner.
PrintSize PrintedSize(int imageWidth, int imageHeight, int pageWidth, int pageHeight);

}  // namespace brv
