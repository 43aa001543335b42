#pragma once
#include <cstddef>

namespace brv {

// The ampersand prefix of the title and the text lines: "&x" shows x
// underlined, "&&" shows one plain "&", and a lone "&" at the end shows
// nothing. Calls shown(i, underlined) with the index in `text` of every
// character shown, in order. `text` is any string of characters that compare
// with u'&': bytes, code points or a QString.
template <typename Text, typename Shown>
void ForEachShownCharacter(const Text& text, Shown&& shown) {
  const auto size = static_cast<std::size_t>(text.size());
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != u'&') {
      shown(i, false);
    } else if (i + 1 < size) {
      ++i;
      shown(i, text[i] != u'&');
    }
  }
}

}  // namespace brv
