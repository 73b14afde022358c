// Finding the processes of one name pass after pass, reading again only
// what may have changed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "platform/named_process_watch.h"

namespace qm::platform {
namespace {

using std::chrono::seconds;

// A table of processes the test changes between passes, counting reads.
struct Table {
  std::map<std::uint32_t, ProcessInfo> processes;
  std::map<std::uint32_t, std::uint64_t> entries;
  std::map<std::uint32_t, int> reads;
  std::chrono::nanoseconds now = seconds(1000);

  void add(std::uint32_t pid, std::string comm, std::chrono::nanoseconds started, std::uint64_t entry) {
    ProcessInfo info;
    info.pid = pid;
    info.comm = std::move(comm);
    info.name = info.comm;
    info.started = started;
    processes[pid] = info;
    entries[pid] = entry;
  }
  NamedProcessWatchSources sources() {
    return {[this] {
              std::vector<ProcessEntry> out;
              for (auto [pid, entry] : entries) out.push_back({pid, entry});
              return out;
            },
            [this](std::uint32_t pid) -> std::optional<ProcessInfo> {
              ++reads[pid];
              auto it = processes.find(pid);
              if (it == processes.end()) return std::nullopt;
              return it->second;
            },
            [this] { return now; }};
  }
};

std::vector<std::uint32_t> pids(const std::vector<ProcessInfo>& found) {
  std::vector<std::uint32_t> out;
  for (const auto& p : found) out.push_back(p.pid);
  return out;
}

TEST(NamedProcessWatch, ReadsAgainOnlyWhatMayHaveChanged) {
  Table table;
  table.add(10, "bash", seconds(100), 1);            // settled long ago
  table.add(11, "wine64-preloader", seconds(990), 2);  // started 10 s ago
  table.add(12, "deadlock.exe", seconds(200), 3);
  NamedProcessWatch watch("deadlock.exe", table.sources());

  EXPECT_EQ(pids(watch.find()), (std::vector<std::uint32_t>{12}));
  // The young loader renames itself; the settled shell is not read again,
  // the named process is read every pass.
  table.processes[11].comm = "Deadlock.EXE";
  table.now += seconds(5);
  EXPECT_EQ(pids(watch.find()), (std::vector<std::uint32_t>{11, 12}));
  EXPECT_EQ(table.reads[10], 1);
  EXPECT_EQ(table.reads[11], 2);
  EXPECT_EQ(table.reads[12], 2);

  // An id taken by a new process has a new entry: it is read afresh.
  table.add(10, "deadlock.exe", seconds(1004), 9);
  EXPECT_EQ(pids(watch.find()), (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_EQ(table.reads[10], 2);
}

TEST(NamedProcessWatch, AProcessRenamedLongAfterItsStartIsFoundByTheNextWholePass) {
  Table table;
  table.add(20, "launcher", seconds(10), 1);
  NamedProcessWatch watch("deadlock.exe", table.sources());
  EXPECT_TRUE(watch.find().empty());
  table.processes[20].comm = "deadlock.exe";
  // The first pass was a whole one; the next whole one finds it.
  unsigned passes = 1;
  for (bool found = false; !found;) {
    found = !watch.find().empty();
    ++passes;
    ASSERT_LE(passes, NamedProcessWatch::kWholePassEvery + 1);
  }
  EXPECT_EQ(passes, NamedProcessWatch::kWholePassEvery + 1);
  EXPECT_EQ(table.reads[20], 2);
}

// The real /proc: a child that names itself after the first pass saw it.
TEST(NamedProcessWatch, FindsARealChildThatRenamesItself) {
  auto child = ChildProcess::spawn({.argv = {"bash", "-c", "read -t 30 line; exec -a qm-watch-probe.exe sleep 30"}, .in = Stdio::Pipe});
  ASSERT_TRUE(child) << child.error();
  const auto pid = static_cast<std::uint32_t>(child->pid());
  NamedProcessWatch watch("qm-watch-probe.exe");
  EXPECT_TRUE(watch.find().empty());
  ASSERT_TRUE(child->write_stdin("go\n"));
  EXPECT_TRUE(qm::testing::eventually([&] {
    auto named = watch.find();
    return !named.empty() && named.front().pid == pid;
  }));
  child->kill();
  (void)child->wait();
}

}  // namespace
}  // namespace qm::platform
