/*
 * Walks the page file line by line with the reader's own scanner and parser and records where each
 * section, key and stray bracket stands. Keys go to the latest section, or to outside before the
 * first header. Columns are counted in decoded characters, not bytes.
 */
#include "scan.h"

#include "text.h"

namespace brvcli {

namespace {

// The column of a view into `line`.
int ColumnOf(std::string_view line, std::string_view part) {
  // A view without data counts as standing at the line's end.
  const std::size_t at =
      part.data() != nullptr ? static_cast<std::size_t>(part.data() - line.data()) : line.size();
  return CharacterCount(line.substr(0, at)) + 1;
}

// The column of the line's first character that is no blank, by the
// reader's own rule of blanks.
int FirstColumn(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && brv::IsBlank(line[at])) ++at;
  return CharacterCount(line.substr(0, at)) + 1;
}

}  // namespace

int CharacterCount(std::string_view bytes) {
  return static_cast<int>(brv::ToCodePoints(brv::DecodeText(bytes)).size());
}

// The offset may equal the value's size, but beyond it substr throws.
int ValueColumn(const ScannedKey& key, std::size_t at) {
  return key.valueColumn + CharacterCount(std::string_view(key.value).substr(0, at));
}

ScannedFile ScanProfile(const brv::ProfileFile& file) {
  ScannedFile out;
  const std::string_view text = file.text();
  brv::LineScanner lines(text, brv::ContentStart(text));
  brv::Line line;
  int number = 0;
  while (lines.next(line)) {
    ++number;
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    const brv::ParsedLine p = brv::ParseLine(content);
    switch (p.kind) {
      case brv::LineKind::Empty:
      case brv::LineKind::Comment:
        break;
      case brv::LineKind::Other:
        out.strayBrackets.emplace_back(number, FirstColumn(content));
        break;
      case brv::LineKind::Header:
        // A section's range first runs to the end of the text and is cut here when the next header
        // turns up, so the last section keeps the text's end.
        if (!out.sections.empty()) out.sections.back().range.end = line.begin;
        out.sections.push_back(
            {std::string(p.name), number, FirstColumn(content), {}, {line.next, text.size()}});
        break;
      case brv::LineKind::Key: {
        const std::string_view value = brv::DropQuotes(p.value);
        // Without a value start the column is the one just past the line's end; a value whose view
        // has no data gets the place where the value starts.
        const std::string_view valueAt = p.valueStart == std::string_view::npos
                                             ? content.substr(content.size())
                                         : value.data() != nullptr ? value
                                                                   : content.substr(p.valueStart);
        ScannedKey key{std::string(p.name), std::string(value),        number,
                       content.size(),      ColumnOf(content, p.name), ColumnOf(content, valueAt)};
        (out.sections.empty() ? out.outside : out.sections.back().keys).push_back(std::move(key));
        break;
      }
    }
  }
  return out;
}

}  // namespace brvcli
