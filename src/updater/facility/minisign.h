#pragma once
// minisign signatures, checked with libsodium. A public key is "Ed", an
// 8-byte key id and the 32-byte Ed25519 key. A signature is "ED" (Ed25519
// over the BLAKE2b-512 hash of the file, minisign's default) or "Ed" (over
// the file itself), the signing key's id, the signature, and a global
// signature over signature and trusted comment, so the comment cannot be
// swapped either.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "util/result.h"

namespace qm::updater {

using KeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
  bool prehashed = true;
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// Standard base64 (whitespace ignored), as the key setting and the feed
// carry whole minisign files.
Result<std::string> base64_decode(std::string_view text);

// A public-key file (comment line, key line) or the key line alone.
Result<MinisignPublicKey> minisign_public_key_parse(std::string_view text);
// A signature file: untrusted comment, signature, trusted comment, global
// signature.
Result<MinisignSignature> minisign_signature_parse(std::string_view text);

// As minisign prints it: the id as a little-endian number in hex.
std::string minisign_key_id_text(const KeyId& id);

// Checks one message as it streams past. `start` refuses a signature of
// another key and a trusted comment that does not verify; `update` hashes
// (prehashed signatures only); `finish` checks the signature, over the hash
// or over `whole` (the complete message, for a signature over the file).
class MinisignVerifier {
 public:
  static Result<MinisignVerifier> start(const MinisignPublicKey& key, const MinisignSignature& signature);
  void update(std::span<const unsigned char> bytes);
  bool needs_whole_message() const { return !signature_.prehashed; }
  Result<void> finish(std::span<const unsigned char> whole = {});

 private:
  MinisignVerifier(const MinisignPublicKey& key, const MinisignSignature& signature);
  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_state hash_{};
};

// One message held in memory.
Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const unsigned char> message);

// Why a file did not verify: it could not be read, or its bytes are not the
// signed ones (another key, a changed comment, changed data).
struct VerifyFailure {
  enum class Kind { Read, Mismatch } kind = Kind::Mismatch;
  std::string message;
};

// A file, read back from `fd` (from its start): in pieces for a prehashed
// signature, mapped for one over the file, never copied whole.
Result<void> minisign_verify_fd(const MinisignPublicKey& key, const MinisignSignature& signature, int fd);
std::expected<void, VerifyFailure> minisign_check_fd(const MinisignPublicKey& key,
                                                     const MinisignSignature& signature, int fd);
Result<void> minisign_verify_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                  const std::filesystem::path& path);

}  // namespace qm::updater
