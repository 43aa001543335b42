// The INI reader and writer on arbitrary bytes: a fixed set of queries (letter
// case, missing names, quotes, long names, small buffers), and one write whose
// result must read back while every other value stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "profile.h"
#include "text.h"

namespace {

// Names in several spellings test that letter case is ignored; the others are empty, blank, made
// of syntax characters or overlong. The last one needs its explicit length, or the string would
// end at the NUL.
const std::vector<std::string>& Sections() {
  static const std::vector<std::string> s = {"Brivant",
                                             "brivant",
                                             "BRIVANT",
                                             "P1",
                                             "p1",
                                             "P-1",
                                             "P0",
                                             "P2147483647",
                                             "",
                                             " ",
                                             "[",
                                             "]",
                                             "S",
                                             "s",
                                             "A",
                                             "none",
                                             std::string(300, 'P'),
                                             std::string("P\0", 2)};
  return s;
}

// As with the sections, these mix spellings with awkward names. The key of 5000 characters is
// longer than the default buffer, so a name must not be assumed to fit in one.
const std::vector<std::string>& Keys() {
  static const std::vector<std::string> k = {"DontShowIntro",
                                             "dontshowintro",
                                             "Title",
                                             "tItLe",
                                             "Next",
                                             "Back",
                                             "L1",
                                             "L10",
                                             "B1",
                                             "K",
                                             "k",
                                             "",
                                             " ",
                                             "=",
                                             ";",
                                             "\"",
                                             "'",
                                             std::string(5000, 'K'),
                                             std::string("K\0", 2)};
  return k;
}

// A value's length as a buffer counts it: UTF-16 units of valid UTF-8 in a
// Unicode file, bytes otherwise.
std::size_t Characters(std::string_view v, bool unicode) {
  // Invalid UTF-8 is counted in bytes even in a Unicode file, as there are no characters to count.
  if (!unicode || !brv::IsValidUtf8(v)) return v.size();
  std::size_t units = 0;
  for (const char c : v) {
    const auto b = static_cast<unsigned char>(c);
    // Continuation bytes (binary 10xxxxxx) add nothing, and a lead byte from 0xF0 up stands for a
    // surrogate pair. A euro sign of 3 bytes and an emoji of 4 thus count 1 + 2 = 3 units.
    if ((b & 0xC0u) != 0x80u) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

// Works in two halves. The first queries the input in memory; the second puts it in a real file,
// compares partial reads with full ones, then changes one key and looks for side effects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const brv::ProfileFile file = brv::ProfileFile::FromBytes(bytes);
  // Bytes given directly count as an existing file even when there are none, unlike a path that
  // cannot be opened.
  BRV_FUZZ_CHECK(file.exists());
  brv::ProfileFile indexed = brv::ProfileFile::FromBytes(bytes);
  // The index may only change how a section is found, so this copy must answer like the one
  // without it.
  indexed.indexSections();
  for (const std::string& section : Sections()) {
    // Looked up once and used for all keys. A section that is not found takes the same route and
    // must yield the default.
    const auto range = file.findSection(section);
    for (const std::string& key : Keys()) {
      // The three ways of asking agree, and the buffer bounds the answer.
      const std::string whole = file.getString(range, key, "<default>");
      BRV_FUZZ_CHECK(whole == file.getString(section, key, "<default>"));
      BRV_FUZZ_CHECK(whole == indexed.getString(section, key, "<default>"));
      // Strictly less, because one place of the buffer belongs to the terminator.
      BRV_FUZZ_CHECK(Characters(whole, file.unicode()) < brv::kProfileBufferSize);
      BRV_FUZZ_CHECK(whole.find('\0') == std::string::npos || whole == "<default>");
      for (const std::size_t buffer : {std::size_t{0}, std::size_t{1}, std::size_t{13}}) {
        for (const brv::ReadAs as : {brv::ReadAs::Text, brv::ReadAs::Number}) {
          const std::string cut = file.getString(range, key, "<default>", buffer, as);
          // A buffer of 13 leaves room for 12 characters, one of 1 for none, and one of 0 must
          // give an empty answer too.
          BRV_FUZZ_CHECK(buffer == 0 ? cut.empty() : Characters(cut, file.unicode()) < buffer);
          // A small buffer may only shorten the value: what it returns has to be the beginning of
          // the full answer, which goes for the default as well.
          BRV_FUZZ_CHECK(whole.compare(0, cut.size(), cut) == 0);
        }
      }
    }
  }
  // A missing file reads as the default.
  BRV_FUZZ_CHECK(brv::GetPrivateProfileString("S", "K", "d", 13, brvfuzz::Folder() + "/none.ini") == "d");

  // Writing: only on inputs of a sensible size, the writer copies the file.
  if (size > 256 * 1024) return 0;
  const std::string target = brvfuzz::Folder() + "/Brivant.ini";
  // The same path serves every input. WriteFile truncates it, so nothing of the previous run's
  // write remains.
  brvfuzz::WriteFile(target, data, size);
  const brv::ProfileFile before(target);
  // One section read alone answers as the whole file does, whole or in
  // pieces small enough that their borders fall anywhere.
  const std::size_t piece = 1 + (size > 0 ? data[0] % 61 : 0);
  for (const std::string& section : Sections()) {
    for (const std::size_t pieceSize : {brv::ProfileFile::kPieceSize, piece}) {
      const brv::ProfileFile alone = brv::ProfileFile::FirstSection(target, section, pieceSize);
      for (const std::string& key : Keys()) {
        BRV_FUZZ_CHECK(alone.getString(section, key, "<default>") ==
                       before.getString(section, key, "<default>"));
        // Asked again with a small buffer and as a number, so that cutting is compared as well as
        // finding.
        BRV_FUZZ_CHECK(alone.getString(section, key, "<default>", 13, brv::ReadAs::Number) ==
                       before.getString(section, key, "<default>", 13, brv::ReadAs::Number));
      }
    }
  }
  struct Probe {
    const char* section;
    const char* key;
  };
  // Chosen close to the key written below: another key of the same section, the same key in
  // another section, and two unrelated ones.
  const Probe others[] = {{"Brivant", "Other"}, {"S", "K"}, {"P1", "Title"}, {"A", "DontShowIntro"}};
  std::vector<std::string> old;
  // These values must be taken before the write, since they are what the file is compared with
  // afterwards.
  for (const Probe& p : others) old.push_back(before.getString(p.section, p.key, "<default>"));

  const bool written = brv::WritePrivateProfileString("Brivant", "DontShowIntro", "1", target);
  // The target lies in the fuzzer's own folder and was just written, so a refusal counts as a
  // finding.
  BRV_FUZZ_CHECK(written);
  // Read afresh from disk, so the check sees what the writer really stored.
  const brv::ProfileFile after(target);
  // Asking in lower case shows that the new value is found whatever the spelling, also when the
  // input already held this key.
  BRV_FUZZ_CHECK(after.getString("brivant", "dontshowintro", "<default>") == "1");
  for (std::size_t i = 0; i < std::size(others); ++i) {
    const Probe& p = others[i];
    const bool sameKey =
        std::string_view(p.section) == "Brivant" && std::string_view(p.key) == "DontShowIntro";
    // A key that was missing before must still be missing: both reads then give the default.
    if (!sameKey) BRV_FUZZ_CHECK(after.getString(p.section, p.key, "<default>") == old[i]);
  }
  return 0;
}
