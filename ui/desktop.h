// What the desktop does for the window: which platform plugin the program
// asks Qt for, the window manager's frame, keep-above and being brought
// forward.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include "singleinstance_win.h"
#else
#include "singleinstance.h"
#endif

class QSize;
class QString;
class QWidget;

namespace brv {

// The platform plugin to ask Qt for, or "" to leave Qt's own choice. The
// user's QT_QPA_PLATFORM always wins; otherwise, with an X display named,
// X11 (through Xwayland in a Wayland session) comes first, because only
// there may a window place itself, stay above others and take the focus;
// Wayland stays as the fallback for when the X display does not answer.
std::string ChoosePlatform(const char* qtQpaPlatform, const char* display, const char* waylandDisplay);

// Applies ChoosePlatform to this process's environment, before QApplication.
void ChoosePlatformForThisProcess();

// Puts `window`, not yet made, on the primary monitor, so that it is made
// there, at that monitor's scale, before CentreByFrame places it.
void MakeOnPrimaryScreen(QWidget* window);

// Centres `window`, created but not yet shown, on the primary monitor by its outer
// frame, in device pixels. Where the window manager tells its frame in
// advance (_NET_REQUEST_FRAME_EXTENTS) and in time, the window is placed
// once before it appears; where it tells the frame only once the window is
// mapped, the window stays transparent until it has been placed by it.
// Without a window manager, under one that tells no frame at all (i3,
// sway), or natively on Wayland, the frame is taken as none.
void CentreByFrame(QWidget* window);

// Gives the window a new fixed size with its top-left corner where it was,
// to the device pixel: Qt resizes a window from its logical position, which
// at a scale factor of 2 cannot name an odd device pixel.
void ResizeKeepingCorner(QWidget* window, const QSize& size);

// Names the window's task bar entry where a task bar shows the icon name
// (_NET_WM_ICON_NAME, WM_ICON_NAME: IceWM), while the caption stays blank.
void NameIcon(QWidget* window, const QString& name);

// Asks the window manager for that frame at once (making the window), so
// that its answer comes while the rest is made, not when CentreByFrame
// waits for it.
void AskForFrame(QWidget* window);

// Once `window` has been shown: maps it again while no window manager has
// taken it on. openbox names itself before it has settled and drops the
// request to map a window made meanwhile; the window would stay unmapped
// for good.
void MapAgainIfDropped(QWidget* window);

// The line to tell the user at start where the window cannot be asked to
// stay above the others (natively on Wayland, or an X11 window manager
// without _NET_WM_STATE_ABOVE), or nullptr where it can.
const char* KeepAboveNotice();

// The launcher's time in a startup id ("..._TIME<milliseconds>"), 0 if none.
uint32_t StartupIdTime(const std::string& startupId);

// Un-minimises, raises and activates the window, using the hint where the
// desktop asks for one.
void BringForward(QWidget* window, const ActivationHint& hint = {});

}  // namespace brv
