// Page reading on arbitrary bytes, and the pure value rules on slices of the
// input, each checked against what it promises.
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "number.h"
#include "pagefile.h"
#include "profile.h"
#include "text.h"

namespace {

// NumberOrDefault against the standard library's number parser (which takes
// neither a sign nor a "0x" for unsigned numbers).
void CheckNumber(std::string_view text) {
  const std::int32_t a = brv::NumberOrDefault(text, 1);
  const std::int32_t b = brv::NumberOrDefault(text, 2);
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const bool hex = !rest.empty() && rest.front() == '$';
  bool negative = false;
  if (hex) {
    rest.remove_prefix(1);
  } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, hex ? 16 : 10);
  bool number = !rest.empty() && r.ec == std::errc() && r.ptr == rest.data() + rest.size();
  std::int64_t value = 0;
  if (hex) {
    number = number && magnitude <= 0xFFFFFFFFull;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  } else {
    number = number && magnitude <= (negative ? 2147483648ull : 2147483647ull);
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  }
  if (number) {
    BRV_FUZZ_CHECK(a == value && b == value);
  } else {
    BRV_FUZZ_CHECK(a == 1 && b == 2);
  }
}

bool EndsWith(std::string_view whole, std::string_view tail) {
  return whole.size() >= tail.size() && whole.substr(whole.size() - tail.size()) == tail;
}

void CheckValues(std::string_view text) {
  CheckNumber(text);
  const brv::LineEntry line = brv::ParseLineValue(text);
  // What is left is the end of the value, or the one blank of "_".
  BRV_FUZZ_CHECK(EndsWith(text, line.Text) || (line.Text == " " && EndsWith(text, "_")));
  if (line.Link != 0) BRV_FUZZ_CHECK(!text.empty() && text.front() == '@');
  const brv::PictureEntry picture = brv::ParsePictureValue(text);
  BRV_FUZZ_CHECK(EndsWith(text, picture.Path));
  // A prefix is one character and a comma.
  BRV_FUZZ_CHECK(picture.Path.size() == text.size() ||
                 picture.Path.size() + brv::FirstCharacterSize(text) + 1 == text.size());

  const std::string trimmed = brv::TrimControls(text);
  BRV_FUZZ_CHECK(text.find(trimmed) != std::string_view::npos);
  if (!trimmed.empty()) {
    BRV_FUZZ_CHECK(static_cast<unsigned char>(trimmed.front()) > 32);
    BRV_FUZZ_CHECK(static_cast<unsigned char>(trimmed.back()) > 32);
  }
  const std::string shown = brv::DecodeText(text);
  BRV_FUZZ_CHECK(brv::IsValidUtf8(shown));
  BRV_FUZZ_CHECK(brv::ToUtf8(brv::ToCodePoints(shown)) == shown);
  if (brv::IsValidUtf8(text)) BRV_FUZZ_CHECK(EndsWith(text, shown));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Slices: the whole input, and each line of it.
  CheckValues(bytes.substr(0, 8192));
  for (std::size_t pos = 0; pos < bytes.size() && pos < 8192;) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    CheckValues(bytes.substr(pos, end - pos));
    pos = end + 1;
  }

  static brvfuzz::MemoryFile input("pages.ini");
  const std::string& path = input.write(data, size);
  std::int32_t fromInput = 0;
  if (size >= 4) std::memcpy(&fromInput, data, 4);
  const brv::ProfileFile whole = brv::ProfileFile::FromBytes(bytes);
  for (const std::int32_t n : {1, 0, -1, 2, INT32_MAX, INT32_MIN, fromInput}) {
    const brv::PageEntry page = brv::ReadPage(path, n);
    // Reading only the page's section gives what the whole file gives.
    BRV_FUZZ_CHECK(page == brv::ReadPage(whole, n));
    // A buffer of 4096 characters: in a Unicode file up to three bytes each.
    const std::size_t most = (whole.unicode() ? 3 : 1) * brv::kProfileBufferSize;
    for (const brv::LineEntry& l : page.Lines) BRV_FUZZ_CHECK(l.Text.size() < most);
    for (const brv::PictureEntry& p : page.Pictures) BRV_FUZZ_CHECK(p.Path.size() < most);
    BRV_FUZZ_CHECK(page.Title.size() < most);
  }
  // No file: the defaults of a missing section.
  const brv::PageEntry none = brv::ReadPage(path + ".none", fromInput);
  BRV_FUZZ_CHECK(none.Title.empty());
  return 0;
}
