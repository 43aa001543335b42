#pragma once

namespace brv {

// The window description names the original system's faces; map them to the
// metric-compatible faces installed here before any widget is created.
void InstallFontSubstitutes();

// Has Qt look up the match and the fallback faces of each face the window
// description names (after InstallFontSubstitutes). Qt keeps the fallbacks
// for every thread, so the warm-up thread does this for the main thread.
void WarmFontFallbacks();

}  // namespace brv
