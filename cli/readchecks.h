#pragma once
#include <cstdint>

#include "findings.h"

// The checks that need only the page file as the reader reads it.
namespace brvcli {

struct PageSet;
struct ScannedSection;

// A file that is no text gets one error and false: its keys would be garbage.
bool CheckEncoding(const PageSet& pages, Findings& out);

// Lines outside any section, sections given twice or never read, pages
// that cannot be reached, the page file's path and a missing first page.
void CheckFile(const PageSet& pages, Findings& out);

// Page n's keys and values as read: keys never read, values that are no
// number, links that lead nowhere, texts that are cut or shown otherwise.
void CheckPageText(const PageSet& pages, std::int32_t n, const ScannedSection& s, Findings& out);

}  // namespace brvcli
