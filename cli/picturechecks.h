#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "findings.h"
#include "picturefacts.h"

// The checks that need the intro's bitmap reader: the picture files a page
// names, as the window would find and read them.
namespace brvcli {

struct PageSet;
struct ScannedSection;

class PictureChecks {
 public:
  // `paper` is the colour behind the pictures, 0xRRGGBB.
  PictureChecks(const PageSet& pages, std::uint32_t paper, Findings& out);

  // Page n's pictures: missing, a folder, refused by the reader, or shown
  // otherwise than meant.
  void checkPage(std::int32_t n, const ScannedSection& s);

  // What the reader makes of a file on disk, read once.
  const PictureFacts& factsOf(const std::string& onDisk);

  // When most pictures are missing, a note on where pictures are looked
  // for; none otherwise.
  std::optional<std::string> missingNote() const;

 private:
  void checkReadable(int i, const ScannedSection& s, const std::string& path, const std::string& onDisk,
                     const PictureFacts& facts);

  const PageSet& pages_;
  const std::uint32_t paper_;
  Findings& out_;
  std::map<std::string, PictureFacts> facts_;  // by picture path on disk
  std::set<std::string> pictures_;
  std::set<std::string> missing_;
  std::set<std::string> besideFile_;  // missing here, present beside the page file
  // The folders the tour's pictures are named in: as on disk ("" for the
  // current one) -> as first written, with the separator after it.
  std::map<std::string, std::string> tourFolders_;
};

}  // namespace brvcli
