#pragma once
#include <string>
#include <string_view>

namespace brv {

// Page file bytes to UTF-8 for display: kept as they are when they are valid
// UTF-8, otherwise read as Windows-1252.
std::string DecodeText(std::string_view bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 (as DecodeText gives) to code points, and back.
std::u32string ToCodePoints(std::string_view utf8);
std::string ToUtf8(std::u32string_view text);

}  // namespace brv
