// Apart from the fixture header: X11's macros clash with GoogleTest's names.
#include <gdk/gdkx.h>

#include "shell/window.h"

namespace qm::app::test {

bool mapped_by_window_manager(const shell::Window& window) {
  GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), window.x11_id());
  return gdk && !(gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN);
}

void sync_with_x_server() { gdk_display_sync(gdk_display_get_default()); }

}  // namespace qm::app::test
