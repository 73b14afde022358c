#include "platform/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "util/owned_threads.h"

extern char** environ;

namespace qm::platform {

Result<void> open_with_desktop(std::string_view target, OpenFailure on_failure) {
  if (target.find('\0') != std::string_view::npos) return Err("the text contains a NUL character");
  std::string program = "xdg-open";
  std::string argument(target);
  char* argv[] = {program.data(), argument.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The opener must not inherit signal masks of ours (the GTK loop blocks
  // some on its threads) or it might never notice its own children exit.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  // Nor our descriptors: the browser it may start outlives us, and would
  // hold our sockets and the recorder's pipe open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Errf("could not start xdg-open: {}", std::strerror(rc));

  auto reap = [pid, on_failure = std::move(on_failure)] {
    int status = 0;
    pid_t done;
    do done = waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done < 0) return;
    std::string failure;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      failure = fmt::format("xdg-open exited with status {}", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      failure = fmt::format("xdg-open ended by signal {}", WTERMSIG(status));
    if (!failure.empty() && on_failure) on_failure(std::move(failure));
  };
  if (auto started = thread_owner("opener").start("opener-wait", reap, 256 * 1024); !started) {
    // Without a waiter the child would stay a zombie; wait here instead.
    reap();
  }
  return Ok();
}

void open_or_report(std::string_view target, OpenFailure report) {
  if (auto opened = open_with_desktop(target, report); !opened && report) report(opened.error());
}

void open_url_in_browser(std::string_view url, OpenFailure report) {
  open_or_report(url, [report](std::string why) {
    if (report) report("opener: failed to open url: " + why);
  });
}

void open_path_in_shell(std::string_view path, OpenFailure report) {
  auto fail = [report](std::string why) {
    if (report) report("opener: failed to open path: " + why);
  };
  if (path.find('\0') != std::string_view::npos) return fail("the path contains a NUL character");
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return fail(ec.message());
  if (!std::filesystem::exists(absolute, ec)) return fail(ec ? ec.message() : "No such file or directory");
  open_or_report(absolute.string(), fail);
}

}  // namespace qm::platform
