#pragma once
// What the ffmpeg tests build around the code: small shell programs that
// stand in for ffmpeg, zips of ffmpeg builds made with libzip, and scenario
// runs of this test binary in a fresh process (the detection runs once per
// process, so each scenario gets a process of its own).
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/data_dir.h"
#include "support/scoped_env.h"
#include "util/json.h"

namespace qm::capture::testing {
namespace fs = std::filesystem;
using FfmpegArgs = std::vector<std::string>;

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An executable shell script at `path`.
inline void write_script(const fs::path& path, const std::string& body) {
  write_bytes(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// A stand-in ffmpeg that answers every call with `exit_code`; with a marker
// it leaves that file behind, so a test can tell it was started.
inline void write_fake_ffmpeg(const fs::path& dir, int exit_code, const std::optional<fs::path>& marker = {}) {
  std::string body;
  if (marker) body += ": > '" + marker->string() + "'\n";
  body += "exit " + std::to_string(exit_code) + "\n";
  write_script(dir / "ffmpeg", body);
}

// Runs the real ffmpeg to make test media; fails the test when it fails.
inline void generate(const FfmpegArgs& args) {
  FfmpegArgs argv = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = platform::ChildProcess::spawn({argv, platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Pipe});
  ASSERT_TRUE(child) << child.error();
  auto output = child->collect();
  auto status = child->wait();
  ASSERT_TRUE(status && status->success()) << (output ? output->err : "");
}

// Four seconds of 320x240 at 30 frames a second as the recorder writes
// them: x264 with B-frames and a keyframe every second, fragmented at each
// keyframe, and two audio tracks, the first named Game.
inline void make_fragmented_recording(const fs::path& path) {
  generate({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=f=440", "-f", "lavfi",
            "-i", "sine=f=660", "-t", "4", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset",
            "veryfast", "-bf", "2", "-g", "30", "-c:a", "aac", "-metadata:s:a:0", "handler_name=Game", "-movflags",
            "frag_keyframe+empty_moov+default_base_moof", path.string()});
}

// Standard output of a tool run to its end; fails the test when it fails.
inline std::string tool_output(const FfmpegArgs& argv) {
  auto child = platform::ChildProcess::spawn({argv, platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe});
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  auto output = child->collect();
  auto status = child->wait();
  EXPECT_TRUE(output && status && status->success()) << argv[0] << ": " << (output ? output->err : output.error());
  return output ? output->out : std::string();
}

// The duration ffprobe reads for a file, in seconds; NaN when it reads none.
inline double ffprobe_duration(const fs::path& file) {
  const std::string text =
      tool_output({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
  try {
    return std::stod(text);
  } catch (const std::exception&) {
    ADD_FAILURE() << "ffprobe read no duration of " << file << ": " << text;
    return std::nan("");
  }
}

// A picture decoded to one gray byte a pixel: two frames are the same frame
// when these are equal.
inline std::string gray_pixels(const fs::path& image) {
  return tool_output({"/usr/bin/ffmpeg", "-v", "error", "-i", image.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

// Puts a recording ffmpeg first on PATH: it writes each call's arguments to
// a log, one per line after a "--" line, and runs the real one.
class RecordingFfmpeg {
 public:
  RecordingFfmpeg() : path_("PATH", (tmp_.path() / "bin").string() + ":" + std::getenv("PATH")) {
    write_script(tmp_.path() / "bin" / "ffmpeg", "{ echo --; printf '%s\\n' \"$@\"; } >> '" + log().string() +
                                                    "'\nexec /usr/bin/ffmpeg \"$@\"\n");
  }
  fs::path log() const { return tmp_.path() / "calls.log"; }
  // Every call's arguments, leaving out the location probe's -version.
  std::vector<FfmpegArgs> calls() const {
    std::vector<FfmpegArgs> out;
    std::istringstream lines(read_bytes(log()));
    for (std::string line; std::getline(lines, line);) {
      if (line == "--") out.emplace_back();
      else if (!out.empty()) out.back().push_back(line);
    }
    std::erase_if(out, [](const FfmpegArgs& a) { return a == FfmpegArgs{"-version"}; });
    return out;
  }

 private:
  qm::test::TempDir tmp_;
  qm::test::ScopedEnv path_;
};

// The program inside the test archives: it answers -version like ffmpeg.
inline const std::string kArchivedFfmpeg =
    "#!/bin/sh\ncase \"$1\" in -version) echo 'ffmpeg version test'; exit 0;; esac\nexit 1\n";

struct ZipEntry {
  std::string name;
  std::string content;
  bool symlink = false;  // content is the link target
};

// A zip holding `entries`, as bytes.
inline std::string make_zip(const std::vector<ZipEntry>& entries, const fs::path& scratch, int level = 0) {
  const fs::path path = scratch / "built.zip";
  fs::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr) << error;
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    EXPECT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
    const zip_uint32_t mode = entry.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0755);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    if (level > 0) zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, level);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_bytes(path);
}

inline std::string sha256_hex(std::string_view bytes) {
  EXPECT_GE(sodium_init(), 0);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char text[sizeof digest * 2 + 1];
  sodium_bin2hex(text, sizeof text, digest, sizeof digest);
  return text;
}

// Every regular file below `root`, relative to it.
inline std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory()) out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

inline unsigned mode_of(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A scenario child: this test binary (or a copy), started through env -i so
// it sees exactly the variables given, running only FfmpegScenario.DISABLED_Child.
struct Scenario {
  fs::path program = platform::executable_path();
  std::vector<std::string> env;  // "NAME=value"
  std::string mode = "once";     // once | twice | threads
};

// Runs the scenario and returns what the child reported.
inline Json run_scenario(const Scenario& scenario, const fs::path& scratch) {
  const fs::path report = scratch / "scenario-report.json";
  fs::remove(report);
  std::vector<std::string> argv = {"/usr/bin/env", "-i"};
  for (const auto& variable : scenario.env) argv.push_back(variable);
  argv.push_back("QM_FFMPEG_SCENARIO=" + scenario.mode);
  argv.push_back("QM_SCENARIO_REPORT=" + report.string());
  argv.push_back(scenario.program.string());
  argv.push_back("--gtest_filter=FfmpegScenario.DISABLED_Child");
  argv.push_back("--gtest_also_run_disabled_tests");
  auto child = platform::ChildProcess::spawn({argv, platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe});
  EXPECT_TRUE(child) << child.error();
  if (!child) return Json();
  auto output = child->collect();
  auto status = child->wait();
  EXPECT_TRUE(status && status->success()) << (output ? output->out + output->err : output.error());
  auto parsed = json_parse(read_bytes(report));
  EXPECT_TRUE(parsed) << "no report; child said: " << (output ? output->out : "");
  return parsed ? *parsed : Json();
}

}  // namespace qm::capture::testing
