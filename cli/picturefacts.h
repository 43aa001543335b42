#pragma once
#include <cstdint>
#include <string>

namespace brvcli {

// What the intro makes of one picture file that exists.
struct PictureFacts {
  std::string error;       // the reader's message when it refuses the file, else empty
  std::string realFormat;  // for a refused file that is another kind of picture: "PNG", "JPEG" ...
  int width = 0;
  int height = 0;
  std::int64_t shownPixels = 0;      // pixels not of the transparent colour
  std::uint32_t keyColour = 0;       // the bottom-left pixel's colour, 0xRRGGBB
  std::int64_t borderPixels = 0;     // on the outermost rows and columns
  std::int64_t borderKeyPixels = 0;  // of them, of the transparent colour
  // Pixels of the transparent colour not joined to the edge through others
  // of that colour: holes in the drawing rather than its ground. The box
  // around them, from the top-left corner, when there are any.
  std::int64_t holePixels = 0;
  int holeLeft = 0, holeTop = 0, holeRight = 0, holeBottom = 0;
  // Shown pixels beside the ground (the drawing's outline), and those of
  // them that are a mix of the transparent colour and the drawing beside
  // them: the soft edges anti-aliasing draws, which show as a fringe.
  std::int64_t outlinePixels = 0;
  std::int64_t fringePixels = 0;
  bool invisible() const { return error.empty() && width > 0 && height > 0 && shownPixels == 0; }
  // The transparent colour is not the ground around the drawing, yet much of
  // the picture has it: holes where none were meant.
  bool transparentByAccident() const {
    const std::int64_t all = std::int64_t{width} * height;
    return error.empty() && all > 0 && shownPixels > 0 && borderKeyPixels * 2 < borderPixels &&
           (all - shownPixels) * 10 >= all;
  }
  // Any soft edge shows, however small its share of the outline.
  bool hasFringe() const { return fringePixels > 0; }
};

// Reads the file with the intro's own picture reader and its transparency rule.
PictureFacts ReadPictureFacts(const std::string& path);

// The kind of picture a file's first bytes say it is, when it is one the
// intro refuses ("PNG", "JPEG", "GIF", "TIFF", "WebP", "ICO"); else empty.
std::string SniffPictureFormat(const std::string& path);

}  // namespace brvcli
