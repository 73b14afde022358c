/*
 * Queues functions on GLib's default main context, now or after a delay. Each task is boxed on the
 * heap, run once by run_task and deleted by free_task.
 */
#include "shell/main_loop.h"

#include <glib.h>

#include "util/thread.h"

namespace qm::shell {
namespace {
gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  run_catching_panic(*task);
  // Removing the source makes GLib call free_task, so the task must not be deleted here.
  return G_SOURCE_REMOVE;
}
void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

bool post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where busy redrawing could hold tasks back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, boxed, free_task);
  guint id = g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return id != 0;
}

bool post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task, boxed, free_task);
  return id != 0;
}

bool invoke_on_main(std::function<void()> task) {
  if (!on_main_thread()) return post_to_main(std::move(task));
  // Runs before the call returns and outside run_catching_panic, so an exception reaches the
  // caller.
  task();
  return true;
}

}  // namespace qm::shell
