#pragma once
// Who this run is: a fresh session id, the start time and whether this is the
// first run on this machine. Set once by diag_init before any other thread
// exists; read freely afterwards.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::diag {

// 16 lowercase hex digits, "-", 16 lowercase hex digits.
std::string make_session_id();

const std::string& current_session_id();
std::uint64_t process_start_ms();
bool first_run_flag();
bool first_run_flag_set();
const std::optional<std::filesystem::path>& session_log_path();

// diag_init only.
void set_session_identity(std::string session_id, std::uint64_t start_ms, bool first_run);
void set_session_log_path(std::filesystem::path path);

// SipHash-c-d of `data` under a 128-bit key; the session id uses 1-3.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t len);
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data, std::size_t len);

}  // namespace qm::diag
