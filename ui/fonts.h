#pragma once

class QWidget;

namespace brv {

// The window description names the original system's faces; map them to the
// metric-compatible faces installed here before any widget is created.
void InstallFontSubstitutes();

// Has Qt make, on this thread, the font of each shown widget of `window`
// that sets its text in a font of its own, so that the first paint finds
// them made. Called once the window is shown: while the window manager
// maps it, this thread has nothing else to do.
void MakeShownFonts(const QWidget* window);

}  // namespace brv
