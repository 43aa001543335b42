/*
 * Takes the view options out of a command line and describes a page as JSON. The overload with a
 * file runs the form against a model window with fixed text metrics, so it needs no real window,
 * then passes the form to the other overload, which only reads it and also serves the real window.
 */
#include "view.h"

#include <charconv>

#include "form.h"
#include "text.h"

namespace brvcli {
namespace {

// The whole text must be the number: "12px", an empty text, a leading plus sign and a value beyond
// int all fail. A minus sign is accepted, so ranges are for the caller to check.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseMetrics(std::string_view s, ViewOptions& o) {
  // "fixed:8,16" gives charWidth 8 and lineHeight 16. A second comma fails, as it falls into the
  // second number.
  constexpr std::string_view prefix = "fixed:";
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  const std::size_t comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  // Sizes a font can have; beyond them the layout's sums mean nothing.
  return ParseInt(s.substr(0, comma), o.charWidth) && ParseInt(s.substr(comma + 1), o.lineHeight) &&
         o.charWidth >= 0 && o.charWidth <= 10000 && o.lineHeight >= 0 && o.lineHeight <= 10000;
}

}  // namespace

// The words in args change only on success, but options may already hold some of the values when
// this returns false.
bool TakeViewOptions(std::vector<std::string>& args, ViewOptions& options, std::string& error) {
  std::vector<std::string> rest;
  bool height = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--view" && !options.view) {
      options.view = true;
    } else if (a == "--metrics" && !options.metrics) {
      if (i + 1 == args.size() || !ParseMetrics(args[++i], options)) {
        error = "--metrics takes fixed:CW,LH";
        return false;
      }
      options.metrics = true;
    } else if (a == "--default-height" && !height) {
      if (i + 1 == args.size() || !ParseInt(args[++i], options.defaultHeight)) {
        error = "--default-height takes a number of pixels";
        return false;
      }
      height = options.defaultHeightGiven = true;
    } else if (a.rfind("--", 0) == 0) {
      // A repeated option lands here too, since the branches above take each only once. Only two
      // dashes make an option, so a negative page number such as -3 stays among the other words.
      error = "unknown or repeated option " + a;
      return false;
    } else {
      rest.push_back(a);
    }
  }
  // Tested after the loop, so the options may come in any order.
  if ((options.metrics || height) && !options.view) {
    error = "--metrics and --default-height go with --view";
    return false;
  }
  args = std::move(rest);
  return true;
}

nlohmann::ordered_json ViewJson(const std::string& file, std::int32_t n, const ViewOptions& options) {
  brv::ModelWindow window(brv::FixedMetrics(options.charWidth, options.lineHeight));
  window.windowHeight = options.defaultHeight;
  brv::IntroForm form(window);
  // Started on page n with this page file, as the program would be.
  form.FormCreate({{std::to_string(n), file}, "/", std::string()});
  std::string error;
  // Only a PictureError becomes part of the output; other exceptions pass through to the caller.
  // The view then holds what was placed before the error.
  try {
    form.FormShow();
  } catch (const brv::PictureError& e) {
    error = e.what();
  }
  return ViewJson(form, error);
}

nlohmann::ordered_json ViewJson(const brv::IntroForm& form, const std::string& error) {
  const brv::PageView& v = form.view();
  // Keeps the keys in the order they are added. Text goes through DecodeText first, because the
  // library's dump throws by default on a string that is not valid UTF-8.
  nlohmann::ordered_json json;
  json["pageNumberText"] = brv::DecodeText(v.PageNumberText);
  json["titleText"] = brv::DecodeText(v.TitleText);
  json["nextEnabled"] = v.NextEnabled;
  json["backEnabled"] = v.BackEnabled;
  json["dontShowVisible"] = v.DontShowVisible;
  json["windowHeight"] = v.WindowHeight;
  json["nextPage"] = form.fields().NextPage;
  json["backPage"] = form.fields().BackPage;
  json["lines"] = nlohmann::ordered_json::array();
  for (const brv::LineView& l : v.Lines) {
    json["lines"].push_back({{"visible", l.Visible},
                             {"text", brv::DecodeText(l.Text)},
                             {"link", l.Link},
                             {"style", l.Style == brv::LineStyle::Bold ? "bold" : "bold underline"},
                             {"color", l.Color == brv::LineColour::Black ? "black" : "blue"},
                             {"cursor", l.Cursor},
                             {"left", l.Left},
                             {"top", l.Top},
                             {"width", l.Width},
                             {"height", l.Height}});
  }
  json["pictures"] = nlohmann::ordered_json::array();
  for (const brv::PictureView& p : v.Pictures) {
    json["pictures"].push_back(
        {{"visible", p.Visible},
         {"path", brv::DecodeText(p.Path)},
         {"file", p.FileName.empty() ? nlohmann::ordered_json(nullptr)
                                     : nlohmann::ordered_json(brv::DecodeText(p.FileName))},
         {"left", p.Left},
         {"top", p.Top},
         {"width", p.Width},
         {"height", p.Height}});
  }
  json["error"] =
      error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(brv::DecodeText(error));
  return json;
}

}  // namespace brvcli
