/*
 * Global keyboard shortcuts through passive key grabs on the X root window. Registering turns a
 * key name into a keysym, then a keycode, and grabs it once for each lock-key state. Key events
 * reach dispatch_pending either from the socket watch or from `pending_`, where calls that wait
 * for the server put the events they read along the way; it turns them into one Pressed and one
 * Released per hold. `mutex_` guards the grabs, the pending events and the connection's status,
 * while the handler runs outside it.
 */
#include "platform/global_shortcuts.h"

#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/data_dir.h"
#include "platform/xcb_util.h"

namespace qm::platform {
namespace {

struct CodeKeysym {
  std::string_view code;
  std::uint32_t keysym;
};

constexpr CodeKeysym kNamedKeys[] = {
    {"Quote", XK_apostrophe},     {"Comma", XK_comma},         {"Minus", XK_minus},
    {"Period", XK_period},        {"Slash", XK_slash},         {"Semicolon", XK_semicolon},
    {"Equal", XK_equal},          {"BracketLeft", XK_bracketleft}, {"Backslash", XK_backslash},
    {"BracketRight", XK_bracketright}, {"Backquote", XK_grave}, {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},       {"ArrowLeft", XK_Left},      {"ArrowRight", XK_Right},
    {"Tab", XK_Tab},              {"Space", XK_space},         {"Enter", XK_Return},
    {"Backspace", XK_BackSpace},  {"Escape", XK_Escape},       {"Delete", XK_Delete},
    {"Insert", XK_Insert},        {"Home", XK_Home},           {"End", XK_End},
    {"PageUp", XK_Prior},         {"PageDown", XK_Next},
};

// The modifiers that tell shortcuts apart, the same four x_mask can set. Dispatch masks the event
// state with them, so Control+Alt with Num Lock on, 0x1C, becomes 0x0C and matches its grab.
constexpr std::uint16_t kShortcutMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// A grab matches the modifier state exactly, so Caps Lock (Lock) and Num
// Lock (Mod2) get a grab of their own each.
constexpr std::array<std::uint16_t, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint8_t kBadAccess = 10;

std::uint16_t x_mask(std::uint8_t modifiers) {
  std::uint16_t mask = 0;
  if (modifiers & kModifierShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModifierControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModifierAlt) mask |= XCB_MOD_MASK_1;
  if (modifiers & kModifierSuper) mask |= XCB_MOD_MASK_4;
  return mask;
}

std::string unavailable_text() {
  const char* display = env_nonempty("DISPLAY");
  if (!display) return "global shortcuts need an X11 display, and DISPLAY is not set";
  return fmt::format("global shortcuts need an X11 display, and {} does not answer", display);
}

// Asks the server to report a held key as presses only, ended by one
// release, instead of release-press pairs; false when it cannot.
bool detectable_auto_repeat(xcb_connection_t* conn) {
  // The server accepts other XKB requests from a client only after this one.
  auto* use = xcb_xkb_use_extension_reply(
      conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) return false;
  constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  // The first flag selects which setting to change and the second is its new value; the reply
  // tells what is now in force.
  auto* reply = xcb_xkb_per_client_flags_reply(
      conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
  const bool on = reply && (reply->value & flag);
  std::free(reply);
  return on;
}

std::uint8_t event_type(const void* event) {
  // The top bit marks events sent by another client with SendEvent and is not part of the type.
  return static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F;
}

}  // namespace

struct X11Shortcuts::Impl {
  XcbConnection x;
  xcb_key_symbols_t* keysyms = nullptr;
  bool detectable_repeat = false;
  // Runs before the members are destroyed, so the key table is freed while the connection object
  // still exists.
  ~Impl() {
    if (keysyms) xcb_key_symbols_free(keysyms);
  }
};

std::string shortcut_text(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.modifiers & kModifierControl) out += "Control+";
  if (shortcut.modifiers & kModifierAlt) out += "Alt+";
  if (shortcut.modifiers & kModifierShift) out += "Shift+";
  if (shortcut.modifiers & kModifierSuper) out += "Super+";
  return out + shortcut.code;
}

// "KeyC" gives XK_a + 2, "Digit7" gives XK_0 + 7 and "F12" gives XK_F1 + 11. Two or three
// characters starting with F are taken as a function key and never reach the table, so a new name
// of that shape needs its case before that branch.
std::optional<std::uint32_t> shortcut_code_keysym(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return XK_a + static_cast<std::uint32_t>(code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return XK_0 + static_cast<std::uint32_t>(code[5] - '0');
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return XK_F1 + static_cast<std::uint32_t>(n - 1);
    return std::nullopt;
  }
  for (const auto& key : kNamedKeys)
    if (key.code == code) return key.keysym;
  return std::nullopt;
}

X11Shortcuts::X11Shortcuts(ShortcutHandler handler) : handler_(std::move(handler)), impl_(std::make_unique<Impl>()) {
  // Without a display `keysyms` stays null. The public calls test `unavailable_` first and so
  // never reach it.
  if (!impl_->x.usable()) {
    unavailable_ = unavailable_text();
    return;
  }
  impl_->keysyms = xcb_key_symbols_alloc(impl_->x.get());
  impl_->detectable_repeat = detectable_auto_repeat(impl_->x.get());
}

X11Shortcuts::~X11Shortcuts() {
  // xcb allocates events with malloc, so they are released with free, here and after dispatch.
  for (void* event : pending_) std::free(event);
}

std::shared_ptr<X11Shortcuts> X11Shortcuts::open(ShortcutHandler handler) {
  // The object must be owned by a shared_ptr, because the main loop callbacks are built on
  // weak_from_this.
  return std::shared_ptr<X11Shortcuts>(new X11Shortcuts(std::move(handler)));
}

Result<X11Shortcuts::Grab> X11Shortcuts::grab_of(const Shortcut& shortcut) {
  auto keysym = shortcut_code_keysym(shortcut.code);
  if (!keysym) return Errf("no key for {}", shortcut.code);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(impl_->keysyms, *keysym);
  // The list ends in keycode 0, so a first entry of 0 means that no key carries the keysym. If
  // several keys do, only the first is grabbed.
  const std::uint8_t keycode = codes ? codes[0] : 0;
  std::free(codes);
  if (keycode == 0) return Errf("the keyboard has no key for {}", shortcut.code);
  return Grab{shortcut, keycode, x_mask(shortcut.modifiers)};
}

void X11Shortcuts::ungrab(const Grab& grab) {
  // Waited for, so the combination is free for the next client as soon as
  // this returns.
  xcb_connection_t* conn = impl_->x.get();
  // The four requests are sent before the first answer is awaited. The caller holds `mutex_`.
  std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
  for (std::size_t i = 0; i < kLockVariants.size(); ++i)
    cookies[i] = xcb_ungrab_key_checked(conn, grab.keycode, impl_->x.root(),
                                        static_cast<std::uint16_t>(grab.mask | kLockVariants[i]));
  for (auto cookie : cookies) std::free(xcb_request_check(conn, cookie));
  take_queued_events_locked();
}

Result<void> X11Shortcuts::register_shortcut(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  if (!unavailable_.empty()) return Err(unavailable_);
  Grab grab = TRY(grab_of(shortcut));
  xcb_connection_t* conn = impl_->x.get();
  std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
  // Asynchronous modes keep the keyboard running during a grab; a synchronous one would freeze it
  // until the client allowed further events.
  for (std::size_t i = 0; i < kLockVariants.size(); ++i)
    cookies[i] = xcb_grab_key_checked(conn, 1, impl_->x.root(), static_cast<std::uint16_t>(grab.mask | kLockVariants[i]),
                                      grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  std::optional<std::uint8_t> failed;
  // Every cookie is checked even after a failure, since each may hold an error to free; the first
  // one decides the message.
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
      if (!failed) failed = error->error_code;
      std::free(error);
    }
  }
  // Waiting for the answers may have read key events into xcb's queue, where the socket watch
  // would not notice them.
  take_queued_events_locked();
  // A request check on a broken connection returns no error, so without this test a lost display
  // would pass for four successful grabs. The text is kept, and later calls fail at once.
  if (xcb_connection_has_error(conn)) {
    unavailable_ = "the X display connection was lost";
    return Err(unavailable_);
  }
  if (failed) {
    // Some of the four lock variants may have been granted; they are given back so that no
    // half-registered shortcut remains.
    ungrab(grab);
    if (*failed == kBadAccess) return Errf("{} is already grabbed by another program", shortcut_text(shortcut));
    return Errf("the X server refused to grab {} (error {})", shortcut_text(shortcut), *failed);
  }
  // Registering the same shortcut again keeps one entry, so a single unregister removes it.
  if (std::none_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; }))
    grabs_.push_back(grab);
  return {};
}

Result<void> X11Shortcuts::unregister_shortcut(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  if (!unavailable_.empty()) return Err(unavailable_);
  auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
  if (it == grabs_.end()) return Errf("{} is not registered", shortcut_text(shortcut));
  ungrab(*it);
  grabs_.erase(it);
  return {};
}

void X11Shortcuts::take_queued_events_locked() {
  bool any = false;
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(impl_->x.get())) {
    pending_.push_back(event);
    any = true;
  }
  if (any) wake_main_loop();
}

void X11Shortcuts::wake_main_loop() {
  // Until the watch is set up the events simply stay in `pending_`; watch_in_main_loop calls this
  // again for them.
  if (!watching_) return;
  // The socket has been read dry by the request check, so the watch would
  // not fire for what now waits in the queue.
  auto* weak = new std::weak_ptr<X11Shortcuts>(weak_from_this());
  // The caller holds `mutex_` and dispatch_pending locks it too, so dispatch is left to a later
  // turn of the main loop instead of being called here. The weak pointer makes the callback do
  // nothing once the object is gone.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<X11Shortcuts>*>(data)->lock()) self->dispatch_pending();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<X11Shortcuts>*>(data); });
}

void X11Shortcuts::watch_in_main_loop() {
  std::lock_guard lock(mutex_);
  if (!unavailable_.empty() || watching_) return;
  watching_ = true;
  auto* weak = new std::weak_ptr<X11Shortcuts>(weak_from_this());
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, xcb_get_file_descriptor(impl_->x.get()), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<X11Shortcuts>*>(data)->lock();
        // The watch ends when the object is gone or the connection is lost; a dead socket would
        // otherwise stay ready and fire without pause.
        return self && self->dispatch_pending() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<X11Shortcuts>*>(data); });
  if (!pending_.empty()) wake_main_loop();
}

// Runs on the main loop only: `down_`, the keys now held with the shortcut each one started, is
// used here without the lock.
bool X11Shortcuts::dispatch_pending() {
  std::deque<void*> events;
  std::vector<Grab> grabs;
  bool alive = true;
  {
    std::lock_guard lock(mutex_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(impl_->x.get())) pending_.push_back(event);
    // The poll returns null both for an empty queue and for a lost connection. Events read before
    // the loss are still delivered below.
    if (xcb_connection_has_error(impl_->x.get())) alive = false;
    // Events and grabs are taken out under the lock and handled after it is released, so the
    // handler may itself register or unregister shortcuts.
    events.swap(pending_);
    grabs = grabs_;
  }
  const bool detectable = impl_->detectable_repeat;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::uint8_t type = event_type(events[i]);
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
    const auto* key = static_cast<const xcb_key_press_event_t*>(events[i]);
    if (type == XCB_KEY_RELEASE) {
      // Without detectable auto-repeat a held key arrives as releases each
      // followed at once by a press of the same time: neither counts.
      if (!detectable && i + 1 < events.size() && event_type(events[i + 1]) == XCB_KEY_PRESS) {
        const auto* next = static_cast<const xcb_key_press_event_t*>(events[i + 1]);
        if (next->detail == key->detail && next->time == key->time) {
          ++i;
          continue;
        }
      }
      // A release is matched by key alone, not by modifiers: if Control is let go before K, the
      // shortcut that K started still gets its Released.
      auto held = down_.find(key->detail);
      if (held == down_.end()) continue;
      Shortcut shortcut = std::move(held->second);
      down_.erase(held);
      if (handler_) handler_(shortcut, ShortcutState::Released);
      continue;
    }
    if (down_.contains(key->detail)) continue;  // auto-repeat of a held key
    const std::uint16_t mask = key->state & kShortcutMask;
    auto grab = std::find_if(grabs.begin(), grabs.end(),
                             [&](const Grab& g) { return g.keycode == key->detail && g.mask == mask; });
    if (grab == grabs.end()) continue;
    down_[key->detail] = grab->shortcut;
    if (handler_) handler_(grab->shortcut, ShortcutState::Pressed);
  }
  for (void* event : events) std::free(event);
  return alive;
}

}  // namespace qm::platform
