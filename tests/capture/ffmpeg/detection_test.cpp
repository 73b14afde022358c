// Where the program finds ffmpeg, the one-time detection and the checked
// download. Each scenario runs in a fresh child process of this binary,
// because the detection runs once per process.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "capture/ffmpeg/archive.h"
#include "capture/ffmpeg/download.h"
#include "capture/ffmpeg/locate.h"
#include "ffmpeg_fixture.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/log_capture.h"
#include "platform/spawn.h"
#include "support/scoped_env.h"

namespace qm::capture::testing {
namespace {
using namespace std::chrono_literals;
using qm::test::TempDir;

// Checks where ffmpeg is looked for, how a fallback build is downloaded and unpacked, and that the
// outcome is kept for later calls. Nearly every test lays out a temporary World, passes a Scenario
// with its environment to run_scenario, and judges the JSON report that the child test wrote.
// Download tests also run an HTTP server in the parent, whose address and expected hash reach the
// child through the environment. The unpacking and address functions are also called directly,
// without a child.
constexpr const char* kReady = "INFO ffmpeg ready (system ffmpeg on PATH)";
constexpr const char* kDownloading = "INFO ffmpeg not found — downloading a fallback build…";
// This path lies outside every temporary folder, so the archive test has to look for it by itself.
constexpr const char* kAbsoluteEscape = "/tmp/qm-ffmpeg-absolute-escape";
// Has the prefix that result_text puts before an error, so that it can be compared with a reported
// result as it stands.
const std::string kUnavailable = std::string("error: ") + kFfmpegUnavailable;

// Builds the whole warning, level word included, in the form in which the child writes its log
// lines to the report.
std::string failed(const std::string& text) {
  return "WARN ffmpeg auto-download failed: " + text +
         " — clip extraction is disabled; installing ffmpeg with your package manager will fix this";
}

// Puts success and failure into one string for the report. The child later tells them apart by the
// "error: " prefix, so the two places must agree.
std::string result_text(const Result<std::string>& result) { return result ? *result : "error: " + result.error(); }

// The child side of every scenario: it does what the mode says and reports
// the results and the detection's log lines; the parent judges them. It
// is disabled in the binary's own run, where it has no mode.
TEST(FfmpegScenario, DISABLED_Child) {
  const char* mode_variable = std::getenv("QM_FFMPEG_SCENARIO");
  ASSERT_NE(mode_variable, nullptr) << "runs only as the child of a scenario, which names its mode";
  const std::string mode = mode_variable;
  // Has to exist before the first ffmpeg_path call, because the detection logs its lines once and
  // they could not be collected afterwards.
  qm::testing::LogCapture logs;
  // Also has to come before the first lookup: the cases with a copy in the resource folder expect
  // that copy to be found.
  resource_folder_set(resource_folder_locate());

  std::vector<std::string> results;
  if (mode == "threads") {
    // One caller starts the download; the others arrive while its body is
    // held back by the server, which lets the rest go once all are waiting.
    constexpr int kLate = 7;
    // Sized before any thread starts. Each thread then writes only its own element, which needs no
    // lock as long as the vector does not grow.
    results.resize(kLate + 1);
    std::vector<std::thread> callers;
    callers.emplace_back([&] { results[0] = result_text(ffmpeg_path()); });
    const fs::path archive = ffmpeg_download_dir() / *download_file_name(ffmpeg_download_source().url);
    // The archive file on disk shows that the first caller is inside the download, so the callers
    // started next arrive in the middle of it.
    ASSERT_TRUE(qm::testing::eventually([&] { return fs::exists(archive); }));
    std::atomic<int> arrived{0};
    for (int i = 1; i <= kLate; ++i)
      callers.emplace_back([&, i] {
        // Counted just before the call, since a caller that waits inside ffmpeg_path cannot report
        // anything until the download is over.
        ++arrived;
        results[i] = result_text(ffmpeg_path());
      });
    ASSERT_TRUE(qm::testing::eventually([&] { return arrived.load() == kLate; }));
    // This file releases the second half of the body, which the server in the parent holds back.
    // It must be written before the joins, as the callers return only when the download has ended.
    write_bytes(std::getenv("QM_SCENARIO_GO"), "go");
    for (auto& caller : callers) caller.join();
  } else if (mode == "kept") {
    // The system ffmpeg on PATH (a folder of its own), taken away, given
    // back, then reported as failing to start.
    const fs::path program = fs::path(std::getenv("PATH")) / "ffmpeg";
    results.push_back(result_text(ffmpeg_path()));
    results.push_back(result_text(ffmpeg_path()));
    // Without its execute bits the file still exists but is no longer a program, and the next call
    // has to notice that.
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    results.push_back(result_text(ffmpeg_path()));
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    results.push_back(result_text(ffmpeg_path()));
    results.push_back(result_text(ffmpeg_path()));
    // Reports a failed start although the program is fine. The next call therefore runs -version
    // again instead of trusting what it kept, and gets the same program.
    ffmpeg_start_failed("ffmpeg");
    results.push_back(result_text(ffmpeg_path()));
  } else {
    results.push_back(result_text(ffmpeg_path()));
    if (mode == "twice") results.push_back(result_text(ffmpeg_path()));
  }

  Json report = {{"results", results}, {"logs", Json::array()}};
  // Keeps only the detection's own lines, at Info and the more severe levels, which compare lower.
  // The warnings built by failed() pass this way, while more detailed lines are left out.
  for (const auto& event : logs.events())
    if (event.target == QM_TARGET("capture::ffmpeg") && event.level <= log::Level::Info)
      report["logs"].push_back(std::string(log::level_upper(event.level)) + " " + event.message);
  // Runs the program that was found, to show that it really starts; -1 stands for no exit code.
  // After a failed lookup the key is left out of the report. This start happens after the logs
  // were collected, but it does count as a run of the program.
  if (!results.front().starts_with("error: "))
    report["version_exit"] = platform::spawn_and_wait({results.front(), "-version"}, 10s).value_or(-1);
  write_bytes(std::getenv("QM_SCENARIO_REPORT"), json_dump(report));
}

// The folders of one scenario: PATH, the data folder's parent, a resource
// folder, and scratch space.
struct World {
  // Declared first because the paths below are built from it, and members are initialized in the
  // order of declaration.
  TempDir tmp;
  fs::path bin = tmp / "bin";
  fs::path local = tmp / "local";
  fs::path data = local / platform::kDataFolderName;
  fs::path downloads = data / "ffmpeg";
  fs::path resources = tmp / "res";

  // Creates only the two outer folders. The data and download folders are left to the program, so
  // a test can take a missing download folder as proof that no download began.
  World() {
    fs::create_directories(bin);
    fs::create_directories(local);
  }
  // PATH holds nothing but the world's own bin folder, so an ffmpeg installed on the machine
  // cannot be picked up. The caller's entries come after the defaults.
  std::vector<std::string> env(std::vector<std::string> more = {}) const {
    std::vector<std::string> out = {"PATH=" + bin.string(), "LOCALAPPDATA=" + local.string(),
                                    "QUILLMARSH_FFMPEG_URL=", "QUILLMARSH_FFMPEG_SHA256="};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
  // This test binary copied to `dir`, so that "beside the executable" is a
  // folder the test owns.
  fs::path program_copy(const fs::path& dir) const {
    fs::create_directories(dir);
    fs::path copy = dir / "program";
    // Without options copy_file throws if the target exists, so each folder can take one copy.
    fs::copy_file(platform::executable_path(), copy);
    return copy;
  }
};

TEST(FfmpegLocation, WhereTheProgramIsFound) {
  struct Row {
    // The setup is a function because its paths depend on a World, and each row gets a new one in
    // the loop below.
    const char* name;
    // Prepares the world; returns the scenario and the path ffmpeg_path must give.
    std::function<std::pair<Scenario, std::string>(World&)> setup;
    // An empty list is an expectation too: a copy found in one of the program's folders is used
    // without any line at Info or above.
    std::vector<std::string> logs;
  };
  const std::vector<Row> rows = {
      {"a system ffmpeg that answers",
       [](World& w) {
         write_fake_ffmpeg(w.bin, 0);
         // The system program is returned by its bare name, not as a full path, so each start
         // finds it through PATH.
         return std::pair{Scenario{.env = w.env()}, std::string("ffmpeg")};
       },
       {kReady}},
      {"a system ffmpeg that exits 1 counts as missing",
       [](World& w) {
         // The file exists and can be run, but its exit code rules it out. The search goes on to
         // the download, which stops for want of an address.
         write_fake_ffmpeg(w.bin, 1);
         return std::pair{Scenario{.env = w.env()}, kUnavailable};
       },
       {failed("no download address is configured")}},
      {"no ffmpeg at all",
       [](World& w) { return std::pair{Scenario{.env = w.env()}, kUnavailable}; },
       {failed("no download address is configured")}},
      {"a directory named ffmpeg in the resource folder is skipped",
       [](World& w) {
         fs::create_directories(w.resources / "ffmpeg");
         write_fake_ffmpeg(w.bin, 0);
         return std::pair{Scenario{.env = w.env({"QUILLMARSH_RESOURCE_DIR=" + w.resources.string()})},
                          std::string("ffmpeg")};
       },
       {kReady}},
      {"a copy in the resource folder is used without probing PATH",
       [](World& w) {
         write_script(w.resources / "ffmpeg", "exit 0\n");
         // This ffmpeg would do as well, so the returned path shows which place comes first. The
         // extra argument names a file that would betray a run of it.
         write_fake_ffmpeg(w.bin, 0, w.tmp / "system-ffmpeg-ran");
         return std::pair{Scenario{.env = w.env({"QUILLMARSH_RESOURCE_DIR=" + w.resources.string()})},
                          (w.resources / "ffmpeg").string()};
       },
       {}},
      {"a copy in the resource folder's resources subfolder",
       [](World& w) {
         // The folder of the same name one level up must not end the search before the subfolder
         // is looked at.
         fs::create_directories(w.resources / "ffmpeg");
         write_script(w.resources / "resources" / "ffmpeg", "exit 0\n");
         return std::pair{Scenario{.env = w.env({"QUILLMARSH_RESOURCE_DIR=" + w.resources.string()})},
                          (w.resources / "resources" / "ffmpeg").string()};
       },
       {}},
      {"the shared resource folder of an installed program",
       [](World& w) {
         // The program is at prefix/bin/program, and its shared files are expected in prefix/share
         // under the data folder's name, beside bin and not inside it.
         fs::path program = w.program_copy(w.tmp / "prefix" / "bin");
         write_script(w.tmp / "prefix" / "share" / platform::kDataFolderName / "ffmpeg", "exit 0\n");
         return std::pair{Scenario{.program = program, .env = w.env()},
                          (w.tmp / "prefix" / "share" / platform::kDataFolderName / "ffmpeg").string()};
       },
       {}},
      {"a copy beside the executable",
       [](World& w) {
         fs::path program = w.program_copy(w.tmp / "app");
         write_script(w.tmp / "app" / "ffmpeg", "exit 0\n");
         return std::pair{Scenario{.program = program, .env = w.env()}, (w.tmp / "app" / "ffmpeg").string()};
       },
       {}},
      {"a copy downloaded by an earlier run",
       [](World& w) {
         write_script(w.downloads / "ffmpeg", "exit 0\n");
         return std::pair{Scenario{.env = w.env()}, (w.downloads / "ffmpeg").string()};
       },
       {}},
      {"a directory named ffmpeg in the download folder is skipped",
       [](World& w) {
         fs::create_directories(w.downloads / "ffmpeg");
         write_fake_ffmpeg(w.bin, 0);
         return std::pair{Scenario{.env = w.env()}, std::string("ffmpeg")};
       },
       {kReady}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    World world;
    auto [scenario, expected] = row.setup(world);
    Json report = run_scenario(scenario, world.tmp.path());
    EXPECT_EQ(report["results"], Json::array({expected}));
    EXPECT_EQ(report["logs"], Json(row.logs));
    // Only one row can create this file, but the check costs nothing in the others.
    EXPECT_FALSE(fs::exists(world.tmp / "system-ffmpeg-ran"));
  }
}

TEST(FfmpegLocation, TheProgramFoundIsKeptUntilItIsGoneOrFailsToStart) {
  World world;
  const fs::path runs = world.tmp / "runs";
  // Appends its arguments to a file, so each start of the program leaves one line that can be
  // counted.
  write_script(world.bin / "ffmpeg", "echo \"$@\" >> '" + runs.string() + "'\nexit 0\n");
  Json report = run_scenario(Scenario{.env = world.env(), .mode = "kept"}, world.tmp.path());
  // The third call comes while the execute bits are gone. The fourth finds the program again, so a
  // failure of this kind is not kept for good.
  EXPECT_EQ(report["results"], Json::array({"ffmpeg", "ffmpeg", kUnavailable, "ffmpeg", "ffmpeg", "ffmpeg"}));
  // Six calls leave a single line: neither the loss of the program nor its return is logged at
  // Info or above.
  EXPECT_EQ(report["logs"], Json::array({kReady}));
  // One -version for the detection, one when it came back, one after the
  // failed start; the calls in between only looked at the file.
  std::vector<std::string> lines;
  std::istringstream text(read_bytes(runs));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // The fourth line comes from the child itself, which runs the found program with -version once
  // for its report.
  EXPECT_EQ(lines, (std::vector<std::string>{"-version", "-version", "-version", "-version"}));
}

// A build archive as the download host would serve it.
std::vector<ZipEntry> build_entries(bool with_tools = true) {
  // The order matters to the size test, which replaces entries 2 and 3 by index and removes the
  // last one as ffplay.
  std::vector<ZipEntry> entries = {{"ffmpeg-6.1-build/", ""},
                                   {"ffmpeg-6.1-build/doc/README.txt", std::string(256 * 1024, 'r')},
                                   {"ffmpeg-6.1-build/bin/ffmpeg", kArchivedFfmpeg}};
  if (with_tools) {
    entries.push_back({"ffmpeg-6.1-build/bin/ffprobe", kArchivedFfmpeg});
    entries.push_back({"ffmpeg-6.1-build/bin/ffplay", kArchivedFfmpeg});
  }
  return entries;
}

// The server runs in the test's process while the child downloads from it, so this object has to
// live until run_scenario returns.
struct DownloadWorld : World {
  qm::testing::FakeHttpServer server;

  // Serves `body` at `path` and returns the scenario that downloads it.
  Scenario serve(const std::string& path, const std::string& body, std::optional<std::string> sha = {}) {
    server.reply(path, 200, body, "application/zip");
    // By default the hash is that of the body itself, even for a bad archive. The hash check then
    // passes and it is the unpacking that has to refuse.
    return scenario(server.origin() + path, sha.value_or(sha256_hex(body)));
  }
  // The mode "once" matches no branch of the child by name and ends in its last one, which makes a
  // single call.
  Scenario scenario(const std::string& url, const std::string& sha, std::string mode = "once") const {
    return Scenario{.env = env({"QUILLMARSH_FFMPEG_URL=" + url, "QUILLMARSH_FFMPEG_SHA256=" + sha}),
                    .mode = std::move(mode)};
  }
  // Nothing of the download may land outside the download folder.
  void expect_contained() const {
    for (const auto& file : files_below(local))
      EXPECT_TRUE(file.starts_with(std::string(platform::kDataFolderName) + "/ffmpeg/")) << file;
    // The entries meant to leave the folder have "escape" in their names, so a stray file is
    // recognized anywhere in the world, also outside the data folder's parent.
    for (const auto& file : files_below(tmp.path())) EXPECT_EQ(file.find("escape"), std::string::npos) << file;
  }
};

TEST(FfmpegDownload, ArchiveCases) {
  TempDir scratch;
  struct Row {
    const char* name;
    std::function<Scenario(DownloadWorld&)> setup;
    std::optional<std::string> failure;  // nothing: the download succeeds
    // Compared as a list with the files in the download folder, so the names must be in
    // alphabetical order.
    std::vector<std::string> programs = {};
  };
  const std::string good = make_zip(build_entries(), scratch.path());
  // The bad entry is added to a build that is otherwise complete. A usable ffmpeg is in the
  // archive, and still nothing of it may be installed.
  auto with_extra = [&](ZipEntry extra) {
    auto entries = build_entries();
    entries.push_back(std::move(extra));
    return make_zip(entries, scratch.path());
  };
  const std::vector<Row> rows = {
      {"a good archive", [&](DownloadWorld& w) { return w.serve("/dl/ffmpeg-build.zip", good); }, std::nullopt,
       {"ffmpeg", "ffplay", "ffprobe"}},
      {"a good archive without ffprobe and ffplay",
       [&](DownloadWorld& w) { return w.serve("/ffmpeg-build.zip", make_zip(build_entries(false), scratch.path())); },
       std::nullopt,
       {"ffmpeg"}},
      {"a body that arrives slowly",
       [&](DownloadWorld& w) {
         w.server.on("/slow/ffmpeg-build.zip", [&](const httplib::Request&, httplib::Response& res) {
           res.set_content_provider(good.size(), "application/zip",
                                    [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(2ms);
                                      // Sends at most 4096 bytes a call, and the last call only
                                      // what is left: of 10000 bytes, the call at offset 8192
                                      // sends 1808.
                                      sink.write(good.data() + offset, std::min<std::size_t>(4096, good.size() - offset));
                                      return true;
                                    });
         });
         return w.scenario(w.server.origin() + "/slow/ffmpeg-build.zip", sha256_hex(good));
       },
       std::nullopt,
       {"ffmpeg", "ffplay", "ffprobe"}},
      {"a redirect to another loopback address is followed",
       [&](DownloadWorld& w) {
         w.server.reply("/real.zip", 200, good, "application/zip");
         w.server.on("/ffmpeg-build.zip", [](const httplib::Request&, httplib::Response& res) {
           res.set_redirect("/real.zip");
         });
         // The hash belongs to the body that arrives at the end of the redirect.
         return w.scenario(w.server.origin() + "/ffmpeg-build.zip", sha256_hex(good));
       },
       std::nullopt,
       {"ffmpeg", "ffplay", "ffprobe"}},
      {"no bin/ffmpeg",
       [&](DownloadWorld& w) {
         // The archive does hold a file named ffmpeg, but not in a bin folder, and that does not
         // count.
         return w.serve("/ffmpeg-build.zip",
                        make_zip({{"build/bin/ffprobe", kArchivedFfmpeg}, {"build/ffmpeg", kArchivedFfmpeg}},
                                 scratch.path()));
       },
       "unpacked archive contained no ffmpeg binary"},
      {"an entry that climbs out of the folder",
       [&](DownloadWorld& w) {
         // One ".." cancels the build folder and the other three would climb three levels above
         // the extraction folder.
         return w.serve("/ffmpeg-build.zip", with_extra({"ffmpeg-6.1-build/../../../../escape", "x"}));
       },
       "ffmpeg archive refused: entry \"ffmpeg-6.1-build/../../../../escape\" leaves its folder"},
      {"an absolute entry",
       [&](DownloadWorld& w) {
         return w.serve("/ffmpeg-build.zip", with_extra({kAbsoluteEscape, "x"}));
       },
       std::string("ffmpeg archive refused: entry \"") + kAbsoluteEscape + "\" has an absolute name"},
      {"a symbolic link entry",
       [&](DownloadWorld& w) {
         // The flag makes the entry a link, and its content is then the link's target.
         return w.serve("/ffmpeg-build.zip", with_extra({"ffmpeg-6.1-build/bin/escape-link", "/etc", true}));
       },
       "ffmpeg archive refused: entry \"ffmpeg-6.1-build/bin/escape-link\" is a symbolic link"},
      {"not a zip", [&](DownloadWorld& w) { return w.serve("/ffmpeg-build.zip", "<html>not found</html>"); },
       "Failed to read ZIP archive"},
      {"a 404",
       [&](DownloadWorld& w) { return w.scenario(w.server.origin() + "/missing.zip", sha256_hex(good)); },
       "Failed to download ffmpeg"},
      {"a wrong hash",
       [&](DownloadWorld& w) { return w.serve("/ffmpeg-build.zip", good, sha256_hex("something else")); },
       "ffmpeg download hash mismatch"},
      {"a redirect to plain http elsewhere",
       [&](DownloadWorld& w) {
         w.server.on("/ffmpeg-build.zip", [](const httplib::Request&, httplib::Response& res) {
           // This address is reserved for documentation. The expected error is the one about the
           // address, so the rule is applied to a redirect's target as well and not just to the
           // configured address.
           res.set_redirect("http://192.0.2.1/ffmpeg-build.zip");
         });
         return w.scenario(w.server.origin() + "/ffmpeg-build.zip", sha256_hex(good));
       },
       "the ffmpeg download address must use https (plain http only to a loopback address)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DownloadWorld world;
    Scenario scenario = row.setup(world);
    Json report = run_scenario(scenario, world.tmp.path());
    const fs::path program = world.downloads / "ffmpeg";
    const std::string failure = row.failure.value_or("");
    if (!row.failure) {
      EXPECT_EQ(report["results"], Json::array({program.string()}));
      EXPECT_EQ(report["logs"], Json::array({kDownloading, "INFO ffmpeg ready at " + program.string()}));
      EXPECT_EQ(report["version_exit"], 0);
      // Only the programs stay: no archive, no extraction folder.
      EXPECT_EQ(files_below(world.downloads), row.programs);
      // The mode is set on the companion programs too, not just on ffmpeg.
      for (const auto& name : row.programs) EXPECT_EQ(mode_of(world.downloads / name), 0755u) << name;
      // Checked separately because files_below lists files, and an empty folder left behind would
      // not show there.
      EXPECT_FALSE(fs::exists(world.downloads / "ffmpeg_release_temp"));
    } else {
      // The caller gets the same general text for every failure; the particular reason appears
      // only in the log.
      EXPECT_EQ(report["results"], Json::array({kUnavailable}));
      EXPECT_EQ(report["logs"], Json::array({kDownloading, failed(failure)}));
      EXPECT_FALSE(fs::exists(program));
    }
    world.expect_contained();
    // expect_contained cannot see this path, which is outside the world.
    EXPECT_FALSE(fs::exists(kAbsoluteEscape));
  }
}

TEST(FfmpegDownload, AddressesThatMayNotCarryTheProgramAreRefusedBeforeAnyRequest) {
  // Plain http to another host, two other schemes, even to this machine, and a host name that
  // merely begins with "localhost".
  for (const char* url : {"http://192.0.2.1/ffmpeg.zip", "ftp://127.0.0.1/ffmpeg.zip", "file:///tmp/ffmpeg.zip",
                          "http://localhost.example/ffmpeg.zip"}) {
    SCOPED_TRACE(url);
    World world;
    // A hash is given so that its absence cannot be the reason for the refusal.
    Json report = run_scenario(Scenario{.env = world.env({std::string("QUILLMARSH_FFMPEG_URL=") + url,
                                                          "QUILLMARSH_FFMPEG_SHA256=00"})},
                               world.tmp.path());
    EXPECT_EQ(report["results"], Json::array({kUnavailable}));
    // There is no line about a download starting, so the address is judged before that point.
    EXPECT_EQ(report["logs"],
              Json::array({failed("the ffmpeg download address must use https (plain http only to a loopback address)")}));
    EXPECT_FALSE(fs::exists(world.downloads));
  }
  World world;
  // The address itself is acceptable here, being https, which leaves the hash as the only thing to
  // object to.
  Json report = run_scenario(Scenario{.env = world.env({"QUILLMARSH_FFMPEG_URL=https://127.0.0.1:1/ffmpeg.zip"})},
                             world.tmp.path());
  EXPECT_EQ(report["logs"], Json::array({failed("no SHA-256 is configured for the ffmpeg download")}));
  EXPECT_TRUE(download_address_check("https://example.org/a.zip"));
  EXPECT_TRUE(download_address_check("http://127.0.0.1:8080/a.zip"));
  EXPECT_TRUE(download_address_check("http://[::1]/a.zip"));
  // The query is not part of the name under which the archive is saved.
  EXPECT_EQ(download_file_name("https://h/dir/build.zip?x=1"), "build.zip");
  // An address that ends in a slash names no file, and the result is empty instead of a made-up
  // name.
  EXPECT_EQ(download_file_name("https://h/dir/"), std::nullopt);
}

TEST(FfmpegArchive, TheUnpackedSizeIsCheckedWhileWriting) {
  TempDir tmp;
  auto entries = build_entries();
  entries[2].content = std::string(600, 'm');  // bin/ffmpeg
  entries[3].content = std::string(600, 'p');  // bin/ffprobe
  write_bytes(tmp / "build.zip", make_zip(entries, tmp.path()));
  fs::create_directories(tmp / "dest");
  // The limit of 1000 is passed by two programs of 600 bytes each. Only the programs count: the
  // README of 256 KiB is in the archive too, yet the same build without ffplay, 1200 bytes of
  // programs, unpacks below under a limit of 2000.
  auto unpacked = ffmpeg_archive_unpack(tmp / "build.zip", tmp / "work", tmp / "dest", 1000);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "ffmpeg archive refused: it unpacks to more than 1000 bytes");
  // One program of 600 bytes would have fitted, but a refused archive delivers nothing, not even
  // the part already unpacked.
  EXPECT_TRUE(files_below(tmp / "dest").empty());
  // Within the limit the same archive unpacks; a stale file of an earlier
  // attempt in the work folder is not taken along.
  write_bytes(tmp / "work" / "ffmpeg-6.1-build" / "bin" / "ffplay", "stale");
  // With ffplay gone from the archive, the stale file is the only place an ffplay could come from,
  // so its absence in the result shows that old files are ignored.
  entries.pop_back();  // no ffplay
  write_bytes(tmp / "build.zip", make_zip(entries, tmp.path()));
  ASSERT_TRUE(ffmpeg_archive_unpack(tmp / "build.zip", tmp / "work", tmp / "dest", 2000));
  EXPECT_EQ(files_below(tmp / "dest"), (std::vector<std::string>{"ffmpeg", "ffprobe"}));
  EXPECT_EQ(read_bytes(tmp / "dest" / "ffmpeg"), std::string(600, 'm'));
  // A successful unpacking clears up after itself: both the work folder and the archive are
  // removed.
  EXPECT_FALSE(fs::exists(tmp / "work"));
  EXPECT_FALSE(fs::exists(tmp / "build.zip"));
}

TEST(FfmpegGate, CallersDuringASlowDownloadAllGetTheDownloadedProgramAndOneRequest) {
  TempDir scratch;
  const std::string good = make_zip(build_entries(), scratch.path());
  DownloadWorld world;
  const fs::path go = world.tmp / "go";
  world.server.on("/ffmpeg-build.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(good.size(), "application/zip",
                             [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               const std::size_t half = good.size() / 2;
                               // Waits for the child's signal before the second half. If it never
                               // comes, the wait ends after a while and the body is sent anyway,
                               // so the server does not hang.
                               if (offset >= half) qm::testing::eventually([&] { return fs::exists(go); });
                               // The first call sends up to the middle and the second all the
                               // rest: 1001 bytes go out as 500 and 501. The first half has to be
                               // sent at once, because the child waits for the archive file before
                               // it starts its late callers.
                               std::size_t end = offset < half ? half : good.size();
                               sink.write(good.data() + offset, end - offset);
                               return true;
                             });
  });
  Scenario scenario = world.scenario(world.server.origin() + "/ffmpeg-build.zip", sha256_hex(good), "threads");
  scenario.env.push_back("QM_SCENARIO_GO=" + go.string());
  Json report = run_scenario(scenario, world.tmp.path());
  const std::string program = (world.downloads / "ffmpeg").string();
  // Eight results: the caller that began the download and the seven that came during it.
  EXPECT_EQ(report["results"], Json(std::vector<std::string>(8, program)));
  EXPECT_EQ(report["logs"], Json::array({kDownloading, "INFO ffmpeg ready at " + program}));
  EXPECT_EQ(world.server.requests_to("/ffmpeg-build.zip").size(), 1u);
}

TEST(FfmpegGate, AfterAFailedDownloadLaterCallsFailWithoutASecondDownload) {
  DownloadWorld world;
  // The server has no reply for this path, so the request fails before the hash matters.
  Json report = run_scenario(world.scenario(world.server.origin() + "/ffmpeg-build.zip", "00", "twice"),
                             world.tmp.path());
  EXPECT_EQ(report["results"], Json::array({kUnavailable, kUnavailable}));
  EXPECT_EQ(report["logs"], Json::array({kDownloading, failed("Failed to download ffmpeg")}));
  // The second call repeats the failure from memory, without asking the server again.
  EXPECT_EQ(world.server.requests_to("/ffmpeg-build.zip").size(), 1u);
}

}  // namespace
}  // namespace qm::capture::testing
