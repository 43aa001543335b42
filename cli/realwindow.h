#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "brvhlp.h"

namespace brvcli {

// The application the real window needs, made once: on the offscreen
// platform unless the caller chose another, with the window's fonts.
void EnsureQtApplication();

// The intro window started on page n of `file` (a full path), shown
// offscreen and laid out; its pages come from `read` when given (the same
// file, already read). "Don't Show This" is ticked as asked, never as the
// user's own settings file has it, so pictures are the same everywhere.
// `error` is the message the window caught from the start page (a picture
// that stopped it; the page shows as far as it was placed), or empty.
// Ends a window of the tool's: the events it left queued, which no event
// loop here ever handles, go with it.
struct WindowEnd {
  void operator()(brv::TfrmHelp* window) const;
};
struct OpenedPage {
  std::unique_ptr<brv::TfrmHelp, WindowEnd> window;
  std::string error;
};
OpenedPage OpenPage(const std::string& file, std::int32_t n, const brv::ProfileFile* read = nullptr,
                    bool ticked = false);

// The mean colour of the paper the window's pages lie on, 0xRRGGBB: what
// shows through a picture's transparent pixels.
std::uint32_t PaperColour();

// The faces the window's controls ask for that are not installed here, each
// with the face that stands in for it: (wanted, used).
std::vector<std::pair<std::string, std::string>> FontStandIns(const brv::TfrmHelp& window);

// The window's client area as it shows now.
QImage ClientImage(brv::TfrmHelp& window);

// Page n of `file` as the real window shows it, in the "view" format.
nlohmann::ordered_json RealViewJson(const std::string& file, std::int32_t n);

}  // namespace brvcli
