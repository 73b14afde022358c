#pragma once
// The session marker "session.active" in the logs folder tells the next start
// whether this run ended cleanly.
#include <filesystem>

namespace qm::diag {

std::filesystem::path logs_dir();

// Reads and judges the previous run's marker (diag_init step 6).
void session_previous_check();
// True when another live instance holds the marker.
bool another_instance_live();
// True when the previous run did not exit cleanly.
bool previous_session_unclean();
// Writes this run's marker unless another live instance holds it.
void session_marker_write();
// Removes the marker at a clean exit.
void session_mark_clean_exit();

}  // namespace qm::diag
