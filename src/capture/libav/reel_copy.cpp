/*
 * Joins spans of MP4 clips into one MP4, keeping the original H.264 packets wherever a group of
 * pictures lies wholly in a span and encoding the rest with x264. reel_copy opens and compares the
 * clips, weighs how much could be copied, and hands an output to ReelWriter, which makes the
 * streams, begins the file, copies span after span and ends the file. Within a span, packets are
 * gathered into groups that start at an IDR picture; each finished group is dropped, copied or
 * encoded, and the audio then catches up with the picture. The ends of picture and audio and the
 * last decoding time carry over between spans, so one writer must take them in reel order.
 */
#include "capture/libav/reel_copy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "capture/libav/av_input.h"
#include "capture/libav/av_text.h"
#include "capture/libav/h264_units.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

// The smallest 64-bit value, so it would pass as a very early time: test for it before comparing
// or calculating.
constexpr std::int64_t kNone = AV_NOPTS_VALUE;
// The seek for a span lands this far before it: a keyframe decoded before
// the span's first picture (with B-frames its decoding time is earlier than
// its showing time) is then never missed.
constexpr double kSeekLead = 0.5;
// Audio packets this far on either side of a span are held for it.
constexpr double kAudioMargin = 0.5;
// Threads for decoding and encoding the partial groups: as many as the
// codecs choose for the machine.
constexpr int kCodecThreads = 0;

// The context must go through libav's own free function. That function nulls the pointer it is
// given, which here is just the parameter `c`.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// The prefix lets a caller tell clips that do not suit this method from a failure inside libav.
Unexpected not_copyable(std::string_view why) { return Err(fmt::format("{}: {}", kReelNotCopyable, why)); }

// A view into the parameters' own memory: it holds until that extradata is replaced or freed. A
// negative size reads as empty.
std::string_view extradata(const AVCodecParameters& p) {
  return {reinterpret_cast<const char*>(p.extradata), static_cast<std::size_t>(std::max(p.extradata_size, 0))};
}

// The old bytes are freed first, so `bytes` must not be a view of this same extradata. The zeroed
// padding is there because libav's parsers may read past the end. When memory runs out, the
// parameters are left with no extradata and a size of 0.
Result<void> extradata_set(AVCodecParameters& p, std::string_view bytes) {
  av_freep(&p.extradata);
  p.extradata_size = 0;
  p.extradata = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!p.extradata) return Err("out of memory");
  std::memcpy(p.extradata, bytes.data(), bytes.size());
  p.extradata_size = static_cast<int>(bytes.size());
  return Ok();
}

// One opened clip. `video` is -1 until a video stream is found, and `start_us` is the file's own
// start time in microseconds, which must be added to a span's seconds to get packet times.
struct Source {
  AvInput in;
  int video = -1;
  std::vector<int> audio;  // stream indices, in file order
  std::int64_t start_us = 0;
};

// Opens the clips and compares each with the first one. Later code indexes a track's streams
// without testing them again, relying on the checks made here.
Result<std::vector<Source>> sources_open(const ReelCopyRequest& request) {
  std::vector<Source> sources;
  for (const fs::path& path : request.sources) {
    // A pipe or a device could hold the copy up without end.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return not_copyable(fmt::format("{} is no file", path.string()));
    Source source;
    source.in = TRY(av_input_open(path));
    AVFormatContext& in = *source.in;
    // The demuxer's name is a list of formats separated by commas, hence the search for a part of
    // it.
    if (!in.iformat || std::string_view(in.iformat->name).find("mp4") == std::string_view::npos)
      return not_copyable(fmt::format("{} is no MP4", path.string()));
    for (unsigned i = 0; i < in.nb_streams; ++i) {
      const AVMediaType type = in.streams[i]->codecpar->codec_type;
      // The first video stream counts and later ones are ignored, while the audio streams are
      // gathered in file order, because a track names its stream by that order.
      if (type == AVMEDIA_TYPE_VIDEO && source.video < 0) source.video = static_cast<int>(i);
      if (type == AVMEDIA_TYPE_AUDIO) source.audio.push_back(static_cast<int>(i));
    }
    if (source.video < 0) return not_copyable(fmt::format("{} holds no video", path.string()));
    source.start_us = in.start_time == kNone ? 0 : in.start_time;
    sources.push_back(std::move(source));
  }
  if (sources.empty()) return not_copyable("no clips");

  const AVCodecParameters& video = *sources[0].in->streams[sources[0].video]->codecpar;
  if (video.codec_id != AV_CODEC_ID_H264) return not_copyable("the video is not H.264");
  // The profiles of 8-bit 4:2:0 pictures (baseline, main, extended, high).
  const auto record = avc_record_read(extradata(video));
  if (!record) return not_copyable("the video has no decoder record");
  if (record->profile != 66 && record->profile != 77 && record->profile != 88 && record->profile != 100)
    return not_copyable("the pictures are not 8-bit 4:2:0");
  // The extradata must match byte for byte: copied packets name their parameter sets by number,
  // and the reel has one decoder record, so another clip's set under the same number would decode
  // its pictures wrongly.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const AVCodecParameters& other = *sources[k].in->streams[sources[k].video]->codecpar;
    if (other.codec_id != video.codec_id || other.width != video.width || other.height != video.height ||
        other.format != video.format || extradata(other) != extradata(video))
      return not_copyable(fmt::format("{} was encoded with other video settings", request.sources[k].string()));
  }
  // An output stream has one set of audio parameters for the whole reel, so the streams a track
  // takes from the clips must agree with each other. Different tracks may differ.
  for (const ReelTrack& track : request.tracks) {
    if (track.streams.size() != sources.size()) return not_copyable("a track names no stream of a clip");
    const AVCodecParameters* first = nullptr;
    for (std::size_t k = 0; k < sources.size(); ++k) {
      if (track.streams[k] >= sources[k].audio.size()) return not_copyable("a clip lacks a track");
      const AVCodecParameters& audio = *sources[k].in->streams[sources[k].audio[track.streams[k]]]->codecpar;
      if (audio.codec_id != AV_CODEC_ID_AAC) return not_copyable("the audio is not AAC");
      if (!first) first = &audio;
      if (audio.sample_rate != first->sample_rate || audio.ch_layout.nb_channels != first->ch_layout.nb_channels ||
          extradata(audio) != extradata(*first))
        return not_copyable(fmt::format("{} was encoded with other audio settings", request.sources[k].string()));
    }
  }
  return sources;
}

// Below this share of the reel in whole groups of pictures, one encoding
// of the whole reel costs less than decoding a group at every edge.
constexpr double kWholeShareLeast = 1.0 / 3;

// The share of the spans' length that lies in whole groups of pictures, by
// the keyframes the sources' indexes list (their decoding times: close
// enough for the choice).
double whole_share(const ReelCopyRequest& request, const std::vector<Source>& sources) {
  double total = 0, whole = 0;
  for (const ReelSpan& span : request.spans) {
    // Written as a negation so that a span with a NaN in it is skipped too.
    if (!(span.end > span.start)) continue;
    total += span.end - span.start;
    const Source& source = sources[span.source];
    AVStream* video = source.in->streams[source.video];
    const double base = av_q2d(video->time_base), offset = static_cast<double>(source.start_us) / AV_TIME_BASE;
    std::vector<double> keys;
    for (int i = 0, count = avformat_index_get_entries_count(video); i < count; ++i)
      if (const AVIndexEntry* entry = avformat_index_get_entry(video, i); entry && (entry->flags & AVINDEX_KEYFRAME))
        keys.push_back(static_cast<double>(entry->timestamp) * base - offset);
    // The stream's end stands in as one more keyframe, so that the last group has an end and can
    // count as whole.
    if (video->duration != kNone)
      keys.push_back(static_cast<double>((video->start_time == kNone ? 0 : video->start_time) + video->duration) * base -
                     offset);
    // Keyframes at 0, 2, 4 and 6 s and a span from 1 to 5 s: the group from 2 to 4 counts, which
    // makes 2 of 4 seconds, a share of 0.5. The slack of 0.1 s allows for decoding times that
    // differ from showing times.
    for (std::size_t k = 0; k + 1 < keys.size(); ++k)
      if (keys[k] >= span.start - 0.1 && keys[k + 1] <= span.end + 0.1) whole += keys[k + 1] - keys[k];
  }
  // The slack can push the sum past the total: a span from 2.05 to 3.95 s around a group from 2 to
  // 4 gives 2 / 1.9, hence the cap. With no length at all the share is 1, so this test does not
  // turn the reel down.
  return total > 0 ? std::min(1.0, whole / total) : 1.0;
}

bool holds_idr(const AVPacket& packet, std::uint8_t length_size) {
  auto units = length_units({reinterpret_cast<const char*>(packet.data), static_cast<std::size_t>(packet.size)},
                            length_size);
  if (!units) return false;
  return std::any_of(units->begin(), units->end(), [](std::string_view u) { return unit_type(u) == kUnitIdr; });
}

// The x264 encoder of the partial groups: no B-frames and no look ahead, so
// each picture comes out as it goes in and a group can end anywhere; every
// part starts with a picture decoded alone.
struct EdgeEncoder {
  Codec context;
  AvcRecord sets;  // its own parameter sets

  // Opens x264 with the clip's size and colour settings, then reads back the parameter sets it
  // made, so that the caller can list them in the reel's decoder record. `set_id` must be a number
  // the clip's own sets do not use.
  static Result<EdgeEncoder> open(const AVCodecParameters& video, std::uint8_t profile_idc, AVRational time_base,
                                  AVRational frame_rate, std::uint32_t set_id) {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) return not_copyable("no x264 encoder");
    EdgeEncoder encoder;
    encoder.context.reset(avcodec_alloc_context3(x264));
    AVCodecContext* c = encoder.context.get();
    if (!c) return Err("out of memory");
    c->width = video.width;
    c->height = video.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = video.sample_aspect_ratio;
    c->color_range = video.color_range;
    c->color_primaries = video.color_primaries;
    c->color_trc = video.color_trc;
    c->colorspace = video.color_space;
    c->chroma_sample_location = video.chroma_location;
    c->time_base = time_base;
    c->framerate = frame_rate;
    c->thread_count = kCodecThreads;
    // Puts the parameter sets into the context's extradata, where they are read below; without the
    // flag they would come in the packets instead.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A profile other than 66 and 77, extended (88) among them, is encoded as high.
    const char* profile = profile_idc == 66 ? "baseline" : profile_idc == 77 ? "main" : "high";
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", "18", 0);
    av_dict_set(&options, "profile", profile, 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    // x264 gives its SPS and its PPS the same number, set by sps-id. Without scene cuts and with
    // an endless key interval, it starts no new group of its own accord.
    av_dict_set(&options, "x264-params", fmt::format("sps-id={}:scenecut=0:keyint=infinite:log=-1", set_id).c_str(), 0);
    // Opening takes out the options it knows and leaves the others in the dictionary, which
    // therefore has to be freed whether or not this succeeds.
    const int code = avcodec_open2(c, x264, &options);
    av_dict_free(&options);
    if (code < 0) return Errf("the x264 encoder did not open: {}", av_error_text(code));
    for (std::string_view unit :
         annexb_units({reinterpret_cast<const char*>(c->extradata), static_cast<std::size_t>(c->extradata_size)})) {
      if (unit_type(unit) == kUnitSps) encoder.sets.sps.emplace_back(unit);
      if (unit_type(unit) == kUnitPps) encoder.sets.pps.emplace_back(unit);
    }
    if (encoder.sets.sps.empty() || encoder.sets.pps.empty()) return Err("the x264 encoder gave no parameter sets");
    const std::string& sps = encoder.sets.sps[0];
    if (sps.size() < 4) return Err("the x264 encoder gave no parameter sets");
    // Byte 0 of the SPS is the unit's header; the next three are the profile, the constraint flags
    // and the level, the same three values a decoder record repeats.
    encoder.sets.profile = static_cast<std::uint8_t>(sps[1]);
    encoder.sets.compatibility = static_cast<std::uint8_t>(sps[2]);
    encoder.sets.level = static_cast<std::uint8_t>(sps[3]);
    return encoder;
  }
};

// One video packet of a group as read, in the source's times.
struct Picture {
  AvPacket packet;
  // Kept apart from the packet, whose own times are overwritten with the reel's when the group is
  // copied.
  std::int64_t pts = kNone, dts = kNone, duration = 0;
};

// Output stream 0 is the picture, and stream 1 + t belongs to track t. The request, the sources
// and the output are held by reference and must outlive the writer.
class ReelWriter {
 public:
  ReelWriter(const ReelCopyRequest& request, std::vector<Source>& sources, AVFormatContext& out)
      : request_(request), sources_(sources), out_(out) {}

  Result<ReelCopied> run() {
    // The streams must all exist before the file is begun, because its header describes them.
    TRY(streams_make());
    TRY(av_output_begin(out_, request_.destination, "movflags=+faststart"));
    for (const ReelSpan& span : request_.spans) TRY(span_copy(span));
    TRY(av_output_end(out_));
    copied_.duration = static_cast<double>(video_end_) * av_q2d(video_base());
    return copied_;
  }

 private:
  // Asked of the stream each time, because the muxer may replace a stream's time base when the
  // header is written. It needs streams_make to have run.
  AVRational video_base() const { return out_.streams[0]->time_base; }

  Result<void> streams_make() {
    Source& first = sources_[0];
    const AVStream* video = first.in->streams[first.video];
    const AVCodecParameters& par = *video->codecpar;
    auto record = avc_record_read(extradata(par));
    if (!record) return not_copyable("the video has no decoder record");
    length_size_ = record->length_size;
    // SPS and PPS numbers go into one set because the encoder uses a single number for both. A
    // clip with SPS 0 and PPS 0 and 1 leaves 2 as the lowest free one.
    std::set<std::uint32_t> taken;
    for (const std::string& sps : record->sps)
      if (auto id = sps_id(sps)) taken.insert(*id);
    for (const std::string& pps : record->pps)
      if (auto id = pps_id(pps)) taken.insert(*id);
    std::uint32_t id = 0;
    while (taken.count(id)) ++id;
    // H.264 numbers its SPS from 0 to 31.
    if (id > 31) return not_copyable("no parameter-set number is free");

    AVStream* copy = avformat_new_stream(&out_, nullptr);
    if (!copy || avcodec_parameters_copy(copy->codecpar, &par) < 0) return Err("out of memory");
    // A tag of 0 lets the muxer choose the one that fits its container.
    copy->codecpar->codec_tag = 0;
    copy->time_base = video->time_base;
    frame_rate_ = av_guess_frame_rate(first.in.get(), const_cast<AVStream*>(video), nullptr);
    if (frame_rate_.num <= 0 || frame_rate_.den <= 0) frame_rate_ = {30, 1};
    copy->avg_frame_rate = frame_rate_;

    encoder_ = TRY(EdgeEncoder::open(par, record->profile, video->time_base, frame_rate_, id));
    // Every picture names its parameter sets by number, so one record can serve copied and encoded
    // pictures. The constraint flags are promises, so those that both sides keep remain; the level
    // must cover the more demanding side.
    AvcRecord merged = *record;
    merged.sps.insert(merged.sps.end(), encoder_->sets.sps.begin(), encoder_->sets.sps.end());
    merged.pps.insert(merged.pps.end(), encoder_->sets.pps.begin(), encoder_->sets.pps.end());
    merged.compatibility &= encoder_->sets.compatibility;
    merged.level = std::max(merged.level, encoder_->sets.level);
    TRY(extradata_set(*copy->codecpar, avc_record_write(merged)));

    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!h264) return not_copyable("no H.264 decoder");
    // One decoder serves the partial groups of all the clips, which works because their decoder
    // records were found equal.
    decoder_.reset(avcodec_alloc_context3(h264));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), &par) < 0) return Err("out of memory");
    decoder_->thread_count = kCodecThreads;
    decoder_->pkt_timebase = video->time_base;
    if (const int code = avcodec_open2(decoder_.get(), h264, nullptr); code < 0)
      return Errf("the video decoder did not open: {}", av_error_text(code));

    for (const ReelTrack& track : request_.tracks) {
      const AVStream* audio = first.in->streams[first.audio[track.streams[0]]];
      AVStream* out_audio = avformat_new_stream(&out_, nullptr);
      if (!out_audio || avcodec_parameters_copy(out_audio->codecpar, audio->codecpar) < 0) return Err("out of memory");
      out_audio->codecpar->codec_tag = 0;
      // 1024 samples is the usual length of an AAC packet, used when the clip does not state one.
      if (out_audio->codecpar->frame_size == 0) out_audio->codecpar->frame_size = 1024;
      // One tick per sample, so a track's end can be counted in samples. The lower bound of 1
      // avoids a zero denominator.
      out_audio->time_base = {1, std::max(audio->codecpar->sample_rate, 1)};
      if (track.title) {
        av_dict_set(&out_audio->metadata, "title", track.title->c_str(), 0);
        av_dict_set(&out_audio->metadata, "handler_name", track.title->c_str(), 0);
      }
      // Keeps `tracks_` in step with the output streams, since audio_base derives the stream from
      // a track's position here.
      tracks_.emplace_back();
    }
    return Ok();
  }

  // Where one span's pictures go.
  struct Place {
    const Source* source = nullptr;
    AVRational base{};             // the source's video time base
    std::int64_t start = kNone;    // its first picture's time in the source
    std::int64_t out_start = 0;    // where that picture goes, in the reel's video time base
    std::int64_t begin_ts = 0, end_ts = 0;  // the span in the source's video times: [begin, end)
    // With `start` 9000, `out_start` 18000 and equal time bases, 12000 becomes 21000. A decoding
    // time before `start` lands before `out_start`, as B-frames need.
    std::int64_t to_reel(std::int64_t ts, AVRational reel) const {
      return out_start + av_rescale_q(ts - start, base, reel);
    }
  };

  // The audio of one track while a span is copied.
  struct TrackState {
    std::int64_t end = 0;  // the reel's audio end, in its samples
    // Packets waiting for the picture to reach them, in reading order and still with the clip's
    // times.
    std::vector<AvPacket> held;
    // Set once the span's first packet is chosen; from then on packets simply follow one another.
    bool started = false;
    bool done = false;  // no more packets for this span
  };

  // Reads the clip from before the span and sorts its packets into groups of pictures and held
  // audio. It goes on until the picture and every track are past the span's end, or the file ends.
  Result<void> span_copy(const ReelSpan& span) {
    const Source& source = sources_[span.source];
    AVFormatContext& in = *source.in;
    const AVStream* video = in.streams[source.video];
    Place place;
    place.source = &source;
    place.base = video->time_base;
    place.out_start = video_end_;
    const double offset = static_cast<double>(source.start_us) / AV_TIME_BASE;
    // Spans count from the beginning of the file, packets from the container's own zero. With a
    // file start of 0.5 s and a time base of 1/90000, second 2.0 is 2.5 * 90000 = 225000.
    auto ts_of = [&](double seconds, AVRational base) {
      return static_cast<std::int64_t>(std::llround((seconds + offset) / av_q2d(base)));
    };
    place.begin_ts = ts_of(span.start, place.base);
    place.end_ts = ts_of(span.end, place.base);
    if (place.end_ts <= place.begin_ts) return Ok();

    // The same value is passed as target and as upper limit, so the seek may land on an earlier
    // keyframe but not on a later one.
    const std::int64_t seek = ts_of(std::max(0.0, span.start - kSeekLead), place.base);
    if (const int code = avformat_seek_file(&in, source.video, std::numeric_limits<std::int64_t>::min(), seek, seek, 0);
        code < 0)
      return Errf("cannot seek in {}: {}", in.url ? in.url : "", av_error_text(code));

    for (TrackState& track : tracks_) {
      track.held.clear();
      track.started = false;
      track.done = false;
      // Audio that ran short of the picture before starts again with it.
      const std::int64_t due = av_rescale_q(place.out_start, video_base(), audio_base(&track));
      // At 48 kHz with the picture at sample 96000, a track that ends at 95000 is moved up to
      // 96000, while one at 95600 stays, being within half a packet.
      if (track.end < due - half_packet()) track.end = due;
    }
    std::map<int, std::size_t> track_of;
    for (std::size_t t = 0; t < request_.tracks.size(); ++t)
      track_of[source.audio[request_.tracks[t].streams[span.source]]] = t;

    std::vector<Picture> group;
    bool video_done = false;
    AvPacket packet = av_packet_make();
    while (true) {
      // Without tracks this is true at once, so a silent reel ends with its picture. With tracks,
      // reading goes on after the picture, since a file may store audio behind the pictures it
      // belongs to.
      const bool audio_done =
          std::all_of(tracks_.begin(), tracks_.end(), [](const TrackState& t) { return t.done; });
      if (video_done && audio_done) break;
      const int code = av_read_frame(&in, packet.get());
      if (code < 0) break;  // the end of the file ends the span
      if (packet->stream_index == source.video && !video_done) {
        // A keyframe without an IDR does not start a group; it joins the one being gathered.
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) && holds_idr(*packet, length_size_);
        // A group is complete once the next IDR arrives. The picture goes first, because
        // audio_release writes sound up to the picture's new end.
        if (key && !group.empty()) {
          TRY(group_finish(group, place));
          group.clear();
          TRY(audio_release(place, false));
          if (request_.going_on &&
              !request_.going_on(static_cast<double>(video_end_) * av_q2d(video_base())))
            return Err(std::string(kReelCopyStopped));
        }
        // Pictures that follow an IDR in the file also show after it, so an IDR at or past the end
        // means nothing more of this span is to come.
        if (key && packet->pts != kNone && packet->pts >= place.end_ts) {
          video_done = true;
        } else if (key || !group.empty()) {
          // Pictures before the first group's start cannot be decoded.
          Picture picture{av_packet_make(), packet->pts, packet->dts, packet->duration};
          // Moving hands the data over without a copy and blanks `packet`, so its times had to be
          // read first.
          av_packet_move_ref(picture.packet.get(), packet.get());
          group.push_back(std::move(picture));
        }
      } else if (auto t = track_of.find(packet->stream_index); t != track_of.end()) {
        TrackState& track = tracks_[t->second];
        const AVStream* audio = in.streams[packet->stream_index];
        const double at = static_cast<double>(packet->pts) * av_q2d(audio->time_base) - offset;
        // For a packet without a time, `at` is meaningless; this test comes first and discards it.
        if (packet->pts == kNone || track.done || at < span.start - kAudioMargin) {
          // not this span's
        } else if (at > span.end + kAudioMargin) {
          track.done = true;
        } else {
          AvPacket held = av_packet_make();
          av_packet_move_ref(held.get(), packet.get());
          track.held.push_back(std::move(held));
        }
      }
      // Releases what was not taken, before the next read fills the packet again; for a moved
      // packet it does nothing.
      av_packet_unref(packet.get());
    }
    // A group is left over when reading stopped before an IDR past the span's end; otherwise the
    // loop has already finished it.
    if (!group.empty()) TRY(group_finish(group, place));
    TRY(audio_release(place, true));
    return Ok();
  }

  // The samples of half an AAC packet.
  static std::int64_t half_packet() { return 512; }
  // `track` must point into `tracks_`: its distance from the first element gives the stream's
  // number.
  AVRational audio_base(const TrackState* track) const {
    return out_.streams[1 + static_cast<std::size_t>(track - tracks_.data())]->time_base;
  }

  // Drops a group with no picture inside the span, copies one that lies wholly inside and hands a
  // mixed one to group_encode. A picture without a showing time counts as outside, so its group is
  // not copied whole.
  Result<void> group_finish(std::vector<Picture>& group, Place& place) {
    bool any = false, all = true;
    std::int64_t first_inside = std::numeric_limits<std::int64_t>::max();
    for (const Picture& p : group) {
      const bool inside = p.pts != kNone && p.pts >= place.begin_ts && p.pts < place.end_ts;
      any = any || inside;
      all = all && inside;
      if (inside) first_inside = std::min(first_inside, p.pts);
    }
    if (!any) return Ok();
    // The smallest showing time inside, not the first packet's, since packets come in decoding
    // order. It lands exactly at `out_start`, so no gap opens between spans.
    if (place.start == kNone) place.start = first_inside;
    // B-frames decode before they show: the reel's decoding times run this
    // far behind its showing times.
    if (group[0].pts != kNone && group[0].dts != kNone)
      delay_ = std::max(delay_, av_rescale_q(group[0].pts - group[0].dts, place.base, video_base()));
    if (all) {
      ++copied_.copied_groups;
      for (Picture& p : group) {
        AVPacket* packet = p.packet.get();
        packet->pts = place.to_reel(p.pts, video_base());
        // If a group's first picture shows at 6000 and decodes at 3000, `delay_` is at least 3000,
        // and a picture without a decoding time is given one that far before it shows.
        packet->dts = p.dts == kNone ? packet->pts - delay_ : place.to_reel(p.dts, video_base());
        packet->duration = av_rescale_q(p.duration, place.base, video_base());
        TRY(video_write(*packet));
      }
      return Ok();
    }
    return group_encode(group, place);
  }

  // Decodes the group up to its last picture inside the span and encodes
  // the pictures inside it as they come out of the decoder (in showing
  // order), so decoding and encoding go on at once.
  Result<void> group_encode(std::vector<Picture>& group, Place& place) {
    // Keyed by showing time, because the decoder returns pictures in another order than their
    // packets went in.
    std::map<std::int64_t, std::int64_t> durations;
    // With the end at 10 and packets showing at 0, 12, 4, 8 and 16, this becomes 3: the picture at
    // 12 is decoded as well, since 4 and 8 may refer to it, and the one at 16 is spared.
    std::size_t last_needed = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
      durations[group[i].pts] = group[i].duration;
      if (group[i].pts != kNone && group[i].pts < place.end_ts) last_needed = i;
    }
    // The same encoder serves all partial groups, so it is not sent the null frame that would end
    // its stream.
    AVCodecContext* encoder = encoder_->context.get();
    Frame frame(av_frame_alloc());
    AvPacket out = av_packet_make();
    std::size_t sent = 0, received = 0;
    std::int64_t last_pts = kNone;
    auto encode = [&](AVFrame* picture) -> Result<void> {
      const std::int64_t source_pts = picture->pts;
      if (last_pts != kNone && source_pts <= last_pts) return not_copyable("the pictures come out of order");
      last_pts = source_pts;
      picture->pts = place.to_reel(source_pts, video_base());
      picture->pict_type = sent == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      // The full-range layout is the same in memory; the range travels in
      // the encoder's own settings.
      if (picture->format == AV_PIX_FMT_YUVJ420P) picture->format = AV_PIX_FMT_YUV420P;
      if (picture->format != AV_PIX_FMT_YUV420P) return not_copyable("the pictures are not 8-bit 4:2:0");
      // Stored before the picture is sent, because its packet comes out in the loop below and
      // encoded_write looks the duration up by the reel's time.
      durations_out_[picture->pts] = av_rescale_q(durations[source_pts], place.base, video_base());
      if (const int code = avcodec_send_frame(encoder, picture); code < 0)
        return Errf("a picture did not encode: {}", av_error_text(code));
      ++sent;
      while (avcodec_receive_packet(encoder, out.get()) >= 0) {
        ++received;
        TRY(encoded_write(*out));
        av_packet_unref(out.get());
      }
      return Ok();
    };
    auto take = [&]() -> Result<void> {
      while (true) {
        const int code = avcodec_receive_frame(decoder_.get(), frame.get());
        // EAGAIN means the decoder wants another packet and EOF that it is drained; in both cases
        // there is nothing more to take now.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return Ok();
        if (code < 0) return Errf("a picture did not decode: {}", av_error_text(code));
        const std::int64_t pts = frame->best_effort_timestamp != kNone ? frame->best_effort_timestamp : frame->pts;
        Result<void> encoded = Ok();
        // Pictures before the span are decoded because later ones refer to them, then dropped
        // here.
        if (pts != kNone && pts >= place.begin_ts && pts < place.end_ts) {
          frame->pts = pts;
          encoded = encode(frame.get());
        }
        // The result is examined after the frame is released, so a failure to encode does not keep
        // the frame's buffers.
        av_frame_unref(frame.get());
        TRY(std::move(encoded));
      }
    };
    for (std::size_t i = 0; i <= last_needed; ++i) {
      AVPacket* packet = group[i].packet.get();
      int code = avcodec_send_packet(decoder_.get(), packet);
      // The decoder refuses a packet while finished pictures wait inside it. The packet was not
      // consumed, so it is sent again once they are taken.
      while (code == AVERROR(EAGAIN)) {
        TRY(take());
        code = avcodec_send_packet(decoder_.get(), packet);
      }
      if (code < 0) return Errf("a picture did not decode: {}", av_error_text(code));
      TRY(take());
    }
    // The null packet drains the decoder, which brings out pictures it holds back for reordering.
    // It then accepts no packets until it is flushed, so without the flush below the next partial
    // group would fail.
    avcodec_send_packet(decoder_.get(), nullptr);
    TRY(take());
    avcodec_flush_buffers(decoder_.get());
    // Each picture comes out as it goes in; one held back would come out
    // after the copied pictures that follow it.
    if (received != sent) return not_copyable("the encoder held pictures back");
    copied_.encoded_pictures += sent;
    return Ok();
  }

  // Turns x264's start-code units into the length-prefixed form of the copied packets. The
  // parameter sets are left out because the reel's decoder record already lists them.
  Result<void> encoded_write(AVPacket& packet) {
    std::vector<std::string_view> units;
    for (std::string_view unit :
         annexb_units({reinterpret_cast<const char*>(packet.data), static_cast<std::size_t>(packet.size)}))
      if (unit_type(unit) != kUnitSps && unit_type(unit) != kUnitPps) units.push_back(unit);
    const std::string body = length_prefixed(units, length_size_);
    AvPacket copy = av_packet_make();
    if (av_new_packet(copy.get(), static_cast<int>(body.size())) < 0) return Err("out of memory");
    std::memcpy(copy->data, body.data(), body.size());
    copy->pts = packet.pts;
    // The encoder has no B-frames, so its pictures could decode as they show; the delay puts them
    // in line with the copied groups around them.
    copy->dts = packet.pts - delay_;
    copy->duration = durations_out_[packet.pts];
    durations_out_.erase(packet.pts);
    if (packet.flags & AV_PKT_FLAG_KEY) copy->flags |= AV_PKT_FLAG_KEY;
    return video_write(*copy);
  }

  // All pictures, copied and encoded, pass through here in decoding order. A decoding time that
  // does not rise is moved up: after 5000, a 4990 becomes 5001. If the picture would then show
  // before it decodes, the copy is refused.
  Result<void> video_write(AVPacket& packet) {
    if (last_dts_ != kNone && packet.dts <= last_dts_) packet.dts = last_dts_ + 1;
    if (packet.pts < packet.dts) return not_copyable("the pictures' times run backwards");
    last_dts_ = packet.dts;
    ++copied_.pictures;
    // The maximum is needed because a B-frame is written after a picture that shows later. A
    // missing duration counts as one tick, so the end still moves on.
    video_end_ = std::max(video_end_, packet.pts + std::max<std::int64_t>(packet.duration, 1));
    packet.stream_index = 0;
    packet.pos = -1;
    // This call takes over the packet's data and blanks it, so everything needed from it is read
    // before.
    if (const int code = av_interleaved_write_frame(&out_, &packet); code < 0)
      return Errf("writing {} failed: {}", request_.destination.string(), av_error_text(code));
    return Ok();
  }

  // Writes the held audio the picture written so far covers: from the
  // packet nearest the source instant that belongs at the track's end,
  // each packet after the last, as long as its middle falls before the
  // picture's end. `final`: the span's picture is all written.
  Result<void> audio_release(const Place& place, bool final) {
    // No picture of this span has been written yet, so there is nothing to line the sound up with.
    // The packets stay held unless the span is over.
    if (place.start == kNone) {
      if (final)
        for (TrackState& track : tracks_) track.held.clear();
      return Ok();
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      TrackState& track = tracks_[t];
      AVStream* out_stream = out_.streams[1 + t];
      const AVRational reel = out_stream->time_base;
      const Source& source = *place.source;
      const AVStream* in_stream = source.in->streams[source.audio[request_.tracks[t].streams[&source - sources_.data()]]];
      if (!track.started) {
        // The source instant the track's end stands for.
        const double first = static_cast<double>(place.start) * av_q2d(place.base);
        // If the span's first picture is at 10.0 s in the clip and at 4.0 s in the reel, a track
        // that ends at 3.995 s continues with the clip's sound from 9.995 s.
        const double due = first + static_cast<double>(track.end) * av_q2d(reel) -
                           static_cast<double>(place.out_start) * av_q2d(video_base());
        std::size_t best = track.held.size();
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < track.held.size(); ++i) {
          const double at = static_cast<double>(track.held[i]->pts) * av_q2d(in_stream->time_base);
          if (std::abs(at - due) < nearest) {
            nearest = std::abs(at - due);
            best = i;
          }
          // Packets are held in rising time, so those after the first one past `due` are farther
          // away.
          if (at > due) break;
        }
        // A nearer packet might still be read. The choice stands once a packet after the best one
        // is held, the best one is itself at or past `due`, or nothing more will come.
        const bool decided =
            final || (best + 1 < track.held.size()) ||
            (best < track.held.size() &&
             static_cast<double>(track.held[best]->pts) * av_q2d(in_stream->time_base) >= due);
        if (!decided || best == track.held.size()) {
          if (final) track.held.clear();
          continue;
        }
        track.held.erase(track.held.begin(), track.held.begin() + static_cast<std::ptrdiff_t>(best));
        track.started = true;
      }
      // The picture's end in the track's own units, to be compared with `track.end`.
      const std::int64_t picture_end = av_rescale_q(video_end_, video_base(), reel);
      std::size_t written = 0;
      while (written < track.held.size()) {
        AVPacket& packet = *track.held[written];
        const std::int64_t length =
            packet.duration > 0 ? av_rescale_q(packet.duration, in_stream->time_base, reel) : 1024;
        // With the picture's end at sample 96000, a packet of 1024 placed at 95400 has its middle
        // at 95912 and is written; one placed at 95500 has it at 96012 and waits. The sound thus
        // overruns the picture by half a packet at most.
        if (track.end + length / 2 > picture_end) break;
        // The clip's times are replaced by the track's end, so packets follow one another without
        // gaps, even across spans.
        packet.pts = packet.dts = track.end;
        packet.duration = length;
        packet.stream_index = static_cast<int>(1 + t);
        packet.pos = -1;
        if (const int code = av_interleaved_write_frame(&out_, &packet); code < 0)
          return Errf("writing {} failed: {}", request_.destination.string(), av_error_text(code));
        track.end += length;
        ++written;
      }
      // Written packets were blanked by the muxer; erasing them together after the loop keeps
      // `written` valid as an index during it.
      track.held.erase(track.held.begin(), track.held.begin() + static_cast<std::ptrdiff_t>(written));
      // What is left lies beyond the span's picture and must not run into the next span.
      if (final) track.held.clear();
    }
    return Ok();
  }

  const ReelCopyRequest& request_;
  std::vector<Source>& sources_;
  AVFormatContext& out_;
  std::uint8_t length_size_ = 4;
  AVRational frame_rate_{30, 1};
  std::optional<EdgeEncoder> encoder_;
  Codec decoder_;
  std::vector<TrackState> tracks_;
  // From a picture's showing time in the reel to its duration; encoded_write removes each entry it
  // uses.
  std::map<std::int64_t, std::int64_t> durations_out_;
  // The end of the picture so far, in the reel's video time base: the next span's first picture
  // goes here, and the audio is written up to it.
  std::int64_t video_end_ = 0;
  // The largest lead of decoding over showing seen so far. It does not shrink, so later encoded
  // pictures keep the same distance.
  std::int64_t delay_ = 0;
  std::int64_t last_dts_ = kNone;
  ReelCopied copied_;
};

}  // namespace

Result<ReelCopied> reel_copy(const ReelCopyRequest& request) {
  std::error_code ec;
  if (request.destination.has_parent_path()) fs::create_directories(request.destination.parent_path(), ec);
  // The lambda gathers every early return in `copied` and closes the output and the clips as it
  // ends, before the destination is removed below.
  Result<ReelCopied> copied = [&]() -> Result<ReelCopied> {
    std::vector<Source> sources = TRY(sources_open(request));
    // Decided before the output is opened. Two spans of 3 s with one whole group of 1 s between
    // them give 1/6, below a third, and the reel is refused with "17%" in the text.
    if (const double share = whole_share(request, sources); share < kWholeShareLeast)
      return not_copyable(fmt::format("{:.0f}% of the reel lies in whole groups of pictures", share * 100));
    AvOutput out = TRY(av_mp4_output(request.destination));
    ReelWriter writer(request, sources, *out);
    return writer.run();
  }();
  // Whatever step failed, no partial reel stays behind. The error code keeps a missing file from
  // throwing.
  if (!copied) fs::remove(request.destination, ec);
  return copied;
}

}  // namespace qm::capture
