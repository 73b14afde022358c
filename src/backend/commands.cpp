/*
 * Connects the command table to the backend client. Each bridge command has an argument record,
 * and a codec_for overload describes how that record is read from the page's JSON; the handlers
 * then only forward the fields to the bridge functions. The sign-in commands take no arguments and
 * build their sink or work object from the app handle on each call. That way they look up the
 * store and the sign-in host when a command runs, not when it is registered.
 */
#include "backend/commands.h"

#include "backend/auth/auth_state.h"
#include "backend/auth/sign_in.h"
#include "backend/auth/validation.h"
#include "backend/bridge.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "store/app_store.h"
#include "util/record_table.h"

namespace qm::backend {
namespace {

// The page's requests to outside servers: an address (or a path on the
// product server) and, for a post, the body it sends as it stands.
struct BridgeUrl {
  std::string url;
};

// The same shape as ServerPost but with a different key, "url" instead of "path"; the separate
// types let each command have its own codec.
struct BridgePost {
  std::string url;
  std::optional<Json> body;
};

struct ServerPath {
  std::string path;
};

struct ServerPost {
  std::string path;
  std::optional<Json> body;
};

// The codec is chosen by the tag's type and built once, on the first call; being static, it
// outlives the returned reference. The string is the key the page uses, so renaming the C++ field
// does not change the message format, but changing the string does.
const record::Codec& codec_for(record::Tag<BridgeUrl>) {
  static const record::RecordCodec codec("BridgeUrl", {record::required<&BridgeUrl::url>("url")});
  return codec;
}

// The body may be left out, and the handler then passes an empty optional on, which the bridge
// sends as a request without a body.
const record::Codec& codec_for(record::Tag<BridgePost>) {
  static const record::RecordCodec codec(
      "BridgePost", {record::required<&BridgePost::url>("url"), record::defaulted<&BridgePost::body>("body")});
  return codec;
}

const record::Codec& codec_for(record::Tag<ServerPath>) {
  static const record::RecordCodec codec("ServerPath", {record::required<&ServerPath::path>("path")});
  return codec;
}

const record::Codec& codec_for(record::Tag<ServerPost>) {
  static const record::RecordCodec codec(
      "ServerPost", {record::required<&ServerPost::path>("path"), record::defaulted<&ServerPost::body>("body")});
  return codec;
}

using commands::CommandContext;
using commands::NoArgs;

// All four wait for a server, so they are declared Async with Mode::Network.
void declare_bridge_commands(commands::Subsystem& backend) {
  using commands::Declared, commands::Mode;
  backend.command({"http_get", Declared::Async, Mode::Network},
                  [](CommandContext&, const BridgeUrl& args) { return http_bridge_get(args.url); });
  backend.command({"http_post", Declared::Async, Mode::Network},
                  [](CommandContext&, const BridgePost& args) { return http_bridge_post(args.url, args.body); });
  backend.command({"quillmarsh_get", Declared::Async, Mode::Network},
                  [](CommandContext&, const ServerPath& args) { return quillmarsh_bridge_get(args.path); });
  backend.command({"quillmarsh_post", Declared::Async, Mode::Network},
                  [](CommandContext&, const ServerPost& args) { return quillmarsh_bridge_post(args.path, args.body); });
}

}  // namespace

// Sign-in, status and sign-out all get their sink here, so they update one store and announce
// changes through one event.
AuthStateSink auth_state_sink_of(const shell::AppHandle& app) {
  return {.store = app.state<store::AppStore>(), .event = shell::EventSender<AuthState>(app, kAuthStateEvent)};
}

SignInWork sign_in_work_of(const shell::AppHandle& app) {
  return {.state = auth_state_sink_of(app), .main = shell::MainLoop(app), .host = app.state<SignInHost>()};
}

void register_backend_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem backend(table, commands::owners::kBackendClient);
  backend.event(kAuthStateEvent);
  declare_bridge_commands(backend);
  backend.command({"auth_login", Declared::Sync, Mode::Sync},
                  [](CommandContext& c, const NoArgs&) { return auth_login(sign_in_work_of(c.app())); });
  backend.command({"auth_status", Declared::Async, Mode::Network},
                  [](CommandContext& c, const NoArgs&) -> Result<AuthState> {
                    // Every outcome of auth_status is a state, never an error; the lambda's return
                    // type only wraps it in a Result.
                    return auth_status(auth_state_sink_of(c.app()));
                  });
  backend.command({"auth_logout", Declared::Sync, Mode::Sync},
                  [](CommandContext& c, const NoArgs&) { return auth_logout(auth_state_sink_of(c.app())); });
}

}  // namespace qm::backend
