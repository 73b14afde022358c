/*
 * Builds the audio sources of a capture run and decides which mixer track each one feeds. The
 * first source is the whole desktop or the game's own sound; the microphone follows, and in game
 * mode Discord and the extra programs after it. This order fixes the track numbers and the labels,
 * so routing waits until the list is final. Programs are found through the window listing and
 * handed to the library as an escaped text specifier. A program that is not running or has no
 * usable source is left out, while other library errors end the build.
 */
#include "capture/audio/sources.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "capture/audio/audio_log.h"
#include "capture/obs_host/app_audio_source.h"
#include "platform/proc_info.h"
#include "util/text.h"

namespace qm::capture {
namespace {

constexpr std::string_view kGameProgram = "deadlock.exe";
constexpr std::string_view kGameAudioName = "Game Audio";
constexpr std::string_view kDesktopAudioName = "Desktop Audio";
constexpr std::string_view kDiscordName = "Discord";

// "#" is escaped first, because the second pass adds "#" characters of its own that must stay as
// they are. "a:b#c" becomes "a:b#22c" and then "a#3Ab#22c". No ":" is left in a part, so the
// joined text splits into exactly three.
std::string specifier_part(std::string_view part) {
  std::string out;
  for (char c : part) {
    if (c == '#') out += "#22";
    else out += c;
  }
  std::string escaped;
  for (char c : out) {
    if (c == ':') escaped += "#3A";
    else escaped += c;
  }
  return escaped;
}

struct NamedSource {
  std::string name;
  AudioSourceHandle handle;
};

}  // namespace

std::string window_specifier(std::string_view title, std::string_view klass, std::string_view program) {
  return fmt::format("{}:{}:{}", specifier_part(title), specifier_part(klass), specifier_part(program));
}

std::string window_specifier(const platform::DesktopWindow& window) {
  return window_specifier(window.title, window.class_name, platform::program_file_name(window.program_path));
}

// Bit 0 is the shared track. Source 0 of 3 gets 1 + 2 = 3, and source 4 of 5 gets 1 + 32 = 33. A
// lone source needs no second track, as it would only repeat the shared one.
std::uint32_t audio_mixer_mask(std::size_t index, std::size_t count) {
  if (count < 2) return 1;
  return 1u + (1u << (index + 1));
}

std::string audio_mixer_mask_text(std::uint32_t mask) {
  std::string bits;
  // Starts at the highest set bit: 33 has 26 leading zeros, so it runs from bit 5 and gives
  // "100001". The `| 1u` makes a zero mask start at bit 0 instead of -1.
  for (int bit = 31 - std::countl_zero(mask | 1u); bit >= 0; --bit) bits += (mask >> bit) & 1u ? '1' : '0';
  while (bits.size() < 4) bits.insert(bits.begin(), '0');
  return "0b" + bits;
}

std::vector<std::string> audio_track_labels(const std::vector<std::string>& names) {
  std::vector<std::string> labels;
  for (const std::string& name : names) {
    std::string label = name;
    // Compares with the labels already given, not with the input names: "Voice", "Voice", "Voice
    // 2" become "Voice", "Voice 2", "Voice 2 2".
    for (int n = 2; std::ranges::find(labels, label) != labels.end(); ++n) label = fmt::format("{} {}", name, n);
    labels.push_back(std::move(label));
  }
  return labels;
}

std::optional<std::string> window_list_collect(std::string_view program, const WindowLister& windows) {
  auto listed = windows();
  if (!listed) return std::nullopt;
  // An `ends_with` test on the full path, so a caller can pass a leading "/" to demand the whole
  // file name.
  for (const platform::DesktopWindow& window : *listed)
    if (ends_with(to_lower_ascii(window.program_path), program)) return window_specifier(window);
  return std::nullopt;
}

// Only a failure inside the creation step below becomes "nothing"; an error while filling in the
// settings is returned as an error.
Result<std::optional<AudioSourceHandle>> process_audio_source_create(ObsContext& context,
                                                                     std::string_view specifier,
                                                                     std::string_view name) {
  ObsData settings = TRY(context.data_create());
  TRY(context.data_set_string(settings, "window", specifier));
  TRY(context.data_set_int(settings, "priority", 2));
  log::info(kAudioTarget, "audio: process source '{}' window={} priority=exe", name, specifier);
  // The lambda gives TRY a scope of its own, so its errors land in `created` and can be turned
  // into a warning instead of leaving the function.
  auto created = [&]() -> Result<AudioSourceHandle> {
    ObsData hotkeys = TRY(context.data_create());
    ObsSource source = TRY(context.source_create(kAppAudioSourceId, name, &settings, &hotkeys));
    ObsData own = TRY(context.source_settings(source));
    return AudioSourceHandle{std::move(source), std::move(own)};
  }();
  if (!created) {
    log::warn(kAudioTarget, "process audio source '{}' unavailable ({}); skipping", name, created.error());
    return std::optional<AudioSourceHandle>{};
  }
  return std::optional<AudioSourceHandle>(std::move(*created));
}

Result<AudioSetup> audio_sources_build(ObsContext& context, const ObsScene& scene, const AudioConfig& config,
                                       std::uint32_t game_pid, const WindowLister& windows) {
  std::vector<NamedSource> sources;
  AudioSetup setup;
  // An unavailable source adds nothing to the list, so later sources move up and take the lower
  // track numbers.
  auto add_process = [&](std::string_view specifier, std::string_view name) -> Result<void> {
    auto source = TRY(process_audio_source_create(context, specifier, name));
    if (source) sources.push_back({std::string(name), std::move(*source)});
    return Ok();
  };

  if (config.mode == AudioMode::Desktop) {
    ObsData settings = TRY(context.data_create());
    TRY(context.data_set_string(settings, "device_id", "default"));
    log::info(kAudioTarget, "audio: desktop source ({}, device=default)", kDesktopAudioType);
    ObsData hotkeys = TRY(context.data_create());
    ObsSource source = TRY(context.source_create(kDesktopAudioType, kDesktopAudioName, &settings, &hotkeys));
    ObsData own = TRY(context.source_settings(source));
    sources.push_back({std::string(kDesktopAudioName), {std::move(source), std::move(own)}});
  } else {
    std::optional<std::string> specifier;
    // A failed listing is treated like one without the game's window: both lead to the fallback
    // below.
    if (auto listed = windows()) {
      for (const platform::DesktopWindow& window : *listed)
        if (window.pid == game_pid) {
          specifier = window_specifier(window);
          break;
        }
    }
    if (!specifier) {
      log::warn(kAudioTarget, "Game Audio: no window for pid {}; targeting {} by executable", game_pid, kGameProgram);
      // Empty title and class leave "::deadlock.exe", which names the program alone.
      specifier = window_specifier("", "", kGameProgram);
    }
    TRY(add_process(*specifier, kGameAudioName));
  }

  // Taken in both modes and ahead of Discord and the extras, so the source limit cannot push the
  // microphone out.
  if (config.mic) {
    AudioSourceHandle mic = TRY(mic_source_create(context, config.mic_device));
    setup.mic_filters = mic_filters_attach(context, mic.source, config.mic_filters);
    sources.push_back({std::string(kMicSourceName), std::move(mic)});
  }

  if (config.mode == AudioMode::Game) {
    if (config.discord) {
      // Discord under the compatibility layer, else the native program.
      auto specifier = window_list_collect("discord.exe", windows);
      // The slash makes the file name match as a whole: "/usr/bin/discord" fits,
      // "/usr/bin/mydiscord" does not.
      if (!specifier) specifier = window_list_collect("/discord", windows);
      if (specifier) TRY(add_process(*specifier, kDiscordName));
    }
    for (const ExtraSource& extra : config.extras) {
      // Checked before each extra, so the first ones in the configured order win. With game,
      // microphone and Discord present, two extras fit.
      if (sources.size() >= kMaxAudioSources) break;
      auto specifier = window_list_collect(to_lower_ascii(extra.exe), windows);
      if (!specifier) {
        log::warn(kAudioTarget, "audio: extra '{}' ({}) not running; skipped", extra.label, extra.exe);
        continue;
      }
      TRY(add_process(*specifier, extra.label));
    }
  }
  if (sources.size() > kMaxAudioSources) sources.resize(kMaxAudioSources);

  const std::size_t n = sources.size();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t mask = audio_mixer_mask(i, n);
    // The mask depends on the final count, so it cannot be set while sources are still being
    // added. It is set before the source joins the scene.
    TRY(context.source_set_audio_mixers(sources[i].handle.source, mask));
    log::info(kAudioTarget, "audio: source[{}] routed to mixers {}", i, audio_mixer_mask_text(mask));
    names.push_back(sources[i].name);
  }
  log::info(kAudioTarget, "audio: {} source(s) [{}] -> track 0 shared + {} individual tracks", n,
            fmt::join(names, ", "), n >= 2 ? n : 0);
  for (NamedSource& source : sources) TRY(context.scene_add(scene, source.handle.source));

  setup.track_labels = audio_track_labels(names);
  // Moves the handles out last, after routing and the scene have used them; `setup.sources` and
  // `track_labels` share one index.
  for (NamedSource& source : sources) setup.sources.push_back(std::move(source.handle));
  return setup;
}

}  // namespace qm::capture
