#include "shell/single_instance.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "diag/diag_init.h"
#include "diag/log.h"
#include "platform/instance_gate.h"
#include "shell/main_loop.h"
#include "util/owned_threads.h"

namespace qm::shell {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kTarget = QM_TARGET("shell::single_instance");
constexpr auto kReadyBound = 5000ms;

std::mutex g_mutex;
SecondInstanceCallback g_callback;
std::atomic<bool> g_listening{false};

// The primary instance's side of the gate, managed state of its application
// for the rest of the run: the listener and the "instance-gate" thread that
// serves it, which its stop wakes.
struct InstanceGate {
  std::shared_ptr<platform::InstanceListener> listener;
  ThreadOwner threads{"instance-gate"};
};

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

[[noreturn]] void end_launch(int code) {
  diag::log_guard_flush();
  std::fflush(nullptr);
  // Detached workers of this short-lived launch run to the end of the
  // process; static destructors must not run under them.
  ::_exit(code);
}

// A launch that is not the primary instance gives its arguments to the one
// that is, or ends when no instance takes them.
void hand_over_or_continue(const AppHandle& app) {
  auto paths = platform::instance_gate_paths();
  if (!paths) return;  // the pre-gate has said why; this launch runs ungated
  auto held = platform::instance_lock_acquire(*paths);
  if (!held || *held) return;

  platform::HandOver handover{app.args(), current_dir()};
  auto sent = platform::instance_hand_over(*paths, handover);
  if (!sent && platform::instance_wait_ready(*paths, kReadyBound)) sent = platform::instance_hand_over(*paths, handover);
  if (!sent) {
    // The first instance may have ended while we started.
    if (auto now_held = platform::instance_lock_acquire(*paths); now_held && *now_held) return;
    log::error(kTarget, "single-instance: the running instance did not take this launch: {}", sent.error());
    std::fprintf(stderr, "another instance is running but did not answer: %s\n", sent.error().c_str());
    end_launch(1);
  }
  log::info(kTarget, "single-instance: launch handed to the running instance");
  end_launch(0);
}

void serve(const AppHandle& app, platform::InstanceListener& listener) {
  int failures_in_a_row = 0;
  for (;;) {
    auto received = listener.accept_one();
    if (this_thread_stop_requested()) return;
    if (!received) {
      log::warn(kTarget, "single-instance: {}", received.error());
      // A listener that keeps failing (out of descriptors) is given a rest
      // instead of a busy loop.
      if (++failures_in_a_row >= 10 && this_thread_wait_for(std::chrono::seconds(1))) return;
      continue;
    }
    failures_in_a_row = 0;
    if (!received->has_value()) continue;
    platform::HandOver handover = std::move(**received);
    SecondInstanceCallback callback;
    {
      std::lock_guard lock(g_mutex);
      callback = g_callback;
    }
    if (!callback) continue;
    post_to_main([app, callback, handover = std::move(handover)]() mutable {
      callback(app, std::move(handover.args), std::move(handover.cwd));
    });
  }
}

}  // namespace

void single_instance_facility(ShellBuilder& builder, SecondInstanceCallback callback) {
  {
    std::lock_guard lock(g_mutex);
    g_callback = std::move(callback);
  }
  builder.on_build(hand_over_or_continue);
}

Result<void> single_instance_signal_ready(const AppHandle& app) {
  if (g_listening.exchange(true)) return {};
  auto paths = TRY(platform::instance_gate_paths());
  // Only the lock holder may replace the socket a waiting launch looks for.
  if (!TRY(platform::instance_lock_acquire(paths))) return Err("another instance holds the primary lock");
  auto listener = TRY(platform::InstanceListener::open(paths));
  auto gate = std::make_shared<InstanceGate>();
  gate->listener = std::make_shared<platform::InstanceListener>(std::move(listener));
  if (!app.manage(gate)) return Err("the instance gate is served already");
  // The program's stop ends the wait for the next launch at once.
  gate->threads.on_stop([weak = std::weak_ptr<platform::InstanceListener>(gate->listener)] {
    if (auto alive = weak.lock()) alive->interrupt();
  });
  auto shared = gate->listener;
  auto started = gate->threads.start("instance-gate", [app, shared] { serve(app, *shared); }, 256 * 1024);
  log::thread_started(kTarget, "instance-gate", started);
  return started;
}

}  // namespace qm::shell
