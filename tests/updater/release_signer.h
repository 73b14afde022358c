#pragma once
// Release-signing keys made in the test with libsodium and written in
// minisign's own file formats, and Debian's minisign program as the oracle
// that those formats and our checks agree with the real tool.
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm::test {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class SigningKey {
 public:
  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_.data(), secret_.data());
    randombytes_buf(id_.data(), id_.size());
  }

  std::string key_id_text() const {
    std::string out;
    for (auto it = id_.rbegin(); it != id_.rend(); ++it) out += fmt::format("{:02X}", *it);
    return out;
  }
  std::string public_file() const {
    std::string raw = "Ed" + bytes(id_) + bytes(public_);
    return fmt::format("untrusted comment: minisign public key {}\n{}\n", key_id_text(), base64(raw));
  }
  // The build setting's form: the whole public-key file in base64.
  std::string pubkey_setting() const { return base64(public_file()); }

  // A minisign signature file over `data`.
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string trusted = "timestamp:1700000000\tfile:release") const {
    std::string message(data);
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message = bytes(hash);
    }
    std::string signature = detached(message);
    std::string global = detached(signature + trusted);
    return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                       base64((prehashed ? "ED" : "Ed") + bytes(id_) + signature), trusted, base64(global));
  }
  // The feed's form of a release signature.
  std::string feed_signature(std::string_view data, bool prehashed = true) const { return base64(sign(data, prehashed)); }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_.data());
    return bytes(signature);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
  std::array<unsigned char, 8> id_{};
};

// Debian's minisign with an unencrypted key pair in `dir`.
class MinisignTool {
 public:
  explicit MinisignTool(std::filesystem::path dir) : dir_(std::move(dir)) {
    run(fmt::format("minisign -G -W -p '{}' -s '{}'", pub().string(), key().string()));
  }
  std::filesystem::path pub() const { return dir_ / "release.pub"; }
  std::filesystem::path key() const { return dir_ / "release.key"; }
  std::string public_file() const { return read_file(pub()); }
  std::string pubkey_setting() const { return base64(public_file()); }

  // The signature file for `file` (minisign's default prehashed form, or
  // the legacy form over the file itself).
  std::string sign(const std::filesystem::path& file, bool legacy = false) const {
    std::filesystem::path out = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
    run(fmt::format("minisign -S {} -s '{}' -m '{}' -x '{}'", legacy ? "-l" : "", key().string(), file.string(),
                    out.string()));
    return read_file(out);
  }

 private:
  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0)
      throw std::runtime_error("failed: " + command);
  }
  std::filesystem::path dir_;
};

}  // namespace qm::test
