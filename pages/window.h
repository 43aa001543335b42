#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundpicture.h"
#include "measure.h"
#include "pageview.h"

namespace brv {

struct PictureSize {
  int Width = 0;
  int Height = 0;
};

// A picture file that exists but cannot be read as a bitmap.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
