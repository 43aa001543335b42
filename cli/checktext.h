#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "findings.h"
#include "scan.h"

// What the groups of checks share: how they quote the page file, and where
// their findings are.
namespace brvcli {

struct PageSet;

// A text of the page file for a message: decoded, in quotes, long ones cut.
std::string Quoted(std::string_view bytes, std::size_t max = 40);

// "1 page", "2 pages".
std::string Plural(std::size_t n, const char* word);

// "#RRGGBB".
std::string Hex(std::uint32_t rgb);

// Whether the reader takes the text as a number at all.
bool IsNumber(std::string_view text);

// Edits (letters added, dropped or changed; case ignored) from a to b.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The first key of that name in the section, as the reader finds it; null
// when there is none.
const ScannedKey* FirstKey(const ScannedSection& s, std::string_view name);

// The places of a key line, and of a section's header line.
Place PlaceOf(const ScannedKey& key);
// The place of the byte `at` of the value as the program reads it: without
// the quotes and the blanks and controls around it.
Place PlaceInValue(const ScannedKey& key, std::size_t at);
Place PlaceOf(const ScannedSection& s);
// The place of `text`, what is left of the key's value after its prefixes,
// moved on by `characters`; the key's place when the value does not end in it.
Place PlaceOfText(const PageSet& pages, const ScannedSection& s, std::string_view name, std::string_view text,
                  int characters = 0);
// The key's line when the section has the key, else the section's header
// (for a key that counts by its default).
Place PlaceOfKeyIn(const ScannedSection& s, std::string_view name);

}  // namespace brvcli
