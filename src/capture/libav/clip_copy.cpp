#include "capture/libav/clip_copy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "capture/ffmpeg/mp4_edit_trim.h"
#include "capture/libav/av_input.h"
#include "capture/libav/av_probe.h"
#include "capture/libav/av_text.h"
#include "capture/libav/keyframe_picture.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A source stream and where its packets go.
struct Route {
  int output = -1;
  bool ended = false;
};

// The keyframe the thumbnail will show: the one nearest the asked time,
// those shown in the clip first.
struct ThumbnailPick {
  double asked = 0;
  double duration = 0;
  AvPacket packet = av_packet_make();
  bool found = false;
  bool shown = false;
  double distance = std::numeric_limits<double>::infinity();

  void offer(const AVPacket& key, double at) {
    const bool is_shown = at >= 0 && at < duration;
    const double off = std::abs(at - asked);
    if (found && (shown && !is_shown)) return;
    if (found && shown == is_shown && off >= distance) return;
    av_packet_unref(packet.get());
    if (av_packet_ref(packet.get(), &key) < 0) return;
    found = true;
    shown = is_shown;
    distance = off;
  }
};

// How many packets the look for the thumbnail's keyframe reads at most: a
// keyframe spacing of ten seconds with its audio.
constexpr int kPickAheadPackets = 1200;

double seconds_of(std::int64_t ts, AVRational base) { return static_cast<double>(ts) * av_q2d(base); }

// Reads the keyframes on either side of the thumbnail's moment before the
// copy begins (a seek there and at most one keyframe spacing of packets),
// so that its picture is made on the maker's thread while the whole copy
// goes on. `clip_start` is where the clip begins in the source's time.
void pick_ahead(AVFormatContext& in, int video, const ClipCopyRequest& request, std::int64_t clip_start,
                ThumbnailPick& pick) {
  const AVStream* source = in.streams[video];
  const std::int64_t at = clip_start + std::llround(*request.thumbnail_at * AV_TIME_BASE);
  if (avformat_seek_file(&in, -1, std::numeric_limits<std::int64_t>::min(), at, at, 0) < 0) return;
  const std::int64_t shift = av_rescale_q(-clip_start, AV_TIME_BASE_Q, source->time_base);
  AvPacket packet = av_packet_make();
  for (int read = 0; read < kPickAheadPackets && av_read_frame(&in, packet.get()) >= 0; ++read) {
    const bool key = packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE;
    const double shown_at = key ? seconds_of(packet->pts + shift, source->time_base) : 0;
    if (key) pick.offer(*packet, shown_at);
    av_packet_unref(packet.get());
    if (key && (shown_at >= pick.asked || shown_at >= pick.duration)) break;
  }
}

Result<std::vector<Route>> streams_add(AVFormatContext& in, AVFormatContext& out) {
  std::vector<Route> routes(in.nb_streams);
  for (unsigned i = 0; i < in.nb_streams; ++i) {
    const AVStream* source = in.streams[i];
    const AVMediaType type = source->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* copy = avformat_new_stream(&out, nullptr);
    if (!copy || avcodec_parameters_copy(copy->codecpar, source->codecpar) < 0) return Err("out of memory");
    copy->codecpar->codec_tag = 0;
    // The MP4 header does not state it; the muxer needs it for the audio's
    // last sample, and every AAC frame the recorder writes holds 1024.
    if (type == AVMEDIA_TYPE_AUDIO && copy->codecpar->frame_size == 0 && copy->codecpar->codec_id == AV_CODEC_ID_AAC)
      copy->codecpar->frame_size = 1024;
    copy->time_base = source->time_base;
    copy->avg_frame_rate = source->avg_frame_rate;
    copy->r_frame_rate = source->r_frame_rate;
    copy->disposition = source->disposition;
    av_dict_copy(&copy->metadata, source->metadata, 0);
    routes[i].output = copy->index;
  }
  if (out.nb_streams == 0) return Err("the recording holds no video or audio");
  return routes;
}

Result<ClipCopied> copy_into(const ClipCopyRequest& request, AVFormatContext& in, AVFormatContext& out) {
  std::vector<Route> routes = TRY(streams_add(in, out));
  const std::int64_t file_start = in.start_time == AV_NOPTS_VALUE ? 0 : in.start_time;
  const std::int64_t seek = std::llround(request.start * AV_TIME_BASE) + file_start;
  int video = -1;
  for (unsigned i = 0; i < in.nb_streams && video < 0; ++i)
    if (routes[i].output >= 0 && in.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
  ThumbnailPick pick{request.thumbnail_at.value_or(0), request.duration};
  std::optional<KeyframePictureMaker> maker;
  if (request.thumbnail_at && video >= 0) {
    maker.emplace(*in.streams[video]->codecpar, request.thumbnail);
    pick_ahead(in, video, request, seek, pick);
    if (pick.found) maker->offer(*pick.packet);
  }
  // When the look ahead found no keyframe, the copy's own are offered and
  // the nearest is made after it.
  const bool pick_in_copy = maker && !pick.found;
  // A seek that fails reads from the file's start, as ffmpeg does.
  avformat_seek_file(&in, -1, std::numeric_limits<std::int64_t>::min(), seek, seek, 0);
  TRY(av_output_begin(out, request.destination, "movflags=+faststart"));

  std::size_t open_streams = out.nb_streams;
  bool copied_any = false;
  // The earliest picture past the length among those the last shown ones
  // are decoded from: where the clip's video is made to end. A recorder
  // under load skips a picture now and then; when it skipped the one after
  // the last shown, that picture ends one frame after its start all the
  // same, not where the next picture the recording holds begins.
  double video_past_end = std::numeric_limits<double>::infinity();
  double last_shown = -std::numeric_limits<double>::infinity();
  // The stream's own rate: the average counts the skipped pictures.
  const double frame_rate = video >= 0 ? av_q2d(in.streams[video]->r_frame_rate) : 0;
  AvPacket packet = av_packet_make();
  while (open_streams > 0) {
    const int code = av_read_frame(&in, packet.get());
    // What a killed or still running recorder left unfinished at the end
    // of the file ends the copy.
    if (code == AVERROR_EOF || (code < 0 && copied_any)) break;
    if (code < 0) return Errf("reading {} failed: {}", request.source.string(), av_error_text(code));
    Route& route = routes[static_cast<std::size_t>(packet->stream_index)];
    if (route.output < 0 || route.ended) {
      av_packet_unref(packet.get());
      continue;
    }
    const AVStream* source = in.streams[packet->stream_index];
    const std::int64_t shift = av_rescale_q(-seek, AV_TIME_BASE_Q, source->time_base);
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
    const std::int64_t decoding = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (decoding != AV_NOPTS_VALUE && seconds_of(decoding, source->time_base) >= request.duration) {
      route.ended = true;
      --open_streams;
      av_packet_unref(packet.get());
      continue;
    }
    if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
      const double shown_at = seconds_of(packet->pts, source->time_base);
      if (shown_at >= request.duration) video_past_end = std::min(video_past_end, shown_at);
      else last_shown = std::max(last_shown, shown_at);
      if (pick_in_copy && (packet->flags & AV_PKT_FLAG_KEY)) pick.offer(*packet, shown_at);
    }
    av_packet_rescale_ts(packet.get(), source->time_base, out.streams[route.output]->time_base);
    packet->stream_index = route.output;
    packet->pos = -1;
    if (const int written = av_interleaved_write_frame(&out, packet.get()); written < 0)
      return Errf("writing {} failed: {}", request.destination.string(), av_error_text(written));
    copied_any = true;
  }
  if (pick_in_copy && pick.found) maker->offer(*pick.packet);
  TRY(av_output_end(out));
  if (std::isfinite(video_past_end)) {
    if (frame_rate > 0 && std::isfinite(last_shown)) video_past_end = std::min(video_past_end, last_shown + 1 / frame_rate);
    TRY(mp4_video_shown_for(request.destination, video_past_end));
  }

  ClipCopied copied{av_streams_probe(out, request.destination)};
  if (request.thumbnail_at) {
    copied.thumbnail = maker && pick.found ? maker->finish() : Err("no keyframe in the clip");
    if (!copied.thumbnail)
      copied.thumbnail = Errf("thumbnail failed for {} ({})", request.thumbnail.string(), copied.thumbnail.error());
  }
  return copied;
}

}  // namespace

Result<ClipCopied> clip_copy(const ClipCopyRequest& request) {
  struct stat info{};
  if (::stat(request.source.c_str(), &info) != 0) return Err("source recording not found: " + request.source.string());
  std::error_code ec;
  if (request.destination.has_parent_path()) fs::create_directories(request.destination.parent_path(), ec);
  if (request.thumbnail_at && request.thumbnail.has_parent_path())
    fs::create_directories(request.thumbnail.parent_path(), ec);
  AvInput in = TRY(av_input_open(request.source));
  AvOutput out = TRY(av_mp4_output(request.destination));
  Result<ClipCopied> copied = copy_into(request, *in, *out);
  if (!copied) {
    out.reset();
    fs::remove(request.destination, ec);
    // The picture may have been made before the copy failed.
    if (request.thumbnail_at) fs::remove(request.thumbnail, ec);
  }
  return copied;
}

}  // namespace qm::capture
