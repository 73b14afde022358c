// The per-tick steps of a pass seen from outside: the events the interface
// receives, the log lines, the live report queued for its worker, the
// history worker's target, the row-12 slot and the field log, with the real
// managed objects whose channels and files are read.
#include <gtest/gtest.h>

#include <fstream>

#include "diag/log_level.h"
#include "history/manager.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/livedoc/live_snapshot_value.h"
#include "livepush/manager.h"
#include "livepush/payloads.h"
#include "poller/account_steps.h"
#include "poller/live_steps.h"
#include "poller/poller_fixture.h"
#include "matches/postmatch_inflight.h"
#include "recorder/field_log.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "support/scoped_env.h"
#include "util/json_parse_count.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;
using log::Level;
using Names = std::vector<std::string>;

reader::LivePlayer player(std::string steam_id, bool local = false, std::int32_t team = 2) {
  reader::LivePlayer p;
  p.steam_id = std::move(steam_id);
  p.name = p.steam_id.empty() ? "bot" : "player " + p.steam_id;
  p.hero_name = "hero";
  p.team = team;
  p.is_local = local;
  p.kills = 4;
  p.deaths = 2;
  p.assists = 7;
  return p;
}

// A running match with the local player and one other human.
reader::LiveTick match_tick(std::string match_id = "123", std::string match_mode = "Unranked") {
  reader::LiveTick tick = phase_tick("GameInProgress", true);
  tick.roster.edit().match_state.match_id = std::move(match_id);
  tick.roster.edit().match_state.game_mode = "Normal";
  tick.roster.edit().match_state.match_mode = std::move(match_mode);
  tick.roster.edit().players = {player("76561197960265738", true), player("76561197960265739", false, 3)};
  return tick;
}

reader::LiveEvent event(std::uint64_t seq, std::string kind) {
  reader::LiveEvent e;
  e.seq = seq;
  e.kind = std::move(kind);
  e.match_id = "123";
  return e;
}

// An attached poller over a fresh app.db, in a HOME of its own (so no
// Steam registry of the machine answers), with the interface's events kept.
struct TickRig : PollerRig {
  TickRig() {
    reader->attaches = {{}};
    use_store(store);
    diag::set_current_log_level(Level::Info);
  }
  ~TickRig() { diag::set_current_log_level(Level::Info); }

  // One pass over `tick`.
  std::chrono::milliseconds pass(reader::LiveTick tick) {
    reader->ticks.push_back(std::move(tick));
    if (!poller) poller.emplace(context);
    return run_pass(*poller);
  }
  // The names of the interface's events since the last look.
  Names new_events() {
    Names out;
    auto all = ui.events();
    for (std::size_t i = seen; i < all.size(); ++i) out.push_back(all[i].name);
    seen = all.size();
    return out;
  }
  std::vector<Json> payloads_of(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& e : ui.events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  // The texts the page received for `name`, as they were sent.
  std::vector<std::string> texts_of(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : qm::test::test_host_of(app)->events())
      if (e.name == name) out.push_back(e.text);
    return out;
  }
  std::size_t logged(Level level, const std::string& message) const {
    std::size_t n = 0;
    for (const auto& e : logs.events())
      if (e.level == level && e.message == message) ++n;
    return n;
  }
  void sign_in(const std::string& account) { ASSERT_TRUE(store::settings_set(*store, store::kSteamAccountIdKey, account)); }
  void write_registry(std::uint32_t active_user) {
    std::filesystem::create_directories(home.path() / ".steam");
    std::ofstream(home.path() / ".steam" / "registry.vdf") << fmt::format(
        "\"Registry\" {{ \"HKCU\" {{ \"Software\" {{ \"Valve\" {{ \"Steam\" {{ \"ActiveProcess\" {{ \"ActiveUser\" "
        "\"{}\" }} }} }} }} }} }}\n",
        active_user);
  }

  qm::test::TempDir home;
  qm::test::ScopedEnv home_env{"HOME", home.path().string()};
  qm::test::TempDir data;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(data.path() / "app.db");
  qm::test::EventRecorder ui{app, {"live", "live_event", "walk_report", "status"}};
  std::size_t seen = 0;
  std::optional<Poller> poller;  // made at the first pass, with the objects the rig gave it by then
};

TEST(PollerTickSteps, EmitsToTheInterfaceOnlyWithAWindowAndInOrder) {
  TickRig rig;
  reader::LiveTick with_events = match_tick();
  with_events.live_events = {event(7, "kill"), event(8, "death"), event(9, "assist")};
  with_events.live_events[1].clock = 12.1f;
  with_events.live_events[1].slot = 3;
  with_events.live_events[1].other_slot = 5;
  with_events.live_events[1].detail = "headshot";

  // No window: nothing for the interface but the attach's status, while
  // auto-capture still gets the tick.
  rig.pass(with_events);
  EXPECT_EQ(rig.new_events(), Names{"status"});
  EXPECT_EQ(rig.recorder.count("auto_capture"), 1);

  rig.recorder.bridge = true;
  rig.pass(with_events);
  EXPECT_EQ(rig.new_events(), (Names{"live", "live_event", "live_event", "live_event", "walk_report", "status"}));
  auto events = rig.texts_of("live_event");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], R"({"seq":7,"kind":"kill","match_id":"123","clock":null,"slot":null,"other_slot":null,"detail":null})");
  EXPECT_EQ(events[1],
            R"({"seq":8,"kind":"death","match_id":"123","clock":12.1,"slot":3,"other_slot":5,"detail":"headshot"})");
  EXPECT_EQ(rig.payloads_of("live_event")[2]["seq"], 9);
  // The document is written once for the pass, and what the page receives
  // is that text.
  std::string document;
  ASSERT_TRUE(livedoc::live_snapshot_json(with_events.roster, document));
  EXPECT_EQ(rig.texts_of("live"), std::vector<std::string>{document});
  EXPECT_TRUE(rig.payloads_of("walk_report").back().contains("total_entities"));

  // A running match sends the document on every pass; a lobby only when
  // its roster changed.
  rig.pass(match_tick());
  EXPECT_EQ(rig.new_events(), (Names{"live", "walk_report", "status"}));
  reader::LiveTick lobby = phase_tick("PreGameWait", true);
  rig.pass(lobby);
  EXPECT_EQ(rig.new_events(), Names{});
  lobby.roster_changed = true;
  rig.pass(lobby);
  EXPECT_EQ(rig.new_events(), (Names{"live", "walk_report", "status"}));
  EXPECT_EQ(rig.recorder.count("auto_capture"), 5);
}

// The documents of a tick go out as their writers wrote them: one text
// each, never read back into a tree and written again.
TEST(PollerTickSteps, TheLiveDocumentsAreWrittenOnceAndSentAsWritten) {
  shell::AppHandle app = qm::test::test_app_handle();
  reader::LiveTick tick = match_tick();
  tick.roster.edit().players[0].pos = {1e-5f, 3e13f, -0.0f};  // numbers at the edges of their layout
  std::string document;
  ASSERT_TRUE(livedoc::live_snapshot_json(tick.roster, document));

  const PollerEvents events = events_to(app);
  const std::uint64_t parses = json_parse_count();
  live_document_emit(events.live, tick.roster);
  walk_report_emit(events.walk_report, tick.census);
  EXPECT_EQ(json_parse_count() - parses, 0u);

  std::vector<std::string> live, walk;
  for (const auto& e : qm::test::test_host_of(app)->events()) (e.name == "live" ? live : walk).push_back(e.text);
  EXPECT_EQ(live, std::vector<std::string>{document});
  ASSERT_EQ(walk.size(), 1u);
  // The page reads the same text a tree of the document would have given.
  EXPECT_EQ(json_dump(Json::parse(document)), document);
}

TEST(PollerTickSteps, LogsTheReadCountAtDebugAndTheNotes) {
  TickRig rig;
  rig.reader->reads_per_tick = 40;
  reader::LiveTick noted = match_tick();
  noted.census.total_entities = 812;
  noted.state_notes = {"game state -> GameInProgress"};
  noted.modifier_notes = {"modifier + slot 1: burn"};
  rig.pass(noted);
  EXPECT_EQ(rig.logged(Level::Debug, "tick read syscalls"), 0u);
  EXPECT_EQ(rig.logged(Level::Info, "event: game state -> GameInProgress"), 1u);
  EXPECT_EQ(rig.logged(Level::Debug, "event: modifier + slot 1: burn"), 1u);

  diag::set_current_log_level(Level::Debug);
  rig.pass(noted);
  rig.reader->reads_per_tick = -5;  // a counter that went back reads as no reads
  rig.pass(noted);
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& e : rig.logs.events())
    if (e.message == "tick read syscalls" && e.level == Level::Debug)
      lines.emplace_back(e.field("rpm").value_or(""), e.field("entities").value_or(""));
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"40", "812"}, {"0", "812"}}));
}

TEST(PollerTickSteps, RosterLinesOnlyWhenTheirTextChanges) {
  TickRig rig;
  reader::LiveTick hideout = match_tick("0", "None");
  hideout.roster.edit().players = {player("76561197960265739"), player("76561197960265738", true), player("")};
  const std::string party = "hideout party: 2 human(s) surfaced [76561197960265738,76561197960265739]";
  rig.pass(hideout);
  rig.pass(hideout);
  EXPECT_EQ(rig.logged(Level::Info, party), 1u);
  EXPECT_EQ(rig.logged(Level::Info, "live roster: phase=GameInProgress mode=Normal/None players=3 "
                                    "humans=[76561197960265738,76561197960265739]"),
            1u);

  // A phase change alone is a new roster line; leaving and re-entering the
  // hideout logs the party again.
  reader::LiveTick settling = hideout;
  settling.roster.edit().match_state.game_phase = "WaitingForPlayers";
  rig.pass(settling);
  rig.pass(settling);
  EXPECT_EQ(rig.logs.matching(Level::Info, "live roster: ").size(), 2u);
  rig.pass(hideout);
  EXPECT_EQ(rig.logged(Level::Info, party), 2u);
  EXPECT_EQ(rig.logs.matching(Level::Info, "live roster: ").size(), 3u);
}

// The live report as the pass drives it, read from its worker's channel.
struct ReportRig : TickRig {
  ReportRig() {
    auto [made, receiver] = livepush::livepush_manager_unstarted(store, clock);
    manager = made;
    queued = std::make_unique<Receiver<livepush::LivePushMessage>>(std::move(receiver));
    context.livepush = manager;
    sign_in("76561197960265738");  // account 10
    EXPECT_TRUE(store::preferences_set(*store, Json{{"social", {{"liveGamePush", true}}}}));
  }
  Names sent() {
    Names out;
    while (auto m = queued->try_recv()) out.push_back(fmt::format("{} {}", m->ended ? "end" : "report", m->match_id));
    return out;
  }
  std::shared_ptr<livepush::LivePushManager> manager;
  std::unique_ptr<Receiver<livepush::LivePushMessage>> queued;
};

TEST(PollerTickSteps, LiveReportFollowsTheMatch) {
  ReportRig rig;
  rig.pass(match_tick("123"));
  EXPECT_EQ(rig.sent(), Names{"report 123"});
  for (int i = 0; i < 59; ++i) rig.pass(match_tick("123"));  // one second each
  EXPECT_EQ(rig.sent(), Names{});
  rig.pass(match_tick("123"));
  EXPECT_EQ(rig.sent(), Names{"report 123"});
  rig.pass(match_tick("456"));
  EXPECT_EQ(rig.sent(), (Names{"end 123", "report 456"}));

  // The match the backend refused goes quiet, with no end message.
  rig.manager->paused_match_id->store(789);
  rig.pass(match_tick("789"));
  EXPECT_FALSE(rig.manager->state.get().last_sent);
  EXPECT_EQ(rig.sent(), Names{});

  reader::LiveTick watching = match_tick("321");
  watching.roster.edit().spectating = true;
  rig.pass(watching);
  EXPECT_EQ(rig.sent(), Names{});

  rig.pass(match_tick("+123"));
  EXPECT_EQ(rig.sent(), Names{"report 123"});
  for (const char* bad : {"0", "", "-5", "18446744073709551616"}) {
    rig.pass(match_tick("123"));
    rig.sent();
    rig.pass(match_tick(bad));
    EXPECT_EQ(rig.sent(), Names{"end 123"}) << bad;
    rig.pass(match_tick(bad));
    EXPECT_EQ(rig.sent(), Names{}) << bad;
  }

  rig.pass(match_tick("123"));
  rig.sign_in("");
  rig.pass(match_tick("123"));
  EXPECT_EQ(rig.sent(), Names{"report 123"});
  EXPECT_EQ(rig.logged(Level::Debug, "live-push: signed out, skipping withdraw for match 123 (TTL covers)"), 1u);
}

// What the history worker is told, straight from its channel.
struct TargetRig : TickRig {
  TargetRig() { context.history = history; }
  std::vector<history::HistoryMsg::Tick> targets() {
    std::vector<history::HistoryMsg::Tick> out;
    while (auto m = receiver->try_recv())
      if (auto* t = std::get_if<history::HistoryMsg::Tick>(&m->kind)) out.push_back(*t);
    return out;
  }
  std::optional<std::uint32_t> account_of(reader::LiveTick tick) {
    pass(std::move(tick));
    auto sent = targets();
    EXPECT_LE(sent.size(), 1u);
    if (sent.empty()) return std::nullopt;
    return sent[0].account_id;
  }
  std::shared_ptr<history::HistoryManager> history = history::history_manager_new();
  std::optional<Receiver<history::HistoryMsg>> receiver = history->take_receiver();
};

TEST(PollerTickSteps, HistoryTargetTakesTheAccountFromTheRosterThenSteamThenTheSignIn) {
  TargetRig rig;
  reader::LiveTick lobby = phase_tick("PreGameWait", true);
  lobby.roster.edit().players = {player("76561197960265728", true)};
  auto with_local = [&](std::string steam_id) {
    reader::LiveTick t = lobby;
    t.roster.edit().players[0].steam_id = std::move(steam_id);
    return t;
  };
  EXPECT_EQ(rig.account_of(with_local("76561197960265738")), 10u);
  EXPECT_EQ(rig.account_of(with_local("123")), 123u);
  EXPECT_EQ(rig.account_of(with_local("0")), std::nullopt);  // no source names an account
  rig.write_registry(555);
  EXPECT_EQ(rig.account_of(with_local("0")), 555u);
  rig.write_registry(0);
  rig.sign_in("76561197960265815");
  EXPECT_EQ(rig.account_of(with_local("")), 87u);

  rig.pass(with_local("42"));
  auto sent = rig.targets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].build_id, "12345");
  EXPECT_EQ(sent[0].pid, 4242u);
  EXPECT_EQ(sent[0].client_base, 0x180000000u);
  EXPECT_TRUE(sent[0].harvest);

  // While a post-game worker runs, the player is not idle.
  ASSERT_TRUE(matches::postmatch_inflight_insert(9));
  rig.pass(with_local("42"));
  matches::postmatch_inflight_remove(9);
  sent = rig.targets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].harvest);
  EXPECT_EQ(rig.recorder.count("paste_watch(4242,busy)"), 1);
}

TEST(PollerTickSteps, TheGameTargetsNeedThePidAndTheModule) {
  struct Case {
    reader::LiveTick tick;
    const char* paste_watch;
  };
  std::vector<Case> cases = {{phase_tick("PreGameWait", true), "paste_watch(4242,idle)"},
                             {match_tick("1", "Unranked"), "paste_watch(4242,busy)"},
                             {match_tick("1", "NONE"), "paste_watch(4242,idle)"},
                             {match_tick("1", ""), "paste_watch(4242,idle)"},
                             {match_tick("1", " none"), "paste_watch(4242,busy)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(pass_idle(c.tick.roster), std::string(c.paste_watch).ends_with("idle)"))
        << c.tick.roster->match_state.match_mode;
    TargetRig rig;
    rig.pass(c.tick);
    EXPECT_EQ(rig.recorder.count(c.paste_watch), 1) << c.tick.roster->match_state.match_mode;
  }

  TargetRig rig;
  rig.reader->module_found = false;
  rig.pass(match_tick());
  const auto calls = rig.recorder.take();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.starts_with("paste_watch") || c.starts_with("friends"); }),
            0);
  EXPECT_TRUE(rig.targets().empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "auto_capture"), 1);
}

TEST(PollerTickSteps, FieldLogLinesWhileARecordingRuns) {
  TickRig rig;
  auto recorder = std::make_shared<recorder::FieldLogRecorder>();
  rig.context.field_log = recorder;
  rig.pass(match_tick());
  const auto file = rig.data.path() / "logs" / recorder::kFieldLogName;
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_TRUE(recorder->start(rig.data.path() / "logs", std::vector<std::string>{"kills", "deaths"}));
  const reader::LiveTick tick = match_tick();
  rig.pass(tick);
  rig.pass(tick);
  EXPECT_EQ(recorder->status().lines, 2u);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  auto line = json_parse(text);
  ASSERT_TRUE(line) << text;
  Names keys;
  for (const auto& [key, value] : line->items()) keys.push_back(key);
  EXPECT_EQ(keys, (Names{"ts", "match", "players"}));
  EXPECT_GT((*line)["ts"].get<std::uint64_t>(), 1'600'000'000'000u);
  EXPECT_EQ((*line)["match"], livedoc::live_snapshot_value(tick.roster)["match_state"]);
  ASSERT_EQ((*line)["players"].size(), 2u);
  EXPECT_EQ((*line)["players"][0].dump(),
            R"({"name":"player 76561197960265738","hero_name":"hero","steam_id":"76561197960265738","team":2,)"
            R"("is_local":true,"kills":4,"deaths":2})");
}

}  // namespace
}  // namespace qm::poller::test
