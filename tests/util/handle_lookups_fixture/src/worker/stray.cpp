// What the lookup rule refuses: a worker below the command bodies that
// finds its store through the handle. The comment's own `app.state<Store>()`
// and the text "state<" count nothing.
#include "worker/stray.h"

void sweep(const qm::shell::AppHandle& app) {
  auto store = app.state<Store>();
  const char* text = "state<Other>";
  (void)store;
  (void)text;
}
