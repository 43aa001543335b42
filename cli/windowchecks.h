#pragma once
#include <cstdint>

#include "findings.h"

// The checks that need the real intro window: what its fonts and its
// layout make of a page.
namespace brvcli {

class PictureChecks;
struct PageSet;
struct ScannedSection;

// A face of the window's that is not installed here: every width differs.
void CheckFonts(const PageSet& pages, Findings& out);

// Page n as the window shows it: a title or a word too wide, pictures cut
// at the edges, a window taller than the screen, a page that shows nothing.
void CheckWindow(const PageSet& pages, std::int32_t n, const ScannedSection& s, PictureChecks& pictures,
                 Findings& out);

}  // namespace brvcli
