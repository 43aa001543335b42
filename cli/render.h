#pragma once
#include <iosfwd>
#include <string>
#include <vector>

class QByteArray;

namespace brvcli {

// The format the file name's extension names, in lower case, when the image
// writer can write it; empty otherwise.
QByteArray WritableFormat(const std::string& path);

// The extensions the image writer knows: ".png, .jpg, ...".
std::string FormatList();

// `brvintro-pages render PAGE OUT.png [PAGEFILE]`: the intro window's client
// area showing page PAGE, as a PNG.
int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `brvintro-pages render-all OUTDIR [PAGEFILE]`: page-N.png for every page,
// and index.html showing them in order with their links clickable.
int RunRenderAll(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
