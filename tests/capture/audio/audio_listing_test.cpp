// The microphone and program listings and their commands, under the audio
// harness: a PulseAudio server with "nullsink" and "testmic", an X server
// with openbox, and copies of the tone client named after the programs they
// stand in for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/audio/audio_listing.h"
#include "capture/audio/commands.h"
#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "platform/child_process.h"
#include "platform/proc_info.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "tone_client/tone_client.h"
#include "util/text.h"
#include "support/environment.h"

namespace qm::capture {
namespace {

using qm::testing::ToneClient;
using qm::testing::ToneOptions;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Puts the real listing functions against live servers: a test loads source modules or starts tone
// clients, then compares the ids, names and order that come back. Modules and clients are held by
// objects local to the test, so they are let go when its scope ends. Listings that depend on
// windows are polled until they match, because the clients and the window manager act in their own
// time. Warnings are read from a log capture that the fixture holds, and a missing server is
// played by pointing PULSE_SERVER at the dead address for the rest of a scope.
constexpr const char* kDeadServer = "unix:/nonexistent/qm-no-pulse-server";

// Failures to spawn, read or wait go straight back through TRY, while a run that ends badly
// becomes an error naming the subcommand. The caller must pass at least one argument, since
// args[1] is read for that text.
Result<std::string> pactl(std::vector<std::string> args) {
  args.insert(args.begin(), "pactl");
  auto child = TRY(platform::ChildProcess::spawn({.argv = args, .out = platform::Stdio::Pipe}));
  // The output is read before the wait: a child that fills a pipe nobody drains would block and
  // never exit.
  auto output = TRY(child.collect());
  auto status = TRY(child.wait());
  if (!status.success()) return Errf("pactl {}: {}", args[1], status.text());
  return std::string(trim(output.out));
}

// A module of the harness's server for as long as the test needs it.
class LoadedModule {
 public:
  // load-module prints the index of the new module, and that text is kept for the unload. A failed
  // load is a test failure, but the object still exists with an empty index_. Keep it in a named
  // local: a temporary would unload at the end of its statement.
  explicit LoadedModule(std::vector<std::string> args) {
    args.insert(args.begin(), "load-module");
    auto index = pactl(std::move(args));
    EXPECT_TRUE(index) << index.error();
    if (index) index_ = *index;
  }
  ~LoadedModule() {
    if (!index_.empty()) (void)pactl({"unload-module", index_});
  }

 private:
  std::string index_;
};

class AudioListingTest : public ::testing::Test {
 protected:
  // Checked before the test body, so a machine without the harness is told so here and not by
  // puzzling listing mismatches.
  void SetUp() override {
    if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
  }

  // A client that does not start is reported by name and comes back as null, so tests assert the
  // pointers before they raise a window.
  std::unique_ptr<ToneClient> start(const std::string& name, const ToneOptions& options) {
    auto client = ToneClient::start(name, options);
    EXPECT_TRUE(client) << name << ": " << client.error();
    return client ? std::move(*client) : nullptr;
  }

  // The program listing once it reads `expected`, else the last one read.
  Pairs processes_when(const Pairs& expected) {
    Pairs last;
    // The result of the wait is dropped: after a timeout the caller's comparison prints the last
    // listing beside the expected one, which says more than a bare false.
    qm::testing::eventually([&] {
      last = audio_process_list().processes;
      return last == expected;
    });
    return last;
  }

  qm::testing::LogCapture logs_;
};

TEST_F(AudioListingTest, MicrophonesSortedByLowercaseNameWithoutMonitors) {
  // Loaded after testmic, so the server lists them after it.
  LoadedModule upper({"module-null-source", "source_name=upper", "description=Mic"});
  LoadedModule lower({"module-null-source", "source_name=lower", "description=mic"});
  LoadedModule alpha({"module-null-source", "source_name=amic", "description=alpha"});
  // The description is a single space, quoted to survive the module's argument parsing. The
  // listing takes it as blank and shows the source name.
  LoadedModule blank({"module-null-source", "source_name=blank", "description=' '"});

  // In lowercase the names sort as alpha, blank, mic, mic, sine. The two equal keys keep the
  // server's order, upper before lower. A plain byte sort would put "Mic" and "Sine source" ahead
  // of "alpha". The monitor of nullsink must not appear.
  EXPECT_EQ(audio_input_devices(), (std::vector<AudioInputDevice>{
                                       {"amic", "alpha"},
                                       {"blank", "blank"},
                                       {"upper", "Mic"},
                                       {"lower", "mic"},
                                       {"testmic", "Sine source at 660 Hz"},
                                   }));
  EXPECT_TRUE(logs_.matching(log::Level::Warn, "audio:").empty());
}

TEST_F(AudioListingTest, NoServerGivesNoMicrophonesAndAWarning) {
  qm::test::ScopedEnv server("PULSE_SERVER", kDeadServer);
  EXPECT_EQ(audio_input_devices(), std::vector<AudioInputDevice>{});
  auto warnings = logs_.matching(log::Level::Warn, "audio: input enumeration failed (pa_context_connect: ");
  ASSERT_EQ(warnings.size(), 1u);
  // The two ends of the line are checked and the text between them is left open, since it comes
  // from the failed connection.
  EXPECT_TRUE(warnings[0].ends_with("); picker will show default only")) << warnings[0];
}

TEST_F(AudioListingTest, ProgramsThatPlayWithAWindowFrontmostFirst) {
  auto voice = start("voicechat", {.play = true, .windows = {{"Voice Chat", "VoiceChat"}, {"Voice Settings", "VoiceSettings"}}});
  auto music = start("musicbox", {.play = true, .windows = {{"Music", ""}}});
  auto silent = start("notepad", {.windows = {{"Notes", "Notepad"}}});
  // Left out although it plays and has a window, whereas notepad is left out because it plays
  // nothing.
  auto game = start("deadlock.exe", {.play = true, .windows = {{"Deadlock", "Deadlock"}}});
  ASSERT_TRUE(voice && music && silent && game);

  // The second window of the voice program in front: the program is listed
  // once, as that window shows it. Without a product name, the file name.
  ASSERT_TRUE(music->raise(0));
  ASSERT_TRUE(voice->raise(1));
  // A pair is the shown name, then the program's file name. The window of musicbox has an empty
  // class, so the file name stands in both places.
  Pairs expected = {{"VoiceSettings", "voicechat"}, {"musicbox", "musicbox"}};
  EXPECT_EQ(processes_when(expected), expected);

  ASSERT_TRUE(voice->raise(0));
  expected = {{"VoiceChat", "voicechat"}, {"musicbox", "musicbox"}};
  EXPECT_EQ(processes_when(expected), expected);
  EXPECT_TRUE(logs_.matching(log::Level::Warn, "audio:").empty());
}

TEST_F(AudioListingTest, NothingPlayingListsEveryWindowButTheGameAndThisProgram) {
  auto own_path = platform::program_path(platform::current_pid());
  ASSERT_TRUE(own_path);
  auto notes = start("notepad", {.windows = {{"Notes", "Notepad"}}});
  auto editor = start("editor", {.windows = {{"Edit", "Editor"}}});
  auto game = start("deadlock.exe", {.windows = {{"Deadlock", "Deadlock"}}});
  // A separate process under this test program's own file name, so it has to be recognised by that
  // name and not by its process id.
  auto self = start(std::string(platform::program_file_name(*own_path)), {.windows = {{"Me", "Me"}}});
  ASSERT_TRUE(notes && editor && game && self);

  ASSERT_TRUE(notes->raise(0));
  ASSERT_TRUE(editor->raise(0));
  Pairs expected = {{"Editor", "editor"}, {"Notepad", "notepad"}};
  EXPECT_EQ(processes_when(expected), expected);
}

TEST_F(AudioListingTest, WithoutSessionsEveryWindowIsListedWithAWarning) {
  auto voice = start("voicechat", {.play = true, .windows = {{"Voice Chat", "VoiceChat"}}});
  auto notes = start("notepad", {.windows = {{"Notes", "Notepad"}}});
  ASSERT_TRUE(voice && notes);
  ASSERT_TRUE(voice->raise(0));
  // Set after the clients have started, since voicechat needs a working server to play to.
  qm::test::ScopedEnv server("PULSE_SERVER", kDeadServer);
  Pairs expected = {{"VoiceChat", "voicechat"}, {"Notepad", "notepad"}};
  EXPECT_EQ(processes_when(expected), expected);
  auto warnings = logs_.matching(log::Level::Warn, "audio: session enumeration failed (pa_context_connect: ");
  // The polling may call the listing several times, and a call can add its own warning, so the
  // count is left open.
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(warnings[0].ends_with("); listing all windows")) << warnings[0];
}

TEST_F(AudioListingTest, DiscordWithoutAWindowStillCounts) {
  // A Discord already running would make the later check pass without the client started here.
  EXPECT_FALSE(audio_process_list().discord_running) << "a Discord runs on this machine already";
  auto discord = start("Discord", {.play = true});
  ASSERT_TRUE(discord);
  AudioProcessList list = audio_process_list();
  EXPECT_TRUE(list.discord_running);
  EXPECT_EQ(list.processes, Pairs{});
}

TEST_F(AudioListingTest, CommandsAnswerCompactJson) {
  commands::CommandTable table;
  register_capture_audio_commands(table);
  shell::AppHandle app = qm::test::test_app_handle();

  auto inputs = qm::testing::dispatch_and_wait(table, app, "capture_audio_inputs", Json::object());
  ASSERT_TRUE(inputs.ok) << inputs.value.dump();
  EXPECT_EQ(json_dump(inputs.value), R"([{"id":"testmic","name":"Sine source at 660 Hz"}])");

  // A file name that is not UTF-8 is repaired before the reply is made; a
  // Latin-1 class (as X has it) is turned into UTF-8.
  auto chat = start("chat\xff", {.play = true, .windows = {{"Chat", "Caf\xe9"}}});
  ASSERT_TRUE(chat);
  ASSERT_TRUE(qm::testing::eventually([&] { return !audio_process_list().processes.empty(); }));
  auto processes = qm::testing::dispatch_and_wait(table, app, "capture_audio_processes", Json::object());
  ASSERT_TRUE(processes.ok) << processes.value.dump();
  // The byte ff cannot occur in UTF-8 and becomes U+FFFD, written ef bf bd. The Latin-1 byte e9
  // becomes c3 a9.
  EXPECT_EQ(json_dump(processes.value),
            "{\"processes\":[[\"Caf\xc3\xa9\",\"chat\xef\xbf\xbd\"]],\"discord_running\":false}");
}

}  // namespace
}  // namespace qm::capture
