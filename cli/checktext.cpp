/*
 * Turns bytes, counts and colours into message text, and keys and values into the line and column
 * a finding points at. The places build on each other: PlaceOfText looks the key up with FirstKey,
 * finds the text at the end of the value as read, and leaves the column to PlaceInValue.
 */
#include "checktext.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "number.h"
#include "pagegraph.h"
#include "text.h"

namespace brvcli {

std::string Quoted(std::string_view bytes, std::size_t max) {
  std::u32string cps = brv::ToCodePoints(brv::DecodeText(bytes));
  // The limit counts characters, not bytes, so a cut never splits a UTF-8 sequence.
  const bool cut = cps.size() > max;
  if (cut) cps.resize(max);
  std::string quoted = "\"";
  quoted += brv::ToUtf8(cps);
  quoted += cut ? "...\"" : "\"";
  return quoted;
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Hex(std::uint32_t rgb) {
  // Room for "#", six digits and the closing NUL; the mask below keeps the number to six digits.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFFu));
  return colour;
}

bool IsNumber(std::string_view text) {
  // Only a text that is no number hands back both defaults: "0" gives 0 and 0, "x" gives 0 and 1.
  return !(brv::NumberOrDefault(text, 0) == 0 && brv::NumberOrDefault(text, 1) == 1);
}

const ScannedKey* FirstKey(const ScannedSection& s, std::string_view name) {
  for (const ScannedKey& k : s.keys) {
    if (SameName(k.name, name)) return &k;
  }
  return nullptr;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the usual table is kept: row[j] is the distance from the first i bytes of a to the
  // first j of b, and diagonal saves the value that row[j - 1] had before it was overwritten.
  // "Titel" to "Title" gives 2, for two changed letters.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      const bool same = SameName(a.substr(i - 1, 1), b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

Place PlaceOf(const ScannedKey& key) { return {key.line, key.column, key.name}; }

Place PlaceInValue(const ScannedKey& key, std::size_t at) {
  std::size_t lead = 0;
  while (lead < key.value.size() && static_cast<unsigned char>(key.value[lead]) <= 32) ++lead;
  return {key.line, ValueColumn(key, lead + at), key.name};
}

Place PlaceOfText(const PageSet& pages, const ScannedSection& s, std::string_view name, std::string_view text,
                  int characters) {
  const ScannedKey* key = FirstKey(s, name);
  if (key == nullptr) return PlaceOfKeyIn(s, name);
  const std::string read = brv::TrimControls(pages.profile.getString(s.range, key->name, ""));
  const bool ends =
      read.size() >= text.size() && std::string_view(read).substr(read.size() - text.size()) == text;
  // With "C,Hello" read and "Hello" as the text, the offset is 7 - 5 = 2.
  Place at = PlaceInValue(*key, ends ? read.size() - text.size() : 0);
  if (ends) at.column += characters;
  return at;
}

Place PlaceOf(const ScannedSection& s) { return {s.line, s.column, {}}; }

Place PlaceOfKeyIn(const ScannedSection& s, std::string_view name) {
  const ScannedKey* key = FirstKey(s, name);
  return key != nullptr ? PlaceOf(*key) : Place{s.line, s.column, std::string(name)};
}

}  // namespace brvcli
