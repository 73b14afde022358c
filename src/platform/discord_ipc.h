#pragma once
// The local Discord client's IPC socket on Linux: a Unix stream socket named
// "discord-ipc-0" … "discord-ipc-9" in the session's runtime or temp folder
// (also inside the Flatpak and Snap sandboxes' folders there), carrying
// frames of an 8-byte little-endian header (opcode, payload length) and a
// JSON payload.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::platform {

// A frame announcing more than this is refused rather than allocated.
inline constexpr std::uint32_t kDiscordFrameLimit = 64 * 1024;
// How long one socket may take to take the connection.
inline constexpr std::chrono::milliseconds kDiscordConnectWithin{500};

struct DiscordFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

// One open connection; closes its socket when dropped.
class DiscordIpcConnection {
 public:
  DiscordIpcConnection() = default;
  explicit DiscordIpcConnection(int fd) : fd_(fd) {}
  DiscordIpcConnection(DiscordIpcConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DiscordIpcConnection& operator=(DiscordIpcConnection&& other) noexcept;
  DiscordIpcConnection(const DiscordIpcConnection&) = delete;
  DiscordIpcConnection& operator=(const DiscordIpcConnection&) = delete;
  ~DiscordIpcConnection();

  Result<void> write_frame(std::uint32_t opcode, std::string_view payload);
  // Reads one whole frame; a read that waits longer than the socket's
  // receive timeout fails.
  Result<DiscordFrame> read_frame();
  // The same, failing once `deadline` has passed however the bytes trickle
  // in ("timed out waiting for Discord").
  Result<DiscordFrame> read_frame(std::chrono::steady_clock::time_point deadline);
  bool open() const { return fd_ >= 0; }

 private:
  Result<DiscordFrame> read_frame_until(std::optional<std::chrono::steady_clock::time_point> deadline);

  int fd_ = -1;
};

// The socket paths in the order they are tried: the ten names outermost,
// then the folders ($XDG_RUNTIME_DIR, $TMPDIR, /tmp, each plain, then
// "app/com.discordapp.Discord" and "snap.discord" under it).
std::vector<std::filesystem::path> discord_ipc_candidates();

// Connects to the first candidate that is a socket of this user's with a
// listener running as this user (a socket in a shared folder could belong
// to someone else, who would then read the player's presence, or hold the
// connection unanswered). No connection waits longer than
// kDiscordConnectWithin, and reads on it at most `read_timeout`.
// "Couldn't connect to the Discord IPC socket" when none answers.
Result<DiscordIpcConnection> discord_ipc_open(std::chrono::milliseconds read_timeout);

}  // namespace qm::platform
