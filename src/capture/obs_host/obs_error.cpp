/*
 * Builds the error texts of the capture-library layer. Each public function formats its own
 * sentence and hands it to the file-local obs_error, which puts kObsErrorPrefix in front, so no
 * builder writes the prefix itself. The functions keep no state and return a new string on each
 * call.
 */
#include "capture/obs_host/obs_error.h"

#include <fmt/format.h>

#include "util/text.h"

namespace qm::capture {
namespace {

// The text goes in as an argument, not as the format string, so braces inside a library message
// stay literal.
std::string obs_error(std::string_view text) { return fmt::format("{}{}", kObsErrorPrefix, text); }

}  // namespace

std::string obs_error_null_pointer(std::string_view detail) {
  return obs_error(fmt::format(
      "The function returned a null pointer, often indicating an error with creating the object of the requested "
      "pointer. Details: Some({})",
      debug_quoted(detail)));
}

std::string obs_error_runtime_channel(std::string_view detail) {
  return obs_error(fmt::format("Runtime channel error: {}", detail));
}

std::string obs_error_startup(std::string_view failure) {
  return obs_error(fmt::format("Unexpected error: Failed to initialize OBS runtime: {}", failure));
}

std::string obs_error_invalid_library() {
  return obs_error("The loaded libobs reports version 0; it is not a working capture library");
}

std::string obs_error_already_running() {
  return obs_error("A thread already uses the capture library; only one context can exist at a time");
}

std::string obs_error_nul_text(std::string_view what) {
  return obs_error(fmt::format("The text of {} holds a NUL byte and cannot be passed to the library", what));
}

std::string obs_error_output_active() { return obs_error("Output is already active."); }
std::string obs_error_output_inactive() { return obs_error("Output is not active."); }

std::string obs_error_output_start(std::string_view last_error) {
  return obs_error(fmt::format("Output failed to start. Error is Some({})", debug_quoted(last_error)));
}

// The type id is inserted bare, without debug_quoted: "xshm_input" gives "OBS Error: Source
// xshm_input is not available. See logs or similar to check why."
std::string obs_error_source_unavailable(std::string_view type_id) {
  return obs_error(fmt::format("Source {} is not available. See logs or similar to check why.", type_id));
}

}  // namespace qm::capture
