/*
 * Parses minisign key and signature texts into fixed-size arrays and checks Ed25519 signatures
 * over data in memory, in a stream or behind a file descriptor. The parsers split a text into
 * lines, decode the base64 ones and insist on exact byte counts before copying. Verification runs
 * through MinisignVerifier: start compares key ids and checks the trusted comment, update feeds
 * the hash state, finish checks the main signature. The memory and descriptor functions drive that
 * sequence, and the descriptor one reads in pieces or maps the file depending on the signature's
 * kind.
 */
#include "updater/facility/minisign.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "util/text.h"

namespace qm::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512
constexpr std::size_t kReadChunk = 1 << 20;

void sodium_ready() {
  // Idempotent and thread-safe; it fails only without a random source,
  // which verification does not use.
  (void)sodium_init();
}

// Splits at '\n' and drops one '\r' before it, so files with CRLF endings parse alike. Blank lines
// at the end go, those in between stay, because the parsers check the line count: "a\r\n\nb\n\n"
// gives "a", "" and "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this break `end + 1` would wrap from npos to 0, nothing would be removed and the
    // loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

// The exact size is what lets the parsers cut fields at fixed offsets and call copy_into without
// length checks of their own.
Result<std::string> decode_exact(std::string_view text, std::size_t size, std::string_view what) {
  auto bytes = base64_decode(text);
  if (!bytes) return Errf("{}: {}", what, bytes.error());
  if (bytes->size() != size) return Errf("{}: {} bytes where {} belong", what, bytes->size(), size);
  return bytes;
}

// Reads N bytes whatever the length of `bytes`, so the caller must pass at least N.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

// The signed bytes are the 64 raw signature bytes followed directly by the comment text without
// its "trusted comment: " prefix, so the order of the two inserts matters.
Result<void> check_global_signature(const MinisignPublicKey& key, const MinisignSignature& signature) {
  std::vector<unsigned char> signed_part(signature.signature.begin(), signature.signature.end());
  signed_part.insert(signed_part.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0)
    return Err("the trusted comment of the signature does not verify");
  return {};
}

// `message` is the 64-byte digest for a prehashed signature and the complete data otherwise; the
// caller has to pass the right one.
Result<void> check_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const unsigned char> message) {
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
    return Err("the signature does not match the data");
  return {};
}

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  // Room for 3 bytes per 4 characters plus 3 for an incomplete last group. The 56 characters of a
  // 42-byte key line get 45 bytes, and the resize below cuts them to 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can stop at a foreign character and still report success, so
  // the end is compared with the end of the text to refuse trailing garbage.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return Err("invalid base64");
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> minisign_public_key_parse(std::string_view text) {
  auto lines = lines_of(text);
  if (!lines.empty() && lines.front().starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
  if (lines.size() != 1) return Err("invalid public key: expected one key line");
  // 42 bytes: the algorithm at 0, the key id at 2 and the key at 10.
  std::string bytes = TRY(decode_exact(trim(lines[0]), 2 + 8 + crypto_sign_PUBLICKEYBYTES, "invalid public key"));
  if (bytes.compare(0, 2, "Ed") != 0) return Err("invalid public key: unknown algorithm");
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(bytes).substr(2, 8));
  copy_into(key.key, std::string_view(bytes).substr(10));
  return key;
}

Result<MinisignSignature> minisign_signature_parse(std::string_view text) {
  auto lines = lines_of(text);
  // The count is tested first, so the indexes 0 to 3 used from here on exist.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return Err("invalid signature: not a minisign signature file");
  std::string bytes = TRY(decode_exact(trim(lines[1]), 2 + 8 + crypto_sign_BYTES, "invalid signature"));
  MinisignSignature signature;
  // The two algorithm marks differ only in the case of the second letter, so the comparison must
  // stay case-sensitive.
  if (bytes.compare(0, 2, "ED") == 0) signature.prehashed = true;
  else if (bytes.compare(0, 2, "Ed") == 0) signature.prehashed = false;
  else return Err("invalid signature: unknown algorithm");
  copy_into(signature.key_id, std::string_view(bytes).substr(2, 8));
  copy_into(signature.signature, std::string_view(bytes).substr(10));
  // Not trimmed like the base64 lines: spaces at its end belong to the bytes the global signature
  // covers.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::string global = TRY(decode_exact(trim(lines[3]), crypto_sign_BYTES, "invalid global signature"));
  copy_into(signature.global_signature, global);
  return signature;
}

std::string minisign_key_id_text(const KeyId& id) {
  std::string out;
  // Goes from the last byte to the first, so an id stored as 01 02 03 04 05 06 07 08 prints as
  // 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

// The hash is started for both kinds of signature, without a key. The output length given here
// must equal the one passed to crypto_generichash_final.
MinisignVerifier::MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature)
    : key_(key), signature_(signature) {
  crypto_generichash_init(&hash_, nullptr, 0, kHashBytes);
}

Result<MinisignVerifier> MinisignVerifier::start(const MinisignPublicKey& key, const MinisignSignature& signature) {
  sodium_ready();
  if (key.key_id != signature.key_id)
    return Errf("signed with key {}, not with the update key {}", minisign_key_id_text(signature.key_id),
                minisign_key_id_text(key.key_id));
  // Checked before any message byte is taken, so a caller that starts the verifier first can give
  // up before reading or downloading.
  TRY(check_global_signature(key, signature));
  return MinisignVerifier(key, signature);
}

// Does nothing for a signature over the file itself, so callers may pass every chunk without
// asking for the kind.
void MinisignVerifier::update(std::span<const unsigned char> bytes) {
  if (signature_.prehashed) crypto_generichash_update(&hash_, bytes.data(), bytes.size());
}

// Call it once, after the last update: taking the digest ends the hash state. `whole` is ignored
// for a prehashed signature, while the other kind is checked against `whole` alone.
Result<void> MinisignVerifier::finish(std::span<const unsigned char> whole) {
  if (!signature_.prehashed) return check_signature(key_, signature_, whole);
  std::array<unsigned char, kHashBytes> digest{};
  crypto_generichash_final(&hash_, digest.data(), digest.size());
  return check_signature(key_, signature_, digest);
}

Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const unsigned char> message) {
  MinisignVerifier verifier = TRY(MinisignVerifier::start(key, signature));
  // The message goes to both calls, and the signature's kind decides which of them uses it.
  verifier.update(message);
  return verifier.finish(message);
}

// Failures of fstat, mmap and pread come back as Read; a refused start or finish comes back as
// Mismatch. The descriptor stays open and belongs to the caller.
std::expected<void, VerifyFailure> minisign_check_fd(const MinisignPublicKey& key,
                                                     const MinisignSignature& signature, int fd) {
  auto mismatch = [](std::string message) {
    return std::unexpected(VerifyFailure{VerifyFailure::Kind::Mismatch, std::move(message)});
  };
  auto unreadable = [](std::string_view what) {
    return std::unexpected(VerifyFailure{VerifyFailure::Kind::Read, system_error(what)});
  };
  auto verifier = MinisignVerifier::start(key, signature);
  if (!verifier) return mismatch(verifier.error());
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable("cannot read the file");
  auto size = static_cast<std::size_t>(info.st_size);
  Result<void> verified;
  if (verifier->needs_whole_message()) {
    // mmap refuses a length of zero, so an empty file is checked as an empty message.
    if (size == 0) {
      verified = verifier->finish({});
    } else {
      void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped == MAP_FAILED) return unreadable("cannot map the file");
      verified = verifier->finish({static_cast<const unsigned char*>(mapped), size});
      ::munmap(mapped, size);
    }
  } else {
    std::vector<unsigned char> buffer(kReadChunk);
    // pread takes its own offset, so reading begins at the file's start even when the descriptor
    // was just written through, and its position does not move. Short reads only advance `offset`
    // by what arrived, and an interrupted call is repeated at the same offset.
    for (off_t offset = 0;;) {
      ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return unreadable("cannot read the file");
      if (n == 0) break;
      verifier->update({buffer.data(), static_cast<std::size_t>(n)});
      offset += n;
    }
    verified = verifier->finish();
  }
  if (!verified) return mismatch(verified.error());
  return {};
}

Result<void> minisign_verify_fd(const MinisignPublicKey& key, const MinisignSignature& signature, int fd) {
  auto checked = minisign_check_fd(key, signature, fd);
  // Only the message is passed on; callers that must tell an unreadable file from a wrong one use
  // minisign_check_fd.
  if (!checked) return Err(std::move(checked.error().message));
  return {};
}

Result<void> minisign_verify_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                  const std::filesystem::path& path) {
  // Opened here and closed below on both outcomes, since the check does not close it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(system_error(fmt::format("cannot open {}", path.string())));
  auto result = minisign_verify_fd(key, signature, fd);
  ::close(fd);
  return result;
}

}  // namespace qm::updater
