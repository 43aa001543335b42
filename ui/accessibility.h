// What assistive tools (screen readers, UI automation) see of our own
// controls: a role, a name that follows what is shown, and a state.
#pragma once
#include <QString>
#include <string>

namespace brv {

// Registers the interfaces of our custom controls with Qt; once per process,
// later calls do nothing.
void InstallAccessibility();

// A picture's name for assistive tools: its file name without folder or
// extension ("art\logo.bmp" gives "logo"); "Picture" when that leaves nothing.
QString PictureName(const std::string& path);

}  // namespace brv
