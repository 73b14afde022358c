#pragma once
// Failures of the capture-library layer. Every text begins "OBS Error: ";
// callers pass it up unchanged, and it reaches the user as the capture
// command's rejection and as the engine's last error.
#include <string>
#include <string_view>

namespace qm::capture {

inline constexpr std::string_view kObsErrorPrefix = "OBS Error: ";

// The library handed back no object, e.g. `detail` "source_create(image_source)".
std::string obs_error_null_pointer(std::string_view detail);
// The command thread could not be reached or gave no answer.
std::string obs_error_runtime_channel(std::string_view detail);
// The start-up failed; `failure` names the step ("Failure" when obs_startup
// refused).
std::string obs_error_startup(std::string_view failure);
// The loaded library reports version 0: a stand-in without libobs behind it.
std::string obs_error_invalid_library();
// A library context already exists in this process.
std::string obs_error_already_running();
// A text holding a NUL byte cannot reach the library as a C string.
std::string obs_error_nul_text(std::string_view what);
std::string obs_error_output_active();
std::string obs_error_output_inactive();
// "Output failed to start. Error is Some(\"…\")" with the output's last error.
std::string obs_error_output_start(std::string_view last_error);
std::string obs_error_source_unavailable(std::string_view type_id);

}  // namespace qm::capture
