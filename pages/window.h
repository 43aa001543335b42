#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "foundpicture.h"
#include "measure.h"
#include "pageview.h"

namespace brv {

struct PictureSize {
  int Width = 0;
  int Height = 0;
};

// Of a picture too large to decode: its size and the megabytes it would
// take, in tenths, against the limit.
struct PictureFigures {
  std::int64_t Width = 0, Height = 0;
  std::uint64_t TenthsMB = 0, LimitMB = 0;
};

// A picture file that exists but cannot be read as a bitmap. what() says it
// in English; the window says it in the user's language from the kind and
// the figures.
class PictureError : public std::runtime_error {
 public:
  enum class Kind { Other, CannotOpen, NotABitmap, TooLarge };
  using Figures = PictureFigures;

  using std::runtime_error::runtime_error;
  PictureError(Kind kind, std::string file, const std::string& what, Figures figures = {})
      : std::runtime_error(what), kind_(kind), file_(std::move(file)), figures_(figures) {}

  Kind kind() const { return kind_; }
  // The file as shown to the user.
  const std::string& file() const { return file_; }
  const Figures& figures() const { return figures_; }

 private:
  Kind kind_ = Kind::Other;
  std::string file_;
  Figures figures_;
};

enum class Button { Next, Back, Close, Print };

// Everything the page logic needs of the intro window. The real window
// implements it on Qt; tests fake it.
class IntroWindow {
 public:
  virtual ~IntroWindow() = default;

  // Measurements.
  virtual int ContentWidth() const = 0;
  virtual int TitleBottom() const = 0;
  virtual LineBox MeasureLine(std::string_view text, int width, LineStyle style) const = 0;
  // file exists: the file that picture `path` names, found as FindPicture
  // finds it, with the stamp of that look; none for a missing file or a
  // folder.
  virtual std::optional<FoundPicture> FileExists(const std::string& path) const;
  // Loads picture `index` (1..10) from the file FileExists found; throws
  // PictureError.
  virtual PictureSize ReadPicture(int index, const FoundPicture& picture) = 0;
  virtual int BottomBarHeight() const = 0;
  virtual int WindowHeight() const = 0;

  // Presentation.
  virtual void Present(const PageView& view) = 0;
  virtual void RedrawCloseAndPrint() = 0;
  virtual void Release(Button button) = 0;
  virtual void CloseWindow() = 0;
  virtual bool DontShowChecked() const = 0;
  virtual void SetDontShowChecked(bool checked) = 0;  // raises no change event
};

// Whether `path` names an existing file that is not a directory.
bool IsExistingFile(const std::string& path);

}  // namespace brv
