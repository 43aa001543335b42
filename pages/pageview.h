#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "pagefile.h"

namespace brv {

// Layout constants.
inline constexpr int kMargin = 12;       // left and right of the content
inline constexpr int kSideGap = 6;       // side picture to its line's text
inline constexpr int kItemGap = 4;       // below the title and every item that takes room
inline constexpr int kBottomExtra = 20;  // added with the bottom bar below the content
// Pointer numbers: the default arrow, and the hand the window registers at
// start-up under this number.
inline constexpr int crDefault = 0;
inline constexpr int crHandPoint = 14000;

enum class LineStyle { Bold, BoldUnderline };
enum class LineColour { Black, Blue };

struct LineView {
  bool Visible = false;
  std::string Text;  // page file bytes
  std::int32_t Link = 0;
  LineStyle Style = LineStyle::Bold;
  LineColour Color = LineColour::Black;
  int Cursor = crDefault;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // The width the line was given to fit in: between the margins, less a side
  // picture and its gap. A box wider than this could not be broken to fit.
  int Room = 0;
  std::vector<BrokenLine> Lines;  // what the window draws, as MeasureLine broke it
};

struct PictureView {
  bool Visible = false;
  std::string Path;      // as written in the page file
  std::string FileName;  // the file found for it and read
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// What the window shows. The initial values are the window description's;
// the page number's text is the window's own until a page is shown.
struct PageView {
  std::string PageNumberText;  // empty: not set yet
  std::int32_t PageNumber = 0;  // the page PageNumberText shows, once it is set
  std::string TitleText;
  bool TitleVisible = false;
  bool NextEnabled = true;
  bool BackEnabled = true;
  bool DontShowVisible = true;
  std::array<LineView, kPageItems> Lines;        // Lines[0] is T1
  std::array<PictureView, kPageItems> Pictures;  // Pictures[0] is B1
  int WindowHeight = 0;
};

}  // namespace brv
