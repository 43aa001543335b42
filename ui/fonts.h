#pragma once

namespace brv {

// The window description names the original system's faces; map them to the
// metric-compatible faces installed here before any widget is created.
void InstallFontSubstitutes();

}  // namespace brv
