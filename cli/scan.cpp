#include "scan.h"

namespace brvcli {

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
        out.strayBrackets.push_back(number);
        break;
      case brv::LineKind::Header:
        if (!out.sections.empty()) out.sections.back().range.end = line.begin;
        out.sections.push_back({std::string(p.name), number, {}, {line.next, text.size()}});
        break;
      case brv::LineKind::Key: {
        ScannedKey key{std::string(p.name), std::string(brv::DropQuotes(p.value)), number, content.size()};
        (out.sections.empty() ? out.outside : out.sections.back().keys).push_back(std::move(key));
        break;
      }
    }
  }
  return out;
}

}  // namespace brvcli
