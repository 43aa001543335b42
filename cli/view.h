#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modelwindow.h"

namespace brv {
class IntroForm;
}

namespace brvcli {

// What `--view` lays pages out with: a model font; the rest of the model
// window is the intro window's.
struct ViewOptions {
  bool view = false;
  bool metrics = false;  // given with --metrics
  int charWidth = 0;
  int lineHeight = 0;
  std::int32_t defaultHeight = brv::kWindowClientHeight;
  bool defaultHeightGiven = false;
};

// Takes --view, --metrics fixed:CW,LH and --default-height N out of `args`.
// False, with a reason, for a malformed or repeated option.
bool TakeViewOptions(std::vector<std::string>& args, ViewOptions& options, std::string& error);

// Page n of `file` as the window would show it first when started on it, laid
// out with the model font of `options`.
nlohmann::ordered_json ViewJson(const std::string& file, std::int32_t n, const ViewOptions& options);

// The "view" member: what `form` shows now; `error` is the message of the
// picture that stopped the page, or empty.
nlohmann::ordered_json ViewJson(const brv::IntroForm& form, const std::string& error);

}  // namespace brvcli
