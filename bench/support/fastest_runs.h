#pragma once
// Ratios between benchmarks on a shared machine: the repetitions of the
// benchmarks alternate, spreading the machine's other load over both sides,
// and each side's fastest repetition (the run least disturbed) counts.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qm::bench {

// benchmark::Initialize with the repetitions interleaved. The arguments
// live to the end of the run, as benchmark::Initialize expects of argv.
inline void initialize_interleaved(int argc, char** argv) {
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  // Real time per iteration of the fastest repetition, by function name.
  std::map<std::string, double> fastest;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      const double time = run.GetAdjustedRealTime();
      if (!fastest.contains(name) || time < fastest[name]) fastest[name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace qm::bench
