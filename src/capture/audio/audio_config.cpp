/*
 * Defines how the audio settings map to and from JSON, and the functions that read and write them.
 * Each type has a codec_for overload returning a table of its keys, and the tables nest:
 * AudioConfig's fields use the codecs of the mode, the extra sources and the filters. Two private
 * wrapper types let a whole command message be read by the same machinery. The readers share
 * kClipRecordLimits, so stored text and command messages are held to the same limits.
 */
#include "capture/audio/audio_config.h"

#include "util/record_table.h"

namespace qm::capture {
namespace {

// The mode is one of its two strings and nothing else: the object form an
// enumeration table also reads ({"game":null}) is refused here.
class AudioModeCodec final : public record::Codec {
 public:
  std::string_view expected() const override { return table_.expected(); }
  Result<void> read_scalar(void* value, const record::Scalar& scalar) const override {
    return table_.read_scalar(value, scalar);
  }
  void write(TextSink& out, const void* value, record::Layout layout) const override {
    table_.write(out, value, layout);
  }
  record::Shape shape() const override { return table_.shape(); }

 private:
  record::EnumTable<AudioMode> table_{"AudioMode", {{"game", AudioMode::Game}, {"desktop", AudioMode::Desktop}}};
};

// Every part of the document is an object; none has an array form.
constexpr record::RecordOptions kObjectOnly{.positional = false, .absent = record::RecordOptions::Absent::null};

}  // namespace

const record::Codec& codec_for(record::Tag<AudioMode>) {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid; C++ makes this initialisation thread-safe. The other overloads do the same.
  static const AudioModeCodec codec;
  return codec;
}

const record::Codec& codec_for(record::Tag<ExtraSource>) {
  // Both keys are required: an extra with only a label is refused, and the document around it with
  // it.
  static const record::RecordCodec codec("ExtraSource",
                                         {
                                             record::required<&ExtraSource::label>("label"),
                                             record::required<&ExtraSource::exe>("exe"),
                                         },
                                         kObjectOnly);
  return codec;
}

const record::Codec& codec_for(record::Tag<MicFilter>) {
  static const record::RecordCodec codec("MicFilter",
                                         {
                                             record::defaulted<&MicFilter::id>("id"),
                                             record::defaulted<&MicFilter::enabled>("enabled"),
                                             record::defaulted<&MicFilter::settings>("settings"),
                                         },
                                         kObjectOnly);
  return codec;
}

const record::Codec& codec_for(record::Tag<AudioConfig>) {
  // The keys are written in this order, so moving an entry changes the normal form of the text. An
  // empty object reads as the default settings.
  static const record::RecordCodec codec("AudioConfig",
                                         {
                                             record::defaulted<&AudioConfig::mode>("mode"),
                                             record::defaulted<&AudioConfig::mic>("mic"),
                                             record::defaulted<&AudioConfig::discord>("discord"),
                                             record::defaulted<&AudioConfig::extras>("extras"),
                                             record::defaulted<&AudioConfig::mic_filters>("micFilters"),
                                             record::defaulted<&AudioConfig::mic_device>("micDevice"),
                                         },
                                         kObjectOnly);
  return codec;
}

namespace {

// The command message around the argument; its other keys are skipped.
struct AudioConfigArgs {
  AudioConfig config;
};
struct AudioConfigMessage {
  AudioConfigArgs args;
};

const record::Codec& codec_for(record::Tag<AudioConfigArgs>) {
  // Required, so a message without a config is an error and does not pass as the default settings.
  static const record::RecordCodec codec("AudioConfigArgs", {record::required<&AudioConfigArgs::config>("config")},
                                         kObjectOnly);
  return codec;
}

const record::Codec& codec_for(record::Tag<AudioConfigMessage>) {
  static const record::RecordCodec codec("AudioConfigMessage",
                                         {record::required<&AudioConfigMessage::args>("args")}, kObjectOnly);
  return codec;
}

}  // namespace

Result<AudioConfig> audio_config_from_message(std::string_view message_text) {
  AudioConfigMessage message = TRY(record::read<AudioConfigMessage>(record::JsonText{message_text}, kClipRecordLimits));
  // A member of a local is not moved implicitly on return, so without std::move the config would
  // be copied.
  return std::move(message.args.config);
}

Result<AudioConfig> audio_config_from_json(std::string_view text) {
  return record::read<AudioConfig>(record::JsonText{text}, kClipRecordLimits);
}

std::string audio_config_to_json(const AudioConfig& config) { return record::text(config); }

AudioConfig audio_config_from_setting(std::optional<std::string_view> stored) {
  if (!stored) return AudioConfig{};
  // One bad part discards the rest: {"mic":true,"extras":[{"label":"A"}]} lacks an exe, so the
  // result is the default document with mic false.
  return audio_config_from_json(*stored).value_or(AudioConfig{});
}

}  // namespace qm::capture
