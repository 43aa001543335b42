#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brvcli {

enum class Severity { Error, Warning, Note };

// "error", "warning" or "note".
const char* SeverityName(Severity s);

// Where a finding is: a line of the page file (0: the file as a whole), the
// column on it (0: not known) and the key it concerns (empty: none).
struct Place {
  int line = 0;
  int column = 0;
  std::string key;
};

// One problem of a page file.
struct Finding {
  int line = 0;
  int column = 0;
  std::string key;
  Severity severity = Severity::Warning;
  std::string message;
  std::optional<std::int32_t> page;  // the page it concerns, when one
};

// What the checks find, each with the page being checked.
class Findings {
 public:
  void error(const Place& at, std::string message) { add(Severity::Error, at, std::move(message)); }
  void warning(const Place& at, std::string message) { add(Severity::Warning, at, std::move(message)); }
  void note(const Place& at, std::string message) { add(Severity::Note, at, std::move(message)); }

  // The page the findings from now on concern; none for the file.
  void setPage(std::optional<std::int32_t> page) { page_ = page; }

  // In the order of their lines; of one line, in the order found.
  void sortByLine();
  const std::vector<Finding>& all() const { return all_; }
  std::vector<Finding> take() { return std::move(all_); }

 private:
  void add(Severity severity, const Place& at, std::string message) {
    all_.push_back({at.line, at.column, at.key, severity, std::move(message), page_});
  }

  std::optional<std::int32_t> page_;
  std::vector<Finding> all_;
};

// "FILE:LINE:COLUMN: error: message" as compilers write it, the column and
// the line left out where not known; without a line end.
std::string FormatFinding(const std::string& shownName, const Finding& finding);

}  // namespace brvcli
