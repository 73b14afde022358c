/*
 * Handles both sides of a second launch. At start-up the pre-gate tries for the instance lock and,
 * when another process has it, waits for that one to become ready. In the running instance a
 * forwarded launch is logged without its link, then moved to a thread of its own, which passes on
 * a sign-in query and posts the window work back to the main thread.
 */
#include "app/single_instance.h"

#include <chrono>

#include <fmt/format.h>

#include "app/app_threads.h"
#include "app/fatal.h"
#include "app/main_window.h"
#include "backend/auth/sign_in.h"
#include "backend/commands.h"
#include "diag/log.h"
#include "platform/instance_gate.h"

namespace qm::app {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kTarget = QM_ROOT_TARGET;
constexpr auto kReadyWait = 5000ms;

}  // namespace

void single_instance_pregate() {
  auto paths = platform::instance_gate_paths();
  // A failure to get the paths is carried into the same result, so one check covers both errors,
  // and past that check paths is known to hold a value.
  auto held = paths ? platform::instance_lock_acquire(*paths) : Result<bool>(std::unexpected(paths.error()));
  if (!held) {
    log::warn(kTarget, "single-instance pre-gate mutex failed: {}", held.error());
    return;
  }
  if (*held) return;
  log::info(kTarget, "single-instance: another instance exists (possibly mid-startup); waiting for it to be ready");
  (void)platform::instance_wait_ready(*paths, kReadyWait);
}

std::optional<std::string_view> find_deep_link(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg.size() >= kDeepLinkPrefix.size() && arg.starts_with(kDeepLinkPrefix)) return std::string_view(arg);
  return std::nullopt;
}

std::string describe_forwarded_args(const std::vector<std::string>& args) {
  // One argument gives "1 argument", none gives "0 arguments".
  std::string text = fmt::format("{} argument{}", args.size(), args.size() == 1 ? "" : "s");
  if (find_deep_link(args)) text += fmt::format(", deep link {}", kDeepLinkPrefix);
  return text;
}

void second_instance_forwarded(const shell::AppHandle& app, std::vector<std::string> args, std::string cwd) {
  log::info(kTarget, "single-instance: second launch forwarded (argv: {})", describe_forwarded_args(args));
  spawn_or_fatal(app_threads(app).setup, "second-launch",
                 [app, args = std::move(args)]() mutable { second_instance_handle_args(app, std::move(args)); },
                 "spawn second-instance thread");
}

void second_instance_handle_args(shell::AppHandle app, std::vector<std::string> args) {
  // The link is a view into args, which this function owns by value, so it stays valid while the
  // query is cut out.
  if (auto link = find_deep_link(args)) {
    if (std::size_t question = link->find('?'); question != std::string_view::npos)
      backend::auth_handle_callback_url(backend::sign_in_work_of(app), link->substr(question + 1));
  }
  (void)app.run_on_main([app] { (void)main_window_show_or_build(app); });
}

}  // namespace qm::app
