/* A window manager that drops the first request to map a window, as openbox
 * does for a window mapped while it settles, and maps every later one.
 * Prints "ready" once it manages the screen, then "dropped 0xID" and
 * "mapped 0xID" for each map request. Window sizes and places are granted as
 * asked. Runs until it is killed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

int main(void) {
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "droppingwm: no display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    fprintf(stderr, "droppingwm: another window manager runs\n");
    return 1;
  }
  /* Named as a manager: a check window that names itself. */
  const xcb_window_t check = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, check, screen->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
  const xcb_atom_t wm_check = atom(c, "_NET_SUPPORTING_WM_CHECK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, wm_check, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, wm_check, XCB_ATOM_WINDOW, 32, 1, &check);
  const xcb_atom_t wm_state = atom(c, "WM_STATE");
  xcb_flush(c);
  printf("ready\n");
  fflush(stdout);

  int requests = 0;
  xcb_generic_event_t* event;
  while ((event = xcb_wait_for_event(c)) != NULL) {
    switch (event->response_type & 0x7f) {
      case XCB_MAP_REQUEST: {
        const xcb_window_t w = ((xcb_map_request_event_t*)event)->window;
        if (requests++ == 0) {
          printf("dropped 0x%x\n", w);
        } else {
          const uint32_t normal[] = {1, XCB_WINDOW_NONE};
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wm_state, wm_state, 32, 2, normal);
          xcb_map_window(c, w);
          printf("mapped 0x%x\n", w);
        }
        fflush(stdout);
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        const xcb_configure_request_event_t* e = (const xcb_configure_request_event_t*)event;
        uint32_t values[7];
        int n = 0;
        if (e->value_mask & XCB_CONFIG_WINDOW_X) values[n++] = (uint32_t)e->x;
        if (e->value_mask & XCB_CONFIG_WINDOW_Y) values[n++] = (uint32_t)e->y;
        if (e->value_mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = e->width;
        if (e->value_mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = e->height;
        if (e->value_mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = e->border_width;
        if (e->value_mask & XCB_CONFIG_WINDOW_SIBLING) values[n++] = e->sibling;
        if (e->value_mask & XCB_CONFIG_WINDOW_STACK_MODE) values[n++] = e->stack_mode;
        xcb_configure_window(c, e->window, e->value_mask, values);
        break;
      }
      default:
        break;
    }
    free(event);
    xcb_flush(c);
  }
  return 0;
}
