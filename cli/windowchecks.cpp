/*
 * Lays a page out in the real window and turns what that window reports about it into warnings in
 * a Findings list. CheckWindow opens page n, then hands the window, its view and the parsed page
 * entry to the helpers above it: the view gives measured positions and widths, the entry gives the
 * text by which a finding is placed in the page file. CheckFonts stands apart and concerns the
 * machine rather than a page: where a font is replaced, the widths the other checks rely on differ
 * too.
 */
#include "windowchecks.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

#include "checktext.h"
#include "cmdline.h"
#include "gradienttitle.h"
#include "mnemonic.h"
#include "pagegraph.h"
#include "picturechecks.h"
#include "realwindow.h"
#include "text.h"

namespace brvcli {

namespace {

constexpr int kScreenHeight = 768;  // the smallest screen we lay pages out for

// Compares the title's full text with the part the widget shows. Text left out gives the first
// warning; only when nothing is left out is the shown text measured against the widget's width, so
// a page gets at most one title warning.
void CheckTitle(const PageSet& pages, const ScannedSection& s, const brv::PageEntry& page,
                brv::TfrmHelp& window, Findings& out) {
  const auto* title = window.findChild<brv::GradientTitle*>(QStringLiteral("Title"));
  if (title == nullptr) return;
  const QString text = title->text();
  const QString shown = title->shownText();
  const Place at = PlaceOfText(pages, s, "Title", page.Title);
  if (shown != text) {
    // The quoted remainder is cut from text at the length of shown, which relies on shown being
    // the beginning of text.
    out.warning(at, "the title is wider than the window: " +
                        Quoted(text.mid(shown.size()).trimmed().toStdString(), 200) + " does not show");
  } else if (QFontMetrics(title->font()).horizontalAdvance(brv::ShownMnemonicText(shown)) > title->width()) {
    out.warning(at, "the title's word " + Quoted(shown.toStdString(), 200) +
                        " is wider than the window and is cut at both edges");
  }
}

// Pictures and unbreakable words that run past the edge, as the window
// placed them.
void CheckWidths(const PageSet& pages, const ScannedSection& s, const brv::PageEntry& page,
                 const brv::PageView& view, int width, Findings& out) {
  // Items count from 1 in keys and messages but from 0 in the arrays, hence i - 1 throughout. Line
  // i and picture i belong to the same item.
  for (int i = 1; i <= brv::kPageItems; ++i) {
    const brv::PictureView& picture = view.Pictures[static_cast<std::size_t>(i - 1)];
    const brv::LineView& line = view.Lines[static_cast<std::size_t>(i - 1)];
    const brv::PicturePlacement placement = page.Pictures[static_cast<std::size_t>(i - 1)].Placement;
    const std::string item = std::to_string(i);
    // With Left -10, Width 420 and a page 400 wide, cutLeft is 10 and cutRight is -10 + 420 - 400
    // = 10, so both edges are named. A picture inside the page gives 0 for both.
    const int cutLeft = std::max(0, -picture.Left);
    const int cutRight = std::max(0, picture.Left + picture.Width - width);
    if (picture.Visible && (cutLeft > 0 || cutRight > 0)) {
      std::string cut;
      if (cutLeft > 0) cut = std::to_string(cutLeft) + " pixels at the left edge";
      if (cutRight > 0)
        cut += (cut.empty() ? "" : " and ") + std::to_string(cutRight) + " pixels at the right edge";
      out.warning(
          PlaceOfText(pages, s, brv::PictureKey(i), page.Pictures[static_cast<std::size_t>(i - 1)].Path),
          "picture " + Quoted(picture.Path, 200) + " is " + std::to_string(picture.Width) +
              " pixels wide and the page " + std::to_string(width) + ": " + cut + " are cut off");
    }
    // Skips only the word check; the picture of the same item has already been examined, since it
    // can show without its line.
    if (!line.Visible) continue;
    // A line that does not fit is never moved by its alignment: it starts
    // where its room starts.
    const int room = line.Room;
    const int start = line.Left;
    const int end = start + room;
    const bool side = picture.Visible && placement != brv::PicturePlacement::Center;
    // Only the widest overflowing line is kept, the first one on a tie, so an item gives at most
    // one word warning however many of its lines overflow.
    const brv::BrokenLine* widest = nullptr;
    for (const brv::BrokenLine& b : line.Lines) {
      if (b.width > room && (widest == nullptr || b.width > widest->width)) widest = &b;
    }
    if (widest == nullptr) continue;
    std::u32string word;
    for (const brv::TextRun& run : widest->runs) word += run.text;
    // Only a picture placed at the right lies where the overflow goes; in the other cases the text
    // passes the right margin.
    const bool intoPicture = side && placement == brv::PicturePlacement::Right;
    // With start 20, room 300 and a word 350 wide, end is 320 and over is 50. In a window 360 wide
    // the word ends at 370, so it is also reported as cut at the window's edge.
    const int over = start + widest->width - end;
    std::string effect = "it runs " + std::to_string(over) + " pixels " +
                         (intoPicture ? "into picture B" + item : std::string("past the right margin"));
    if (start + widest->width > width) effect += " and is cut at the window's edge";
    out.warning(PlaceOfText(pages, s, brv::LineKey(i), page.Lines[static_cast<std::size_t>(i - 1)].Text),
                brv::LineKey(i) + ": the word " + Quoted(brv::ToUtf8(word), 60) + " is " +
                    std::to_string(widest->width) + " pixels wide and cannot be broken, but the line has " +
                    std::to_string(std::max(room, 0)) + " pixels: " + effect);
  }
}

// A page the user reaches that shows no line and no picture.
void CheckShowsSomething(const ScannedSection& s, const brv::PageView& view, PictureChecks& pictures,
                         Findings& out) {
  // One character other than a space or tab in a visible line is enough to end the check without a
  // finding.
  for (const brv::LineView& line : view.Lines) {
    if (!line.Visible) continue;
    for (const brv::BrokenLine& b : line.Lines) {
      for (const brv::TextRun& run : b.runs) {
        if (run.text.find_first_not_of(U" \t") != std::u32string::npos) return;
      }
    }
  }
  for (const brv::PictureView& picture : view.Pictures) {
    if (!picture.Visible) continue;
    // Only a picture that was read without error and has no shown pixels counts as blank; one with
    // an error ends the check.
    const PictureFacts& facts = pictures.factsOf(picture.FileName);
    if (!facts.error.empty() || facts.shownPixels > 0) return;  // read under another name: it shows
  }
  const bool titled = !view.TitleText.empty();
  out.warning(PlaceOf(s),
              std::string(titled ? "the page shows only its title" : "the page shows nothing at all") +
                  ": every line and picture is empty, blank, missing or invisible, and it can be "
                  "reached from page 1");
}

}  // namespace

void CheckFonts(const PageSet& pages, Findings& out) {
  // Page 1 is opened only to have a window whose fonts can be asked for.
  const OpenedPage opened = OpenPage(pages.file, 1, &pages.profile);
  std::string missing;
  for (const auto& [wanted, used] : FontStandIns(*opened.window))
    missing += (missing.empty() ? "" : ", ") + Quoted(wanted) + " (" + Quoted(used) + " stands in)";
  if (missing.empty()) return;
  // All replaced fonts share one warning, with an empty place because it belongs to no line of the
  // page file.
  out.warning({}, "the window's fonts are not installed here: " + missing +
                      ", so every width and line break check measures differs from the window's (on Debian, "
                      "install fonts-liberation2)");
}

// Needs an entry for n in pages.entries. The title and width checks run even when opening reported
// an error; the height and emptiness checks are skipped then.
void CheckWindow(const PageSet& pages, std::int32_t n, const ScannedSection& s, PictureChecks& pictures,
                 Findings& out) {
  if (pages.file.size() > brv::kPageFileNameMax) return;  // the program reads no page at all
  const OpenedPage opened = OpenPage(pages.file, n, &pages.profile);
  const brv::PageEntry& page = pages.entries.at(n);
  CheckTitle(pages, s, page, *opened.window, out);
  const brv::PageView& view = opened.window->form().view();
  // A window of exactly 768 pixels passes; 769 is reported.
  if (opened.error.empty() && view.WindowHeight > kScreenHeight) {
    out.warning(PlaceOf(s), "the page makes the window " + std::to_string(view.WindowHeight) +
                                " pixels high, taller than a " + std::to_string(kScreenHeight) +
                                "-pixel screen");
  }
  CheckWidths(pages, s, page, view, opened.window->ContentWidth(), out);
  // An empty page is reported only if it is in pages.reachable, as the warning's text says it can
  // be reached from page 1.
  if (opened.error.empty() && pages.reachable.count(n) != 0) CheckShowsSomething(s, view, pictures, out);
}

}  // namespace brvcli
