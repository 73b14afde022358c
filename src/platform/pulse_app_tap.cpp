/*
 * Captures the audio of one program from PulseAudio and delivers it as mixed, timestamped blocks.
 * Once the context is ready, events and an initial listing lead to on_sink_input, which picks the
 * program's streams; on_sink then finds the output's monitor and record opens a capture on it.
 * on_read fills a ring per stream, and mix sums the rings into on_block. The callbacks run on the
 * mainloop's thread with its lock held, so other threads must take that lock before touching
 * State.
 */
#include "platform/pulse_app_tap.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "platform/proc_info.h"
#include "util/text.h"

namespace qm::platform {
namespace {

// A second of audio per stream: a stream that falls further behind the
// others loses its oldest samples.
constexpr std::size_t kRingFrames = kAppTapRate;
// A stream silent for this many blocks no longer holds the others back.
constexpr std::size_t kLagBlocks = 4;
// Must equal the duration of kAppTapBlockFrames at kAppTapRate; otherwise the timestamps creep off
// the clock until a resync makes them jump.
constexpr std::uint64_t kBlockNs = 10'000'000;
// Timestamps follow the clock again when they are this far off it.
constexpr std::uint64_t kResyncNs = 250'000'000;

// The view points into the property list and is valid only as long as the list, which for the
// callers here means during the callback.
std::optional<std::string_view> prop(const pa_proplist* list, const char* key) {
  const char* value = list ? pa_proplist_gets(list, key) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

std::uint64_t monotonic_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

bool app_stream_matches(std::string_view target, std::optional<std::string_view> process_program,
                        std::optional<std::string_view> binary, std::optional<std::string_view> name) {
  for (auto candidate : {process_program, binary, name})
    if (candidate && iequals_ascii(*candidate, target)) return true;
  return false;
}

// PulseAudio holds the address of this object as callback data, so it lives behind a unique_ptr
// and does not move when the vector of streams grows.
struct TapStream {
  PulseAppTap::State* state = nullptr;
  std::uint32_t sink_input = PA_INVALID_INDEX;
  std::uint32_t sink = PA_INVALID_INDEX;
  pa_stream* stream = nullptr;
  std::vector<float> ring = std::vector<float>(kRingFrames * kAppTapChannels);
  std::size_t head = 0;    // first buffered frame
  std::size_t frames = 0;  // buffered frames
};

struct PulseAppTap::State {
  std::string program;
  AppTapBlock on_block;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::vector<std::unique_ptr<TapStream>> streams;
  // Reused for every mix, so on_block must copy what it wants to keep after returning.
  std::vector<float> block = std::vector<float>(kAppTapBlockFrames * kAppTapChannels);
  std::uint64_t next_ns = 0;  // the next block's timestamp

  TapStream* find(std::uint32_t sink_input) {
    for (auto& s : streams)
      if (s->sink_input == sink_input) return s.get();
    return nullptr;
  }

  void drop(std::uint32_t sink_input) {
    auto it = std::ranges::find_if(streams, [&](const auto& s) { return s->sink_input == sink_input; });
    if (it == streams.end()) return;
    stream_end(**it);
    streams.erase(it);
  }

  // The callbacks are cleared before the disconnect so that none can run on a TapStream about to
  // be freed. The null pointer at the end makes a second call do nothing.
  static void stream_end(TapStream& s) {
    if (!s.stream) return;
    pa_stream_set_read_callback(s.stream, nullptr, nullptr);
    pa_stream_set_state_callback(s.stream, nullptr, nullptr);
    pa_stream_disconnect(s.stream);
    pa_stream_unref(s.stream);
    s.stream = nullptr;
  }

  void drop_all() {
    for (auto& s : streams) stream_end(*s);
    streams.clear();
  }

  // Mixes the blocks that are complete: every stream has one, or a stream
  // has fallen so far ahead that the silent ones count as silence.
  void mix() {
    for (;;) {
      std::size_t most = 0, least = SIZE_MAX;
      for (auto& s : streams) {
        most = std::max(most, s->frames);
        least = std::min(least, s->frames);
      }
      if (streams.empty() || most < kAppTapBlockFrames) return;
      // With two streams holding 3 blocks and 0, this waits. At 4 and 0 it mixes one block from
      // the first alone, then waits again at 3 and 0.
      if (least < kAppTapBlockFrames && most < kLagBlocks * kAppTapBlockFrames) return;
      std::fill(block.begin(), block.end(), 0.0f);
      for (auto& s : streams) {
        // A lagging stream gives the frames it has; the rest of its share stays silence.
        std::size_t take = std::min(s->frames, kAppTapBlockFrames);
        for (std::size_t f = 0; f < take; ++f) {
          std::size_t at = ((s->head + f) % kRingFrames) * kAppTapChannels;
          for (std::size_t c = 0; c < kAppTapChannels; ++c) block[f * kAppTapChannels + c] += s->ring[at + c];
        }
        s->head = (s->head + take) % kRingFrames;
        s->frames -= take;
      }
      // The block's start by the clock; the server delivers in bursts, so
      // blocks follow each other 10 ms apart unless the clock has moved off
      // (a pause, a new stream after silence).
      std::uint64_t now = monotonic_ns();
      // The oldest frame of the fullest stream arrived about as long ago as that stream's buffer
      // lasts: with a tenth of a second buffered, the block starts 100 ms before now.
      std::uint64_t start = now - std::min<std::uint64_t>(most * 1'000'000'000ull / kAppTapRate, now);
      std::uint64_t drift = next_ns > start ? next_ns - start : start - next_ns;
      if (next_ns == 0 || drift > kResyncNs) next_ns = start;
      on_block(block.data(), kAppTapBlockFrames, next_ns);
      next_ns += kBlockNs;
    }
  }

  static void on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto* s = static_cast<TapStream*>(userdata);
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      // A hole in the stream has a length but null data: nothing is buffered for it, yet it must
      // still be dropped below or the readable size would not shrink.
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      if (data) {
        const auto* samples = static_cast<const float*>(data);
        std::size_t count = bytes / (sizeof(float) * kAppTapChannels);
        for (std::size_t f = 0; f < count; ++f) {
          if (s->frames == kRingFrames) {  // overrun: forget the oldest frame
            s->head = (s->head + 1) % kRingFrames;
            --s->frames;
          }
          // The write position wraps: with head at the last slot and one frame buffered, the next
          // frame goes to slot 0.
          std::size_t at = ((s->head + s->frames) % kRingFrames) * kAppTapChannels;
          for (std::size_t c = 0; c < kAppTapChannels; ++c) s->ring[at + c] = samples[f * kAppTapChannels + c];
          ++s->frames;
        }
      }
      pa_stream_drop(stream);
    }
    // Mixing waits until everything readable is buffered, so the fill levels that mix compares are
    // current.
    s->state->mix();
  }

  void record(std::uint32_t sink_input, std::uint32_t sink, std::uint32_t monitor) {
    // Two lookups for one sink input can be under way at once, for instance from the initial
    // listing and an event; the second to finish stops here.
    if (find(sink_input)) return;
    static const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kAppTapRate, static_cast<std::uint8_t>(kAppTapChannels)};
    auto s = std::make_unique<TapStream>();
    s->state = this;
    s->sink_input = sink_input;
    s->sink = sink;
    s->stream = pa_stream_new(context, "Quillmarsh program capture", &spec, nullptr);
    if (!s->stream) return;
    // Limits the capture to this one sink input instead of everything the output plays. It has to
    // be set before the stream is connected.
    pa_stream_set_monitor_stream(s->stream, sink_input);
    pa_stream_set_read_callback(s->stream, &State::on_read, s.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for fragments of one block, so that data arrives at about the pace mix uses it up.
    attr.fragsize = static_cast<std::uint32_t>(kAppTapBlockFrames * kAppTapChannels * sizeof(float));
    std::string device = fmt::format("{}", monitor);
    if (pa_stream_connect_record(s->stream, device.c_str(), &attr,
                                 static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY)) < 0) {
      stream_end(*s);
      return;
    }
    streams.push_back(std::move(s));
  }

  // Carries the sink input through the asynchronous sink query. It is allocated per query and
  // freed by the final on_sink call, or by on_sink_input when the query cannot be started.
  struct SinkLookup {
    State* state;
    std::uint32_t sink_input;
  };

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* lookup = static_cast<SinkLookup*>(userdata);
    // The reply is one call per sink found, then one with eol set; eol is also set, negative, on
    // an error. Freeing only then keeps lookup valid for the call that carries the sink.
    if (eol != 0 || !info) {
      if (eol != 0) delete lookup;
      return;
    }
    lookup->state->record(lookup->sink_input, info->index, info->monitor_source);
  }

  // Runs for each entry of the initial listing and for each new or changed sink input, so it must
  // cope with streams already being recorded.
  static void on_sink_input(pa_context* context, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    if (eol != 0 || !info) return;
    std::optional<std::string> program;
    if (auto pid = prop(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
      std::uint32_t value = 0;
      auto [end, ec] = std::from_chars(pid->data(), pid->data() + pid->size(), value);
      if (ec == std::errc{} && value != 0)
        if (auto process = process_info(value)) program = process->program;
    }
    std::optional<std::string_view> program_view;
    if (program) program_view = *program;
    if (!app_stream_matches(state->program, program_view, prop(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY),
                            prop(info->proplist, PA_PROP_APPLICATION_NAME)))
      return;
    if (TapStream* known = state->find(info->index)) {
      // Changes that leave the output alone, such as a new volume, must not restart the capture.
      if (known->sink == info->sink) return;
      state->drop(info->index);  // moved to another output: follow it
    }
    auto* lookup = new SinkLookup{state, info->index};
    if (pa_operation* op = pa_context_get_sink_info_by_index(context, info->sink, &State::on_sink, lookup))
      pa_operation_unref(op);
    else
      delete lookup;
  }

  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    // A removed sink input can no longer be queried, so it is dropped by index alone.
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      state->drop(index);
      return;
    }
    if (pa_operation* op = pa_context_get_sink_input_info(context, index, &State::on_sink_input, state))
      pa_operation_unref(op);
  }

  static void on_state(pa_context* context, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: {
        // Subscribing before listing leaves no gap in which a new stream could be missed; one
        // reported by both is recorded once.
        pa_context_set_subscribe_callback(context, &State::on_event, state);
        if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
          pa_operation_unref(op);
        if (pa_operation* op = pa_context_get_sink_input_info_list(context, &State::on_sink_input, state))
          pa_operation_unref(op);
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        state->drop_all();  // the server is gone; the tap stays silent
        break;
      default: break;
    }
  }
};

// Returns a tap even when PulseAudio cannot be reached; it then has no streams and calls on_block
// never.
std::unique_ptr<PulseAppTap> PulseAppTap::start(std::string program, AppTapBlock on_block) {
  std::unique_ptr<PulseAppTap> tap(new PulseAppTap());
  tap->state_ = std::make_unique<State>();
  State& state = *tap->state_;
  state.program = std::move(program);
  state.on_block = std::move(on_block);
  state.loop = pa_threaded_mainloop_new();
  if (!state.loop) return tap;
  state.context = pa_context_new(pa_threaded_mainloop_get_api(state.loop), "Quillmarsh");
  if (!state.context) return tap;
  pa_context_set_state_callback(state.context, &State::on_state, &state);
  // The lock keeps the new thread from dispatching callbacks until the setup here is finished.
  pa_threaded_mainloop_lock(state.loop);
  bool connected = pa_context_connect(state.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  if (connected) pa_threaded_mainloop_start(state.loop);
  pa_threaded_mainloop_unlock(state.loop);
  return tap;
}

PulseAppTap::~PulseAppTap() {
  if (!state_ || !state_->loop) return;
  State& state = *state_;
  pa_threaded_mainloop_lock(state.loop);
  state.drop_all();
  if (state.context) {
    pa_context_set_state_callback(state.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
    pa_context_disconnect(state.context);
  }
  // The stop waits for the mainloop's thread to end, and that thread needs the lock to finish, so
  // holding it here would deadlock. The context is released only after the thread is gone.
  pa_threaded_mainloop_unlock(state.loop);
  pa_threaded_mainloop_stop(state.loop);
  if (state.context) pa_context_unref(state.context);
  pa_threaded_mainloop_free(state.loop);
}

std::size_t PulseAppTap::streams() const {
  if (!state_ || !state_->loop) return 0;
  pa_threaded_mainloop_lock(state_->loop);
  std::size_t count = state_->streams.size();
  pa_threaded_mainloop_unlock(state_->loop);
  return count;
}

}  // namespace qm::platform
