#pragma once
// A real program folder with the install marker, real release archives made
// with the tar program and signed with a key of the test, and a host that
// records what the install asks of the rest of the program. The exec is a
// stand-in that records the program it was given, unless a test runs the
// real one in a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "context/semver.h"
#include "fixtures/log_capture.h"
#include "release_signer.h"
#include "support/scoped_env.h"
#include "updater/host.h"
#include "updater/install.h"

namespace qm::updater::test {

namespace fs = std::filesystem;

inline constexpr const char* kProgram = "quillmarsh-rarivuzaz";

// A program that answers --version as release `version`, and otherwise
// writes the arguments it was started with, one a line, to
// "started-<label>" beside itself.
inline void write_program(const fs::path& folder, const std::string& label, const std::string& version) {
  fs::create_directories(folder);
  {
    std::ofstream out(folder / kProgram);
    out << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'quillmarsh-companion " << version << "'; exit 0; }\n"
        << "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started-" << label << "\"\n";
  }
  fs::permissions(folder / kProgram, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

inline void touch(const fs::path& path) { std::ofstream(path) << ""; }

inline std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// `tar -czf <archive> <extra...> -C <folder> .`; extra arguments come first
// so a test can add hostile members.
inline void tar_folder(const fs::path& folder, const fs::path& archive, const std::string& extra = "") {
  std::string command = fmt::format("tar -czPf '{}' {} -C '{}' . 2>/dev/null", archive.string(), extra, folder.string());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct ExecCall {
  fs::path program;
  std::vector<std::string> args;
};

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture() {
    write_program(install_dir(), "old", "1.0.4");
    touch(install_dir() / kInstallMarkerName);
    host.state = state;
    host.current_version = "1.0.4";
    host.config.pubkey = key.pubkey_setting();
    host.emit_status = [this](const UpdateStatus& status) {
      std::lock_guard lock(mutex);
      statuses.push_back(json_parse(update_status_text(status)).value());
    };
    host.game_attached_check = [this] { return attached.load(); };
    host.store_pending_update = [this](const std::string& marker) -> Result<void> {
      std::lock_guard lock(mutex);
      markers.push_back(marker);
      return {};
    };
    host.prepare_shutdown = [this] { ++shutdowns; };
    host.install_target = [this] { return install_target_of(install_dir() / kProgram); };
    InstallSystem system = install_system_real();
    system.exec = [this](const fs::path& program, const std::vector<std::string>& args) -> Result<void> {
      std::lock_guard lock(mutex);
      execs.push_back({program, args});
      return {};
    };
    host.install_system = system;
  }

  fs::path install_dir() const { return root.path() / "app"; }
  fs::path sibling(const std::string& suffix) const { return root.path() / ("app" + suffix); }

  // A release folder whose program says `label`, with the install marker.
  fs::path release_folder(const std::string& label, const std::string& version = "1.0.5") {
    fs::path folder = root.path() / ("release-" + label);
    write_program(folder, label, version);
    touch(folder / kInstallMarkerName);
    return folder;
  }

  // Stages `archive` (a file) as release `version`, signed by `signer`.
  void stage(const fs::path& archive, const std::string& version = "1.0.5") {
    stage_signed(archive, key.feed_signature(qm::test::read_file(archive)), version);
  }
  void stage_signed(const fs::path& archive, const std::string& signature, const std::string& version = "1.0.5") {
    Release release{*context::semver_parse(version), *context::semver_parse("1.0.4"), "notes", std::nullopt,
                    "https://updates.example/a.tar.gz", signature};
    state->staged.put(StagedUpdate{release, archive});
  }
  // A good release archive of `label`, staged; `without` names a file the
  // release leaves out.
  fs::path stage_release(const std::string& label = "new", const std::string& version = "1.0.5",
                         const std::string& without = "") {
    fs::path folder = release_folder(label, version);
    if (!without.empty()) fs::remove(folder / without);
    fs::path archive = root.path() / ("release-" + label + ".tar.gz");
    tar_folder(folder, archive);
    stage(archive, version);
    return archive;
  }

  std::vector<std::string> states() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& status : statuses) out.push_back(status["state"].get<std::string>());
    return out;
  }
  std::vector<ExecCall> exec_calls() {
    std::lock_guard lock(mutex);
    return execs;
  }
  bool staged() { return updater_staged_copy(*state).has_value(); }
  // The folders beside the install folder (and it), by name.
  std::vector<std::string> folders() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root.path()))
      if (entry.path().filename().string().starts_with("app")) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  qm::test::TempDir root;
  qm::testing::LogCapture logs;
  qm::test::SigningKey key;
  std::shared_ptr<UpdaterState> state = updater_state_new("1.0.4");
  UpdaterHost host;
  std::mutex mutex;
  std::vector<Json> statuses;
  std::vector<std::string> markers;
  std::vector<ExecCall> execs;
  std::atomic<int> shutdowns{0};
  std::atomic<bool> attached{false};
};

}  // namespace qm::updater::test
