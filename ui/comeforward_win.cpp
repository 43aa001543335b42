#include "comeforward_win.h"

#include <windows.h>

#include <QMetaObject>

namespace brv {

namespace {

constexpr const char* kClassName = "TApplication";

// A second copy restores the window when it is minimised (which a hidden
// window never is) and otherwise brings it to the top: both reach us as a
// change of place in the stacking order, sent to this window. The window
// itself stays hidden; the intro window comes forward in its stead, after
// the second copy's call has returned.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* server = reinterpret_cast<ComeForwardServer*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  bool asked = false;
  if (message == WM_WINDOWPOSCHANGING && lParam != 0) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    asked = (pos->flags & SWP_NOZORDER) == 0 || (pos->flags & SWP_SHOWWINDOW) != 0;
    pos->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) {
    asked = true;
  } else if (message == WM_SHOWWINDOW && wParam != 0) {
    asked = true;
  }
  if (asked && server)
    QMetaObject::invokeMethod(
        server, [server] { emit server->comeForward(QString(), QString()); }, Qt::QueuedConnection);
  if (message == WM_SHOWWINDOW && wParam != 0) return 0;
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ComeForwardServer::ComeForwardServer(QObject* parent) : QObject(parent) {}

ComeForwardServer::~ComeForwardServer() {
  if (window_) ::DestroyWindow(static_cast<HWND>(window_));
}

bool ComeForwardServer::listen(const InstanceMarker&, const QString& title) {
  if (window_) return true;
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA kind{};
  kind.lpfnWndProc = Procedure;
  kind.hInstance = instance;
  kind.lpszClassName = kClassName;
  // Registered once per process; a second registration fails harmlessly.
  if (!::RegisterClassA(&kind) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // A plain top-level window, never shown: a second copy's FindWindowA
  // sees hidden windows too.
  HWND window = ::CreateWindowExA(0, kClassName, title.toLatin1().constData(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
  if (!window) return false;
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = window;
  return true;
}

}  // namespace brv
