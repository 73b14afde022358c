#pragma once
// Reading back a recording with the real ffmpeg tools: stream facts from
// ffprobe, one audio track's samples, a tone's share of them (Goertzel), the
// top-level MP4 boxes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "util/result.h"

namespace qm::capture::testing {

inline Result<std::string> run_tool(std::vector<std::string> argv) {
  auto child = TRY(platform::ChildProcess::spawn({.argv = argv, .out = platform::Stdio::Pipe, .err = platform::Stdio::Pipe}));
  auto output = TRY(child.collect());
  auto status = TRY(child.wait());
  if (!status.success()) return Errf("{}: {} {}", argv[0], status.text(), output.err);
  return output.out;
}

inline Result<nlohmann::json> probe_streams(const std::filesystem::path& file) {
  std::string out = TRY(run_tool({"ffprobe", "-v", "error", "-show_streams", "-of", "json", file.string()}));
  return nlohmann::json::parse(out)["streams"];
}

// Audio track `index` as mono 48 kHz samples, the first half second left out
// (the sources settle).
inline Result<std::vector<float>> audio_samples(const std::filesystem::path& file, int index) {
  std::string raw = TRY(run_tool({"ffmpeg", "-v", "error", "-ss", "0.5", "-i", file.string(), "-map",
                                  "0:a:" + std::to_string(index), "-ac", "1", "-ar", "48000", "-f", "f32le", "-"}));
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

// The share of the signal's power at `hz`, 0..1.
inline double tone_share(const std::vector<float>& samples, double hz) {
  if (samples.empty()) return 0;
  const double w = 2 * std::numbers::pi * hz / 48000.0, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (float x : samples) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += double(x) * x;
  }
  if (energy <= 1e-9) return 0;
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * power / (energy * static_cast<double>(samples.size()));
}

// The types of the file's top-level boxes, in order.
inline std::vector<std::string> mp4_boxes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> boxes;
  for (;;) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    if (size == 1) {
      unsigned char large[8];
      if (!in.read(reinterpret_cast<char*>(large), 8)) break;
      size = 0;
      for (unsigned char b : large) size = (size << 8) | b;
      in.seekg(static_cast<std::streamoff>(size - 16), std::ios::cur);
    } else if (size < 8) {
      break;
    } else {
      in.seekg(static_cast<std::streamoff>(size - 8), std::ios::cur);
    }
  }
  return boxes;
}

}  // namespace qm::capture::testing
