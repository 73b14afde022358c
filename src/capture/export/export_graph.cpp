#include "capture/export/export_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "capture/ffmpeg/command.h"
#include "capture/ffmpeg/number_text.h"
#include "capture/ffmpeg/probe.h"
#include "capture/store/clip_metadata.h"
#include "capture/store/clip_rows.h"

namespace qm::capture {
namespace {

constexpr double kUnityTolerance = 0.000001;

std::optional<ClipRecord> row_of(ClipStore* store, const std::string& path) {
  if (!store) return std::nullopt;
  return clip_find_by_path(*store, path);
}

std::uint32_t even_side(std::int64_t side) {
  if (side < 3) return 2;
  const auto capped = std::min<std::int64_t>(side, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(capped) & ~1u;
}

std::uint32_t whole_fps(double fps) {
  const double rounded = std::round(fps);  // halves away from zero
  if (!(rounded > 0)) return 0;
  if (rounded >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

bool is_unity(double gain) { return std::abs(gain - 1.0) < kUnityTolerance; }

struct SourceTrack {
  std::size_t stream = 0;
  std::string label;
};

// The streams that take part in per-track audio: a lone stream, or every
// stream after the recording's pre-mixed stream 0.
std::vector<SourceTrack> source_tracks(const std::vector<std::string>& labels) {
  std::vector<SourceTrack> out;
  if (labels.size() == 1) out.push_back({0, labels[0]});
  for (std::size_t k = 1; k < labels.size(); ++k) out.push_back({k, labels[k]});
  return out;
}

struct PlanTrack {
  std::string label;
  double gain = 1.0;
  std::vector<std::optional<std::size_t>> streams;  // one per input
};

struct AudioPlan {
  std::vector<PlanTrack> tracks;
  bool mix_mode = false;
  bool raw = false;
};

AudioPlan plan_with_spec(const AudioSpec& audio, const std::vector<std::vector<std::string>>& labels, bool mix_down) {
  AudioPlan plan;
  plan.mix_mode = mix_down || audio.layout == AudioLayout::Mix;
  std::vector<std::vector<SourceTrack>> tracks_of;
  std::vector<std::string> candidates;
  for (const auto& input_labels : labels) {
    tracks_of.push_back(source_tracks(input_labels));
    for (const SourceTrack& track : tracks_of.back())
      if (std::find(candidates.begin(), candidates.end(), track.label) == candidates.end())
        candidates.push_back(track.label);
  }
  bool dropped = false;
  for (const std::string& label : candidates) {
    double gain = 1.0;
    auto level = std::find_if(audio.tracks.begin(), audio.tracks.end(),
                              [&](const TrackLevel& t) { return t.label == label; });
    if (level != audio.tracks.end()) {
      if (level->muted || level->gain <= 0) {
        dropped = true;
        continue;
      }
      gain = std::min(level->gain, 1.0);  // an export never amplifies
    }
    PlanTrack track{label, gain, {}};
    for (const auto& input_tracks : tracks_of) {
      auto match = std::find_if(input_tracks.begin(), input_tracks.end(),
                                [&](const SourceTrack& t) { return t.label == label; });
      track.streams.push_back(match == input_tracks.end() ? std::nullopt : std::optional(match->stream));
    }
    plan.tracks.push_back(std::move(track));
  }
  const bool all_unity =
      std::all_of(plan.tracks.begin(), plan.tracks.end(), [](const PlanTrack& t) { return is_unity(t.gain); });
  if (plan.mix_mode && !plan.tracks.empty() && !dropped && all_unity) {
    // Nothing to change: the recording's own pre-mixed stream serves. An
    // input without audio has no stream 0 and takes silence.
    PlanTrack mix{"Mix", 1.0, {}};
    for (const auto& input_labels : labels)
      mix.streams.push_back(input_labels.empty() ? std::nullopt : std::optional<std::size_t>(0));
    plan.tracks = {std::move(mix)};
  }
  return plan;
}

AudioPlan plan_raw(const std::vector<std::vector<std::string>>& labels, bool mix_down) {
  AudioPlan plan;
  plan.raw = true;
  std::size_t widest = 0;
  for (const auto& input_labels : labels) widest = std::max(widest, input_labels.size());
  const std::size_t count = mix_down ? 1 : widest;
  for (std::size_t k = 0; k < count; ++k) {
    PlanTrack track{fmt::format("Track {}", k), 1.0, {}};
    for (const auto& input_labels : labels)
      track.streams.push_back(input_labels.size() > k ? std::optional(k) : std::nullopt);
    plan.tracks.push_back(std::move(track));
  }
  return plan;
}

std::string bracketed(std::string_view label) { return fmt::format("[{}]", label); }

// A clip of more kept segments than this is cut in one pass over its input:
// a chain of its own for every segment would hand every frame of the input
// to every chain, which grows with the square of a long reel.
constexpr std::size_t kChainedSegmentsMax = 16;

// The filters of the segments, in reel order, and the concat inputs they
// feed: "[v{n}]" then "[a{n}_{t}]" for each plan track.
struct GraphBuild {
  const AudioPlan& plan;
  std::size_t silence_input;
  const ExportEncode& encode;
  std::vector<std::string> filters;
  std::string joined;
  std::size_t segments = 0;
  std::size_t passes = 0;  // names the pieces of each one-pass cut

  std::string normalise() const {
    return fmt::format("scale={}:{}:force_original_aspect_ratio=decrease,pad={}:{}:(ow-iw)/2:(oh-ih)/2,setsar=1,fps={},"
                       "format=yuv420p",
                       encode.width, encode.height, encode.width, encode.height, encode.fps);
  }

  // Each segment trimmed, timed from 0 and scaled on its own. `input` is
  // the ffmpeg input the cuts are timed in, `source` the file's place in
  // the audio plan; a segment's silence is as long as the segment asked.
  void chain_each(std::size_t input, std::size_t source, const std::vector<Segment>& kept,
                  const std::vector<Segment>& asked) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const Segment& s = kept[k];
      const std::string start = seconds_text(s.start), end = seconds_text(s.end);
      filters.push_back(fmt::format("[{}:v:0]trim=start={}:end={},setpts=PTS-STARTPTS,{}[v{}]", input, start, end,
                                    normalise(), segments));
      joined += fmt::format("[v{}]", segments);
      for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
        const std::string label = fmt::format("a{}_{}", segments, t);
        if (auto stream = plan.tracks[t].streams[source])
          filters.push_back(fmt::format("[{}:a:{}]atrim=start={}:end={},asetpts=PTS-STARTPTS,aresample=async=1[{}]",
                                        input, *stream, start, end, label));
        else
          filters.push_back(fmt::format("[{}:a]atrim=0:{},asetpts=PTS-STARTPTS[{}]", silence_input,
                                        seconds_text(asked[k].end - asked[k].start), label));
        joined += bracketed(label);
      }
      ++segments;
    }
  }

  // The input scaled once and split at the segments' ends (segment and
  // asegment send every frame to exactly one piece); the pieces between
  // segments go to a sink. Segments that overlap an earlier one are cut
  // from a further pass of their own, so every segment is still a piece.
  void cut_in_one_pass(std::size_t input, std::size_t source, const std::vector<Segment>& kept,
                       const std::vector<Segment>& asked) {
    std::vector<std::vector<std::size_t>> layers;  // indices into `kept`, each layer free of overlaps
    for (std::size_t k = 0; k < kept.size(); ++k) {
      auto fits = std::find_if(layers.begin(), layers.end(),
                               [&](const auto& layer) { return kept[layer.back()].end <= kept[k].start; });
      if (fits != layers.end()) fits->push_back(k);
      else layers.push_back({k});
    }
    const std::size_t first = segments;
    for (const auto& layer : layers) cut_layer(input, source, kept, asked, layer, first);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      joined += fmt::format("[v{}]", first + k);
      for (std::size_t t = 0; t < plan.tracks.size(); ++t) joined += fmt::format("[a{}_{}]", first + k, t);
    }
    segments += kept.size();
  }

  void cut_layer(std::size_t input, std::size_t source, const std::vector<Segment>& kept,
                 const std::vector<Segment>& asked, const std::vector<std::size_t>& layer, std::size_t first) {
    const std::size_t pass = passes++;
    // The cut points, and for each piece between two of them the segment it
    // is (or none for a gap).
    std::vector<double> points;
    std::vector<std::optional<std::size_t>> pieces = {std::nullopt};
    for (std::size_t k : layer) {
      if (points.empty() || points.back() != kept[k].start) {
        points.push_back(kept[k].start);
        pieces.push_back(std::nullopt);
      }
      pieces.back() = k;
      points.push_back(kept[k].end);
      pieces.push_back(std::nullopt);
    }
    std::string timestamps;
    for (double point : points) timestamps += (timestamps.empty() ? "" : "|") + seconds_text(point);

    auto split = [&](const std::string& head, const std::string& splitter, const std::string& name,
                     const std::string& restart, const std::string& sink, auto target) {
      std::string outputs;
      for (std::size_t j = 0; j < pieces.size(); ++j) outputs += fmt::format("[{}{}]", name, j);
      filters.push_back(fmt::format("{},{}=timestamps={}{}", head, splitter, timestamps, outputs));
      for (std::size_t j = 0; j < pieces.size(); ++j) {
        if (pieces[j]) filters.push_back(fmt::format("[{}{}]{}[{}]", name, j, restart, target(first + *pieces[j])));
        else filters.push_back(fmt::format("[{}{}]{}", name, j, sink));
      }
    };
    split(fmt::format("[{}:v:0]{}", input, normalise()), "segment", fmt::format("cut{}v", pass), "setpts=PTS-STARTPTS",
          "nullsink", [](std::size_t n) { return fmt::format("v{}", n); });
    for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
      const auto target = [t](std::size_t n) { return fmt::format("a{}_{}", n, t); };
      if (auto stream = plan.tracks[t].streams[source]) {
        split(fmt::format("[{}:a:{}]aresample=async=1", input, *stream), "asegment", fmt::format("cut{}a{}_", pass, t),
              "asetpts=PTS-STARTPTS", "anullsink", target);
        continue;
      }
      // Silence as long as the layer's segments together, cut at their sums.
      double total = 0;
      std::string sums;
      for (std::size_t i = 0; i < layer.size(); ++i) {
        total += asked[layer[i]].end - asked[layer[i]].start;
        if (i + 1 < layer.size()) sums += (sums.empty() ? "" : "|") + seconds_text(total);
      }
      std::string outputs;
      for (std::size_t i = 0; i < layer.size(); ++i) outputs += fmt::format("[cut{}s{}_{}]", pass, t, i);
      filters.push_back(layer.size() == 1
                            ? fmt::format("[{}:a]atrim=0:{},asetpts=PTS-STARTPTS{}", silence_input, seconds_text(total),
                                          outputs)
                            : fmt::format("[{}:a]atrim=0:{},asetpts=PTS-STARTPTS,asegment=timestamps={}{}",
                                          silence_input, seconds_text(total), sums, outputs));
      for (std::size_t i = 0; i < layer.size(); ++i)
        filters.push_back(fmt::format("[cut{}s{}_{}]asetpts=PTS-STARTPTS[{}]", pass, t, i, target(first + layer[i])));
    }
  }
};

// Each clip's spans are cut from inputs that ffmpeg seeks to just before
// them, so a span costs the same wherever it lies in its file: spans closer
// than this share one input (past a couple of seconds, decoding the gap and
// splitting the picture between the spans cost more than another input of
// the same file), and a reel of more clips than kSeekInputsMax reads each file from
// its start as one input, as ffmpeg would otherwise hold too many open.
constexpr double kSeekJoinGapSeconds = 2;
constexpr std::size_t kSeekInputsMax = 32;
// The seek lands a little before the first span, on a whole second: the
// audio decoder is settled by the span's start, and the span's times less
// a whole second are the same instants in every time base.
constexpr double kSeekLeadSeconds = 0.1;
// Read this much past the last span of an input; the trims cut exactly.
constexpr double kSeekTailSeconds = 0.5;

// A time as ffmpeg reads the text seconds_text writes: whole microseconds,
// the digits after the sixth decimal dropped.
std::int64_t ffmpeg_micros(double seconds) {
  const std::string text = seconds_text(seconds);
  std::int64_t micros = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] != '.'; ++at) micros = micros * 10 + (text[at] - '0');
  micros *= 1'000'000;
  std::int64_t place = 100'000;
  for (++at; at < text.size() && place > 0; ++at, place /= 10) micros += place * (text[at] - '0');
  return micros;
}

// One ffmpeg input: a whole file, or the part from `from` (whole seconds) on
// for `length` seconds.
struct ExportInput {
  std::size_t source = 0;  // the file's place in export_inputs, for the audio plan
  std::string path;
  std::optional<std::int64_t> from;
  double length = 0;
};

// A clip's kept spans from `first` to before `last` (in start order), cut
// from input `input`.
struct SpanWindow {
  std::size_t first = 0, last = 0;
  std::size_t input = 0;
};

struct SeekPlan {
  std::vector<ExportInput> inputs;
  std::vector<std::vector<SpanWindow>> windows;  // per clip of the spec
};

SeekPlan seek_plan(const std::vector<std::vector<Segment>>& kept, const std::vector<ExportClip>& clips,
                   const std::map<std::string, std::size_t>& source_of) {
  SeekPlan plan;
  plan.windows.resize(clips.size());
  if (clips.size() > kSeekInputsMax) {
    for (const std::string& path : export_inputs(clips)) plan.inputs.push_back({source_of.at(path), path, {}, 0});
    for (std::size_t c = 0; c < clips.size(); ++c)
      if (!kept[c].empty()) plan.windows[c].push_back({0, kept[c].size(), source_of.at(clips[c].file_path)});
    return plan;
  }
  // Where a clip's spans part: every gap wider than the join gap, the widest
  // first, as long as the inputs stay within the most.
  struct Gap {
    double width;
    std::size_t clip, before;
  };
  std::vector<Gap> gaps;
  std::size_t windows = 0;
  for (std::size_t c = 0; c < kept.size(); ++c) {
    if (kept[c].empty()) continue;
    ++windows;
    double reach = kept[c][0].end;
    for (std::size_t k = 1; k < kept[c].size(); ++k) {
      if (kept[c][k].start - reach > kSeekJoinGapSeconds) gaps.push_back({kept[c][k].start - reach, c, k});
      reach = std::max(reach, kept[c][k].end);
    }
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.width > b.width; });
  gaps.resize(std::min(gaps.size(), kSeekInputsMax - windows));
  std::vector<std::vector<std::size_t>> parts(kept.size());
  for (const Gap& gap : gaps) parts[gap.clip].push_back(gap.before);
  for (std::size_t c = 0; c < kept.size(); ++c) {
    if (kept[c].empty()) continue;
    std::sort(parts[c].begin(), parts[c].end());
    parts[c].push_back(kept[c].size());
    std::size_t first = 0;
    for (std::size_t last : parts[c]) {
      double start = kept[c][first].start, end = kept[c][first].end;
      for (std::size_t k = first; k < last; ++k) end = std::max(end, kept[c][k].end);
      const auto from = static_cast<std::int64_t>(std::max(0.0, std::floor(start - kSeekLeadSeconds)));
      const double reach = static_cast<double>(ffmpeg_micros(end) - from * 1'000'000) / 1e6;
      plan.windows[c].push_back({first, last, plan.inputs.size()});
      plan.inputs.push_back({source_of.at(clips[c].file_path), clips[c].file_path, from, reach + kSeekTailSeconds});
      first = last;
    }
  }
  return plan;
}

// A span in the times of an input that starts `from` seconds into the file.
Segment span_in_input(const Segment& span, std::optional<std::int64_t> from) {
  if (!from) return span;
  const std::int64_t shift = *from * 1'000'000;
  return {static_cast<double>(ffmpeg_micros(span.start) - shift) / 1e6,
          static_cast<double>(ffmpeg_micros(span.end) - shift) / 1e6};
}

}  // namespace

SourceSummary export_source_summary(ClipStore* store, const std::vector<ExportClip>& clips,
                                    std::uint32_t default_width, std::uint32_t default_height,
                                    std::uint32_t default_fps) {
  struct Measured {
    std::int64_t width, height;
    double fps;
  };
  std::vector<Measured> measured;
  for (const std::string& path : export_inputs(clips)) {
    auto row = row_of(store, path);
    if (!row || !row->width || !row->height || *row->width <= 0 || *row->height <= 0) continue;
    measured.push_back({*row->width, *row->height, row->fps.value_or(0.0)});
  }
  if (measured.empty()) return {default_width, default_height, default_fps, false};

  const Measured& first = measured.front();
  bool mixed = false;
  for (const Measured& m : measured)
    if (m.width != first.width || m.height != first.height) mixed = true;
  if (!mixed)
    for (const Measured& m : measured)
      if (whole_fps(m.fps) != whole_fps(first.fps)) mixed = true;

  const Measured& smallest = *std::min_element(measured.begin(), measured.end(), [](const Measured& a, const Measured& b) {
    return a.height != b.height ? a.height < b.height : a.width < b.width;
  });
  double fastest = 0;
  for (const Measured& m : measured) fastest = std::max(fastest, m.fps);
  std::uint32_t fps = whole_fps(fastest);
  if (fps == 0) fps = default_fps;
  return {even_side(smallest.width), even_side(smallest.height), fps, mixed};
}

std::vector<std::string> export_inputs(const std::vector<ExportClip>& clips) {
  std::vector<std::string> inputs;
  for (const ExportClip& clip : clips)
    if (std::find(inputs.begin(), inputs.end(), clip.file_path) == inputs.end()) inputs.push_back(clip.file_path);
  return inputs;
}

std::vector<std::string> export_audio_labels(ClipStore* store, const std::string& path) {
  if (auto row = row_of(store, path); row && row->audio_tracks && !row->audio_tracks->empty())
    return *row->audio_tracks;
  // A file the probe found no audio stream in has no labels: its tracks take
  // silence rather than naming a stream that is not there.
  if (auto probe = media_probe(path)) return audio_track_labels_build(probe->audio_titles);
  return {"Audio"};
}

namespace {

// Each clip's spans that keep something, in the order the reel joins them.
std::vector<std::vector<Segment>> kept_spans(const ExportSpec& spec) {
  std::vector<std::vector<Segment>> kept(spec.clips.size());
  for (std::size_t c = 0; c < spec.clips.size(); ++c) {
    for (const Segment& s : spec.clips[c].segments)
      if (s.end > s.start) kept[c].push_back(s);
    std::stable_sort(kept[c].begin(), kept[c].end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
  }
  return kept;
}

}  // namespace

std::optional<ExportCopyPlan> export_copy_plan(const ExportSpec& spec,
                                               const std::vector<std::vector<std::string>>& labels, bool mix_down) {
  const AudioPlan audio = spec.audio ? plan_with_spec(*spec.audio, labels, mix_down) : plan_raw(labels, mix_down);
  // Two tracks or more are mixed into a track of their own.
  if (audio.tracks.size() >= 2 && !audio.raw) return std::nullopt;
  ExportCopyPlan plan;
  plan.sources = export_inputs(spec.clips);
  for (const PlanTrack& track : audio.tracks) {
    if (!is_unity(track.gain)) return std::nullopt;
    ExportCopyTrack copy;
    if (!audio.raw) copy.title = track.label;
    for (const auto& stream : track.streams) {
      if (!stream) return std::nullopt;
      copy.streams.push_back(*stream);
    }
    plan.tracks.push_back(std::move(copy));
  }
  std::map<std::string, std::size_t> source_of;
  for (std::size_t i = 0; i < plan.sources.size(); ++i) source_of[plan.sources[i]] = i;
  const std::vector<std::vector<Segment>> kept = kept_spans(spec);
  for (std::size_t c = 0; c < spec.clips.size(); ++c)
    for (const Segment& span : kept[c]) plan.spans.push_back({source_of.at(spec.clips[c].file_path), span});
  return plan;
}

std::vector<std::string> export_ffmpeg_args_from_labels(const ExportSpec& spec,
                                                        const std::vector<std::vector<std::string>>& labels,
                                                        const ExportEncode& encode,
                                                        const std::filesystem::path& output) {
  const std::vector<std::string> sources = export_inputs(spec.clips);
  std::map<std::string, std::size_t> source_of;
  for (std::size_t i = 0; i < sources.size(); ++i) source_of[sources[i]] = i;
  const std::vector<std::vector<Segment>> kept = kept_spans(spec);
  const SeekPlan seeks = seek_plan(kept, spec.clips, source_of);

  const AudioPlan plan = spec.audio ? plan_with_spec(*spec.audio, labels, encode.mix_down) : plan_raw(labels, encode.mix_down);
  const std::size_t silence_input = seeks.inputs.size();
  const bool needs_silence = std::any_of(plan.tracks.begin(), plan.tracks.end(), [](const PlanTrack& t) {
    return std::any_of(t.streams.begin(), t.streams.end(), [](const auto& s) { return !s.has_value(); });
  });

  GraphBuild build{plan, silence_input, encode};
  for (std::size_t c = 0; c < spec.clips.size(); ++c)
    for (const SpanWindow& window : seeks.windows[c]) {
      const ExportInput& input = seeks.inputs[window.input];
      const std::vector<Segment> asked(kept[c].begin() + window.first, kept[c].begin() + window.last);
      std::vector<Segment> cuts;
      for (const Segment& span : asked) cuts.push_back(span_in_input(span, input.from));
      if (cuts.size() > kChainedSegmentsMax) build.cut_in_one_pass(window.input, input.source, cuts, asked);
      else build.chain_each(window.input, input.source, cuts, asked);
    }
  std::vector<std::string>& filters = build.filters;
  const std::string& joined = build.joined;
  const std::size_t n = build.segments;

  std::string join_outputs = "[outv]";
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) join_outputs += fmt::format("[outa{}]", t);
  filters.push_back(fmt::format("{}concat=n={}:v=1:a={}{}", joined, n, plan.tracks.size(), join_outputs));

  std::vector<std::string> current;
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
    current.push_back(fmt::format("outa{}", t));
    if (!is_unity(plan.tracks[t].gain)) {
      filters.push_back(fmt::format("[outa{}]volume={:.4f}[lvl{}]", t, plan.tracks[t].gain, t));
      current.back() = fmt::format("lvl{}", t);
    }
  }

  std::vector<std::string> audio_maps;
  const bool mixed_out = plan.tracks.size() >= 2 && !plan.raw;
  if (mixed_out) {
    std::string mix_inputs;
    if (plan.mix_mode) {
      for (const std::string& label : current) mix_inputs += bracketed(label);
    } else {
      for (std::size_t t = 0; t < current.size(); ++t) {
        filters.push_back(fmt::format("[{}]asplit=2[mix{}][stem{}]", current[t], t, t));
        mix_inputs += fmt::format("[mix{}]", t);
      }
    }
    filters.push_back(
        fmt::format("{}amix=inputs={}:normalize=0:dropout_transition=0[outmix]", mix_inputs, plan.tracks.size()));
    audio_maps.push_back("[outmix]");
    if (!plan.mix_mode)
      for (std::size_t t = 0; t < plan.tracks.size(); ++t) audio_maps.push_back(fmt::format("[stem{}]", t));
  } else {
    for (const std::string& label : current) audio_maps.push_back(bracketed(label));
  }

  std::string graph;
  for (const std::string& filter : filters) graph += (graph.empty() ? "" : ";") + filter;

  std::vector<std::string> args;
  for (const ExportInput& input : seeks.inputs) {
    if (input.from) {
      if (*input.from > 0) args.insert(args.end(), {"-ss", std::to_string(*input.from)});
      args.insert(args.end(), {"-t", seconds_text(input.length)});
    }
    args.insert(args.end(), {"-i", ffmpeg_file_arg(input.path)});
  }
  if (needs_silence) args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000"});
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[outv]"});
  for (const std::string& map : audio_maps) args.insert(args.end(), {"-map", map});
  args.insert(args.end(), {"-c:v", encode.video_encoder});
  args.insert(args.end(), encode.video_args.begin(), encode.video_args.end());
  if (!audio_maps.empty()) {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", encode.audio_bitrate});
    if (!plan.raw) {
      // The MP4 muxer keeps a stream's title only as its handler name, which
      // is what the clip probe reads back.
      std::size_t i = 0;
      auto title = [&](const std::string& text) {
        const std::string stream = fmt::format("-metadata:s:a:{}", i++);
        args.insert(args.end(), {stream, "title=" + text, stream, "handler_name=" + text});
      };
      if (mixed_out) title("Mix");
      if (!mixed_out || !plan.mix_mode)
        for (const PlanTrack& track : plan.tracks) title(track.label);
    }
  }
  args.insert(args.end(), {"-movflags", "+faststart", "-y", ffmpeg_file_arg(output)});
  return args;
}

std::vector<std::string> export_ffmpeg_args_build(const ExportSpec& spec, ClipStore* store,
                                                  const ExportEncode& encode, const std::filesystem::path& output) {
  std::vector<std::vector<std::string>> labels;
  for (const std::string& input : export_inputs(spec.clips)) labels.push_back(export_audio_labels(store, input));
  return export_ffmpeg_args_from_labels(spec, labels, encode, output);
}

}  // namespace qm::capture
