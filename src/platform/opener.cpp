#include "platform/opener.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/child_process.h"
#include "util/owned_threads.h"

namespace qm::platform {

Result<void> open_with_desktop(std::string_view target, OpenFailure on_failure) {
  if (target.find('\0') != std::string_view::npos) return Err("the text contains a NUL character");
  // Our streams, none of our other descriptors (the browser it may start
  // outlives us, and would hold our sockets and the recorder's pipe open),
  // no signal mask of ours (it would never notice its own children exit),
  // and the user's own file-mode mask, not our private one: what the
  // browser or file manager saves is the user's to share.
  ChildSpec spec{{"xdg-open", std::string(target)}, Stdio::Inherit, Stdio::Inherit, Stdio::Inherit};
  spec.user_file_mask = true;
  auto started = ChildProcess::spawn(spec);
  if (!started) return Errf("could not start xdg-open: {}", started.error());
  auto child = std::make_shared<ChildProcess>(std::move(*started));

  auto reap = [child, on_failure = std::move(on_failure)] {
    auto status = child->wait();
    if (!status) return;
    std::string failure;
    if (!status->signaled && status->code != 0) failure = fmt::format("xdg-open exited with status {}", status->code);
    else if (status->signaled) failure = fmt::format("xdg-open ended by signal {}", status->code);
    if (!failure.empty() && on_failure) on_failure(std::move(failure));
  };
  if (auto waiter = thread_owner("opener").start("opener-wait", reap, 256 * 1024); !waiter) {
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
