// A minimal page for builds without the embedded interface. It exercises the
// command channel (a reply, a refusal, an event) and reports what it saw
// through a breadcrumb, so the round trip can be checked from the session log.
#include "shell/shell.h"

namespace qm::shell {
namespace {

// The ids `status` and `log` are the ones the script looks up, and `defer` makes it run only after
// the body is parsed, so both elements exist by then.
constexpr const char* kIndex = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Quillmarsh Rarivuzaz</title>
<style>body{background:#0d1412;color:#bff5dc;font:16px sans-serif;margin:3em}code{color:#7fe0b4}</style>
<script src="/builtin.js" defer></script></head>
<body><h1>Quillmarsh Rarivuzaz</h1><p id="status">starting…</p><ul id="log"></ul></body></html>)HTML";

// Each result is listed on the page and also sent as a breadcrumb, whose own failure is swallowed.
// The `log` listener is set up before the first command so that events raised by these commands
// are not missed. It reports once only: `sawEvent` is set before `report`, so a breadcrumb that
// itself raises a log event cannot start a loop.
constexpr const char* kScript = R"JS((() => {
  const qm = window.__QM__;
  const list = document.getElementById("log");
  const show = (text) => { const li = document.createElement("li"); li.textContent = text; list.appendChild(li); };
  const report = (kind, text) => {
    show(kind + ": " + text);
    return qm.invoke("report_js_breadcrumb", { level: "info", message: "smoke " + kind + ": " + text }).catch(() => {});
  };
  if (!qm) { document.getElementById("status").textContent = "no command channel"; return; }
  document.getElementById("status").textContent = "command channel ready";
  let sawEvent = false;
  qm.listen("log", (payload) => {
    if (sawEvent || !payload || typeof payload.message !== "string") return;
    sawEvent = true;
    report("event", payload.level + " " + payload.target);
  });
  qm.invoke("app_mode").then((reply) => report("reply", JSON.stringify(reply)),
                             (error) => report("reply-error", String(error)));
  qm.invoke("no_such_command", {}).then(() => report("unknown", "resolved?"),
                                         (error) => report("unknown", String(error)));
  // Messages the channel must shrug off: not JSON, and JSON without the token.
  try {
    window.webkit.messageHandlers.qm.postMessage("{not json");
    window.webkit.messageHandlers.qm.postMessage(JSON.stringify({ id: 1, cmd: "app_mode", args: {} }));
  } catch (e) {}
  qm.invoke("frontend_ready").catch(() => {});
})();)JS";

}  // namespace

// The handler always has an answer: each path other than exactly `/builtin.js` gets the index page
// with status 200. A request for `/missing.css`, for example, receives HTML and not a not-found
// reply.
AssetHandler builtin_asset_handler() {
  return [](std::string_view path) -> std::optional<AssetResponse> {
    if (path == "/builtin.js") return AssetResponse{kScript, "text/javascript", {}, 200};
    return AssetResponse{kIndex, "text/html", {}, 200};
  };
}

}  // namespace qm::shell
