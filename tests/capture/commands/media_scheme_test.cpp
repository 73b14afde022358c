// The media scheme's handler called as the web view calls it, with the
// program's scope over a real clips.db: what it serves, the ranges a
// <video> seeks with, and the tricks that must not lead it outside; and the
// same files over the loopback HTTP server the media engine reads, asked
// by a real HTTP client.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>

#include "capture/commands/media_scope.h"
#include "capture/store/capture_settings.h"
#include "capture/store/clip_store.h"
#include "shell/media_http.h"
#include "shell/media_scheme.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;

// The address path the bridge's fileUrl forms: encodeURIComponent of the path.
std::string url_of(const std::string& path) {
  // The leading slash belongs to the address and the path's own slashes are encoded, so "/a b"
  // becomes "/%2Fa%20b". Going through unsigned char keeps isalnum within its valid range and
  // gives bytes above 127 two hex digits.
  std::string out = "/";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string body_of(shell::MediaResponse& response) {
  std::string body(response.length, '\0');
  // Reads at the offset the response names and leaves the file's own position alone. A failed read
  // gives an empty body and a short one is cut to what arrived, so neither can pass for the
  // expected bytes.
  ssize_t got = ::pread(response.file, body.data(), body.size(), static_cast<off_t>(response.offset));
  body.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return body;
}

std::string header(const shell::MediaResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  // A header that is absent reads as empty text, which is how the tables below write "no
  // Content-Range".
  return "";
}

class MediaSchemeTest : public ::testing::Test {
 protected:
  MediaSchemeTest() {
    EXPECT_TRUE(capture_setting_put(*clips_, kCaptureDirKey, captures().string()));
    std::string video(1000, '\0');
    // The bytes repeat the alphabet, so a range that starts one byte off gives different text:
    // byte 100 is 'w', as 100 % 26 is 22, and byte 990 is 'c'.
    for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>('a' + i % 26);
    write(captures() / "clips" / "clip 1.mp4", video);
    write(captures() / "clips" / "thumbs" / "clip_1.jpg", "\xFF\xD8jpeg");
    write(captures() / "clips" / "tracks" / "clip_1_t0.m4a", "track");
    write(root_ / "outside" / "secret.jpg", "secret");
    write(captures() / "clips" / "notes.txt", "not media");
    write(root_ / "old" / "clip_old.mp4", "an old clip");
    write(root_ / "old" / "beside.mp4", "not a clip");
    // Both links lie inside the capture folder and lead out of it, one to a file and one to a
    // whole folder. Their names alone would look as if they belonged to the scope.
    fs::create_symlink(root_ / "outside" / "secret.jpg", captures() / "clips" / "link.jpg");
    fs::create_directory_symlink(root_ / "outside", captures() / "clips" / "linked_folder");
    // This row is what makes clip_old.mp4 a stored clip although it lies outside the capture
    // folder. beside.mp4 in the same folder has no row.
    EXPECT_TRUE(clips_->exec("INSERT INTO clips (match_id, timestamp, file_path, created_at) VALUES ('7', 1, ?1, 1)",
                             {(root_ / "old" / "clip_old.mp4").string()}));
  }

  static void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path captures() const { return root_ / "captures"; }

  shell::MediaResponse get(const std::string& url_path, std::optional<std::string_view> range = std::nullopt) {
    return shell::media_serve(url_path, range, scope_);
  }
  shell::MediaResponse get_file(const fs::path& path, std::optional<std::string_view> range = std::nullopt) {
    return get(url_of(path.string()), range);
  }

  qm::test::TempDir dir_;
  // Resolved once here, so the path to the temporary folder has no link in it and the refusals
  // below come from the links these tests make.
  fs::path root_ = fs::canonical(dir_.path());
  // The order of these members matters: the variable is set before the store is opened, and both
  // exist before the scope is made.
  qm::test::ScopedEnv local_{"LOCALAPPDATA", root_.string()};
  std::shared_ptr<ClipStore> clips_ = clip_store_open();
  shell::MediaScope scope_ = media_scope();
};

TEST_F(MediaSchemeTest, ServesMediaOfTheCaptureFolderWithTheirTypes) {
  struct Case {
    fs::path file;
    std::string mime;
    std::string body;
  };
  const Case cases[] = {
      {captures() / "clips" / "thumbs" / "clip_1.jpg", "image/jpeg", "\xFF\xD8jpeg"},
      {captures() / "clips" / "tracks" / "clip_1_t0.m4a", "audio/mp4", "track"},
      {root_ / "old" / "clip_old.mp4", "video/mp4", "an old clip"},  // a stored clip outside the folder
  };
  for (const Case& c : cases) {
    shell::MediaResponse response = get_file(c.file);
    EXPECT_EQ(response.status, 200) << c.file;
    EXPECT_EQ(response.mime, c.mime) << c.file;
    EXPECT_EQ(body_of(response), c.body) << c.file;
    EXPECT_EQ(header(response, "Accept-Ranges"), "bytes");
  }
  shell::MediaResponse whole = get_file(captures() / "clips" / "clip 1.mp4");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(header(whole, "Content-Length"), "1000");
}

TEST_F(MediaSchemeTest, ServesTheByteRangesAVideoSeeksWith) {
  struct Case {
    std::string_view range;
    int status;
    std::string content_range;
    std::uint64_t offset, length;
  };
  // The file's last byte is 999. A suffix of 10 starts at 1000 - 10 = 990, an end of 5000 is cut
  // back to 999 and leaves 100 bytes, and a start of 1000 is just past the end and gives 416 with
  // the size alone. A unit other than bytes is ignored, and the whole file is served with 200.
  const Case cases[] = {
      {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=900-5000", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=0-1,5-9", 200, "", 0, 1000},  // several ranges: the whole file
      {"items=0-5", 200, "", 0, 1000},
  };
  shell::MediaResponse whole = get_file(captures() / "clips" / "clip 1.mp4");
  std::string video = body_of(whole);
  // The cases cut their expected bytes out of this body, and substr throws when its offset lies
  // past the end.
  ASSERT_EQ(video.size(), 1000u);
  for (const Case& c : cases) {
    shell::MediaResponse response = get_file(captures() / "clips" / "clip 1.mp4", c.range);
    EXPECT_EQ(response.status, c.status) << c.range;
    EXPECT_EQ(header(response, "Content-Range"), c.content_range) << c.range;
    // An answer of 416 carries no part of the file, so there is nothing more to compare.
    if (c.status == 416) continue;
    EXPECT_EQ(response.offset, c.offset) << c.range;
    EXPECT_EQ(body_of(response), video.substr(c.offset, c.length)) << c.range;
    EXPECT_EQ(header(response, "Content-Length"), std::to_string(c.length)) << c.range;
  }
}

TEST_F(MediaSchemeTest, NothingOutsideItsScopeAndNoFolderIsServed) {
  const std::string clips = captures().string() + "/clips";
  // The files outside exist and have a served extension, so it is their place that refuses them
  // and not their absence. The relative entry decodes to a path without a leading slash. The one
  // with %00 names a real clip up to the NUL, where a C string would end.
  const std::pair<const char*, std::string> refused[] = {
      {"a file outside", url_of(root_.string() + "/outside/secret.jpg")},
      {"a file inside that is no media", url_of(clips + "/notes.txt")},
      {"a file beside a stored clip", url_of(root_.string() + "/old/beside.mp4")},
      {"a link pointing out", url_of(clips + "/link.jpg")},
      {"a file in a linked folder", url_of(clips + "/linked_folder/secret.jpg")},
      {"dot-dot in the path", url_of(clips + "/../../outside/secret.jpg")},
      {"encoded dot-dot", url_of(clips) + "%2F%2e%2e%2F%2e%2e%2Foutside%2Fsecret.jpg"},
      {"dot-dot segments of the address", "/%2e%2e/%2e%2e" + url_of(root_.string() + "/outside/secret.jpg")},
      {"the capture folder itself", url_of(captures().string())},
      {"a folder inside it", url_of(clips)},
      {"a missing file", url_of(clips + "/none.mp4")},
      {"a relative path", "/clips%2Fclip%201.mp4"},
      {"an encoded NUL", url_of(clips + "/clip 1.mp4") + "%00"},
      {"no path", ""},
  };
  for (const auto& [what, url] : refused) {
    shell::MediaResponse response = get(url);
    EXPECT_EQ(response.status, 404) << what << ": " << url;
    // No descriptor is handed out with a refusal, so there is nothing to read and nothing to
    // close.
    EXPECT_EQ(response.file, -1) << what;
  }
}

TEST_F(MediaSchemeTest, AFolderChangedToSomewhereElseStillServesStoredClipsOnly) {
  // The scope was made before this change, so the refusal that follows shows that it looks the
  // folder up again at each request. The old clip is still served because its row has not changed.
  EXPECT_TRUE(capture_setting_put(*clips_, kCaptureDirKey, (root_ / "elsewhere").string()));
  EXPECT_EQ(get_file(captures() / "clips" / "thumbs" / "clip_1.jpg").status, 404);
  EXPECT_EQ(get_file(root_ / "old" / "clip_old.mp4").status, 200);
  // An empty scope serves nothing, not even a clip the store knows.
  EXPECT_EQ(shell::media_serve(url_of((root_ / "old" / "clip_old.mp4").string()), std::nullopt, {}).status, 404);
}

// Another user who may write in a folder on the way swaps a folder for a
// link to theirs and back, as fast as they can, while the page's files are
// asked for: each answer is the file itself or nothing, never what the
// link reaches.
TEST_F(MediaSchemeTest, AFolderSwappedForALinkMeanwhileNeverServesWhatTheLinkReaches) {
  // The folder around the capture folder and the old clips is one others
  // may write in, as a shared disk's is.
  fs::permissions(root_, fs::perms::all | fs::perms::sticky_bit);
  // The decoys carry the names of the files that are asked for, so with the link in place the very
  // same path leads to "secret".
  write(root_ / "decoy" / "clip_1.jpg", "secret");
  write(root_ / "decoy" / "clip_old.mp4", "secret");
  const fs::path thumbs = captures() / "clips" / "thumbs";
  fs::create_directory_symlink(root_ / "decoy", captures() / "clips" / "thumbs-swap");
  fs::create_directory_symlink(root_ / "decoy", root_ / "old-swap");
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!done.load()) {
      // RENAME_EXCHANGE swaps the two names in one step, so neither is ever missing in between.
      // Every second swap puts the real folder back, and only swaps that succeeded are counted.
      for (const auto& [folder, link] : {std::pair{thumbs, captures() / "clips" / "thumbs-swap"},
                                         std::pair{root_ / "old", root_ / "old-swap"}})
        if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int secrets = 0, served = 0;
  // The loop goes on until both numbers are reached: 3000 rounds alone could pass before the other
  // thread had swapped often enough to matter.
  for (int round = 0; round < 3000 || swaps.load() < 200; ++round) {
    for (const fs::path& file : {thumbs / "clip_1.jpg", root_ / "old" / "clip_old.mp4"}) {
      shell::MediaResponse response = get_file(file);
      // A refusal is a fair answer while the link stands in the folder's place; only what was
      // served is looked at.
      if (response.status != 200) continue;
      const std::string body = body_of(response);
      secrets += body == "secret";
      served += body != "secret";
    }
  }
  // The thread uses locals of this test and must be joined before they go, so no assertion that
  // could leave early stands between its start and this point.
  done.store(true);
  swapper.join();
  EXPECT_EQ(secrets, 0);
  // Without this the test would also pass if every request had been refused.
  EXPECT_GT(served, 0) << "nothing was served at all";
  EXPECT_GE(swaps.load(), 200);
}

// "http://127.0.0.1:<port>/<prefix>" split into the client's parts.
struct Loopback {
  std::string host;
  int port = 0;
  std::string prefix;
};

Loopback split(const std::string& base) {
  Loopback out;
  std::string rest = base.substr(std::string_view("http://").size());
  std::size_t colon = rest.find(':'), slash = rest.find('/');
  out.host = rest.substr(0, colon);
  out.port = std::stoi(rest.substr(colon + 1, slash - colon - 1));
  out.prefix = rest.substr(slash);
  return out;
}

TEST_F(MediaSchemeTest, TheLoopbackServerGivesTheSameFilesAndRangesToWhoeverHoldsItsAddressOnly) {
  auto server = shell::MediaHttp::start(scope_);
  ASSERT_TRUE(server) << server.error();
  const Loopback at = split((*server)->base());
  EXPECT_EQ(at.host, "127.0.0.1");
  // One slash and 64 hex digits of 4 bits each make 65 characters.
  EXPECT_EQ(at.prefix.size(), 65u) << "a prefix of 256 random bits";
  httplib::Client client(at.host, at.port);
  // The encoded path brings its own leading slash, so it can be put straight after the prefix.
  const std::string video = url_of((captures() / "clips" / "clip 1.mp4").string());

  auto whole = client.Get(at.prefix + video);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), 1000u);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  const Case cases[] = {
      {"bytes=100-199", 206, "bytes 100-199/1000", whole->body.substr(100, 100)},
      {"bytes=990-", 206, "bytes 990-999/1000", whole->body.substr(990)},
      {"bytes=1000-", 416, "bytes */1000", ""},
  };
  for (const Case& c : cases) {
    auto part = client.Get(at.prefix + video, {{"Range", c.range}});
    ASSERT_TRUE(part) << c.range;
    EXPECT_EQ(part->status, c.status) << c.range;
    EXPECT_EQ(part->get_header_value("Content-Range"), c.content_range) << c.range;
    EXPECT_EQ(part->body, c.body) << c.range;
  }

  // Index 0 is the slash, so the first character after it is changed. The choice between 'a' and
  // 'b' makes sure that it really differs, while the length stays the same.
  std::string other_prefix = at.prefix;
  other_prefix[1] = other_prefix[1] == 'a' ? 'b' : 'a';
  const std::pair<const char*, std::string> refused[] = {
      {"another prefix", other_prefix + video},
      {"no prefix", video},
      {"a file outside the scope", at.prefix + url_of((root_ / "outside" / "secret.jpg").string())},
      {"dot-dot out of the prefix", at.prefix + "/..%2F.." + video},
  };
  for (const auto& [what, target] : refused) {
    auto answer = client.Get(target);
    // The refusal has to be a proper reply: a connection that was simply dropped would fail here.
    // The empty body gives no hint which of the reasons applied.
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->status, 404) << what;
    EXPECT_TRUE(answer->body.empty()) << what;
  }
  // A page of another site that was pointed at the loopback address by its
  // own name is refused as well.
  auto rebound = client.Get(at.prefix + video, {{"Host", fmt::format("media.example.test:{}", at.port)}});
  // Address, port, prefix and file are all the right ones here, so the Host header alone brings
  // the 404.
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 404);
}

TEST_F(MediaSchemeTest, EveryStartOfTheLoopbackServerHasAPortAndPrefixOfItsOwn) {
  auto first = shell::MediaHttp::start(scope_);
  auto second = shell::MediaHttp::start(scope_);
  ASSERT_TRUE(first && second);
  // Both servers are running at this point, so they cannot share a port. The bases would differ by
  // the port alone, which is why the prefixes are compared on their own as well.
  EXPECT_NE((*first)->base(), (*second)->base());
  EXPECT_NE(split((*first)->base()).prefix, split((*second)->base()).prefix);
}

}  // namespace
}  // namespace qm::capture
