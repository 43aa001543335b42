#pragma once
// A window for the page logic's tests: the model window (its 7 x 16 font
// makes a one-line box 18 high like the real lines' font), picture sizes from
// a table, and a record of what was asked.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "form.h"
#include "modelwindow.h"
#include "tempfolder.h"

namespace brv::testing {

struct MeasureCall {
  std::string text;
  int width;
  LineStyle style;
};

class FakeWindow final : public ModelWindow {
 public:
  std::map<std::string, PictureSize> pictures;  // by on-disk path
  std::set<std::string> badPictures;            // exist but are not bitmaps
  std::map<std::string, PictureSize> boxes;     // measured sizes forced by text

  // Everything the page logic did to the window, in order.
  std::vector<std::string> calls;
  std::vector<PageView> presented;
  mutable std::vector<MeasureCall> measured;
  std::vector<std::pair<int, std::string>> reads;

  LineBox MeasureLine(std::string_view text, int width, LineStyle style) const override {
    measured.push_back({std::string(text), width, style});
    LineBox box = ModelWindow::MeasureLine(text, width, style);
    if (auto it = boxes.find(std::string(text)); it != boxes.end()) {
      box.Width = it->second.Width;
      box.Height = it->second.Height;
    }
    return box;
  }
  PictureSize ReadPicture(int index, const FoundPicture& picture) override {
    const std::string& path = picture.Path;
    reads.emplace_back(index, path);
    if (badPictures.count(path)) throw PictureError(path + " is not a valid bitmap");
    auto it = pictures.find(path);
    return it == pictures.end() ? PictureSize{} : it->second;
  }

  void Present(const PageView& view) override {
    calls.push_back("Present");
    presented.push_back(view);
  }
  void RedrawCloseAndPrint() override { calls.push_back("RedrawCloseAndPrint"); }
  void Release(Button button) override {
    static const char* names[] = {"Next", "Back", "Close", "Print"};
    calls.push_back(std::string("Release ") + names[static_cast<int>(button)]);
  }
  void CloseWindow() override { calls.push_back("CloseWindow"); }
  void SetDontShowChecked(bool checked) override {
    calls.push_back(checked ? "SetDontShowChecked 1" : "SetDontShowChecked 0");
    ModelWindow::SetDontShowChecked(checked);
  }
};

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  std::string file(const std::string& name) const { return folder_.file(name); }

  std::string write(const std::string& name, const std::string& content) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  brvtest::TempFolder folder_;
};

}  // namespace brv::testing
