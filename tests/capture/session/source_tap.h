#pragma once
// Listens to what the mixer takes from one source, as the library's audio
// capture callback hands it over, and keeps the last second of its first
// channel (48 kHz, the mixer's rate) for tone checks.
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "capture/obs_host/obs_context.h"
#include "fixtures/eventually.h"
#include "media_check.h"

namespace qm::capture::testing {

class SourceTap {
 public:
  // The source must outlive the tap.
  SourceTap(ObsContext& context, const ObsSource& source) : context_(context), source_(source) {
    attached_ = context_.source_audio_capture_add(source_, &SourceTap::on_audio, this).has_value();
  }
  ~SourceTap() {
    if (attached_) (void)context_.source_audio_capture_remove(source_, &SourceTap::on_audio, this);
  }
  SourceTap(const SourceTap&) = delete;
  SourceTap& operator=(const SourceTap&) = delete;

  bool attached() const { return attached_; }

  // The last second heard, once a whole second has been. A source with
  // nothing to play hands the mixer nothing, which the mixer takes as
  // silence: so does the tap, for the time since the last block.
  std::vector<float> last_second() const {
    std::lock_guard lock(mutex_);
    std::vector<float> heard(samples_.begin(), samples_.end());
    auto quiet = std::chrono::steady_clock::now() - last_block_;
    if (!heard.empty() && quiet > std::chrono::milliseconds(100))
      heard.resize(heard.size() + static_cast<std::size_t>(std::chrono::duration<double>(quiet).count() * 48'000));
    if (heard.size() < kKeep) return {};
    return {heard.end() - kKeep, heard.end()};
  }

  // Waits (at most 30 s) until the last second heard satisfies `holds`.
  template <typename Holds>
  bool waits_for(Holds holds) const {
    return qm::testing::eventually(
        [&] {
          auto samples = last_second();
          return !samples.empty() && holds(samples);
        },
        std::chrono::seconds(30));
  }
  // Waits until the last second carries the tone.
  bool tone_arrives(double hz) const {
    return waits_for([hz](const std::vector<float>& s) { return tone_share(s, hz) > 0.5; });
  }
  // Waits until the last second is silent.
  bool silence_arrives() const {
    return waits_for([](const std::vector<float>& s) {
      double energy = 0;
      for (float x : s) energy += double(x) * x;
      return energy / static_cast<double>(s.size()) < 1e-6;
    });
  }

 private:
  static constexpr std::size_t kKeep = 48'000;

  static void on_audio(void* param, const ObsCapturedAudio& audio) {
    auto* self = static_cast<SourceTap*>(param);
    std::lock_guard lock(self->mutex_);
    const float* first = audio.channels ? audio.planes[0] : nullptr;
    for (std::uint32_t i = 0; i < audio.frames; ++i) self->samples_.push_back(first && !audio.muted ? first[i] : 0.0f);
    while (self->samples_.size() > kKeep) self->samples_.pop_front();
    self->last_block_ = std::chrono::steady_clock::now();
  }

  ObsContext& context_;
  const ObsSource& source_;
  bool attached_ = false;
  mutable std::mutex mutex_;
  std::deque<float> samples_;
  std::chrono::steady_clock::time_point last_block_;
};

}  // namespace qm::capture::testing
