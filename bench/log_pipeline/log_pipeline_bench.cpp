// What one log event costs through the program's five layers, next to the
// same event through spdlog into a null sink, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "diag/log_file_writer.h"
#include "diag/log_layers.h"
#include "diag/log_level.h"

namespace {

using namespace qm;

// The console layer writes to standard output; while a benchmark runs it
// goes to /dev/null so the report stays readable.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::shared_ptr<diag::LogFileWriter> g_writer;

void install_program_pipeline() {
  static bool done = false;
  if (done) return;
  done = true;
  auto path = std::filesystem::temp_directory_path() / "qm-bench-log-pipeline.log";
  g_writer = *diag::LogFileWriter::open(path);
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(diag::make_console_layer(false));
  layers.push_back(diag::make_flight_recorder_layer());
  layers.push_back(diag::make_ui_log_layer());
  layers.push_back(diag::make_telemetry_layer());
  layers.push_back(diag::make_session_file_layer(g_writer));
  log::install_layers(std::move(layers));
  diag::set_flight_recorder_forwarder(diag::flight_recorder_on_event);
  // The interface layer finds no main window, as in a start in the tray.
  diag::set_ui_log_forwarder([](const log::Record&) {});
  diag::set_telemetry_forwarder([](const log::Record&) {});
  diag::set_base_log_level(log::Level::Info);
  diag::set_current_log_level(log::Level::Info);
}

void BM_ProgramInfo(benchmark::State& state) {
  install_program_pipeline();
  QuietStdout quiet;
  std::uint64_t n = 0;
  for (auto _ : state)
    log::emit(log::Level::Info, QM_TARGET("bench"), "poller tick", {log::F("n", ++n), log::F("state", "in_match")});
}

void BM_ProgramDebugFileAtInfo(benchmark::State& state) {
  install_program_pipeline();
  QuietStdout quiet;
  std::uint64_t n = 0;
  for (auto _ : state)
    log::emit(log::Level::Debug, QM_TARGET("bench"), "poller tick", {log::F("n", ++n), log::F("state", "in_match")});
}

void BM_SpdlogNullSinkInfo(benchmark::State& state) {
  static auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(spdlog::level::info);
  std::uint64_t n = 0;
  for (auto _ : state) logger->info("poller tick n={} state={}", ++n, "in_match");
}

BENCHMARK(BM_ProgramInfo);
BENCHMARK(BM_ProgramDebugFileAtInfo);
BENCHMARK(BM_SpdlogNullSinkInfo);

// Keeps each run's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double reference = ns_["BM_SpdlogNullSinkInfo"];
    if (reference <= 0) return;
    std::printf("ratio INFO through five layers / spdlog null sink: %.1fx\n", ns_["BM_ProgramInfo"] / reference);
    std::printf("ratio DEBUG (file at info) / spdlog null sink: %.1fx\n",
                ns_["BM_ProgramDebugFileAtInfo"] / reference);
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_writer) g_writer->stop_and_flush();
  return 0;
}
