/*
 * Turns libpulse's asynchronous list calls into blocking ones. Each public function gives
 * list_entries a libpulse call and a take function; list_entries connects a PulseClient, starts
 * the call and runs the loop until on_entry has seen the end of the list. A ListRun carries the
 * state between that callback and the waiting code. Callbacks run inside run_until on the calling
 * thread, so the shared state needs no lock.
 */
#include "platform/audio_devices.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <charconv>
#include <chrono>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace qm::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A server that takes longer than this is treated as absent: the settings
// page waits on these listings.
constexpr auto kConnectLimit = std::chrono::seconds(2);
// Counted from the start of the query, not of the connection, so the two limits add up.
constexpr auto kQueryLimit = std::chrono::seconds(2);

std::string failure_text(std::string_view call, int error) {
  return fmt::format("{}: {} (error {})", call, pa_strerror(error), error);
}

// One client connection driven by a main loop of its own on the calling
// thread; every wait on it is bounded.
class PulseClient {
 public:
  // The context is built on the loop's API. If either allocation fails, context_ stays null and
  // connect() reports it.
  PulseClient() : loop_(pa_mainloop_new()) {
    if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quillmarsh");
  }
  // The context still refers to the loop's API, so it has to go before the loop is freed.
  ~PulseClient() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  // A copy would release the same loop and context twice.
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  pa_context* context() const { return context_; }

  // Nothing, or the failure text.
  std::optional<std::string> connect() {
    if (!context_) return failure_text("pa_context_new", PA_ERR_INTERNAL);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return failure_text("pa_context_connect", pa_context_errno(context_));
    bool settled = run_until(
        [this] {
          // Failed and terminated states also end the wait, so a refused connection returns at
          // once instead of using up the limit. The check for READY below tells the outcomes
          // apart.
          pa_context_state_t state = pa_context_get_state(context_);
          return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        kConnectLimit);
    if (!settled) return failure_text("pa_context_connect", PA_ERR_TIMEOUT);
    if (pa_context_get_state(context_) != PA_CONTEXT_READY)
      return failure_text("pa_context_connect", pa_context_errno(context_));
    return std::nullopt;
  }

  bool alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

  // Iterates the loop until `done` holds, the connection breaks or `limit`
  // has passed; true when `done` holds.
  bool run_until(const std::function<bool()>& done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      // pa_mainloop_prepare takes its timeout in microseconds as an int: two seconds is 2,000,000,
      // but a limit beyond about 35 minutes would overflow the cast.
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !alive()) return done();
      // One loop iteration, in the order libpulse requires; the callbacks that can make `done`
      // true run in the dispatch step.
      if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
          pa_mainloop_dispatch(loop_) < 0)
        return done();
    }
    return true;
  }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// Handed to libpulse as the untyped userdata pointer, so on_entry must be instantiated with the
// same Info and T to cast it back correctly.
template <typename Info, typename T>
struct ListRun {
  void (*take)(const Info&, std::vector<T>&) = nullptr;
  std::vector<T>* items = nullptr;
  bool done = false;
  int error = 0;
};

// Two sources make three calls: eol 0 for each entry, then a positive eol without an entry. A
// negative eol means the query failed; it also ends the run, with the error kept.
template <typename Info, typename T>
void on_entry(pa_context* context, const Info* info, int eol, void* userdata) {
  auto& run = *static_cast<ListRun<Info, T>*>(userdata);
  if (eol < 0) run.error = pa_context_errno(context);
  if (eol != 0) {
    run.done = true;
    return;
  }
  if (info) run.take(*info, *run.items);
}

// Connects, starts one introspection list with `start` and collects what
// `take` makes of each entry.
template <typename Info, typename T, typename Start>
AudioListing<T> list_entries(std::string_view call, Start start, void (*take)(const Info&, std::vector<T>&)) {
  AudioListing<T> out;
  PulseClient client;
  if (auto failed = client.connect()) {
    out.failure = std::move(failed);
    return out;
  }
  ListRun<Info, T> run{take, &out.items};
  pa_operation* operation = start(client.context(), &on_entry<Info, T>, &run);
  if (!operation) {
    out.failure = failure_text(call, pa_context_errno(client.context()));
    return out;
  }
  bool done = client.run_until([&run] { return run.done; }, kQueryLimit);
  if (!done) {
    // No callback may run after this: `run` lives on this stack.
    pa_operation_cancel(operation);
    // A connection that is still good means the server was merely slow; otherwise the context
    // holds the real error. Entries already taken stay in `items`.
    out.failure = failure_text(call, client.alive() ? PA_ERR_TIMEOUT : pa_context_errno(client.context()));
  } else if (run.error != 0) {
    out.failure = failure_text(call, run.error);
  }
  // Gives up our reference to the operation, which is needed after success, error and cancel
  // alike.
  pa_operation_unref(operation);
  return out;
}

// A source that monitors a sink carries that sink's index; PA_INVALID_INDEX marks a real capture
// source. One without a name is skipped, since the name serves as its id.
void take_source(const pa_source_info& info, std::vector<AudioInput>& items) {
  if (info.monitor_of_sink != PA_INVALID_INDEX || !info.name) return;
  items.push_back({info.name, info.description ? info.description : ""});
}

void take_sink(const pa_sink_info& info, std::vector<std::string>& items) {
  if (info.name) items.emplace_back(info.name);
}

// The pid arrives as text and must be a number from first to last character: "4711" is kept, while
// "4711x", "-5" and "4294967296" (one past the 32-bit range) are dropped. Streams without the
// property are skipped.
void take_sink_input(const pa_sink_input_info& info, std::vector<std::uint32_t>& items) {
  const char* text = info.proplist ? pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
  if (!text) return;
  std::string_view digits(text);
  std::uint32_t pid = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error == std::errc() && end == digits.data() + digits.size() && pid != 0) items.push_back(pid);
}

}  // namespace

AudioListing<AudioInput> audio_inputs() {
  return list_entries<pa_source_info, AudioInput>("pa_context_get_source_info_list", &pa_context_get_source_info_list,
                                                  &take_source);
}

AudioListing<std::string> audio_outputs() {
  return list_entries<pa_sink_info, std::string>("pa_context_get_sink_info_list", &pa_context_get_sink_info_list,
                                                 &take_sink);
}

AudioListing<std::uint32_t> audio_playing_pids() {
  return list_entries<pa_sink_input_info, std::uint32_t>("pa_context_get_sink_input_info_list",
                                                         &pa_context_get_sink_input_info_list, &take_sink_input);
}

}  // namespace qm::platform
