/*
 * Muxes encoded H.264 and AAC packets into an MP4 file through callbacks that libobs calls on a
 * registered output type. start reads the settings, writes the header and begins data capture;
 * encoded_packet then rescales and writes packets until a stop, a null packet, a failed write or
 * destroy closes the file. The callbacks share one Mp4Output, whose mutex guards the muxer state
 * because they run on different threads. `active` is set only after the header is written and
 * cleared when the file is closed, so a file gets its trailer at most once.
 */
#include "capture/obs_host/mp4_output.h"

#include <obs.h>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace qm::capture {
namespace {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// One per output instance, made by create and freed by destroy. start sets the path, options,
// flags and byte count again, so one instance can write several files in turn.
struct Mp4Output {
  obs_output_t* output = nullptr;
  std::string path;
  std::string muxer_settings;

  // Packets come from the video and the audio encoders' threads, the stop
  // from whoever stops the output.
  std::mutex mutex;
  AVFormatContext* format = nullptr;
  // One packet reused for every write; it only borrows the encoder's bytes during the call.
  AVPacket* packet = nullptr;
  bool active = false;
  bool stopping = false;
  // In microseconds, to compare with a packet's sys_dts_usec; meaningful only while `stopping` is
  // set.
  std::int64_t stop_usec = 0;
  // Encoded payload only; what the container adds is not counted.
  std::uint64_t bytes = 0;
};

// Copies the codec's out-of-band header into the stream parameters. An encoder that has none
// counts as success; false means only that the allocation failed.
bool codecpar_extra_data(AVCodecParameters* par, obs_encoder_t* encoder) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!obs_encoder_get_extra_data(encoder, &data, &size) || size == 0) return true;
  // The parameters own this buffer and free it with libav's allocator, so it must come from there.
  // The zeroed padding is needed because libav parsers may read past the end of the data.
  par->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, data, size);
  par->extradata_size = static_cast<int>(size);
  return true;
}

// The encoder's codec by libavformat's name for it (the library's AAC
// encoder names it in capitals).
AVCodecID codec_of(obs_encoder_t* encoder) {
  std::string name = obs_encoder_get_codec(encoder) ? obs_encoder_get_codec(encoder) : "";
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str());
  return descriptor ? descriptor->id : AV_CODEC_ID_NONE;
}

// The file's streams: the video first, then one per audio track, in the
// order of the output's audio encoders (a packet's track index).
std::string streams_add(Mp4Output& self) {
  // The returned text is the failure; an empty string means all streams were added.
  obs_encoder_t* video = obs_output_get_video_encoder(self.output);
  if (!video) return "the output has no video encoder";
  AVStream* stream = avformat_new_stream(self.format, nullptr);
  if (!stream) return "avformat_new_stream failed";
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = codec_of(video);
  par->width = static_cast<int>(obs_encoder_get_width(video));
  par->height = static_cast<int>(obs_encoder_get_height(video));
  const video_output_info* info = video_output_get_info(obs_encoder_video(video));
  if (info) {
    // The time base is the frame rate inverted: 60/1 frames a second gives ticks of 1/60 s.
    stream->time_base = {static_cast<int>(info->fps_den), static_cast<int>(info->fps_num)};
    stream->avg_frame_rate = {static_cast<int>(info->fps_num), static_cast<int>(info->fps_den)};
    par->color_range = info->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  }
  par->color_primaries = AVCOL_PRI_BT709;
  par->color_trc = AVCOL_TRC_BT709;
  par->color_space = AVCOL_SPC_BT709;
  if (!codecpar_extra_data(par, video)) return "out of memory";

  for (std::size_t track = 0; track < MAX_AUDIO_MIXES; ++track) {
    obs_encoder_t* audio = obs_output_get_audio_encoder(self.output, track);
    // The first empty slot ends the list, so stream numbers stay equal to 1 + track index, which
    // encoded_packet relies on.
    if (!audio) break;
    AVStream* a = avformat_new_stream(self.format, nullptr);
    if (!a) return "avformat_new_stream failed";
    AVCodecParameters* ap = a->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = codec_of(audio);
    ap->sample_rate = static_cast<int>(obs_encoder_get_sample_rate(audio));
    ap->frame_size = static_cast<int>(obs_encoder_get_frame_size(audio));
    const audio_output_info* audio_info = audio_output_get_info(obs_encoder_audio(audio));
    // Without mixer information the track is declared as stereo.
    av_channel_layout_default(&ap->ch_layout, audio_info ? static_cast<int>(get_audio_channels(audio_info->speakers)) : 2);
    a->time_base = {1, ap->sample_rate};
    if (!codecpar_extra_data(ap, audio)) return "out of memory";
    // MP4 readers of this libavformat keep only the handler name.
    const char* name = obs_encoder_get_name(audio);
    av_dict_set(&a->metadata, "title", name, 0);
    av_dict_set(&a->metadata, "handler_name", name, 0);
  }
  return {};
}

// Pass `trailer` as true only once the header has been written. The trailer goes out while the
// file is still open, and the file is closed before the context is freed, because freeing the
// context does not close it. Does nothing when no context is open, so it can be called again.
void format_close(Mp4Output& self, bool trailer) {
  if (!self.format) return;
  if (trailer) av_write_trailer(self.format);
  avio_closep(&self.format->pb);
  avformat_free_context(self.format);
  self.format = nullptr;
}

// Opens the file and writes its header; the failure's text otherwise.
std::string format_open(Mp4Output& self) {
  int code = avformat_alloc_output_context2(&self.format, nullptr, "mp4", nullptr);
  if (code < 0 || !self.format) return fmt::format("the MP4 muxer is missing ({})", av_error_text(code));
  if (std::string failed = streams_add(self); !failed.empty()) return failed;
  // A path is never read as another protocol.
  const std::string url = "file:" + self.path;
  code = avio_open(&self.format->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return fmt::format("Couldn't open '{}', {}", self.path, av_error_text(code));
  // Each packet goes to the file at once: a recording cut short by a crash
  // keeps every fragment written before it.
  self.format->flush_packets = 1;
  AVDictionary* options = nullptr;
  // "a=1 b=2" becomes two options, a and b.
  if (!self.muxer_settings.empty()) av_dict_parse_string(&options, self.muxer_settings.c_str(), "=", " ", 0);
  code = avformat_write_header(self.format, &options);
  // avformat_write_header leaves the options it did not recognise in the dictionary, so it is
  // freed on success and failure alike.
  av_dict_free(&options);
  if (code < 0) return fmt::format("Error writing the header of '{}': {}", self.path, av_error_text(code));
  return {};
}

// Ends the recording under the lock: the file is closed, and the library
// learns the output stopped (with `code` when it failed).
void finish(Mp4Output& self, int code) {
  // The first caller ends the file; a late stop or packet finds the output inactive and leaves the
  // closed context alone.
  if (!self.active) return;
  self.active = false;
  self.stopping = false;
  // Closed before the library is told, so the file is complete when it hears of the stop.
  format_close(self, true);
  if (code != OBS_OUTPUT_SUCCESS) {
    obs_output_signal_stop(self.output, code);
  } else {
    obs_output_end_data_capture(self.output);
  }
}

void* create(obs_data_t*, obs_output_t* output) {
  auto* self = new Mp4Output();
  self->output = output;
  self->packet = av_packet_alloc();
  return self;
}

void destroy(void* data) {
  auto* self = static_cast<Mp4Output*>(data);
  {
    // The inner block releases the lock before the delete below, since a mutex must not be
    // destroyed while held.
    std::lock_guard lock(self->mutex);
    // An output destroyed while recording still gets its trailer.
    format_close(*self, self->active);
    self->active = false;
  }
  av_packet_free(&self->packet);
  delete self;
}

bool start(void* data) {
  auto& self = *static_cast<Mp4Output*>(data);
  if (!obs_output_can_begin_data_capture(self.output, 0)) return false;
  if (!obs_output_initialize_encoders(self.output, 0)) return false;
  obs_data_t* settings = obs_output_get_settings(self.output);
  // The returned strings belong to the settings object, so they are copied before it is released.
  self.path = obs_data_get_string(settings, "path");
  self.muxer_settings = obs_data_get_string(settings, "muxer_settings");
  obs_data_release(settings);
  {
    std::lock_guard lock(self.mutex);
    if (std::string failed = format_open(self); !failed.empty()) {
      // No header was completed, so no trailer may be written; this only frees what format_open
      // had set up.
      format_close(self, false);
      obs_output_set_last_error(self.output, failed.c_str());
      blog(LOG_WARNING, "[%s] %s", kRecordingOutputType, failed.c_str());
      return false;
    }
    // Set before data capture begins below, since packets arriving while it is false are dropped.
    self.active = true;
    self.stopping = false;
    self.bytes = 0;
  }
  blog(LOG_INFO, "[%s] Writing file '%s'...", kRecordingOutputType, self.path.c_str());
  return obs_output_begin_data_capture(self.output, 0);
}

// A stop at a time ends the file with the first packet past it; a forced
// stop (time 0) ends it now.
void stop(void* data, std::uint64_t ts) {
  auto& self = *static_cast<Mp4Output*>(data);
  std::lock_guard lock(self.mutex);
  if (ts == 0) return finish(self, OBS_OUTPUT_SUCCESS);
  // Nanoseconds to microseconds: 5,000,000,000 becomes 5,000,000. The file stays open until a
  // packet reaches that time.
  self.stop_usec = static_cast<std::int64_t>(ts / 1000);
  self.stopping = true;
}

void encoded_packet(void* data, encoder_packet* packet) {
  auto& self = *static_cast<Mp4Output*>(data);
  std::lock_guard lock(self.mutex);
  if (!self.active) return;
  // A null packet is how the library reports that an encoder failed.
  if (!packet) return finish(self, OBS_OUTPUT_ENCODE_ERROR);
  if (self.stopping && packet->sys_dts_usec >= self.stop_usec) return finish(self, OBS_OUTPUT_SUCCESS);
  // Matches the order of streams_add: video is stream 0, audio track 0 is stream 1, track 1 is
  // stream 2.
  const std::size_t index = packet->type == OBS_ENCODER_VIDEO ? 0 : 1 + packet->track_idx;
  if (index >= self.format->nb_streams) return;
  AVStream* stream = self.format->streams[index];
  const AVRational from{static_cast<int>(packet->timebase_num), static_cast<int>(packet->timebase_den)};
  // PASS_MINMAX keeps the extreme values unscaled, so a missing timestamp stays recognisable as
  // missing.
  const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  AVPacket* out = self.packet;
  // Also resets the flags, so the key flag of an earlier packet does not carry over.
  av_packet_unref(out);
  out->data = packet->data;
  out->size = static_cast<int>(packet->size);
  out->stream_index = static_cast<int>(index);
  // The stream's time base is read here because the muxer may change it while writing the header.
  // With 1/15360, a pts of 3 in units of 1/60 becomes 768.
  out->pts = av_rescale_q_rnd(packet->pts, from, stream->time_base, rounding);
  out->dts = av_rescale_q_rnd(packet->dts, from, stream->time_base, rounding);
  if (packet->keyframe) out->flags |= AV_PKT_FLAG_KEY;
  // The muxer copies a packet it does not own.
  const int code = av_interleaved_write_frame(self.format, out);
  // The bytes belong to the library's packet, so no pointer to them is kept past this call.
  out->data = nullptr;
  out->size = 0;
  if (code < 0) {
    const std::string failed = fmt::format("Error writing '{}': {}", self.path, av_error_text(code));
    obs_output_set_last_error(self.output, failed.c_str());
    blog(LOG_ERROR, "[%s] %s", kRecordingOutputType, failed.c_str());
    return finish(self, OBS_OUTPUT_ERROR);
  }
  self.bytes += packet->size;
}

std::uint64_t total_bytes(void* data) {
  auto& self = *static_cast<Mp4Output*>(data);
  std::lock_guard lock(self.mutex);
  return self.bytes;
}

}  // namespace

void mp4_output_register() {
  obs_output_info info{};
  info.id = kRecordingOutputType;
  // ENCODED makes the library deliver packets rather than raw frames; MULTI_TRACK allows more than
  // one audio encoder.
  info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED | OBS_OUTPUT_MULTI_TRACK;
  info.encoded_video_codecs = "h264";
  info.encoded_audio_codecs = "aac";
  info.get_name = [](void*) { return "Fragmented MP4 file"; };
  info.create = create;
  info.destroy = destroy;
  info.start = start;
  info.stop = stop;
  info.encoded_packet = encoded_packet;
  info.get_total_bytes = total_bytes;
  // libobs copies the structure, so a local one is enough.
  obs_register_output(&info);
}

}  // namespace qm::capture
