// The lines of a profile file handed over in pieces, with their places in
// the whole file: for reading one value and writing one value in memory that
// does not grow with the file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "profileline.h"

namespace brv {

class LineStream {
 public:
  // Of a line only its first kKept bytes are kept, and of the rest what the
  // header rule asks: whether a "]" follows, and whether anything but blanks
  // comes before the last one. Any name or value the intro looks for is far
  // shorter.
  static constexpr std::size_t kKept = 64 * 1024;

  // Where a line lies in the whole text: [begin, end), the next one at next.
  struct Place {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t next = 0;
    bool hasLineEnd() const { return next > end; }
  };
  // Gets each whole line; false stops the stream.
  using OnLine = std::function<bool(const Place& place, std::string_view text)>;

  // `start`: the place of the first piece in the text (after a byte order mark).
  LineStream(OnLine onLine, std::uint64_t start) : onLine_(std::move(onLine)), base_(start) {}

  // Every line, or only those with a "[" (the others are passed over unseen:
  // only they can be headers). Every line until told otherwise.
  void everyLine(bool every) { every_ = every; }

  // False once the consumer has stopped the stream.
  bool feed(std::string_view piece) {
    std::size_t from = 0;
    if (crHeld_) {
      // A line that ended with CR at the end of the last piece: with an LF
      // here the two are one line end.
      crHeld_ = false;
      if (!piece.empty() && piece.front() == '\n') {
        ++line_.next;
        from = 1;
      }
      if (!emit()) return false;
    }
    LineScanner lines(piece, from);
    Line l;
    if (carrying_) {
      if (!lines.next(l)) return advance(piece);
      if (!take(piece, l)) return false;
      if (carrying_ || crHeld_) return advance(piece);
      from = l.next;
    }
    while (every_ ? lines.next(l) : lines.nextWith('[', l)) {
      line_ = Place{base_ + l.begin, 0, 0};
      text_.clear();
      if (!take(piece, l)) return false;
      if (carrying_ || crHeld_) return advance(piece);
      from = l.next;
    }
    if (!every_) {
      // The line in progress at the end may get its "[" in the next piece.
      const std::size_t tail = LineScanner::LineStart(piece, from, piece.size());
      if (tail < piece.size()) {
        line_ = Place{base_ + tail, 0, 0};
        text_.clear();
        add(piece.substr(tail));
        line_.end = base_ + piece.size();
        carrying_ = true;
      }
    }
    return advance(piece);
  }

  // The end of the text: its last line needs no line end.
  void finish() {
    if (crHeld_ || carrying_) {
      crHeld_ = false;
      if (line_.next < line_.end) line_.next = line_.end;
      emit();
    }
  }

 private:
  bool advance(std::string_view piece) {
    base_ += piece.size();
    return true;
  }

  // Line l of the piece goes on the line in progress; emitted when it ends.
  bool take(std::string_view piece, const Line& l) {
    add(piece.substr(l.begin, l.end - l.begin));
    line_.end = base_ + l.end;
    line_.next = base_ + l.next;
    carrying_ = !l.hasLineEnd();
    if (carrying_) return true;
    crHeld_ = l.next == piece.size() && l.next == l.end + 1 && piece[l.end] == '\r';
    if (crHeld_) return true;
    return emit();
  }

  void add(std::string_view text) {
    const std::size_t room = kKept - std::min(text_.size(), kKept);
    text_.append(text.substr(0, room));
    if (text.size() <= room) return;
    text.remove_prefix(room);
    if (const std::size_t bracket = text.rfind(']'); bracket != std::string_view::npos) {
      textBeforeBracket_ = dropped_ || HasNonBlank(text.substr(0, bracket));
      bracketAfter_ = true;
    }
    dropped_ = dropped_ || HasNonBlank(text);
  }

  static bool HasNonBlank(std::string_view s) {
    for (const char c : s)
      if (!IsBlank(c)) return true;
    return false;
  }

  bool emit() {
    if (textBeforeBracket_) text_ += '\x01';
    if (bracketAfter_) text_ += ']';
    carrying_ = dropped_ = textBeforeBracket_ = bracketAfter_ = false;
    return onLine_(line_, text_);
  }

  OnLine onLine_;
  std::uint64_t base_;  // the place of the piece being fed
  bool every_ = true;
  Place line_;
  std::string text_;  // the line in progress, as kept
  bool carrying_ = false;
  bool crHeld_ = false;
  bool dropped_ = false;            // a non-blank beyond kKept
  bool textBeforeBracket_ = false;  // ... before the last "]" beyond it
  bool bracketAfter_ = false;       // a "]" beyond kKept
};

}  // namespace brv
