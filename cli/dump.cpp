/*
 * Prints one page as JSON on `out`, while all messages go to `err` so that the output stays
 * parseable. RunDump settles the options first, then checks that the file can be read, loads it
 * and hands the parsed page to PageJson. A view of the laid out page is added last, either from
 * the real window or from the model one, never both.
 */
#include "dump.h"

#include <cerrno>
#include <new>
#include <optional>
#include <ostream>

#include "cmdline.h"
#include "number.h"
#include "pagefilearg.h"
#include "picturefile.h"
#include "profile.h"
#include "text.h"
#include "view.h"
#ifdef BRV_CLI_WITH_WINDOW
#include "realwindow.h"
#endif

namespace brvcli {

namespace {

const char* AlignmentName(brv::LineAlignment a) {
  switch (a) {
    case brv::LineAlignment::Center:
      return "Center";
    case brv::LineAlignment::Right:
      return "Right";
    case brv::LineAlignment::Left:
      // Left shares the return after the switch, which also answers for a value outside the
      // enumerators.
      break;
  }
  return "Left";
}

const char* PlacementName(brv::PicturePlacement p) {
  switch (p) {
    case brv::PicturePlacement::Left:
      return "Left";
    case brv::PicturePlacement::Right:
      return "Right";
    case brv::PicturePlacement::Center:
      break;
  }
  return "Center";
}

}  // namespace

nlohmann::ordered_json PageJson(const std::string& file, std::int32_t n, const brv::PageEntry& page) {
  nlohmann::ordered_json json;
  json["file"] = brv::DecodeText(file);
  json["page"] = n;
  json["section"] = brv::PageSectionName(n);
  json["title"] = brv::DecodeText(page.Title);
  json["next"] = page.NextPage;
  json["back"] = page.BackPage;
  json["lines"] = nlohmann::ordered_json::array();
  json["pictures"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < page.Lines.size(); ++i) {
    const brv::LineEntry& line = page.Lines[i];
    // Indexes in the JSON count from 1, so the first line of the page has index 1.
    json["lines"].push_back({{"index", i + 1},
                             {"text", brv::DecodeText(line.Text)},
                             {"link", line.Link},
                             {"alignment", AlignmentName(line.Alignment)}});
  }
  for (std::size_t i = 0; i < page.Pictures.size(); ++i) {
    const brv::PictureEntry& picture = page.Pictures[i];
    // The file the window would read for it, from the current folder.
    const std::optional<brv::FoundPicture> found = brv::FindPicture(picture.Path);
    // "file" is null when no picture is found, so a reader can tell a missing picture from the
    // path as written.
    json["pictures"].push_back(
        {{"index", i + 1},
         {"path", brv::DecodeText(picture.Path)},
         {"file", found ? nlohmann::ordered_json(brv::DecodeText(found->Path)) : nullptr},
         {"placement", PlacementName(picture.Placement)}});
  }
  return json;
}

int RunDump(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  // `words` is const, so the options are handled on a copy.
  std::vector<std::string> args = words;
  ViewOptions view;
  std::string why;
  if (!TakeViewOptions(args, view, why)) {
    err << "brvintro-pages: " << why << "\n";
    return kUsageError;
  }
#ifdef BRV_CLI_WITH_WINDOW
  // The real window has its own height; only the model window takes one.
  if (view.view && !view.metrics && view.defaultHeightGiven) {
    err << "brvintro-pages: --default-height goes with --metrics\n";
    return kUsageError;
  }
#else
  // Without the window only the model layout exists, so --view alone is refused before the file is
  // touched.
  if (view.view && !view.metrics) {
    err << "brvintro-pages: --view needs --metrics fixed:CW,LH in a build without the window\n";
    return kUsageError;
  }
#endif
  // Returned without a message of its own: the caller prints the usage line for this code.
  if (args.empty() || args.size() > 2) return kUsageError;
  // The page number is args[0] and the optional file args[1]; with only one word the default file
  // name is used.
  const PageFileArg file = PageFileNamed(args, 1);
  if (!PageFileReadableOrSay(file, err)) return 1;
  const std::int32_t n = PageNumberArg(args[0], err);
  // The optional lets the file be built inside the try block and still be used after it. It stays
  // empty when memory runs out.
  std::optional<brv::ProfileFile> pageFile;
  try {
    pageFile.emplace(file.full);
  } catch (const std::bad_alloc&) {
  }
  // Running out of memory and a read error of EFBIG end in the same message. The empty optional
  // must be tested first, before readError() is called on it.
  if (!pageFile || pageFile->readError() == EFBIG) {
    err << "brvintro-pages: " << file.shown << ": " << TooLargeProblem(file) << "\n";
    return 1;
  }
  // A missing section is only remarked on: the empty page is still printed and the exit code is 0.
  if (!pageFile->findSection(brv::PageSectionName(n))) {
    err << "brvintro-pages: page " << n << " has no section [" << brv::PageSectionName(n) << "] in "
        << file.shown << "; it shows as an empty page\n";
  }
  nlohmann::ordered_json json = PageJson(file.full, n, brv::ReadPage(*pageFile, n));
#ifdef BRV_CLI_WITH_WINDOW
  if (view.view && !view.metrics) json["view"] = RealViewJson(file.full, n);
#endif
  if (view.view && view.metrics) json["view"] = ViewJson(file.full, n, view);
  out << json.dump(2) << "\n";
  return 0;
}

}  // namespace brvcli
