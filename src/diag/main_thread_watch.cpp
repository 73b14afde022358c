/*
 * Detects a frozen main thread by posting a ping to its event loop and measuring how long the
 * answer stays away. Each step sends a ping if none is outstanding, then compares the time since
 * the last answer with limits that depend on what the host says of the window. The two threads
 * share only the atomics in diag_state().main_thread, where stalled limits the report to one per
 * freeze and is cleared on recovery.
 */
#include "diag/main_thread_watch.h"

#include <atomic>

#include "diag/diag_clock.h"
#include "diag/diag_state.h"
#include "diag/flight_recorder.h"
#include "diag/log.h"

namespace qm::diag {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::main_thread");
constexpr std::uint64_t kSamplerGapMs = 30'000;
constexpr std::uint64_t kUncorroboratedMs = 60'000;
constexpr std::uint64_t kBootMs = 120'000;
constexpr std::uint32_t kLateChecksToReport = 3;


const char* stall_kind(bool answered_once, std::optional<bool> os_hung, std::uint64_t silent) {
  if (!answered_once) return silent > kBootMs ? "boot" : nullptr;
  // Only a definite yes from the system allows the early report; both "no" and "not known" wait
  // for the longer limit below.
  if (os_hung == true) return silent > kMainThreadLateMs ? "hung_window" : nullptr;
  return silent > kUncorroboratedMs ? "uncorroborated" : nullptr;
}

}  // namespace

void main_thread_pong() {
  MainThreadWatchState& watch = diag_state().main_thread;
  watch.last_answer_ms.store(diag_clock().unix_ms());
  watch.answered_once.store(true);
  watch.ping_in_flight.store(false);
}

void main_thread_watch_step(const DiagHost& host) {
  MainThreadWatchState& watch = diag_state().main_thread;
  std::uint64_t now = diag_clock().unix_ms();
  std::uint64_t prev = watch.last_check_ms.exchange(now);
  if (prev != 0 && now > prev && now - prev > kSamplerGapMs) {
    // The sampler itself did not run: the silence says nothing of the main
    // thread.
    watch.last_answer_ms.store(now);
    watch.late_checks.store(0);
    return;
  }
  std::uint64_t zero = 0;
  // Succeeds only while no answer time is stored, so the first step starts the silence at now
  // instead of measuring it from 0.
  watch.last_answer_ms.compare_exchange_strong(zero, now);

  // At most one ping is outstanding, so a frozen loop does not collect a queue of them.
  if (!watch.ping_in_flight.exchange(true)) {
    bool queued = host.post_to_main && host.post_to_main([] { main_thread_pong(); });
    if (!queued) {
      watch.ping_in_flight.store(false);
      // A ping that could not be queued proves nothing about the main thread, so the silence is
      // restarted as if it had answered.
      watch.last_answer_ms.store(now);
      watch.late_checks.store(0);
      return;
    }
  }

  std::uint64_t answer = watch.last_answer_ms.load();
  // The answer may be stored after now was read, or the clock may step back; the test keeps the
  // unsigned subtraction from wrapping.
  std::uint64_t silent = now > answer ? now - answer : 0;
  if (silent < kMainThreadLateMs) {
    watch.late_checks.store(0);
    if (watch.stalled.exchange(false))
      log::emit(log::Level::Info, kTarget, "engine recovered from a stall", {log::F("engine", "main_thread")});
    return;
  }

  std::uint32_t late = watch.late_checks.fetch_add(1) + 1;
  std::optional<bool> os_hung = host.main_window_hung ? host.main_window_hung() : std::nullopt;
  // With steps 10 s apart and the last answer at 0 s, the steps at 20, 30 and 40 s are late. The
  // one at 40 s reports a window the system calls hung; otherwise 40 s is under the limit and the
  // report comes at 70 s, as 60 s is not above 60,000 ms.
  if (late < kLateChecksToReport) return;
  const char* kind = stall_kind(watch.answered_once.load(), os_hung, silent);
  if (!kind) return;
  if (watch.stalled.exchange(true)) return;

  std::vector<log::Field> fields = {log::F("engine", "main_thread"), log::F("stalled_for_s", silent / 1000),
                                    log::F("kind", kind)};
  fields.push_back(os_hung ? log::F("os_hung", *os_hung) : log::Field{"os_hung", "absent", false});
  log::emit(log::Level::Error, kTarget, "engine.stalled", std::move(fields));
  (void)flight_recorder_dump("stall", true);
}

}  // namespace qm::diag
