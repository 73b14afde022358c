#pragma once
// libav's error codes in words.
#include <string>

namespace qm::capture {

std::string av_error_text(int code);

}  // namespace qm::capture
