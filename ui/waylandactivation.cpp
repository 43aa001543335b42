/*
 * Passes an activation token to the compositor over the caller's open connection.
 * BrvWaylandActivate asks for the globals on a private queue, the registry listener binds the
 * activation object, and RoundTrip pumps that queue until a sync reply or the time bound ends the
 * wait. What is created here is destroyed before returning; the display and surface stay the
 * caller's.
 */
#include "waylandactivation.h"

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"

namespace {

// How long the compositor may take to list its globals.
constexpr int kWaylandAnswerBoundMs = 500;

// Waits for the compositor's answers on our own queue, as long as the bound
// allows. False when it did not answer in time.
bool RoundTrip(wl_display* display, wl_display* wrapped, wl_event_queue* queue) {
  bool done = false;
  // Requests are answered in order, so this reply comes after the globals of the registry
  // requested earlier.
  wl_callback* sync = wl_display_sync(wrapped);
  static const wl_callback_listener listener{
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &listener, &done);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaylandAnswerBoundMs);
  while (!done) {
    bool broken = false;
    // A read can be prepared only while our queue is empty; dispatching what waits may already set
    // done. Once prepared, the read must be carried out or cancelled, or other threads reading
    // this display could block.
    while (!broken && wl_display_prepare_read_queue(display, queue) != 0)
      broken = wl_display_dispatch_queue_pending(display, queue) < 0;
    if (broken) break;  // the connection failed; Qt reports that itself
    if (done) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    // Events for other queues also wake the poll, so the wait shrinks: after 200 ms, at most 300
    // remain.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0) break;
  }
  // Also needed after a timeout: a late reply must not write to done once this call has returned.
  wl_callback_destroy(sync);
  return done;
}

}  // namespace

bool BrvWaylandActivate(void* displayHandle, void* surfaceHandle, const char* token) {
  auto* display = static_cast<wl_display*>(displayHandle);
  auto* surface = static_cast<wl_surface*>(surfaceHandle);
  if (display == nullptr || surface == nullptr || token == nullptr || token[0] == '\0') return false;
  // Our own queue, so that Qt's handling of the display is not disturbed.
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  // Set before the registry is requested, because new objects inherit this queue.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  xdg_activation_v1* activation = nullptr;
  static const wl_registry_listener listener{
      [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
        auto** found = static_cast<xdg_activation_v1**>(data);
        if (*found == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
          *found =
              static_cast<xdg_activation_v1*>(wl_registry_bind(r, name, &xdg_activation_v1_interface, 1));
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &listener, &activation);
  RoundTrip(display, wrapped, queue);
  // True means the request was issued, not that focus was granted.
  const bool handed = activation != nullptr;
  if (activation != nullptr) {
    xdg_activation_v1_activate(activation, token, surface);
    xdg_activation_v1_destroy(activation);
  }
  wl_registry_destroy(registry);
  wl_display_flush(display);
  wl_proxy_wrapper_destroy(wrapped);
  // Last, after the proxies attached to it.
  wl_event_queue_destroy(queue);
  return handed;
}
