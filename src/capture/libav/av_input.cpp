/*
 * Opens media inputs and writes MP4 outputs through libavformat, turning its error codes into
 * results with text. An output is made by av_mp4_output, given its file and header by
 * av_output_begin, and completed by av_output_end; packets belong between the last two. The
 * deleters release what the handles own, also when an output is dropped halfway.
 */
#include "capture/libav/av_input.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "capture/libav/av_text.h"

namespace qm::capture {

void AvInputClose::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

void AvOutputClose::operator()(AVFormatContext* context) const {
  // Freeing the context does not close its file, so that comes first. After av_output_end `pb` is
  // null, and the file is not closed twice.
  if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
  avformat_free_context(context);
}

void AvPacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }

// The handle is empty when the allocation fails.
AvPacket av_packet_make() { return AvPacket(av_packet_alloc()); }

Result<AvInput> av_input_open(const std::filesystem::path& path) {
  AVFormatContext* context = nullptr;
  // The explicit protocol keeps a colon in the path from being taken for the end of a protocol
  // name.
  const std::string url = "file:" + path.string();
  // On failure libavformat frees the context itself, so there is nothing to release here.
  if (const int code = avformat_open_input(&context, url.c_str(), nullptr, nullptr); code < 0)
    return Errf("cannot read {}: {}", path.string(), av_error_text(code));
  return AvInput(context);
}

Result<AvOutput> av_mp4_output(const std::filesystem::path& path) {
  AVFormatContext* context = nullptr;
  const std::string url = "file:" + path.string();
  const int code = avformat_alloc_output_context2(&context, nullptr, "mp4", url.c_str());
  if (code < 0 || !context) return Errf("the MP4 muxer is missing ({})", av_error_text(code));
  return AvOutput(context);
}

Result<void> av_output_begin(AVFormatContext& output, const std::filesystem::path& path, const char* options) {
  const std::string url = "file:" + path.string();
  if (const int code = avio_open(&output.pb, url.c_str(), AVIO_FLAG_WRITE); code < 0)
    return Errf("cannot write {}: {}", path.string(), av_error_text(code));
  AVDictionary* settings = nullptr;
  // Options are key=value pairs separated by spaces, as in "a=1 b=2".
  if (options) av_dict_parse_string(&settings, options, "=", " ", 0);
  const int code = avformat_write_header(&output, &settings);
  // The muxer leaves the entries it did not use in the dictionary, so it is freed before the
  // result is checked, on success and failure alike.
  av_dict_free(&settings);
  if (code < 0) return Errf("cannot start {}: {}", path.string(), av_error_text(code));
  return Ok();
}

Result<void> av_output_end(AVFormatContext& output) {
  if (const int code = av_write_trailer(&output); code < 0)
    return Errf("cannot finish {}: {}", output.url ? output.url : "", av_error_text(code));
  // Closing writes out what is still buffered, so a full disk may show up only here.
  if (const int code = avio_closep(&output.pb); code < 0)
    return Errf("cannot close {}: {}", output.url ? output.url : "", av_error_text(code));
  return Ok();
}

}  // namespace qm::capture
