#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "measure.h"
#include "window.h"

namespace brv {

// The intro window's measurements as its description sets them: the width of
// TopPanel, the bottom of Title (11 + 47), BotPanel's height and the client
// height the window starts with.
inline constexpr int kWindowContentWidth = 549;
inline constexpr int kWindowTitleBottom = 58;
inline constexpr int kWindowBottomBarHeight = 39;
inline constexpr int kWindowClientHeight = 540;

// The intro window without a window system: the real window's measurements,
// a font whose characters are all one size, pictures found and sized from
// their files, and nothing shown. The tests, the benchmark, the layout fuzzer
// and the authors' tool change what they need.
class ModelWindow : public IntroWindow {
 public:
  explicit ModelWindow(FixedMetrics font = FixedMetrics(7, 16)) : font_(font) {}

  int contentWidth = kWindowContentWidth;
  int titleBottom = kWindowTitleBottom;
  int bottomBarHeight = kWindowBottomBarHeight;
  int windowHeight = kWindowClientHeight;
  bool dontShowChecked = false;

  int ContentWidth() const override { return contentWidth; }
  int TitleBottom() const override { return titleBottom; }
  LineBox MeasureLine(std::string_view text, int width, LineStyle style) const override;
  PictureSize ReadPicture(int index, const FoundPicture& picture) override;
  int BottomBarHeight() const override { return bottomBarHeight; }
  int WindowHeight() const override { return windowHeight; }

  void Present(const PageView&) override {}
  void RedrawCloseAndPrint() override {}
  void Release(Button) override {}
  void CloseWindow() override {}
  bool DontShowChecked() const override { return dontShowChecked; }
  void SetDontShowChecked(bool checked) override { dontShowChecked = checked; }

 private:
  FixedMetrics font_;
};

}  // namespace brv
