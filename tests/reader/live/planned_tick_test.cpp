// A tick reads through the plan the previous tick left: the same documents
// come out as from a tick that reads every field on its own, over every
// scenario of the fake game and the changes its steps make between ticks
// (objects that appear, move and go), and a tick of a game that did not
// change reads in a handful of system calls instead of hundreds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_game/scenarios/scenario_steps.h"
#include "fake_game/scenarios/scenario_world.h"
#include "live_test_support.h"
#include "reader/live/reader_tick.h"
#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_snapshot_json.h"

namespace qm::reader {
namespace {

namespace scenarios = fake_game::scenarios;

class GameWriter final : public scenarios::MemoryWriter {
 public:
  explicit GameWriter(fake_game::FakeGame& game) : game_(game) {}
  Result<void> write(std::uint64_t address, std::span<const std::uint8_t> bytes) override {
    return game_.write(fmt::format("{:#x}", address), bytes);
  }

 private:
  fake_game::FakeGame& game_;
};

// Everything a tick hands on, as text.
std::string tick_text(const LiveTick& tick) {
  std::string out;
  EXPECT_TRUE(livedoc::live_snapshot_json(tick.roster, out));
  out += "\n";
  EXPECT_TRUE(livedoc::entity_census_json(tick.census, out));
  for (const auto& e : tick.live_events)
    out += fmt::format("\nevent {} {} {} {} {} {}", e.seq, e.kind, e.match_id, e.slot.value_or(-99),
                       e.other_slot.value_or(-99), e.detail.value_or(""));
  std::vector<std::string> notes = tick.modifier_notes;
  std::ranges::sort(notes);  // in the order of a hash map
  for (const auto& note : notes) out += "\nmodifier " + note;
  for (const auto& note : tick.state_notes) out += "\nstate " + note;
  if (tick.match_end) out += fmt::format("\nmatch end {} {}", tick.match_end->pid, tick.match_end->match_id);
  out += fmt::format("\nchanged {} error {}", tick.roster_changed, tick.read_error.value_or("none"));
  return out;
}

// Where two texts part, with a little of each around it.
std::string first_difference(const std::string& a, const std::string& b) {
  const auto [at, _] = std::ranges::mismatch(a, b);
  const std::size_t from = static_cast<std::size_t>(at - a.begin()) - std::min<std::size_t>(at - a.begin(), 60);
  return fmt::format("at {}:\n  {}\n  {}", from, a.substr(from, 160), b.substr(from, 160));
}

// Steps that bring objects in and out between two ticks; a step the
// scenario's phase does not take changes nothing.
constexpr std::string_view kSteps[] = {"kill Ann Cy",   "item Ann upgrade_boxing_glove", "death",
                                       "objective 2",   "pause",                         "respawn",
                                       "phase match",   "leave Lu",                      "mode normal ranked",
                                       "phase post-game"};

TEST(PlannedTick, GivesTheSameDocumentsAsATickReadingEveryFieldOnItsOwn) {
  for (std::string_view scenario : scenarios::scenario_names()) {
    SCOPED_TRACE(scenario);
    auto world = scenarios::world_build(scenario);
    ASSERT_TRUE(world) << world.error();
    auto started = fake_game::FakeGame::start(world->layout);
    ASSERT_TRUE(started) << started.error();
    fake_game::FakeGame game = std::move(*started);
    GameWriter writer(game);
    ReaderCore planned, unplanned;
    QM_ATTACH_READER(planned, game);
    QM_ATTACH_READER(unplanned, game);

    auto compare = [&](std::string_view after) {
      SCOPED_TRACE(after);
      // The second tick reads through the plan the first one left.
      for (int round = 0; round < 2; ++round) {
        unplanned.attachment->tick_plan.clear();
        const std::string with_plan = tick_text(reader_tick(planned));
        const std::string without = tick_text(reader_tick(unplanned));
        EXPECT_TRUE(with_plan == without) << "tick " << round << " with its plan differs from one without: "
                                          << first_difference(with_plan, without);
      }
    };
    compare("the start");
    for (std::string_view step : kSteps) {
      (void)scenarios::step_apply(*world, writer, step);
      compare(step);
    }
    planned.live_detail_full = unplanned.live_detail_full = true;
    compare("full detail");

    // Nothing changed since the last tick: its plan holds all it reads.
    unplanned.attachment->tick_plan.clear();
    const std::uint64_t before_planned = planned.process()->reads();
    (void)reader_tick(planned);
    const std::uint64_t planned_calls = planned.process()->reads() - before_planned;
    const std::uint64_t before_unplanned = unplanned.process()->reads();
    (void)reader_tick(unplanned);
    const std::uint64_t unplanned_calls = unplanned.process()->reads() - before_unplanned;
    EXPECT_LE(planned_calls, 2u) << "without its plan the tick takes " << unplanned_calls;
    EXPECT_GT(unplanned_calls, 20u);
  }
}

}  // namespace
}  // namespace qm::reader
