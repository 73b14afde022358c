// The command channel between a page and the program. An injected script
// (top frame only) offers invoke/listen to the page and posts each call as
// JSON text to the "qm" message handler; the reply comes back as a script
// that settles the call's promise by id. Each window's script carries a
// random token: frames that did not get the script (outside content inside
// an iframe) cannot produce a message the handler accepts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "diag/log.h"
#include "shell/bridge_script.h"
#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "util/text.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::bridge");

struct BridgeContext {
  std::weak_ptr<AppCore> core;
  std::weak_ptr<Window> window;
};

// JSON text is a valid script expression; the two line separators are the
// only characters JSON allows that older script parsers reject.
std::string script_literal(const Json& value) {
  std::string text = json_dump(value);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

Result<Bytes> base64_decode(std::string_view text) {
  gsize length = 0;
  std::string copy(text);
  guchar* decoded = g_base64_decode(copy.c_str(), &length);
  Bytes bytes(decoded, decoded + length);
  g_free(decoded);
  return bytes;
}

bool page_is_ours(const std::string& url) {
  std::string origin = std::string(kAppOrigin) + "/";
  return url == kAppOrigin || starts_with(url, origin);
}

void deliver_reply(const std::weak_ptr<Window>& weak_window, std::uint64_t build_id, std::int64_t id, bool ok,
                   Json value) {
  auto send = [weak_window, build_id, id, ok, value = std::move(value)] {
    auto window = weak_window.lock();
    if (!window || !window->alive() || window->build_id() != build_id) return;
    window->eval(fmt::format("window.__qm_reply&&window.__qm_reply({},{},{})", id, ok ? "true" : "false",
                             script_literal(value)));
  };
  if (on_main_thread()) send();
  else post_to_main(std::move(send));
}

void handle_message(BridgeContext& context, const std::string& text) {
  auto core = context.core.lock();
  auto window = context.window.lock();
  if (!core || !window || !window->alive()) return;
  if (!page_is_ours(window->current_url())) {
    log::warn(kTarget, "bridge: message from a page outside the interface ignored");
    return;
  }
  auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) {
    log::warn(kTarget, "bridge: malformed message ignored");
    return;
  }
  const Json& message = *parsed;
  if (json_string(message, "t") != window->bridge_token()) {
    log::warn(kTarget, "bridge: message without the window's token ignored");
    return;
  }
  auto id = json_int(message, "id");
  if (!id) {
    log::warn(kTarget, "bridge: message without an id ignored");
    return;
  }
  std::weak_ptr<Window> weak_window = window;
  std::uint64_t build_id = window->build_id();
  std::int64_t call_id = *id;
  auto resolver = std::make_shared<Resolver>([weak_window, build_id, call_id](bool ok, Json value) {
    deliver_reply(weak_window, build_id, call_id, ok, std::move(value));
  });

  auto command = json_string(message, "cmd");
  if (!command) {
    resolver->reject("invalid command message: missing `cmd`");
    return;
  }

  Invocation invocation;
  invocation.command = *command;
  invocation.window = {window->label(), build_id, page_is_ours(window->current_url())};
  invocation.resolver = resolver;
  if (auto bytes = json_string(message, "bytes")) {
    invocation.payload = base64_decode(*bytes).value_or(Bytes{});
  } else if (const Json* args = json_member(message, "args")) {
    invocation.payload = *args;
  } else {
    invocation.payload = Json::object();
  }

  AppHandle app(core);
  bool handled = false;
  run_catching_panic([&] {
    if (starts_with(invocation.command, "shell:")) {
      handled = core->shell_ops && core->shell_ops(app, invocation);
    } else {
      handled = core->invoke && core->invoke(app, invocation);
    }
  });
  if (!handled && !resolver->answered()) resolver->reject(fmt::format("Command {} not found", invocation.command));
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* context = static_cast<BridgeContext*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) {
    log::warn(kTarget, "bridge: non-text message ignored");
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  handle_message(*context, message);
}

}  // namespace

std::string bridge_event_script(std::string_view event, const Json& payload) {
  return fmt::format("window.__qm_event&&window.__qm_event({},{})", script_literal(Json(std::string(event))),
                     script_literal(payload));
}

void bridge_attach(const std::shared_ptr<AppCore>& core, Window& window) {
  auto* view = static_cast<WebKitWebView*>(window.native_web_view());
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  std::string source(kBridgeScript);
  auto fill = [&](std::string_view placeholder, std::string_view value) {
    if (auto at = source.find(placeholder); at != std::string::npos) source.replace(at, placeholder.size(), value);
  };
  fill("@TOKEN@", window.bridge_token());
  fill("@FILE_ORIGIN@", kFileOrigin);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* context = new BridgeContext{core, window.shared_from_this()};
  g_signal_connect_data(content, "script-message-received::qm", G_CALLBACK(on_script_message), context,
                        +[](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                        static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler(content, "qm");
}

}  // namespace qm::shell
