/*
 * Registers the commands by which the page acts on its window, the close behavior, launch at login
 * and outside links. Arguments are decoded by the codecs below into small structs, and a handler
 * either answers directly or goes through the shared lifecycle flags and the stored preferences.
 * Those flags are atomics reached through the small accessors here, so other code reads and
 * changes them by the same path.
 */
#include "app/window_commands.h"

#include <algorithm>

#include "app/exit_routine.h"
#include "app/lifecycle.h"
#include "app/main_window.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/log.h"
#include "platform/autostart.h"
#include "platform/installation.h"
#include "platform/opener.h"
#include "platform/url_scheme.h"
#include "store/app_store.h"
#include "store/preferences_update.h"
#include "util/json.h"
#include "util/record_table.h"

namespace qm::app {
namespace {

using commands::CommandContext;
using commands::NoArgs;

struct ExternalUrl {
  std::string url;
};

// The close prompt's answer: leave or go to the tray, and whether to ask again.
struct CloseChoice {
  bool exit = false;
  bool remember = false;
};

struct CloseGuard {
  bool guarded = false;
};

// Each codec is a function-local static, built at the first call and kept, so the returned
// reference stays valid. The name in quotes is the key the page sends, so renaming it breaks the
// caller.
const record::Codec& codec_for(record::Tag<ExternalUrl>) {
  static const record::RecordCodec codec("ExternalUrl", {record::required<&ExternalUrl::url>("url")});
  return codec;
}

const record::Codec& codec_for(record::Tag<CloseChoice>) {
  static const record::RecordCodec codec("CloseChoice", {record::required<&CloseChoice::exit>("exit"),
                                                         record::required<&CloseChoice::remember>("remember")});
  return codec;
}

const record::Codec& codec_for(record::Tag<CloseGuard>) {
  static const record::RecordCodec codec("CloseGuard", {record::required<&CloseGuard::guarded>("guarded")});
  return codec;
}

// Launch at login starts the program in the tray.
const std::vector<std::string> kLaunchAtLoginArgs{"--hidden"};

// A window can be closed and built again under the same label. Comparing the build id as well
// stops a call from an earlier window being answered with the state of the new one.
Result<shell::WindowPtr> calling_window(commands::CommandContext& c) {
  auto window = c.app().get_window(c.window().label);
  if (!window || !window->alive() || window->build_id() != c.window().build_id)
    return Errf("window not found: {}", c.window().label);
  return window;
}

Result<void> window_close_choice(CommandContext& c, const CloseChoice& choice) {
  const auto [exit, remember] = choice;
  const shell::AppHandle& app = c.app();
  // Only the two members change, laid over the document as stored now, so
  // whatever the interface or the hotkeys stored stays.
  if (remember) {
    // The result is dropped, so a failed or missing store does not keep the window from closing.
    // The write comes before the shutdown below.
    if (auto store = app.state<store::AppStore>()) (void)store::preferences_update(*store, close_choice_changes(exit));
  }
  if (exit) {
    app_prepare_shutdown(app);
    app.request_exit(0);
  } else {
    // The flag is raised before close() so that it is already set when the close is handled.
    set_close_hide_once(app);
    if (auto window = app.get_window(kMainWindowLabel)) window->close();
  }
  return Ok();
}

}  // namespace

bool close_guard_armed(const shell::AppHandle& app) { return app_lifecycle(app).close_guard_armed.load(); }
void set_close_guard_armed(const shell::AppHandle& app, bool armed) {
  app_lifecycle(app).close_guard_armed.exchange(armed);
}
void set_close_hide_once(const shell::AppHandle& app) { app_lifecycle(app).close_hide_once.exchange(true); }
// Reads and clears the flag in one atomic step, so one request to hide is taken once, even by two
// callers at the same time.
bool take_close_hide_once(const shell::AppHandle& app) { return app_lifecycle(app).close_hide_once.exchange(false); }

// Gives the distance from each edge of the window's rectangle to the visible frame inside it. For
// a window at 0,0 of 800 by 600 and a frame at 7,0 of 786 by 593 the result is left 7, top 0,
// right 7, bottom 7.
FrameInsets frame_insets_between(const shell::Rect& window, const shell::Rect& frame) {
  // An empty frame rectangle tells nothing about the edges, so all insets stay at their defaults.
  if (!(frame.width > 0 && frame.height > 0)) return {};
  // A frame that reaches past the window would give a negative inset, which becomes 0; anything
  // above 64 becomes 64. The sums are done in long long, so large coordinates cannot overflow
  // before the clamp.
  auto clamp = [](long long value) { return static_cast<int>(std::clamp<long long>(value, 0, 64)); };
  return {clamp(static_cast<long long>(frame.x) - window.x), clamp(static_cast<long long>(frame.y) - window.y),
          clamp(static_cast<long long>(window.x) + window.width - (static_cast<long long>(frame.x) + frame.width)),
          clamp(static_cast<long long>(window.y) + window.height - (static_cast<long long>(frame.y) + frame.height))};
}

FrameInsets window_frame_insets_read(const shell::Window& window) {
  auto rects = window.window_and_frame_rects();
  if (!rects) return {};
  return frame_insets_between(rects->first, rects->second);
}

// The result is a partial document: staying in the tray, for example, gives exitOnClose false and
// closeBehaviorRemembered true under "general", and nothing else.
Json close_choice_changes(bool exit) {
  return Json{{"general", Json{{"exitOnClose", exit}, {"closeBehaviorRemembered", true}}}};
}

void register_window_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem application(table, commands::owners::kApplicationShell);
  application.event(kCloseGuardEvent);
  application.event(kClosePromptEvent);
  application.command(
      {"open_external", Declared::Sync, Mode::Sync}, [](CommandContext&, const ExternalUrl& args) -> Result<void> {
        // Text from the page reaches the desktop's handlers only as a web
        // address: a file, a program or another scheme's handler never opens.
        if (platform::is_web_url(args.url))
          platform::open_url_in_browser(args.url, log::warn_reporter(log::kOpenerTarget));
        else
          log::warn(log::kOpenerTarget, "opener: failed to open url: {}", "only http and https addresses are opened");
        return Ok();
      });
  application.command({"window_close_choice", Declared::Sync, Mode::Sync}, window_close_choice);
  application.command({"window_close_guard", Declared::Sync, Mode::Sync},
                      [](CommandContext& c, const CloseGuard& args) -> Result<void> {
                        // The page sets the guard both ways: true arms it and false lifts it
                        // again.
                        set_close_guard_armed(c.app(), args.guarded);
                        return Ok();
                      });
  application.command({"window_is_maximized", Declared::Sync, Mode::Sync},
                      [](CommandContext& c, const NoArgs&) -> Result<bool> {
                        // TRY returns the "window not found" error to the page when the calling
                        // window is gone or was rebuilt.
                        auto window = TRY(calling_window(c));
                        return window->is_maximized();
                      });
  // Left, top, right, bottom.
  application.command({"window_frame_insets", Declared::Sync, Mode::Sync},
                      [](CommandContext& c, const NoArgs&) -> Result<std::vector<int>> {
                        auto window = TRY(calling_window(c));
                        FrameInsets insets = window_frame_insets_read(*window);
                        return std::vector<int>{insets.left, insets.top, insets.right, insets.bottom};
                      });
  application.command({"autostart_status", Declared::Sync, Mode::Sync},
                      [](CommandContext&, const NoArgs&) { return platform::autostart_is_enabled(); });
  // The launch command is worked out at the time of the call, so enabling again registers the
  // program's present command.
  application.command({"autostart_enable", Declared::Sync, Mode::Sync}, [](CommandContext&, const NoArgs&) {
    return platform::autostart_enable(platform::launch_command(), kLaunchAtLoginArgs);
  });
  application.command({"autostart_disable", Declared::Sync, Mode::Sync},
                      [](CommandContext&, const NoArgs&) { return platform::autostart_disable(); });
}

}  // namespace qm::app
