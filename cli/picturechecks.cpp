/*
 * Checks the pictures of the tour's pages and reports what would keep them from showing as drawn.
 * The constructor gathers the folders the tour's pictures are in; checkPage then takes one page at
 * a time, finds each picture on disk and either passes its facts to checkReadable or explains why
 * it was not found. Facts are kept by path, and the sets of pictures seen and missing grow from
 * page to page. missingNote sums up those sets, so it is meant to be asked after the pages have
 * been checked.
 */
#include "picturechecks.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "checktext.h"
#include "cmdline.h"
#include "pagegraph.h"
#include "picturefile.h"
#include "text.h"

namespace brvcli {

namespace {

namespace fs = std::filesystem;

// With an error code the test does not throw on a file system error: a path that cannot be
// examined counts as not plain. Symbolic links are followed.
bool IsPlainFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A name one or two letters off a missing one's ("logo.bpm" for
// "logo.bmp"), or the same name, in a folder.
struct NearFile {
  std::string name;
  std::size_t distance = 0;
};

// The closest name in `folder` (the first in name order), no further off
// than `most`.
std::optional<NearFile> NearNameIn(const fs::path& folder, const std::string& name, std::size_t most) {
  std::optional<NearFile> best;
  std::error_code ec;
  // Both the constructor and increment report through ec, so a folder that cannot be read, or
  // fails halfway, ends the search with what was found so far instead of throwing.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    std::error_code ignored;
    if (it->is_directory(ignored)) continue;
    const std::size_t d = EditDistance(name, entry);
    if (d > most) continue;
    // A folder is listed in no particular order; settling ties by name keeps the suggestion the
    // same from run to run.
    if (!best || d < best->distance || (d == best->distance && entry < best->name)) best = NearFile{entry, d};
  }
  return best;
}

// A path as the page file writes it, with its last part replaced.
std::string WithFileName(const std::string& path, const std::string& name) {
  // Either separator ends the folder part, and the separator is kept: "pics\a.bmp" with "b.bmp"
  // becomes "pics\b.bmp". An empty name leaves just the folder part, "pics\", which is how the
  // constructor uses it.
  const std::size_t slash = path.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// A path named .png, .jpg ... as .bmp; one named .bmp as it is.
std::string AsBmpName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "v1.2/logo" becomes "v1.2/logo.bmp", not
  // "v1.bmp".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".bmp";
  if (SameName(std::string_view(path).substr(dot), ".bmp")) return path;
  return path.substr(0, dot) + ".bmp";
}

// Why a picture is missing, when a look around tells: a blank in front of
// its name, or a file of a near name in its own folder or in another folder
// the tour's pictures are in.
std::string MissingMessage(const std::string& path, const std::string& onDisk,
                           const std::map<std::string, std::string>& tourFolders) {
  std::string message = "picture file " + Quoted(path, 200) + " is missing";
  const std::size_t start = path.find_first_not_of(" \t");
  // A path made only of blanks gives npos and has no name to try without them, so it goes on to
  // the search below.
  if (start != 0 && start != std::string::npos) {
    message +=
        ": its name starts with a blank, which is part of the name (blanks after a prefix such as "
        "\"L,\" are kept)";
    if (brv::FindPicture(path.substr(start))) message += "; " + Quoted(path.substr(start), 200) + " is there";
    return message;
  }
  const fs::path wanted(onDisk);
  const std::string name = wanted.filename().string();
  if (name.size() < 3) return message;  // every short name is near another
  // Shorter names get less room, as two changes would turn them into almost anything: "a.bmp" (5
  // characters) may differ by 1, "logo.bmp" (8) by 2.
  const std::size_t most = name.size() < 6 ? 1 : 2;
  const fs::path own = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  std::optional<NearFile> best = NearNameIn(own, name, most);
  std::string suggestion = best ? WithFileName(path, best->name) : std::string();
  for (const auto& [folder, written] : tourFolders) {
    const fs::path there = folder.empty() ? fs::path(".") : fs::path(folder);
    if (there == own) continue;
    const std::optional<NearFile> near = NearNameIn(there, name, most);
    // Strictly nearer, so at equal distance the picture's own folder wins, and after it the tour
    // folder that comes first in the map.
    if (near && (!best || near->distance < best->distance)) {
      best = near;
      // `written` is the folder as a page file line spells it, separator included, so the
      // suggestion can be copied into the page file.
      suggestion = written + near->name;
    }
  }
  if (best) message += " (did you mean " + Quoted(suggestion, 200) + "?)";
  return message;
}

// Colours an eye tells apart on the paper.
bool FarApart(std::uint32_t a, std::uint32_t b) {
  // Compares channel by channel, and one difference above 40 is enough: FFFFFF and D0FFFF are
  // apart (255 - 208 = 47), FFFFFF and E0E0E0 are not (31 in each channel).
  const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  for (const int shift : {16, 8, 0}) {
    if (std::abs(channel(a, shift) - channel(b, shift)) > 40) return true;
  }
  return false;
}

}  // namespace

PictureChecks::PictureChecks(const PageSet& pages, std::uint32_t paper, Findings& out)
    : pages_(pages), paper_(paper), out_(out) {
  for (const auto& [n, page] : pages.entries) {
    for (const brv::PictureEntry& picture : page.Pictures) {
      if (picture.Path.empty()) continue;
      // The key is the folder as found on disk, the value its spelling in the page file. emplace
      // keeps the first spelling when several paths lead to the same folder.
      tourFolders_.emplace(fs::path(brv::PicturePathOnDisk(picture.Path)).parent_path().string(),
                           WithFileName(picture.Path, ""));
    }
  }
}

const PictureFacts& PictureChecks::factsOf(const std::string& onDisk) {
  auto it = facts_.find(onDisk);
  // A picture used on several pages is read once. Facts that hold an error are kept as well, so a
  // bad file is not read again either.
  if (it == facts_.end()) it = facts_.emplace(onDisk, ReadPictureFacts(onDisk)).first;
  return it->second;
}

// `n` must be a page with a section, since at() throws for any other, and `s` has to be that
// page's section, as the findings are placed in it.
void PictureChecks::checkPage(std::int32_t n, const ScannedSection& s) {
  const brv::PageEntry& page = pages_.entries.at(n);
  const std::string folder = fs::path(pages_.file).parent_path().string();
  for (int i = 1; i <= brv::kPageItems; ++i) {
    const std::string& path = page.Pictures[static_cast<std::size_t>(i - 1)].Path;
    if (path.empty()) continue;
    const Place at = PlaceOfText(pages_, s, brv::PictureKey(i), path);
    const std::string onDisk = brv::PicturePathOnDisk(path);
    // Noted before the lookup, so found and missing pictures both count in missingNote's total;
    // being a set, it counts a path once however many lines use it.
    pictures_.insert(onDisk);
    if (const std::optional<brv::FoundPicture> found = brv::FindPicture(path)) {
      const PictureFacts& facts = factsOf(found->Path);
      checkReadable(i, s, path, found->Path, facts);
      // checkReadable has reported the error by now, and a remark on the kind of file or its
      // letter case would add nothing.
      if (!facts.error.empty()) continue;
      if (!IsPlainFile(found->Path)) {
        out_.warning(at, "picture " + Quoted(path, 200) +
                             " is not a plain file (a FIFO, a device or a socket) " +
                             "and shows as an empty picture");
      } else if (found->OtherCase) {
        out_.note(at, "picture " + Quoted(path, 200) + " is found as " + Quoted(found->Path, 200) +
                          ", in other letter case");
      }
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(onDisk, ec)) {
      out_.error(at, "picture " + Quoted(path, 200) + " is a folder, not a picture file");
      continue;
    }
    // The backslash was taken as a separator, yet a file with that very name exists. This comes
    // before the missing case, so such a picture is not counted in missing_.
    if (path.find('\\') != std::string::npos && brv::IsExistingFile(path)) {
      out_.warning(at, "picture " + Quoted(path, 200) + " is read as " + Quoted(onDisk, 200) +
                           ", which is missing; the file that exists is named " + Quoted(path, 200) +
                           " with a backslash in its name");
      continue;
    }
    missing_.insert(onDisk);
    // Remembers relative paths that would be found from the page file's folder; missingNote uses
    // the number to hint at a wrong current folder.
    if (!fs::path(onDisk).is_absolute() && brv::IsExistingFile(folder + "/" + onDisk))
      besideFile_.insert(onDisk);
    out_.error(at, MissingMessage(path, onDisk, tourFolders_));
  }
}

// Reports on the content of a picture that was found: first an error that stops the page, then
// transparency that hides too much, then holes and fringes.
void PictureChecks::checkReadable(int i, const ScannedSection& s, const std::string& path,
                                  const std::string& onDisk, const PictureFacts& facts) {
  const Place at = PlaceOfText(pages_, s, brv::PictureKey(i), path);
  if (!facts.error.empty()) {
    std::string message = facts.error;
    if (!facts.realFormat.empty()) {
      // Converted under its own name, a file named .png would hold a BMP.
      const std::string bmp = AsBmpName(onDisk);
      message += ": it is a " + facts.realFormat +
                 " file, and pictures must be BMP. Convert it, for example with \"convert " +
                 brv::DecodeText(onDisk) + " BMP3:" + brv::DecodeText(bmp) +
                 "\" (ImageMagick) or by saving it as BMP in an image editor";
      if (bmp != onDisk)
        message += ", and name " + Quoted(AsBmpName(path), 200) + " in B" + std::to_string(i);
    }
    const std::string item = std::to_string(i);
    // The last line of a page has no later ones, so for it only its own L and B are named.
    out_.error(at, message + ". The page stops here: " +
                       (i < brv::kPageItems ? "L" + item + ", B" + item + " and every later line and picture"
                                            : "L" + item + " and B" + item) +
                       " of the page do not show");
    return;
  }
  if (facts.invisible()) {
    out_.warning(at,
                 "picture " + Quoted(path, 200) + " shows nothing: every pixel has its transparent colour " +
                     Hex(facts.keyColour) + " (the colour of its bottom-left pixel), yet it takes " +
                     std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels of room");
  } else if (facts.transparentByAccident()) {
    // Multiplied in 64 bits, since width times height may exceed an int. For 100 x 50 pixels with
    // 1500 shown, the message gives (5000 - 1500) * 100 / 5000 = 70%.
    const std::int64_t all = std::int64_t{facts.width} * facts.height;
    out_.warning(at, "picture " + Quoted(path, 200) + ": its bottom-left pixel's colour " +
                         Hex(facts.keyColour) + " is not the colour around the drawing, yet " +
                         std::to_string((all - facts.shownPixels) * 100 / all) +
                         "% of the picture has it and does not show: that colour is transparent everywhere");
    // Holes and fringes are judged against a transparent colour meant to surround the drawing, so
    // they are not reported on top of this.
    return;
  }
  // What lets the paper through where the drawing was meant to show is
  // seen only when the transparent colour is not the paper's own.
  if (!FarApart(facts.keyColour, paper_)) return;
  if (facts.holePixels > 0) {
    out_.warning(
        at, "picture " + Quoted(path, 200) + ": " + Plural(facts.holePixels, "pixel") +
                " of its transparent colour " + Hex(facts.keyColour) +
                " (the colour of its bottom-left pixel) lie inside the drawing, not joined to its edge, "
                "from x " +
                std::to_string(facts.holeLeft) + " to " + std::to_string(facts.holeRight) + " and y " +
                std::to_string(facts.holeTop) + " to " + std::to_string(facts.holeBottom) +
                " (from the top-left corner): that colour is transparent everywhere, so the paper shows "
                "through there as around the drawing. If they are meant to show, give the ground a colour "
                "the drawing does not use");
  }
  // Independent of the holes: one picture can get both warnings.
  if (facts.hasFringe()) {
    out_.warning(
        at, "picture " + Quoted(path, 200) + ": " + Plural(facts.fringePixels, "pixel") +
                " around the drawing are a mix of it and the transparent colour " + Hex(facts.keyColour) +
                ", as soft (anti-aliased) edges are, and show on the paper as a fringe of that colour. "
                "Draw it without anti-aliasing, for example with ImageMagick's +antialias before -draw "
                "(\"convert -size " +
                std::to_string(facts.width) + "x" + std::to_string(facts.height) + " xc:'" +
                Hex(facts.keyColour) + "' +antialias -draw '...' " + brv::DecodeText(onDisk) +
                "\"), or on a ground of the paper's colour " + Hex(paper_));
  }
}

std::optional<std::string> PictureChecks::missingNote() const {
  // Speaks up only for at least two missing pictures that are more than half of all: 2 of 3 give
  // the note, 2 of 4 do not. A single wrong name is thus not blamed on the current folder.
  if (missing_.size() < 2 || missing_.size() * 2 <= pictures_.size()) return std::nullopt;
  std::string note = std::to_string(missing_.size()) + " of " + Plural(pictures_.size(), "picture") +
                     " are missing; picture paths are read from the current folder (" +
                     brv::CurrentDirectory() +
                     "), as the program reads them: run check in the folder the program runs in";
  if (!besideFile_.empty())
    note += " (" + std::to_string(besideFile_.size()) + " of them are in the page file's folder)";
  return note;
}

}  // namespace brvcli
