#pragma once
// Reading back a recording with the real ffmpeg tools: stream facts from
// ffprobe, one audio track's samples, a tone's share of them (Goertzel), the
// top-level MP4 boxes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/eventually.h"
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

// The last `seconds` of audio track `index` as mono 48 kHz samples (the
// library's mixer takes a moment to line a new source up with the others).
// The file may still be growing.
inline Result<std::vector<float>> audio_samples(const std::filesystem::path& file, int index, double seconds = 1.5) {
  std::string raw = TRY(run_tool({"ffmpeg", "-v", "quiet", "-i", file.string(), "-map",
                                  "0:a:" + std::to_string(index), "-ac", "1", "-ar", "48000", "-f", "f32le", "-"}));
  std::size_t all = raw.size() / sizeof(float);
  std::size_t keep = std::min(all, static_cast<std::size_t>(seconds * 48000));
  std::vector<float> samples(keep);
  std::memcpy(samples.data(), raw.data() + (all - keep) * sizeof(float), keep * sizeof(float));
  return samples;
}

// The share of the signal's power at `hz`, 0..1, averaged over blocks of
// 0.1 s (a tone a little off its pitch still counts).
inline double tone_share(const std::vector<float>& samples, double hz) {
  constexpr std::size_t kBlock = 4800;
  const double w = 2 * std::numbers::pi * hz / 48000.0, coeff = 2 * std::cos(w);
  double total = 0;
  std::size_t blocks = 0;
  for (std::size_t start = 0; start + kBlock <= samples.size(); start += kBlock, ++blocks) {
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = start; i < start + kBlock; ++i) {
      double x = samples[i], s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
      energy += x * x;
    }
    if (energy > 1e-9) total += 2 * (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (energy * kBlock);
  }
  return blocks ? total / static_cast<double>(blocks) : 0;
}

// Waits (at most 30 s) until the last second of a growing recording's track
// carries the tone.
inline bool tone_arrives(const std::filesystem::path& file, int index, double hz) {
  return qm::testing::eventually(
      [&] {
        auto samples = audio_samples(file, index, 1.0);
        return samples && samples->size() >= 48000 && tone_share(*samples, hz) > 0.5;
      },
      std::chrono::seconds(30));
}

// Waits (at most 30 s) until the last second of a growing recording's track
// is silent.
inline bool silence_arrives(const std::filesystem::path& file, int index) {
  return qm::testing::eventually(
      [&] {
        auto samples = audio_samples(file, index, 1.0);
        double energy = 0;
        if (samples)
          for (float x : *samples) energy += double(x) * x;
        return samples && samples->size() >= 48000 && energy / static_cast<double>(samples->size()) < 1e-6;
      },
      std::chrono::seconds(30));
}

// Each video frame's mean luma (16 is black in the partial range the
// recordings use) and its mean difference from the frame before it.
struct FrameLuma {
  double mean = 0;
  double change = 0;
};
inline Result<std::vector<FrameLuma>> frame_luma(const std::filesystem::path& file) {
  std::string out = TRY(run_tool({"ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=" + file.string() + ",signalstats",
                                  "-show_entries", "frame_tags=lavfi.signalstats.YAVG,lavfi.signalstats.YDIF", "-of",
                                  "csv=p=0"}));
  std::vector<FrameLuma> frames;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    FrameLuma f;
    if (std::sscanf(line.c_str(), "%lf,%lf", &f.mean, &f.change) >= 1) frames.push_back(f);
  }
  return frames;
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
