/*
 * Builds a MediaProbe from two sources: the libavformat context gives the picture size and audio
 * titles, and the file's own movie header gives the length and, where it states one, the frame
 * rate. av_probe opens the file first; av_streams_probe takes a context already held, such as a
 * clip's muxer once its file is closed.
 */
#include "capture/libav/av_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "capture/ffmpeg/mp4_facts.h"
#include "capture/libav/av_input.h"
#include "util/text.h"

namespace qm::capture {

MediaProbe av_streams_probe(const AVFormatContext& context, const std::filesystem::path& path) {
  MediaProbe probe;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream* stream = context.streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !probe.video) {
      probe.video = VideoFacts{static_cast<std::uint32_t>(stream->codecpar->width),
                               static_cast<std::uint32_t>(stream->codecpar->height), av_q2d(stream->avg_frame_rate)};
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      // The muxer's own name for a track without one is no title.
      const AVDictionaryEntry* name = av_dict_get(stream->metadata, "handler_name", nullptr, 0);
      const bool titled = name && *name->value && !iequals_ascii(name->value, "SoundHandler");
      // An untitled track still takes a place, so the list's indexes follow the audio streams'
      // order.
      probe.audio_titles.push_back(titled ? std::optional<std::string>(name->value) : std::nullopt);
    }
  }
  const Mp4Facts facts = mp4_facts_read(path);
  probe.duration = facts.duration;
  if (probe.video && facts.video_fps) probe.video->fps = *facts.video_fps;
  // Written as a negation so that NaN, which av_q2d gives for 0/0, is dropped too.
  if (probe.video && !(probe.video->fps > 0)) probe.video.reset();
  return probe;
}

Result<MediaProbe> av_probe(const std::filesystem::path& path) {
  AvInput input = TRY(av_input_open(path));
  return av_streams_probe(*input, path);
}

}  // namespace qm::capture
