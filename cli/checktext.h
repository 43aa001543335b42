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
Place PlaceOf(const ScannedSection& s);
// The key's line when the section has the key, else the section's header
// (for a key that counts by its default).
Place PlaceOfKeyIn(const ScannedSection& s, std::string_view name);

}  // namespace brvcli
