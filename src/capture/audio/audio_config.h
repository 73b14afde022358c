#pragma once
// The user's capture audio settings: one JSON document, stored as compact
// text under the clip-store setting `audio_config` and read again by every
// user (there is no cache).
//
//   AudioConfig config = TRY(audio_config_from_json(stored));   // stored text
//   AudioConfig config = TRY(audio_config_from_value(argument)); // a command argument
//   std::string text = audio_config_to_json(config);            // the normal form
//
// Both readers accept and refuse the same documents: an object whose six
// keys are matched exactly (others are skipped with their value), each at
// most once, with the defaults below for missing keys. The writer always
// emits all six keys in their fixed order, so reading any accepted document
// and writing it again gives its normal form.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/clip_records.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

// "game": only the game's own output is recorded ("Game Audio"), with
// Discord and the extras beside it; "desktop": the whole output of the
// default playback device ("Desktop Audio").
enum class AudioMode : std::uint8_t { Game = 0, Desktop = 1 };

// A further program whose output is recorded as a source of its own.
struct ExtraSource {
  std::string label;  // the source's (and its track's) name
  std::string exe;    // the program's file name, as the program listing gives it
  bool operator==(const ExtraSource&) const = default;
};

// One step of the microphone filter chain. Ids outside the filters the
// engine knows are kept here; the engine skips them.
struct MicFilter {
  std::string id;
  bool enabled = true;
  // The filter's settings for the capture library, passed on unchanged
  // (null: the filter's own defaults).
  Json settings = Json::object();
  bool operator==(const MicFilter&) const = default;
};

// The initial values are the document of a user who never saved one.
struct AudioConfig {
  AudioMode mode = AudioMode::Game;
  bool mic = false;
  bool discord = false;  // used in game mode only
  std::vector<ExtraSource> extras;  // used in game mode only
  std::vector<MicFilter> mic_filters;
  // A capture source id from the input listing; nothing or "" is the
  // system's default microphone.
  std::optional<std::string> mic_device;
  bool operator==(const AudioConfig&) const = default;
};

const record::Codec& codec_for(record::Tag<AudioMode>);
const record::Codec& codec_for(record::Tag<ExtraSource>);
const record::Codec& codec_for(record::Tag<MicFilter>);
const record::Codec& codec_for(record::Tag<AudioConfig>);

// Stored text. Whitespace may surround the document, nothing else may
// follow it; the message names what was wrong and where.
Result<AudioConfig> audio_config_from_json(std::string_view text);

// An argument the command layer has already parsed. (Only a Json binds
// here, so that text never reads as one JSON string by accident.) Its parse
// has already merged keys given twice: see audio_config_from_message.
template <std::same_as<Json> Value>
Result<AudioConfig> audio_config_from_value(const Value& value) {
  return record::read<AudioConfig>(value, kClipRecordLimits);
}

// The argument `config` read again from the message text the page sent
// ({"args": {"config": ...}, ...}): there a key given twice is still
// seen, and refused, as the stored text's reader refuses it.
Result<AudioConfig> audio_config_from_message(std::string_view message_text);

// Compact text: `mode`, `mic`, `discord`, `extras`, `micFilters`,
// `micDevice` (null when it holds nothing).
std::string audio_config_to_json(const AudioConfig& config);

// The stored setting as its users see it: nothing stored, or text that does
// not read, is the whole default document, silently and never mended field
// by field.
AudioConfig audio_config_from_setting(std::optional<std::string_view> stored);

}  // namespace qm::capture
