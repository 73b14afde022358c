/*
 * Turns a libav error code into words; unknown codes get a generic text.
 */
#include "capture/libav/av_text.h"

extern "C" {
#include <libavutil/error.h>
}

namespace qm::capture {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

}  // namespace qm::capture
