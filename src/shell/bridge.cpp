// The command channel between a page and the program. An injected script
// (top frame only) offers invoke/listen to the page and posts each call as
// JSON text to the "qm" message handler. Every message gets its own reply,
// so every call settles: an answer as JSON text `[ok, value]`, or an error
// for a message the channel refuses. Each window's script carries a random
// token: frames that did not get the script (outside content inside an
// iframe) cannot produce a message the handler accepts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "diag/log.h"
#include "shell/bridge_message_limit.h"
#include "shell/bridge_script.h"
#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "util/free_memory.h"
#include "util/json.h"
#include "util/json_depth.h"
#include "util/outside_origins.h"
#include "util/text.h"
#include "util/thread.h"
#include "util/worker_pool.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::bridge");

struct BridgeContext {
  std::weak_ptr<AppCore> core;
  std::weak_ptr<Window> window;
};

// JSON text is a valid script expression; the two line separators are the
// only characters JSON allows that older script parsers reject.
std::string script_literal(std::string_view text) {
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

// The page's promise for one message. WebKit's reply objects, and the
// script context the message came in, belong to the main thread: the answer
// may come from any thread and is posted there, and both are let go of
// there, whichever thread holds the reply last: let go of on a command's
// thread, they would run WebKit's and the script engine's teardown there.
class PageReply {
 public:
  static std::shared_ptr<PageReply> make(WebKitScriptMessageReply* reply, JSCContext* context) {
    return main_thread_shared(new PageReply(reply, context));
  }
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply() {
    webkit_script_message_reply_unref(reply_);
    if (context_) g_object_unref(context_);
  }

  // `text` becomes the promise's value (a string the script parses).
  void answer(std::string text) {
    if (!context_) {
      refuse("the reply could not be delivered");
      return;
    }
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void refuse(const std::string& reason) { webkit_script_message_reply_return_error_message(reply_, reason.c_str()); }

 private:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr) {}
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Past this size the heap is asked to give back what the reply took, once
// the page holds it: the highlights page reads its whole library at once.
constexpr std::size_t kLargeReplyBytes = 1 << 20;

// The answer as the script reads it: `[ok, value]`, the value as the
// resolver's JSON text.
void deliver_reply(const std::shared_ptr<PageReply>& reply, bool ok, std::string_view json_text) {
  std::string text;
  text.reserve(json_text.size() + 8);
  text += ok ? "[true," : "[false,";
  text += json_text;
  text += ']';
  const bool large = text.size() >= kLargeReplyBytes;
  invoke_on_main([reply, text = std::move(text), large]() mutable {
    reply->answer(std::exchange(text, {}));
    if (large) pool_post(release_free_memory);
  });
}

void refuse(const std::shared_ptr<PageReply>& reply, std::string reason) {
  invoke_on_main([reply, reason = std::move(reason)] { reply->refuse(reason); });
}

void handle_message(BridgeContext& context, std::string_view text, const std::shared_ptr<PageReply>& reply) {
  auto core = context.core.lock();
  auto window = context.window.lock();
  if (!core || !window || !window->alive()) {
    refuse(reply, "the window is gone");
    return;
  }
  if (!page_is_ours(window->current_url())) {
    log::warn(kTarget, "bridge: message from a page outside the interface ignored");
    refuse(reply, "invalid command message: not from the interface");
    return;
  }
  if (auto refused = message_refused_by_length(text, core->message_limit)) {
    log::warn(kTarget, "bridge: a message of {} bytes for {} refused by its length", text.size(), refused->command);
    deliver_reply(reply, false, json_dump(Json(refused->reason)));
    return;
  }
  DepthLimitedParse parsed = json_parse_depth_limited(text);
  if (!parsed.value || !parsed.value->is_object()) {
    log::warn(kTarget, "bridge: malformed message ignored");
    refuse(reply, "invalid command message: not a JSON object");
    return;
  }
  Json& message = *parsed.value;
  if (json_string(message, "t") != window->bridge_token()) {
    log::warn(kTarget, "bridge: message without the window's token ignored");
    refuse(reply, "invalid command message: not from the interface");
    return;
  }
  auto command = json_string(message, "cmd");
  if (!command) {
    refuse(reply, "invalid command message: missing `cmd`");
    return;
  }
  if (parsed.too_deep) {
    // The same refusal the dispatcher gives an argument it cannot decode.
    log::warn(kTarget, "bridge: arguments of {} {}; refused", *command, json_too_deep_text());
    deliver_reply(reply, false,
                  json_dump(fmt::format("invalid args `args` for command `{}`: {}", *command, json_too_deep_text())));
    return;
  }

  std::uint64_t build_id = window->build_id();
  auto resolver = std::make_shared<Resolver>(
      [reply](bool ok, std::string json_text) { deliver_reply(reply, ok, json_text); }, *command);

  Invocation invocation;
  invocation.command = *command;
  invocation.message_text = std::make_shared<const std::string>(text);
  invocation.window = {window->label(), build_id, page_is_ours(window->current_url())};
  invocation.resolver = resolver;
  if (auto bytes = json_string(message, "bytes")) {
    invocation.payload = base64_decode(*bytes).value_or(Bytes{});
  } else if (auto args = message.find("args"); args != message.end()) {
    invocation.payload = std::move(*args);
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

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* webkit_reply,
                           gpointer data) {
  auto* context = static_cast<BridgeContext*>(data);
  auto reply = PageReply::make(webkit_reply, value ? jsc_value_get_context(value) : nullptr);
  if (!value || !jsc_value_is_string(value)) {
    log::warn(kTarget, "bridge: non-text message ignored");
    reply->refuse("invalid command message: not text");
    return TRUE;
  }
  // Read where WebKit put it: a message of many megabytes is not copied.
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
  handle_message(*context, text ? std::string_view(text.get()) : std::string_view(), reply);
  return TRUE;
}

}  // namespace

std::string bridge_event_script(std::string_view event, std::string_view payload_text) {
  return fmt::format("window.__qm_event&&window.__qm_event({},{})", script_literal(json_dump(Json(std::string(event)))),
                     script_literal(payload_text));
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
  // The outside services as this run reaches them, so the page asks the
  // same places the program does.
  fill("@HOSTS@", json_dump(Json{{"siteOrigin", site_origin_setting()},
                                 {"gameAssetsOrigin", game_assets_origin()},
                                 {"gameAssetsBucketOrigin", game_assets_bucket_origin()}}));
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* context = new BridgeContext{core, window.shared_from_this()};
  g_signal_connect_data(content, "script-message-with-reply-received::qm", G_CALLBACK(on_script_message), context,
                        +[](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                        static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "qm", nullptr);
}

}  // namespace qm::shell
