// The Wayland half of bringing the window forward, a module of its own: the
// window loads it only when the session is Wayland and a second start hands
// over an activation token, so an X11 start loads no Wayland library.
#pragma once

extern "C" {
// Hands `token` to the compositor for `surface` (xdg_activation_v1) on
// `display`, Qt's wl_display and wl_surface. False where the compositor
// offers no activation or did not answer in time.
using BrvWaylandActivateEntry = bool (*)(void* display, void* surface, const char* token);
__attribute__((visibility("default"))) bool BrvWaylandActivate(void* display, void* surface,
                                                               const char* token);
}

#define BRV_WAYLAND_ACTIVATE_ENTRY "BrvWaylandActivate"
