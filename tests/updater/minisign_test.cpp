#include <gtest/gtest.h>

#include "release_signer.h"
#include "support/scoped_env.h"
#include "updater/facility/minisign.h"

namespace qm::updater {
namespace {

using test::MinisignTool;
using test::SigningKey;

MinisignPublicKey key_of(const std::string& file) { return *minisign_public_key_parse(file); }

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Debian's minisign is the reference for both of its signature forms.
TEST(Minisign, AcceptsWhatDebiansMinisignSignsAndRefusesAChangedByte) {
  test::TempDir dir;
  MinisignTool tool(dir.path());
  std::string data(300'000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 251);
  write_file(dir / "release.tar.gz", data);

  auto key = minisign_public_key_parse(tool.public_file());
  ASSERT_TRUE(key) << key.error();
  // The tool writes the id in its comment without leading zeros.
  std::string id_text = minisign_key_id_text(key->key_id);
  id_text.erase(0, id_text.find_first_not_of('0'));
  EXPECT_NE(tool.public_file().find("public key " + id_text + "\n"), std::string::npos) << tool.public_file();

  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    auto signature = minisign_signature_parse(tool.sign(dir / "release.tar.gz", legacy));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    auto verified = minisign_verify_file(*key, *signature, dir / "release.tar.gz");
    EXPECT_TRUE(verified) << verified.error();
    EXPECT_TRUE(minisign_verify(*key, *signature, bytes_of(data)));

    std::string changed = data;
    changed[123'456] ^= 1;
    write_file(dir / "changed.tar.gz", changed);
    auto refused = minisign_verify_file(*key, *signature, dir / "changed.tar.gz");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the signature does not match the data");
  }
}

TEST(Minisign, StreamingInPiecesEqualsOneCall) {
  SigningKey key;
  std::string data(100'000, 'q');
  auto signature = *minisign_signature_parse(key.sign(data));
  auto verifier = MinisignVerifier::start(key_of(key.public_file()), signature);
  ASSERT_TRUE(verifier) << verifier.error();
  for (std::size_t at = 0; at < data.size(); at += 7'777)
    verifier->update(bytes_of(data).subspan(at, std::min<std::size_t>(7'777, data.size() - at)));
  EXPECT_TRUE(verifier->finish());
}

TEST(Minisign, RefusesAnotherKeyAndAChangedTrustedComment) {
  SigningKey key, other;
  std::string data = "release";
  auto by_other = *minisign_signature_parse(other.sign(data));
  auto wrong_key = minisign_verify(key_of(key.public_file()), by_other, bytes_of(data));
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error(),
            fmt::format("signed with key {}, not with the update key {}", other.key_id_text(), key.key_id_text()));

  std::string file = key.sign(data);
  auto at = file.find("file:release");
  file.replace(at, 12, "file:another");
  auto changed = minisign_verify(key_of(key.public_file()), *minisign_signature_parse(file), bytes_of(data));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "the trusted comment of the signature does not verify");
}

TEST(Minisign, MalformedFilesAreErrors) {
  SigningKey key;
  std::string signature = key.sign("x");
  struct Case {
    std::string text;
    std::string error;
  } signature_cases[] = {
      {"", "invalid signature: not a minisign signature file"},
      {signature.substr(0, signature.rfind("trusted comment")), "invalid signature: not a minisign signature file"},
      {"untrusted comment: x\n!!!!\ntrusted comment: t\nAAAA\n", "invalid signature: invalid base64"},
      {"untrusted comment: x\nRUQ=\ntrusted comment: t\nAAAA\n", "invalid signature: 2 bytes where 74 belong"},
  };
  for (const auto& c : signature_cases) {
    auto parsed = minisign_signature_parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
  EXPECT_FALSE(minisign_public_key_parse("untrusted comment: key\n"));
  EXPECT_FALSE(minisign_public_key_parse(signature));
  // The key line alone is a key too.
  std::string file = key.public_file();
  EXPECT_TRUE(minisign_public_key_parse(file.substr(file.find('\n') + 1)));
}

TEST(Minisign, TheBuiltInReleaseKeyIsReadable) {
  auto file = base64_decode(QM_UPDATER_PUBKEY);
  ASSERT_TRUE(file) << file.error();
  auto key = minisign_public_key_parse(*file);
  ASSERT_TRUE(key) << key.error();
  EXPECT_NE(file->find(minisign_key_id_text(key->key_id)), std::string::npos);
}

}  // namespace
}  // namespace qm::updater
