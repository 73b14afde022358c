// What taking in an export request costs as it grows: the window's message
// read as the bridge reads it (nesting bounded) and its spec decoded by the
// export's decoder, alone and after the dispatcher has taken the argument
// whole as the export commands have it taken, at 3,000, 30,000 and 300,000
// segments, against the plain parse of the same text. The cost per segment must not grow with
// the request: the ratio to the plain parse stays the same at every size.
// (A request past the limit is refused by its size before it is decoded:
// the decode is timed here on a spec read without that check.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "capture/store/clip_records.h"
#include "capture/store/export_spec.h"
#include "commands/dispatcher.h"
#include "commands/object_argument.h"
#include "util/json_depth.h"
#include "util/record_codec.h"
#include "util/record_table.h"

namespace {

std::string message(std::int64_t segments) {
  std::string text = R"({"t":"token","cmd":"clip_export","args":{"spec":{"clips":[{"filePath":"/tmp/a.mp4","segments":[)";
  for (std::int64_t i = 0; i < segments; ++i) {
    if (i > 0) text += ',';
    text += R"({"start":)" + std::to_string(i) + R"(,"end":)" + std::to_string(i) + ".5}";
  }
  text += R"(]}],"filename":"reel"}}})";
  return text;
}

const std::string& message_of(std::int64_t segments) {
  static std::map<std::int64_t, std::string> made;
  auto [at, fresh] = made.try_emplace(segments);
  if (fresh) at->second = message(segments);
  return at->second;
}

void BM_BridgeReadAndSpecDecode(benchmark::State& state) {
  const std::string& text = message_of(state.range(0));
  for (auto _ : state) {
    auto parsed = qm::json_parse_depth_limited(text);
    if (!parsed.value) state.SkipWithError("the message does not parse");
    const qm::Json& spec = (*parsed.value)["args"]["spec"];
    auto decoded = qm::record::read<qm::capture::ExportSpec>(spec, qm::capture::kClipRecordLimits);
    if (!decoded || decoded->clips[0].segments.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("the spec does not decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeReadAndSpecDecode)->Arg(3'000)->Arg(30'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

struct SpecArgs {
  qm::commands::ObjectArgument spec;
};

const qm::record::Codec& codec_for(qm::record::Tag<SpecArgs>) {
  static const qm::record::RecordCodec codec("SpecArgs", {qm::record::required<&SpecArgs::spec>("spec")});
  return codec;
}

void BM_BridgeReadArgumentAndSpecDecode(benchmark::State& state) {
  const std::string& text = message_of(state.range(0));
  for (auto _ : state) {
    auto parsed = qm::json_parse_depth_limited(text);
    if (!parsed.value) state.SkipWithError("the message does not parse");
    qm::shell::Invocation invocation;
    invocation.command = "clip_export";
    invocation.payload = std::move((*parsed.value)["args"]);
    qm::commands::CommandContext context({}, invocation);
    SpecArgs args;
    if (!context.decode_args(qm::record::codec_of<SpecArgs>(), &args)) state.SkipWithError("the argument is refused");
    auto decoded = qm::record::read<qm::capture::ExportSpec>(args.spec.value, qm::capture::kClipRecordLimits);
    if (!decoded || decoded->clips[0].segments.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("the spec does not decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeReadArgumentAndSpecDecode)->Arg(3'000)->Arg(30'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

void BM_PlainParse(benchmark::State& state) {
  const std::string& text = message_of(state.range(0));
  for (auto _ : state) {
    qm::Json parsed = qm::Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainParse)->Arg(3'000)->Arg(30'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

class PerSegment : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns_per_segment;  // by benchmark name with its size
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end() && items->second > 0) ns_per_segment[run.benchmark_name()] = 1e9 / items->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerSegment reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"3000", "30000", "300000"}) {
    const double ours = reporter.ns_per_segment[std::string("BM_BridgeReadAndSpecDecode/") + size];
    const double taken = reporter.ns_per_segment[std::string("BM_BridgeReadArgumentAndSpecDecode/") + size];
    const double plain = reporter.ns_per_segment[std::string("BM_PlainParse/") + size];
    std::printf("%7s segments: %.0f ns a segment read and decoded, %.0f ns with the argument taken first, %.0f ns "
                "plain parse; ratios %.2f and %.2f\n",
                size, ours, taken, plain, plain > 0 ? ours / plain : 0.0, plain > 0 ? taken / plain : 0.0);
  }
  std::printf("target: the ratio stays the same at every size (linear in the request)\n");
  benchmark::Shutdown();
  return 0;
}
