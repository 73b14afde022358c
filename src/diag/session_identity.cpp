/*
 * Holds the identity of this run and makes its session id. Each half of the id is a SipHash of the
 * current time and process id under its own random key, so the halves differ even when both hashes
 * see the same time. The identity lives in one function-local static that the setters fill and the
 * getters read without a lock, so both setters must finish before other threads read.
 */
#include "diag/session_identity.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace qm::diag {
namespace {

struct Identity {
  std::string session_id;
  std::uint64_t start_ms = 0;
  bool first_run = false;
  bool first_run_set = false;
  std::optional<std::filesystem::path> log_path;
};

Identity& identity() {
  static Identity value;
  return value;
}

// b must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

void random_key(std::uint64_t& k0, std::uint64_t& k1) {
  std::uint64_t key[2];
  // A short read counts as failure too, so a partly filled key is never used. random_device yields
  // 32 bits per call, hence two draws for each half of the key.
  if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
    std::random_device device;
    key[0] = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    key[1] = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  k0 = key[0];
  k1 = key[1];
}

std::uint64_t hash_now_and_pid(std::uint64_t k0, std::uint64_t k1) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  // The time is widened to 128 bits so that the shifts below, up to 120, are defined. The input is
  // 16 bytes of time and 4 of process id, lowest byte first.
  unsigned __int128 time = nanos < 0 ? 0 : static_cast<unsigned __int128>(nanos);
  unsigned char bytes[20];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(time >> (8 * i));
  std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<unsigned char>(pid >> (8 * i));
  return siphash13(k0, k1, bytes, sizeof bytes);
}

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t len) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  std::size_t full = len - len % 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m;
    // memcpy allows data at any alignment; the word is read in the host's byte order.
    std::memcpy(&m, data + i, 8);
    v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last block carries the length modulo 256 in its top byte and up to 7 leftover bytes below
  // it. For the 20-byte input above, full is 16 and the 4 process id bytes fill the low half. A
  // length divisible by 8 still gets this block, with no data in it.
  std::uint64_t last = static_cast<std::uint64_t>(len) << 56;
  for (std::size_t i = full; i < len; ++i) last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - full));
  v3 ^= last;
  for (int r = 0; r < c_rounds; ++r) sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data, std::size_t len) {
  return siphash(1, 3, k0, k1, data, len);
}

std::string make_session_id() {
  std::uint64_t a0, a1, b0, b1;
  random_key(a0, a1);
  random_key(b0, b1);
  std::uint64_t first = hash_now_and_pid(a0, a1);
  std::uint64_t second = hash_now_and_pid(b0, b1);
  // Zero padding keeps both halves at 16 digits, so 0x1f becomes 000000000000001f.
  return fmt::format("{:016x}-{:016x}", first, second);
}

const std::string& current_session_id() { return identity().session_id; }
std::uint64_t process_start_ms() { return identity().start_ms; }
bool first_run_flag() { return identity().first_run; }
// Tells a first_run of false that was set from the default before set_session_identity has run.
bool first_run_flag_set() { return identity().first_run_set; }
const std::optional<std::filesystem::path>& session_log_path() { return identity().log_path; }

void set_session_identity(std::string session_id, std::uint64_t start_ms, bool first_run) {
  identity().session_id = std::move(session_id);
  identity().start_ms = start_ms;
  identity().first_run = first_run;
  // Set last and never cleared here.
  identity().first_run_set = true;
}

void set_session_log_path(std::filesystem::path path) { identity().log_path = std::move(path); }

}  // namespace qm::diag
