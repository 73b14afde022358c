// The decisions of the start-up and window code that need no window.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/first_reveal.h"
#include "app/main_window.h"
#include "app/pending_update.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "app/window_commands.h"
#include "app/window_placement.h"
#include "app_fixture.h"
#include "platform/data_dir.h"
#include "shell/deep_link.h"
#include "store/preferences_update.h"

namespace qm::app::test {
namespace {

// Decisions are checked here largely as tables: a loop feeds each row's input to the function
// under test and compares the answer, so a new case is usually one more row. The marker report is
// the exception that needs the fixture's store and a folder on disk. Times are in milliseconds.
// The marker evaluation is handed the fixed kNow, while the report takes no time argument, so its
// markers are stamped with unix_ms_now().
constexpr std::uint64_t kNow = 1'800'000'000'000ULL;
// 24 * 60 * 60 * 1000. The 64-bit type matters: 31 * kDay is 2,678,400,000, more than a 32-bit int
// can hold.
constexpr std::uint64_t kDay = 86'400'000ULL;

TEST(FirstReveal, WorkWaitsForTheRevealRunsOnceInOrderAndAfterItAtOnce) {
  FirstRevealQueue queue;
  std::vector<int> ran;
  queue.add([&] { ran.push_back(1); });
  queue.add([&] { ran.push_back(2); });
  // Adding work before the reveal must not run it, so neither 1 and 2 nor a part of them may be
  // here yet.
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(queue.reached());
  queue.reach();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  queue.reach();
  EXPECT_EQ(ran.size(), 2u) << "a second reveal runs nothing again";
  // Once the reveal is reached, add() runs the work before it returns; the next line checks for 3
  // without another reach().
  queue.add([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(queue.reached());
}

// A target equal to the running 1.0.4 gives "applied", another one "failed". The age limit
// includes its last day: 30 days old still counts, 31 does not. A time one day ahead counts too,
// so the age can't be a plain unsigned subtraction, which would wrap to a huge number. A time that
// is missing, negative or a string gives no outcome, and neither does a target that isn't a
// string.
TEST(PendingUpdate, OutcomesOfTheMarker) {
  struct Case {
    std::string marker;
    // Empty when the marker should give no outcome; the row's detail is then not looked at.
    std::optional<std::string> stage;
    std::string detail;
  } cases[] = {
      {fmt::format(R"({{"target":"1.0.4","from":"1.0.3","ts":{}}})", kNow - 600'000), "applied",
       R"({"from":"1.0.3","to":"1.0.4"})"},
      {fmt::format(R"({{"target":"1.0.5","from":"1.0.4","ts":{}}})", kNow - 600'000), "failed",
       R"({"from":"1.0.4","expected":"1.0.5","running":"1.0.4","hint":"see logs/install-history.log and the newest install-*-failed.log"})"},
      {fmt::format(R"({{"target":"1.0.4","ts":{}}})", kNow - 31 * kDay), std::nullopt, ""},
      {fmt::format(R"({{"target":"1.0.4","ts":{}}})", kNow - 30 * kDay), "applied", R"({"from":null,"to":"1.0.4"})"},
      {R"({"target":"1.0.4","from":"1.0.3"})", std::nullopt, ""},
      {R"({"target":"1.0.4","ts":"1700000000000"})", std::nullopt, ""},
      {R"({"target":"1.0.4","ts":-5})", std::nullopt, ""},
      {fmt::format(R"({{"target":"1.0.4","ts":{}}})", kNow + kDay), "applied", R"({"from":null,"to":"1.0.4"})"},
      {fmt::format(R"({{"target":1,"ts":{}}})", kNow), std::nullopt, ""},
      {fmt::format(R"({{"target":"1.0.4","from":{{"v":1}},"ts":{}}})", kNow), "applied", R"({"from":{"v":1},"to":"1.0.4"})"},
      {"not json", std::nullopt, ""},
      {"[1]", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto outcome = pending_update_evaluate(c.marker, kNow, "1.0.4");
    // This has to stop the test on a mismatch: past the next line both optionals are dereferenced,
    // which is valid only if they are filled or empty together.
    ASSERT_EQ(outcome.has_value(), c.stage.has_value()) << c.marker;
    if (!outcome) continue;
    EXPECT_EQ(outcome->stage, *c.stage) << c.marker;
    EXPECT_EQ(outcome->ok, *c.stage == "applied");
    // The dumped text is compared, so the order of the keys counts as well. "from" is passed on as
    // it stands in the marker, even an object, and becomes null when the marker has none.
    EXPECT_EQ(json_dump(outcome->detail), c.detail) << c.marker;
  }
}

class PendingUpdateReport : public AppTest {};

TEST_F(PendingUpdateReport, ConsumesTheMarkerAndClearsStagingOnlyAfterSuccess) {
  // The report isn't told this path; it has to find the same folder itself when it clears the
  // staging after a success.
  std::filesystem::path updates = platform::app_local_data_dir() / "updates";
  std::vector<UpdateOutcome> recorded;
  auto record = [&](const UpdateOutcome& outcome) { recorded.push_back(outcome); };

  // The empty text is no marker: nothing is written.
  ASSERT_TRUE(store::settings_set(store(), "pending_update", ""));
  pending_update_report(store(), record);
  EXPECT_TRUE(recorded.empty());

  // Made before the failed update, so that one folder shows both halves of the rule: it survives
  // the failure and is gone after the success.
  std::filesystem::create_directories(updates / "staged");
  // The version running is not passed in either. Since 1.0.4 is expected to count as applied
  // further down, 1.0.9 here is an update that did not arrive.
  ASSERT_TRUE(store::settings_set(store(), "pending_update",
                                  fmt::format(R"({{"target":"1.0.9","ts":{}}})", unix_ms_now())));
  pending_update_report(store(), record);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].stage, "failed");
  EXPECT_EQ(recorded[0].subject_id, "1.0.9");
  // The marker is emptied after a failure too, otherwise the next start would report the same
  // update again. Empty text rather than a deleted key is the resting state, which the first step
  // shows to be ignored.
  EXPECT_EQ(store::settings_get(store(), "pending_update"), "");
  EXPECT_TRUE(std::filesystem::exists(updates));

  ASSERT_TRUE(store::settings_set(store(), "pending_update",
                                  fmt::format(R"({{"target":"1.0.4","ts":{}}})", unix_ms_now())));
  pending_update_report(store(), record);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].stage, "applied");
  EXPECT_FALSE(std::filesystem::exists(updates));

  // A stale or malformed marker is consumed without a record.
  ASSERT_TRUE(store::settings_set(store(), "pending_update", "{broken"));
  pending_update_report(store(), record);
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_EQ(store::settings_get(store(), "pending_update"), "");
}

TEST(SecondLaunch, FindsTheFirstDeepLinkOnly) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::optional<std::string> link;
  } cases[] = {
      {{"prog"}, std::nullopt},
      {{"prog", "--hidden"}, std::nullopt},
      {{"prog", "quillmarsh-desktop://"}, "quillmarsh-desktop://"},
      {{"prog", "quillmarsh-desktop:/"}, std::nullopt},
      {{"prog", "Quillmarsh-Desktop://auth?token=x"}, std::nullopt},
      {{"prog", "quillmarsh-desktop://a?x", "quillmarsh-desktop://b?y"}, "quillmarsh-desktop://a?x"},
      {{"prog", "--hidden", "quillmarsh-desktop://cb?token=t?more"}, "quillmarsh-desktop://cb?token=t?more"},
  };
  for (const auto& c : cases) {
    auto link = find_deep_link(c.args);
    // Both sides become an optional string, so that one comparison covers a found link as well as
    // none.
    EXPECT_EQ(link ? std::optional<std::string>(*link) : std::nullopt, c.link);
  }
}

TEST(DeepLinks, OwnArgumentsOfTheConfiguredSchemes) {
  std::vector<std::string> schemes{"quillmarsh-desktop"};
  // The first argument is skipped as the program path even though it looks like a link. Of the
  // others, the foreign scheme, the capitals and the form without slashes drop out, which leaves
  // one.
  EXPECT_EQ(shell::deep_links_in({"quillmarsh-desktop://as-program-path", "--hidden", "quillmarsh-desktop://a?b",
                                  "other://x", "QUILLMARSH-DESKTOP://c", "quillmarsh-desktop:d"},
                                 schemes),
            (std::vector<std::string>{"quillmarsh-desktop://a?b"}));
  EXPECT_TRUE(shell::deep_links_in({"prog"}, schemes).empty());
}

TEST(SecondLaunch, TheLogLineNeverCarriesTheLink) {
  // The count includes the program path, hence 3. Of the link just the scheme is written, because
  // what follows it can hold a sign-in token.
  std::string text = describe_forwarded_args({"/usr/bin/prog", "--hidden", "quillmarsh-desktop://cb?token=SECRET"});
  EXPECT_EQ(text, "3 arguments, deep link quillmarsh-desktop://");
  // The exact text above already rules this out; stated separately, the rule still holds if the
  // wording of the line is changed one day.
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(describe_forwarded_args({"prog"}), "1 argument");
}

// Only an explicit false adds the flags; unset and true both give no value, meaning the current
// arguments stay as they are. Null, empty and blank arguments are treated alike and give the flags
// alone. Other text is kept untrimmed and joined with one space, so " --a " ends up with two
// spaces before the flags.
TEST(Setup, HardwareAccelerationFlags) {
  const std::string flags = "--disable-gpu --disable-gpu-compositing";
  struct Case {
    std::optional<bool> acceleration;
    const char* current;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, nullptr, std::nullopt},
      {true, "--x", std::nullopt},
      {false, nullptr, flags},
      {false, "", flags},
      {false, "   ", flags},
      {false, "--enable-features=A", "--enable-features=A " + flags},
      {false, " --a ", " --a  " + flags},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_args_without_gpu(c.acceleration, c.current), c.expected);
}

TEST(Setup, LaunchedHiddenTakesOnlyTheExactSwitch) {
  EXPECT_TRUE(launched_hidden({"prog", "--hidden"}));
  // The switch counts in first place too; unlike the deep links, no argument is skipped as the
  // program path.
  EXPECT_TRUE(launched_hidden({"--hidden"}));
  for (const char* arg : {"--hidden=1", "--HIDDEN", "-hidden", "hidden", " --hidden"})
    EXPECT_FALSE(launched_hidden({"prog", arg})) << arg;
}

// Each inset is the distance from a window edge to the frame edge inside it, held to 0 to 64. In
// the second row the left is 7, the right 300 - (7 + 286) = 7 and the bottom 300 - 293 = 7. A
// frame larger than the window would give negative values and yields 0. A frame without width
// gives no insets at all, although its left edge is 5 away.
TEST(WindowCommands, FrameInsetsAreClampedToTheirRange) {
  struct Case {
    shell::Rect window, frame;
    FrameInsets expected;
  } cases[] = {
      {{10, 10, 100, 100}, {10, 10, 100, 100}, {0, 0, 0, 0}},
      {{0, 0, 300, 300}, {7, 0, 286, 293}, {7, 0, 7, 7}},
      {{0, 0, 400, 400}, {100, 100, 200, 200}, {64, 64, 64, 64}},
      {{10, 10, 100, 100}, {0, 0, 130, 130}, {0, 0, 0, 0}},
      {{0, 0, 100, 100}, {5, 5, 0, 50}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_insets_between(c.window, c.frame), c.expected);
}

// Stored text that is broken or not an object is replaced by a fresh object, and a "general" that
// isn't an object is replaced in its place. Otherwise keys keep their value and position, and a
// missing one goes to the end: "x" stays second and closeBehaviorRemembered follows it.
TEST(WindowCommands, CloseChoiceRewritesOnlyTheGeneralKeys) {
  struct Case {
    std::optional<std::string> stored;
    bool exit;
    std::string expected;
  } cases[] = {
      {std::nullopt, true, R"({"general":{"exitOnClose":true,"closeBehaviorRemembered":true}})"},
      {"[1,2]", false, R"({"general":{"exitOnClose":false,"closeBehaviorRemembered":true}})"},
      {"{not json", true, R"({"general":{"exitOnClose":true,"closeBehaviorRemembered":true}})"},
      {R"({"a":1,"general":5,"b":2})", true, R"({"a":1,"general":{"exitOnClose":true,"closeBehaviorRemembered":true},"b":2})"},
      {R"({"general":{"exitOnClose":true,"x":1}})", false, R"({"general":{"exitOnClose":false,"x":1,"closeBehaviorRemembered":true}})"},
      {R"({"general":{"closeBehaviorRemembered":false,"exitOnClose":false}})", true,
       R"({"general":{"closeBehaviorRemembered":true,"exitOnClose":true}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_dump(store::preferences_merged(c.stored, close_choice_changes(c.exit))), c.expected);
}

// Without a work area, whose width is then 0, the whole monitor is taken as usable.
shell::Monitor monitor(std::string name, shell::Rect rect, shell::Rect work = {}) {
  return {std::move(name), rect, work.width ? work : rect, 1.0};
}

// The order of choice is the monitor holding the window's centre, then the largest overlap, then
// the primary if it is in the list, then the first. In the tie the centre (1920, -460) lies above
// both monitors and each is overlapped by 500 x 80, so the later one is taken.
TEST(Placement, ChoosesTheMonitorAWindowBelongsTo) {
  std::vector<shell::Monitor> two = {monitor("left", {0, 0, 1920, 1080}), monitor("right", {1920, 0, 1920, 1080})};
  struct Case {
    const char* description;
    shell::Rect visible;
    std::optional<shell::Monitor> primary;
    std::size_t expected;
  } cases[] = {
      {"centre on the left", {100, 100, 800, 600}, std::nullopt, 0},
      {"centre on the right though overlapping the left more", {1000, 0, 1900, 600}, std::nullopt, 1},
      {"centre off-screen, overlapping the right", {3000, 900, 1000, 1000}, std::nullopt, 1},
      {"equal overlap and no centre: the later one", {1420, -1000, 1000, 1080}, std::nullopt, 1},
      {"far away: the primary", {9000, 9000, 100, 100}, two[1], 1},
      {"far away, no primary: the first", {9000, 9000, 100, 100}, std::nullopt, 0},
      {"far away, primary not listed: the first", {9000, 9000, 100, 100}, monitor("gone", {5000, 0, 10, 10}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(placement_choose_monitor(c.visible, two, c.primary), c.expected) << c.description;
  // With no monitors there is no index to give, so the answer is empty rather than 0.
  EXPECT_EQ(placement_choose_monitor({0, 0, 1, 1}, {}, std::nullopt), std::nullopt);
}

// The size is cut to the work area first and the position moved after that, so the result lies
// fully inside. For the third row x becomes 1920 - 800 = 1120 and y becomes 40 + 1040 - 600 = 480.
// A size of zero is raised to 1 x 1.
TEST(Placement, FitsIntoTheWorkArea) {
  shell::Rect work{0, 40, 1920, 1040};
  struct Case {
    shell::Rect visible, expected;
  } cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},
      {{0, 0, 3000, 2000}, {0, 40, 1920, 1040}},
      {{1800, 900, 800, 600}, {1120, 480, 800, 600}},
      {{-500, -500, 800, 600}, {0, 40, 800, 600}},
      {{10, 50, 0, 0}, {10, 50, 1, 1}},
  };
  for (const auto& c : cases) {
    shell::Rect fitted = placement_fit(c.visible, work);
    EXPECT_EQ(std::tie(fitted.x, fitted.y, fitted.width, fitted.height),
              std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height));
  }
}

}  // namespace
}  // namespace qm::app::test
