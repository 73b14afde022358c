// What one log event costs through the program's five layers, next to the
// same event through spdlog with the same five sinks, measured in the same
// run: a console on standard output (to /dev/null), a ring of the last
// 4000 records, the interface and telemetry (nothing listens, as in a
// start in the tray; telemetry takes warnings only) and the session file.
// The file is spdlog's in two ways: behind a writer thread, as ours is (the
// reference of the goal), and written by the logging thread itself, for
// the record. spdlog into a null sink is printed as the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "diag/log_file_writer.h"
#include "diag/log_layers.h"
#include "diag/log_level.h"
#include "support/fastest_runs.h"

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

// A sink nobody listens to, as the interface's and telemetry's forwarders.
class UnheardSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg&) override {}
  void flush_() override {}
};

// Hands each record to a logger whose file is written by a thread of its own.
class WriterThreadSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit WriterThreadSink(std::shared_ptr<spdlog::logger> file) : file_(std::move(file)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override { file_->log(msg.time, msg.source, msg.level, msg.payload); }
  void flush_() override {}

 private:
  std::shared_ptr<spdlog::logger> file_;
};

std::shared_ptr<spdlog::logger> spdlog_five_sinks(bool file_on_writer_thread) {
  const auto folder = std::filesystem::temp_directory_path();
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4000);
  ring->set_level(spdlog::level::debug);
  sinks.push_back(ring);
  sinks.push_back(std::make_shared<UnheardSink>());
  auto telemetry = std::make_shared<UnheardSink>();
  telemetry->set_level(spdlog::level::warn);
  sinks.push_back(telemetry);
  if (file_on_writer_thread) {
    static auto pool = std::make_shared<spdlog::details::thread_pool>(128'000, 1);
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "qm-bench-spdlog-async.log").string(), true);
    auto writer = std::make_shared<spdlog::async_logger>("file", file, pool, spdlog::async_overflow_policy::overrun_oldest);
    sinks.push_back(std::make_shared<WriterThreadSink>(writer));
  } else {
    sinks.push_back(
        std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "qm-bench-spdlog-sync.log").string(), true));
  }
  auto logger = std::make_shared<spdlog::logger>("bench", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::debug);
  return logger;
}

void spdlog_info(benchmark::State& state, spdlog::logger& logger) {
  QuietStdout quiet;
  std::uint64_t n = 0;
  for (auto _ : state) logger.info("poller tick n={} state={}", ++n, "in_match");
}

void BM_SpdlogFiveSinksWriterThreadInfo(benchmark::State& state) {
  static auto logger = spdlog_five_sinks(true);
  spdlog_info(state, *logger);
}

void BM_SpdlogFiveSinksInfo(benchmark::State& state) {
  static auto logger = spdlog_five_sinks(false);
  spdlog_info(state, *logger);
}

void BM_SpdlogNullSinkInfo(benchmark::State& state) {
  static auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(spdlog::level::info);
  std::uint64_t n = 0;
  for (auto _ : state) logger->info("poller tick n={} state={}", ++n, "in_match");
}

BENCHMARK(BM_ProgramInfo);
BENCHMARK(BM_ProgramDebugFileAtInfo);
BENCHMARK(BM_SpdlogFiveSinksWriterThreadInfo);
BENCHMARK(BM_SpdlogFiveSinksInfo);
BENCHMARK(BM_SpdlogNullSinkInfo);

// Prints the ratios from each benchmark's fastest repetition.
void print_ratios(const std::map<std::string, double>& fastest) {
  auto at = [&](const char* name) {
    auto it = fastest.find(name);
    return it == fastest.end() ? 0.0 : it->second;
  };
  const double ours = at("BM_ProgramInfo"), writer = at("BM_SpdlogFiveSinksWriterThreadInfo");
  if (writer > 0)
    std::printf("ratio INFO through five layers / spdlog's five sinks, its file on a writer thread: %.2fx (goal <= 1.5)\n",
                ours / writer);
  if (at("BM_SpdlogFiveSinksInfo") > 0)
    std::printf("for the record, / spdlog's five sinks with the file written in place: %.2fx\n",
                ours / at("BM_SpdlogFiveSinksInfo"));
  if (at("BM_SpdlogNullSinkInfo") > 0) {
    std::printf("for the record, / spdlog into a null sink: %.1fx\n", ours / at("BM_SpdlogNullSinkInfo"));
    std::printf("for the record, DEBUG (file at info) / spdlog into a null sink: %.1fx\n",
                at("BM_ProgramDebugFileAtInfo") / at("BM_SpdlogNullSinkInfo"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  static std::string repetitions = "--benchmark_repetitions=5";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, repetitions.data());
  int count = static_cast<int>(args.size());
  bench::initialize_interleaved(count, args.data());
  bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter.fastest);
  benchmark::Shutdown();
  if (g_writer) g_writer->stop_and_flush();
  return 0;
}
