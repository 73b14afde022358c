/*
 * Makes the microphone source and hangs the user's filters on it. Both end in one helper that
 * pairs a new source with its own settings object. An error in making the microphone goes up to
 * the caller, while a filter that cannot be used is logged and left out, so a bad entry costs only
 * itself. Filters are attached in list order and the returned handles keep that order.
 */
#include "capture/audio/mic_source.h"

#include <algorithm>

#include <fmt/format.h>

#include "capture/audio/audio_log.h"

namespace qm::capture {
namespace {

bool filter_allowed(std::string_view id) {
  return std::ranges::find(kMicFilterAllowList, id) != std::end(kMicFilterAllowList);
}

// A NUL inside a key or text would reach the library as an escape it
// reads differently (or cuts the text there): such settings are refused.
bool holds_nul(const Json& value) {
  // Tested on the parsed value, because the dumped text holds the escape and no longer the byte
  // itself.
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      if (key.find('\0') != std::string::npos || holds_nul(item)) return true;
  }
  if (value.is_array())
    for (const Json& item : value)
      if (holds_nul(item)) return true;
  return false;
}

// The entry's settings for the library: nothing for null (its defaults) and
// for settings it rejects (WARN).
std::optional<ObsData> filter_settings(ObsContext& context, const MicFilter& filter) {
  std::string text = filter.settings.dump();
  // Only a JSON null dumps to this bare word: the string "null" keeps its quotes, and an empty
  // object gives "{}" and goes on to the library.
  if (text == "null") return std::nullopt;
  auto data = holds_nul(filter.settings) ? Result<ObsData>(Err(obs_error_nul_text("the filter settings")))
                                         : context.data_from_json(text);
  if (!data) {
    log::warn(kAudioTarget, "mic filter '{}': settings rejected ({}); using defaults", filter.id, data.error());
    return std::nullopt;
  }
  return std::move(*data);
}

// `settings` may be null, which leaves the source on the defaults of its type.
Result<AudioSourceHandle> source_with_settings(ObsContext& context, std::string_view type, std::string_view name,
                                               const ObsData* settings) {
  ObsData hotkeys = TRY(context.data_create());
  ObsSource source = TRY(context.source_create(type, name, settings, &hotkeys));
  ObsData own = TRY(context.source_settings(source));
  return AudioSourceHandle{std::move(source), std::move(own)};
}

}  // namespace

Result<AudioSourceHandle> mic_source_create(ObsContext& context, const std::optional<std::string>& device) {
  std::string device_id = device && !device->empty() ? *device : "default";
  ObsData settings = TRY(context.data_create());
  TRY(context.data_set_string(settings, "device_id", device_id));
  log::info(kAudioTarget, "audio: mic source ({}, device={})", kMicSourceType, device_id);
  return source_with_settings(context, kMicSourceType, kMicSourceName, &settings);
}

std::vector<MicFilterHandle> mic_filters_attach(ObsContext& context, const ObsSource& mic,
                                                const std::vector<MicFilter>& filters) {
  std::vector<MicFilterHandle> attached;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const MicFilter& filter = filters[i];
    if (!filter.enabled) continue;
    if (!filter_allowed(filter.id)) {
      log::warn(kAudioTarget, "mic filter '{}' not in the allowlist; skipped", filter.id);
      continue;
    }
    // Asked before creation so that a missing plug-in gets a warning of its own; a failed lookup
    // and an empty answer count alike.
    auto display = context.source_type_display_name(filter.id);
    if (!display || !*display) {
      log::warn(kAudioTarget, "mic filter '{}' unavailable — obs-filters.so missing from the OBS plug-in folder; skipped",
                filter.id);
      continue;
    }
    std::optional<ObsData> settings = filter_settings(context, filter);
    // `i` also counts skipped entries: with entry 0 disabled, a gain filter at 1 is named "Mic
    // Filter 1 (gain_filter)". The index keeps two filters of one type apart.
    std::string name = fmt::format("Mic Filter {} ({})", i, filter.id);
    auto created = source_with_settings(context, filter.id, name, settings ? &*settings : nullptr);
    if (!created) {
      log::warn(kAudioTarget, "mic filter '{}' create failed ({}); skipped", filter.id, created.error());
      continue;
    }
    // On failure `created` goes out of scope and releases the filter, so the result holds attached
    // filters only.
    if (auto added = context.filter_add(mic, created->source); !added) {
      log::warn(kAudioTarget, "mic filter '{}' attach failed ({}); skipped", filter.id, added.error());
      continue;
    }
    log::info(kAudioTarget, "audio: mic filter[{}] '{}' attached", i, filter.id);
    attached.push_back(std::move(*created));
  }
  return attached;
}

}  // namespace qm::capture
