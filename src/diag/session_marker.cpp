#include "diag/session_marker.h"

#include "platform/data_dir.h"

namespace qm::diag {

std::filesystem::path logs_dir() { return platform::app_data_dir() / "logs"; }

// The marker itself lands with the single-instance work; until then a run
// claims nothing and reports nothing about its predecessor.
void session_previous_check() {}
bool another_instance_live() { return false; }
bool previous_session_unclean() { return false; }
void session_marker_write() {}
void session_mark_clean_exit() {}

}  // namespace qm::diag
