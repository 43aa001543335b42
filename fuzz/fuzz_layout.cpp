// Line measuring and page layout on arbitrary bytes: the input is the page
// file of a window with a fixed-width font whose pictures come from a table
// (sizes taken from the input, absurd ones included), shown on several pages
// and then navigated by the input's own bytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "form.h"
#include "fuzz_input.h"
#include "measure.h"
#include "modelwindow.h"

namespace {

// A model window whose picture files exist only in the `pictures` map, so layout meets sizes that
// no real bitmap could have.
class TableWindow final : public brv::ModelWindow {
 public:
  std::map<std::string, brv::PictureSize> pictures;

  std::optional<brv::FoundPicture> FileExists(const std::string& path) const override {
    // bad.bmp is found though it has no size, which leads the form on to ReadPicture and its error
    // path.
    if (pictures.count(path) == 0 && path != "bad.bmp") return std::nullopt;
    return brv::FoundPicture{path, false, std::nullopt};
  }
  brv::PictureSize ReadPicture(int, const brv::FoundPicture& picture) override {
    const std::string& path = picture.Path;
    if (path == "bad.bmp") throw brv::PictureError("bad.bmp is not a valid bitmap");
    // at() cannot miss for a path that FileExists accepted: it is either in the map or bad.bmp,
    // handled above.
    return pictures.at(path);
  }
};

// Reads four bytes starting `from_end` bytes before the end, or gives 0 if the input is shorter.
// `from_end` must be at least 4, or the copy would run past the end. With 10 bytes and 8, it takes
// bytes 2 to 5.
std::int32_t Int32At(std::string_view bytes, std::size_t from_end) {
  std::int32_t v = 0;
  if (bytes.size() >= from_end) std::memcpy(&v, bytes.data() + bytes.size() - from_end, 4);
  return v;
}

// Checks what every caller of MeasureLine may rely on, whatever the width: at least one line, even
// for empty text, and a box that follows from its lines.
void CheckMeasure(std::string_view text, int width, const brv::FixedMetrics& font) {
  const brv::LineBox box = brv::MeasureLine(text, width, font);
  BRV_FUZZ_CHECK(!box.lines.empty());
  int widest = 0;
  std::size_t shown = 0;
  for (const brv::BrokenLine& line : box.lines) {
    if (line.width > widest) widest = line.width;
    std::u32string all;
    for (const brv::TextRun& run : line.runs) {
      all += run.text;
      // Underline positions count within their own run, not within the whole line.
      for (const std::size_t u : run.underlined) BRV_FUZZ_CHECK(u < run.text.size());
    }
    shown += all.size();
    // A line wider than the room holds one word (blanks in front of the
    // very first word belong to it).
    if (line.width > width && width >= 0) {
      const std::size_t first = all.find_first_not_of(U' ');
      BRV_FUZZ_CHECK(first == std::u32string::npos || all.find(U' ', first) == std::u32string::npos);
    }
  }
  BRV_FUZZ_CHECK(shown <= brv::kLineTextMax);
  // The box is 2 pixels larger than its text both ways: a single empty line in the 7 by 16 font
  // gives 2 by 18.
  BRV_FUZZ_CHECK(box.Width == widest + 2);
  BRV_FUZZ_CHECK(box.Height == static_cast<int>(box.lines.size()) * font.lineHeight() + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // MeasureLine on its own, on the first line of the input.
  const std::string_view first = bytes.substr(0, bytes.find('\n'));
  // Eight widths and three fonts make 24 measurements per input, which is why the text is cut at
  // 2048 bytes. The extreme widths and the 1000-pixel characters provoke overflow; the zero font
  // gives text without any size.
  for (const int width : {INT_MIN, -1, 0, 1, 7, 50, 525, INT_MAX}) {
    for (const auto& font : {brv::FixedMetrics(7, 16), brv::FixedMetrics(0, 0), brv::FixedMetrics(1000, 1)}) {
      CheckMeasure(first.substr(0, 2048), width, font);
    }
  }

  static brvfuzz::MemoryFile input("pages.ini");
  const std::string& path = input.write(data, size);

  TableWindow window;
  window.pictures["a.bmp"] = {200, 100};
  window.pictures["zero.bmp"] = {0, 0};
  window.pictures["big.bmp"] = {INT_MAX, INT_MAX};
  // The last eight bytes choose this size, so it can be negative or huge.
  window.pictures["odd.bmp"] = {Int32At(bytes, 8), Int32At(bytes, 4)};
  brv::IntroForm form(window);
  // FormCreate has to run before the form is shown. No descriptor is numbered -1, so the INI path
  // never exists and no file there can influence the run.
  form.FormCreate({{"3", path}, "/", "/proc/self/fd/-1/none.ini"});
  BRV_FUZZ_CHECK(form.fields().PageFileName == path);
  try {
    // A PictureError is a permitted outcome; any other exception escapes and counts as a crash.
    form.FormShow();
  } catch (const brv::PictureError&) {
  }

  std::int32_t fromInput = 0;
  if (size >= 4) std::memcpy(&fromInput, data, 4);
  for (const std::int32_t n : {1, 0, -1, INT32_MAX, INT32_MIN, fromInput}) {
    bool failed = false;
    try {
      form.ShowPage(n);
    } catch (const brv::PictureError&) {
      failed = true;
    }
    // The view must be consistent even after a picture stopped the page. Only the window height is
    // excused then.
    const brv::PageView& v = form.view();
    BRV_FUZZ_CHECK(v.TitleVisible);
    BRV_FUZZ_CHECK(v.PageNumberText == "- " + std::to_string(n) + " -");
    BRV_FUZZ_CHECK(v.NextEnabled == (form.fields().NextPage > 0));
    BRV_FUZZ_CHECK(v.BackEnabled == (form.fields().BackPage > 0));
    // The two ends of the chain are marked by exactly 0. A negative number disables its button
    // too, but does not by itself bring up DontShow.
    BRV_FUZZ_CHECK(v.DontShowVisible == (form.fields().NextPage == 0 || form.fields().BackPage == 0));
    if (!failed) BRV_FUZZ_CHECK(v.WindowHeight >= form.fields().DefaultHeight);
    for (const brv::LineView& l : v.Lines) {
      if (!l.Visible) continue;
      BRV_FUZZ_CHECK(!l.Text.empty());
      BRV_FUZZ_CHECK(l.Width >= 2 && l.Height >= 18);
    }
  }

  // Navigation driven by the input's bytes.
  for (std::size_t i = 0; i < size && i < 16; ++i) {
    try {
      // The low two bits choose the action and the rest the argument: byte 46 calls TxtClick(11),
      // byte 50 wraps round to TxtClick(0).
      switch (data[i] % 4) {
        case 0:
          form.NextClick();
          break;
        case 1:
          form.BackClick();
          break;
        case 2:
          form.TxtClick(data[i] / 4 % 12);
          break;
        default: {
          // Only bytes with remainder 3 get here, among them 27, the Escape key.
          char key = static_cast<char>(data[i]);
          form.FormKeyPress(key);
        }
      }
    } catch (const brv::PictureError&) {
    }
  }
  return 0;
}
