// The desktop's half on Windows (desktop.h). The system places and raises
// windows as the program asks and tells the frame before the window is
// shown, so what takes protocols on Linux is plain Qt here.
#include <windows.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "desktop.h"

namespace brv {

namespace {

// Where the client area goes for the outer frame to be centred in `area`.
QPoint CentredIn(const QRect& area, const QSize& client, const QMargins& frame) {
  const QSize outer = client.grownBy(frame);
  return {area.x() + std::max(0, (area.width() - outer.width()) / 2) + frame.left(),
          area.y() + std::max(0, (area.height() - outer.height()) / 2) + frame.top()};
}

}  // namespace

// One platform plugin on Windows.
std::string ChoosePlatform(const char*, const char*, const char*) { return {}; }
void ChoosePlatformForThisProcess() {}

void MakeOnPrimaryScreen(QWidget* window) {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr || window->testAttribute(Qt::WA_WState_Created)) return;
  window->setScreen(primary);
  window->move(CentredIn(primary->geometry(), window->size(), QMargins()));
}

void CentreByFrame(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  window->winId();  // the frame is known once the native window exists
  const QMargins frame =
      window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
  window->move(CentredIn(screen->geometry(), window->size(), frame));
}

void ResizeKeepingCorner(QWidget* window, const QSize& size) { window->setFixedSize(size); }

// The task bar shows the caption, which stays blank: the name goes where
// the system shows an icon's name.
void NameIcon(QWidget* window, const QString& name) { window->setWindowIconText(name); }

void AskForFrame(QWidget* window) { window->winId(); }

void MapAgainIfDropped(QWidget*) {}

// The system keeps a topmost window above the others.
const char* KeepAboveNotice() { return nullptr; }

// Windows has no startup ids.
uint32_t StartupIdTime(const std::string&) { return 0; }

void BringForward(QWidget* window, const ActivationHint&) {
  if (!window) return;
  // Minimised by the system's own means (the task bar, another program),
  // which Qt need not have heard of: restored by the system's.
  const auto native = reinterpret_cast<HWND>(window->winId());
  if (::IsIconic(native)) ::ShowWindow(native, SW_RESTORE);
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace brv
