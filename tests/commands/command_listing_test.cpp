// The listing the interface files are written from, read off what the
// registrations declared, and the object argument whose decoder is its
// owner's.
#include <gtest/gtest.h>

#include <thread>

#include "commands/command_listing.h"
#include "commands/interface_files.h"
#include "commands/object_argument.h"
#include "commands/subsystem.h"
#include "fixtures/dispatch.h"
#include "fixtures/log_capture.h"
#include "support/test_host.h"
#include "util/record_table.h"

namespace qm::commands {
namespace {

using qm::testing::CommandAnswer;
using qm::testing::dispatch_and_wait;

struct Library {};
struct Shelf {};

struct KindArgs {
  std::string kind;
  std::optional<std::uint64_t> count;
  std::vector<std::string> fields;
};

const record::Codec& codec_for(record::Tag<KindArgs>) {
  static const record::RecordCodec codec("KindArgs", {record::required<&KindArgs::kind>("kind"),
                                                      record::defaulted<&KindArgs::count>("count"),
                                                      record::defaulted<&KindArgs::fields>("fields")});
  return codec;
}

struct ReelArgs {
  ObjectArgument reel;
};

const record::Codec& codec_for(record::Tag<ReelArgs>) {
  static const record::RecordCodec codec("ReelArgs", {record::required<&ReelArgs::reel>("reel")});
  return codec;
}

struct Progress {
  std::uint32_t percent = 0;
};

const record::Codec& codec_for(record::Tag<Progress>) {
  static const record::RecordCodec codec("Progress", {record::required<&Progress::percent>("percent")});
  return codec;
}

inline constexpr Event<Progress> kShelvedEvent{"shelved"};
inline constexpr Event<Progress> kArchivedEvent{"archived"};
inline constexpr Event<std::string> kLoggedEvent{"log"};

const ListedCommand& listed(const std::vector<ListedCommand>& listing, std::string_view name) {
  auto found = std::ranges::find(listing, name, &ListedCommand::name);
  EXPECT_NE(found, listing.end()) << name;
  return *found;
}

// Each command as its registration declared it: the owner, the declared
// word and the mode, the managed objects by their types with the names the
// declaration gives them ("state" where it gives none), the arguments off
// the record; an alias under its own name as its target is; all by name.
TEST(CommandListing, ReadsEachCommandOffItsDeclarationAndItsBody) {
  CommandTable table;
  Subsystem shelves(table, "Shelves");
  shelves.command({"zeta_read", Declared::Inline, Mode::Blocking, {"lib"}},
                  [](CommandContext&, const KindArgs&, Library&) -> Result<void> { return Ok(); });
  shelves.alias("beta_read", "zeta_read");
  Subsystem sorting(table, "Sorting");
  sorting.command({"alpha_send", Declared::Async, Mode::Network},
                  [](CommandContext&, NoArgs, const Library&, std::shared_ptr<Shelf>) -> Result<void> { return Ok(); });

  auto listing = command_listing(table);
  ASSERT_TRUE(listing) << listing.error();
  std::vector<std::string> names;
  for (const ListedCommand& command : *listing) names.push_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha_send", "beta_read", "zeta_read"}));

  const ListedCommand& read = listed(*listing, "zeta_read");
  EXPECT_EQ(read.owner, "Shelves");
  EXPECT_EQ(read.declared, Declared::Inline);
  EXPECT_EQ(read.mode, Mode::Blocking);
  ASSERT_EQ(read.states.size(), 1u);
  EXPECT_EQ(read.states[0].type, "Library");
  EXPECT_EQ(read.states[0].param, "lib");
  ASSERT_EQ(read.args->size(), 3u);
  const std::vector<ArgSpec>& args = *read.args;
  EXPECT_EQ(args[0].key, "kind");
  EXPECT_EQ(args[0].type, ArgType::String);
  EXPECT_FALSE(args[0].optional);
  EXPECT_EQ(args[1].type, ArgType::U64);
  EXPECT_TRUE(args[1].optional);
  EXPECT_EQ(args[2].type, ArgType::StringArray);

  const ListedCommand& alias = listed(*listing, "beta_read");
  EXPECT_EQ(alias.owner, "Shelves");
  EXPECT_EQ(alias.entry, read.entry);

  const ListedCommand& send = listed(*listing, "alpha_send");
  EXPECT_EQ(send.owner, "Sorting");
  ASSERT_EQ(send.states.size(), 2u);
  EXPECT_EQ(send.states[0].type, "Library");
  EXPECT_EQ(send.states[0].param, "state");
  EXPECT_EQ(send.states[1].type, "Shelf");
  EXPECT_TRUE(send.args->empty());
}

// The interface could not be told how to call a body given to the table
// without a declaration, so the generator (and with it the build) stops.
TEST(CommandListing, ABodyWithoutADeclarationIsRefused) {
  CommandTable table;
  Subsystem(table, "Shelves").command({"declared", Declared::Sync, Mode::Sync},
                                      [](CommandContext&, NoArgs) -> Result<void> { return Ok(); });
  table.sync("undeclared", [](CommandContext&) -> Result<Json> { return nullptr; });
  auto listing = command_listing(table);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error(), "the command undeclared is registered without a declaration");
  EXPECT_FALSE(interface_files(table));
}

// Every subsystem's events, whichever registration declared them first,
// each with its owner and its payload's codec.
TEST(EventListing, TheEventsOfEveryRegistrationByName) {
  CommandTable table;
  Subsystem shelves(table, "Shelves");
  shelves.event(kShelvedEvent);
  Subsystem(table, "Logging").event(kLoggedEvent);
  shelves.event(kArchivedEvent);
  std::vector<std::string_view> names;
  std::vector<std::string_view> owners;
  for (const EventRow& event : event_listing(table)) {
    names.push_back(event.name);
    owners.push_back(event.owner);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"archived", "log", "shelved"}));
  EXPECT_EQ(owners, (std::vector<std::string_view>{"Shelves", "Logging", "Shelves"}));
  EXPECT_EQ(event_listing(table)[0].payload, &record::codec_of<Progress>());
  EXPECT_EQ(event_listing(table)[1].payload, &record::codec_of<std::string>());
}

// An object argument reaches its body whole, whatever the page sent, so
// the owner's decoder names what is wrong with it; the interface is told
// to send an object.
TEST(ObjectArgument, IsTakenWholeAndListedAsAnObject) {
  CommandTable table;
  Subsystem(table, "Shelves").command({"reel_take", Declared::Sync, Mode::Sync},
                                      [](CommandContext&, const ReelArgs& args) -> Result<Json> {
                                        return args.reel.value;
                                      });
  shell::AppHandle app = qm::test::test_app_handle();
  for (const Json& sent : {Json{{"clips", Json::array({1, "two", nullptr})}, {"name", "x"}}, Json("text"),
                           Json(nullptr), Json::array({Json::object()})})
    EXPECT_EQ(dispatch_and_wait(table, app, "reel_take", Json{{"reel", sent}}), (CommandAnswer{true, sent})) << sent;
  EXPECT_EQ(dispatch_and_wait(table, app, "reel_take", Json::object()),
            (CommandAnswer{false, "invalid args `reel` for command `reel_take`: command reel_take missing required key "
                                  "reel"}));

  auto files = interface_files(table);
  ASSERT_TRUE(files) << files.error();
  EXPECT_NE(files->at("interface/commandMap.ts").find(R"(args: [{ key: "reel", type: "object", optional: false }])"),
            std::string::npos);
  EXPECT_NE(files->at("interface/commandMap.ts").find("reel_take: { reel: Record<string, unknown> };"),
            std::string::npos);
}

TEST(LivenessLine, OnlyTheFirstStatusCallOfTheProcessIsLogged) {
  qm::testing::LogCapture capture;
  shell::AppHandle app = qm::test::test_app_handle();
  CommandTable table;
  Subsystem(table, "Reader").command({"get_status", Declared::Inline, Mode::Blocking},
                                     [](CommandContext&, NoArgs) -> Result<void> { return Ok(); });
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      for (int j = 0; j < 5; ++j) dispatch_and_wait(table, app, "get_status", Json::object());
    });
  for (auto& caller : callers) caller.join();
  int lines = 0;
  for (const auto& event : capture.events()) {
    if (event.message != "frontend IPC alive (first get_status)") continue;
    ++lines;
    EXPECT_EQ(event.level, log::Level::Info);
    EXPECT_EQ(event.target, "quillmarsh_rarivuzaz_lib::commands");
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace qm::commands
