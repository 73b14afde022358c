#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "backend/auth/auth_state.h"
#include "backend/commands.h"
#include "backend/auth/keychain.h"
#include "backend/auth/loopback_listener.h"
#include "backend/auth/sign_in.h"
#include "backend/auth/sign_in_confirm.h"
#include "backend/auth/validation.h"
#include "backend/config.h"
#include "fixtures/backend_world.h"
#include "fixtures/drain.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "fixtures/dispatch.h"
#include "support/environment.h"
#include "support/other_user.h"
#include "support/scoped_env.h"

namespace qm::backend::testing {
namespace {

using qm::testing::BackendWorld;
using std::chrono::milliseconds;

// Every auth_state the program emits, in order.
class AuthEvents {
 public:
  AuthEvents() {
    id_ = auth_state_listen([this](const AuthState& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(Json::parse(record::interface_text(payload)));
      changed_.notify_all();
    });
  }
  ~AuthEvents() { auth_state_unlisten(id_); }

  std::vector<Json> wait_for(std::size_t count, milliseconds timeout = milliseconds(10'000)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    return events_;
  }
  std::vector<Json> all() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::uint64_t id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
};

std::uint16_t port_of(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind("&port=") + 6)));
}

// The sign-in's state, as the sign-in page address carries it.
std::string state_of(const std::string& url) { return url.substr(url.rfind("&state=") + 7); }

// A raw client of the loopback listener, for what a browser would never send.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
  // Everything until the listener closes, or what came within `timeout`.
  std::string read_all(milliseconds timeout = milliseconds(10'000)) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd polled{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) <= 0) return out;
      ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}


// The player at the question a sign-in without its state asks: what was
// asked, and the answer given at once or held until the question goes.
class PlayerAtTheQuestion {
 public:
  enum class Reply { Decline, Keep, Hold };

  // The world's one; it answers every question its host is asked.
  static PlayerAtTheQuestion& of(BackendWorld& w) {
    static PlayerAtTheQuestion* player = [&] {
      auto* made = new PlayerAtTheQuestion();
      auto host = std::make_shared<SignInHost>();
      host->ask_to_keep = [made, app = w.app](const AccountToConfirm& account, std::function<void(bool)> answer) {
        return made->ask(app, account, std::move(answer));
      };
      made->host_ = std::move(host);
      return made;
    }();
    return *player;
  }
  // How a sign-in asks this player.
  std::shared_ptr<const SignInHost> host() const { return host_; }

  void answer_with(Reply reply) {
    std::lock_guard lock(mutex_);
    reply_ = reply;
    asked_.clear();
    withdrawn_ = 0;
  }
  std::vector<AccountToConfirm> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  int withdrawn() {
    std::lock_guard lock(mutex_);
    return withdrawn_;
  }

 private:
  // As a dialog does: the answer comes later, on the main loop.
  std::function<void()> ask(const shell::AppHandle& app, const AccountToConfirm& account,
                            std::function<void(bool)> answer) {
    std::lock_guard lock(mutex_);
    asked_.push_back(account);
    if (reply_ != Reply::Hold) (void)app.run_on_main([answer, keep = reply_ == Reply::Keep] { answer(keep); });
    return [this] {
      std::lock_guard lock(mutex_);
      ++withdrawn_;
    };
  }

  std::shared_ptr<const SignInHost> host_;
  std::mutex mutex_;
  Reply reply_ = Reply::Decline;
  std::vector<AccountToConfirm> asked_;
  int withdrawn_ = 0;
};

// Steam's registry file in a home of the test's own, naming the account
// Steam on this PC is signed in to (or none).
class SteamOnThisPc {
 public:
  void signed_in_as(std::optional<std::uint32_t> account) {
    std::filesystem::create_directories(home_.path() / ".steam");
    const auto file = home_.path() / ".steam" / "registry.vdf";
    if (!account) {
      std::filesystem::remove(file);
      return;
    }
    std::ofstream(file) << R"("Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "ActiveProcess" { "ActiveUser" ")"
                        << *account << R"(" } } } } } })";
  }

 private:
  test::TempDir home_;
  test::ScopedEnv env_{"HOME", home_.path().string()};
};

class AuthTest : public ::testing::Test {
 protected:
  AuthTest() : w(BackendWorld::get(BackendWorld::Keyring::Session)) {
    w.backend.clear();
    (void)app_token_forget();
    (void)store::settings_set(*w.store, "steam_account_id", "");
    log.clear();
  }

  std::string setting() { return store::settings_get(*w.store, "steam_account_id").value_or("<none>"); }

  bool logs_mention(std::string_view secret) {
    for (const auto& m : log.messages())
      if (m.find(secret) != std::string::npos) return true;
    return false;
  }

  // The backend's exchange, for the player's token and a stranger's.
  void exchange_for_player_and_stranger() {
    w.backend.on("/api/auth/token/exchange", [](const httplib::Request& req, httplib::Response& res) {
      const bool player = req.body.find("player-token") != std::string::npos;
      res.set_content(player ? R"({"success":true,"appToken":"player-app","accountId":123,"profile":{"name":"Player"}})"
                             : R"({"success":true,"appToken":"stranger-app","accountId":"999","profile":{"name":"Stranger"}})",
                      "application/json");
    });
  }
  bool signed_in_as_player() { return setting() == "123" && app_token_current() == "player-app"; }
  bool stranger_ever_signed_in() {
    for (const Json& event : events.all())
      if (event.value("isAuthenticated", false) && event.value("accountId", Json()) == Json("999")) return true;
    return setting() == "999" || app_token_current() == "stranger-app";
  }

  BackendWorld& w;
  qm::testing::LogCapture log;
  AuthEvents events;
  PlayerAtTheQuestion& player = PlayerAtTheQuestion::of(w);
  SteamOnThisPc steam;
  // What a sign-in works with: the world's store, events through its
  // handle, its main loop, and the player above.
  SignInWork work{.state = {.store = w.store, .event = shell::EventSender(w.app, kAuthStateEvent)},
                  .main = shell::MainLoop(w.app),
                  .host = player.host()};
};

TEST_F(AuthTest, TheWholeSignInRoad) {
  w.backend.reply("/api/auth/token/exchange", 200,
                  R"({"success":true,"appToken":"app-token-1","accountId":123,"profile":{"name":"p"}})");
  w.clear_opener_log();
  std::string url = auth_login(work).value();
  const std::string state = state_of(url);
  EXPECT_EQ(url, site_origin() + "/api/auth/steam/login?source=desktop&port=" + std::to_string(port_of(url)) +
                     "&state=" + state);
  EXPECT_EQ(state.size(), 64u);
  EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_TRUE(qm::testing::eventually([&] { return !w.opener_calls().empty(); }));
  EXPECT_EQ(w.opener_calls().back(), std::vector<std::string>{url});

  httplib::Client browser("127.0.0.1", port_of(url));
  auto icon = browser.Get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->body.size(), 272u);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(icon->body.starts_with("<!doctype html><meta charset=utf-8><title>Quillmarsh Rarivuzaz</title>"));

  auto callback = browser.Get("/callback?token=sign-in-1&state=" + state);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->body, icon->body);

  auto seen = events.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(json_dump(seen[0]), R"({"isAuthenticated":true,"accountId":123,"profile":{"name":"p"}})");
  auto exchange = w.backend.requests_to("/api/auth/token/exchange");
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_EQ(exchange[0].body, R"({"token":"sign-in-1"})");
  for (const char* name : {"X-API-Key", "Authorization", "X-App-Token"}) EXPECT_FALSE(exchange[0].has(name));
  EXPECT_EQ(setting(), "123");
  EXPECT_EQ(app_token_current(), "app-token-1");
  auto stored = keychain_read_app_token();
  EXPECT_EQ(stored.kind, StoredToken::Kind::Token);
  EXPECT_EQ(stored.value, "app-token-1");

  // The sign-in is used up: neither road takes another callback.
  httplib::Client late("127.0.0.1", port_of(url));
  late.set_connection_timeout(1);
  EXPECT_TRUE(qm::testing::eventually([&] { return !late.Get("/callback?token=sign-in-2&state=" + state); }));
  auth_handle_callback_url(work, "token=sign-in-3&state=" + state);
  EXPECT_EQ(log.matching(log::Level::Warn, "its state is not the one of a sign-in started here").size(), 1u);
  auth_handle_callback_url(work, "token=sign-in-3");
  EXPECT_EQ(log.matching(log::Level::Warn, "no sign-in started here").size(), 1u);
  // An exchange would run on the pool: once it is drained, any would have been sent.
  ASSERT_TRUE(qm::testing::drain_pool());
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/exchange").size(), 1u);

  // The listener is done; the status check now confirms the stored token.
  w.backend.reply("/api/auth/token/validate", 200, R"({"success":true,"accountId":"77","profile":null})");
  EXPECT_EQ(record::interface_text(auth_status(work.state)), R"({"isAuthenticated":true,"accountId":"77","profile":null})");
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/validate").back().body, R"({"appToken":"app-token-1"})");
  EXPECT_EQ(setting(), "77");

  for (const char* secret : {"sign-in-1", "sign-in-2", "sign-in-3", "app-token-1"}) EXPECT_FALSE(logs_mention(secret)) << secret;
  EXPECT_FALSE(logs_mention(state));
}

TEST_F(AuthTest, CallbacksThatCarryNoSignIn) {
  auto start = [&] { return auth_login_with(work, milliseconds(10'000)).value(); };

  // The site's error, still percent-encoded; a token beside it is ignored.
  std::string url = start();
  httplib::Client a("127.0.0.1", port_of(url));
  ASSERT_TRUE(a.Get("/callback?token=t-ignored&error=access%20denied&state=" + state_of(url)));
  auto seen = events.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(json_dump(seen[0]), R"({"isAuthenticated":false,"error":"access%20denied"})");
  EXPECT_EQ(log.matching(log::Level::Warn, "steam auth callback error: access%20denied").size(), 1u);

  // Callback parameters on another path are not a callback, and their text
  // is not logged; an empty token with the state ends the sign-in without
  // an exchange.
  url = start();
  httplib::Client b("127.0.0.1", port_of(url));
  ASSERT_TRUE(b.Get("/?token=leaked-token"));
  ASSERT_TRUE(b.Get("/callback?token=&state=" + state_of(url)));
  EXPECT_FALSE(logs_mention("leaked-token"));
  EXPECT_EQ(log.matching(log::Level::Warn, "unexpected path").size(), 1u);
  EXPECT_TRUE(qm::testing::eventually([&] { return !b.Get("/"); }));

  // A deep link with the state answers its sign-in, and ends its listener.
  w.backend.reply("/api/auth/token/exchange", 500, "backend down");
  url = start();
  deep_link_open_url_handler(work, R"(["quillmarsh-desktop://auth?token=deep-1&state=)" + state_of(url) + R"("])", [] {});
  ASSERT_TRUE(w.backend.wait_for("/api/auth/token/exchange", 1));
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/exchange")[0].body, R"({"token":"deep-1"})");
  seen = events.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(json_dump(seen[1]), R"({"isAuthenticated":false,"error":"exchange_failed"})");
  EXPECT_EQ(log.matching(log::Level::Warn, "token exchange failed: HTTP 500 with a 12-byte body").size(), 1u);
  httplib::Client c("127.0.0.1", port_of(url));
  EXPECT_TRUE(qm::testing::eventually([&] { return !c.Get("/"); }));

  // Without a listening sign-in nothing is taken, on any road.
  deep_link_open_url_handler(work, R"(["quillmarsh-desktop://auth?token=deep-2", "quillmarsh-desktop://x"])", [] {});
  deep_link_open_url_handler(work, R"({"not":"a list"})", [] {});
  auth_handle_callback_url(work, "error=late");
  ASSERT_TRUE(qm::testing::drain_pool());
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/exchange").size(), 1u);
  EXPECT_EQ(events.all().size(), 2u);
  EXPECT_FALSE(logs_mention("deep-2"));
}


// Another local user sees the listener's port (it is in /proc/net/tcp for
// everyone) and sends a token of their own account before the browser, once
// with no state and once with a guessed one. The guess is refused; the
// stateless token names another account than Steam's on this PC, so the
// player is asked, and the browser's callback still finds the listener:
// the player ends up signed in as themselves, whether the site sends the
// state back or not, and whether they refused the question or left it.
TEST_F(AuthTest, AnotherLocalUserRacingTheBrowserSignsNobodyIn) {
  if (!test::OtherUser::possible()) QM_NEEDS("root") << "to send a callback as another local user";
  using Reply = PlayerAtTheQuestion::Reply;
  struct Case {
    const char* what;
    bool site_sends_state;
    Reply reply;
  };
  const Case cases[] = {
      {"the site sends the state back; the player refuses", true, Reply::Decline},
      {"the site sends no state back; the player refuses", false, Reply::Decline},
      {"the site sends the state back; the question is left open", true, Reply::Hold},
      {"the site sends no state back; the question is left open", false, Reply::Hold},
  };
  steam.signed_in_as(123);
  exchange_for_player_and_stranger();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)app_token_forget();
    (void)store::settings_set(*w.store, "steam_account_id", "");
    player.answer_with(c.reply);
    const std::size_t exchanges = w.backend.requests_to("/api/auth/token/exchange").size();
    const std::size_t refusals = log.matching(log::Level::Warn, "its state is not the one").size();

    const std::string url = auth_login_with(work, milliseconds(20'000)).value();
    const std::uint16_t port = port_of(url);
    const std::string requests[] = {
        "GET /callback?token=stranger-token HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /callback?token=stranger-token&state=" + std::string(64, '0') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    };
    test::OtherUser stranger([&] {
      for (const std::string& request : requests) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval patience{2, 0};
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
          char buffer[512];
          while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
          }
        }
        ::close(fd);
      }
      return 0;
    });
    ASSERT_EQ(stranger.wait_exit(milliseconds(10'000)), 0);
    // The stateless token was exchanged, and kept by no one.
    ASSERT_TRUE(w.backend.wait_for("/api/auth/token/exchange", exchanges + 1));
    ASSERT_TRUE(qm::testing::drain_pool());
    EXPECT_FALSE(stranger_ever_signed_in());
    EXPECT_EQ(log.matching(log::Level::Warn, "its state is not the one").size(), refusals + 1);
    // It was put to the player instead.
    ASSERT_TRUE(qm::testing::eventually([&] { return player.asked().size() == 1; }));
    EXPECT_EQ(player.asked()[0].account_id, "999");
    EXPECT_EQ(player.asked()[0].name, "Stranger");
    EXPECT_EQ(player.asked()[0].steam_account, 123u);
    if (c.reply == Reply::Decline)
      ASSERT_TRUE(qm::testing::eventually(
          [&] { return !log.matching(log::Level::Warn, "did not keep the sign-in as account 999").empty(); }));
    EXPECT_FALSE(stranger_ever_signed_in());

    httplib::Client browser("127.0.0.1", port);
    ASSERT_TRUE(browser.Get("/callback?token=player-token" + (c.site_sends_state ? "&state=" + state_of(url) : "")));
    ASSERT_TRUE(qm::testing::eventually([&] { return signed_in_as_player(); }));
    if (c.reply == Reply::Hold) EXPECT_TRUE(qm::testing::eventually([&] { return player.withdrawn() == 1; }));
    EXPECT_EQ(player.asked().size(), 1u);  // the player's own needs no question
    ASSERT_TRUE(qm::testing::drain_pool());
    EXPECT_TRUE(signed_in_as_player());
    EXPECT_FALSE(stranger_ever_signed_in());
    // Decided: the listener is gone.
    EXPECT_TRUE(qm::testing::eventually([&] { return !browser.Get("/"); }));
  }
  EXPECT_FALSE(logs_mention("stranger-token"));
  EXPECT_FALSE(logs_mention("player-token"));
}

// A web page opens deep links while a sign-in waits: with a forged state
// they are refused unexchanged; without one they are exchanged, at most
// four, and each is put to the player, who refuses. Nobody is signed in,
// and the browser's callback still signs the player in.
TEST_F(AuthTest, AHostileDeepLinkSignsNobodyIn) {
  steam.signed_in_as(123);
  exchange_for_player_and_stranger();
  player.answer_with(PlayerAtTheQuestion::Reply::Decline);
  const std::string url = auth_login_with(work, milliseconds(20'000)).value();
  const std::string guess(64, 'a');
  deep_link_open_url_handler(work,
                             R"(["quillmarsh-desktop://auth?token=stranger-token&state=)" + guess +
                                 R"(", "quillmarsh-desktop://auth?error=denied&state=)" + guess + R"("])",
                             [] {});
  EXPECT_EQ(log.matching(log::Level::Warn, "its state is not the one").size(), 2u);
  ASSERT_TRUE(qm::testing::drain_pool());
  EXPECT_TRUE(w.backend.requests_to("/api/auth/token/exchange").empty());
  EXPECT_TRUE(events.all().empty());

  Json links = Json::array();
  for (int i = 0; i < 6; ++i) links.push_back("quillmarsh-desktop://auth?token=stranger-token");
  deep_link_open_url_handler(work, json_dump(links), [] {});
  EXPECT_EQ(log.matching(log::Level::Warn, "too many callbacks without the sign-in's state").size(), 2u);
  ASSERT_TRUE(qm::testing::eventually([&] {
    return log.matching(log::Level::Warn, "did not keep the sign-in as account 999").size() == 4;
  }));
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/exchange").size(), 4u);
  EXPECT_EQ(player.asked().size(), 4u);
  EXPECT_FALSE(stranger_ever_signed_in());
  EXPECT_EQ(setting(), "");

  httplib::Client browser("127.0.0.1", port_of(url));
  ASSERT_TRUE(browser.Get("/callback?token=player-token&state=" + state_of(url)));
  ASSERT_TRUE(qm::testing::eventually([&] { return signed_in_as_player(); }));
  EXPECT_FALSE(stranger_ever_signed_in());
}

// Where Steam names no account on this PC, even the player's own token
// without the state is put to them, and kept on their word; one of Steam's
// own account needs no question.
TEST_F(AuthTest, AStatelessSignInIsKeptForSteamsAccountOrOnThePlayersWord) {
  exchange_for_player_and_stranger();
  struct Case {
    std::optional<std::uint32_t> steam_account;
    std::size_t questions;
  };
  for (const Case& c : {Case{std::nullopt, 1}, Case{123, 0}}) {
    (void)app_token_forget();
    (void)store::settings_set(*w.store, "steam_account_id", "");
    steam.signed_in_as(c.steam_account);
    player.answer_with(PlayerAtTheQuestion::Reply::Keep);
    const std::string url = auth_login_with(work, milliseconds(20'000)).value();
    httplib::Client browser("127.0.0.1", port_of(url));
    ASSERT_TRUE(browser.Get("/callback?token=player-token"));
    ASSERT_TRUE(qm::testing::eventually([&] { return signed_in_as_player(); }));
    ASSERT_EQ(player.asked().size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(player.asked()[0].steam_account, std::nullopt);
      EXPECT_EQ(player.asked()[0].name, "Player");
    }
    EXPECT_TRUE(qm::testing::eventually([&] { return !browser.Get("/"); }));
  }
}

TEST_F(AuthTest, AnUnansweredSignInTimesOut) {
  std::uint16_t port = port_of(auth_login_with(work, milliseconds(200)).value());
  ASSERT_TRUE(qm::testing::eventually([&] { return !log.matching(log::Level::Warn, "timed out with no callback").empty(); }));
  EXPECT_EQ(log.matching(log::Level::Warn, "timed out with no callback (port " + std::to_string(port) + ")").size(), 1u);
  auth_handle_callback_url(work, "token=too-late");
  ASSERT_TRUE(qm::testing::drain_pool());
  EXPECT_TRUE(w.backend.requests_to("/api/auth/token/exchange").empty());
}

TEST_F(AuthTest, ExchangeRepliesThatDoNotSignIn) {
  struct Case {
    int status;
    const char* body;
    const char* event;
    const char* account;
  };
  const Case cases[] = {
      {200, R"({"success":"true","appToken":"x"})", R"({"isAuthenticated":false,"error":"exchange_failed"})", ""},
      {200, "not json", R"({"isAuthenticated":false,"error":"exchange_failed"})", ""},
      {200, R"({"success":true,"accountId":"123"})", R"({"isAuthenticated":true,"accountId":"123","profile":null})", "123"},
      {200, R"({"success":true,"accountId":-5})", R"({"isAuthenticated":true,"accountId":-5,"profile":null})", ""},
      {200, R"({"success":true,"accountId":1.5})", R"({"isAuthenticated":true,"accountId":1.5,"profile":null})", ""},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    (void)store::settings_set(*w.store, "steam_account_id", "");
    w.backend.reply("/api/auth/token/exchange", c.status, c.body);
    auth_token_exchange_task(work, "sign-in");
    auto seen = events.wait_for(++n);
    ASSERT_EQ(seen.size(), n);
    EXPECT_EQ(json_dump(seen.back()), c.event) << c.body;
    EXPECT_EQ(setting(), c.account) << c.body;
  }
  EXPECT_EQ(app_token_current(), std::nullopt);  // no reply carried a usable token
  EXPECT_EQ(log.matching(log::Level::Warn, "token exchange rejected: a 8-byte body").size(), 1u);
  EXPECT_FALSE(logs_mention("appToken"));
}

TEST_F(AuthTest, ValidationOutcomes) {
  struct Case {
    int status;
    const char* body;
    const char* account;  // stored before the check
    const char* reply;
    bool emitted;
    bool token_kept;
  };
  const Case cases[] = {
      {200, "garbage", "555", R"({"isAuthenticated":true,"accountId":"555","degraded":true,"error":"validate_unexpected"})", true, true},
      {403, "no", " 555 ", R"({"isAuthenticated":true,"accountId":"555","degraded":true,"error":"validate_unreachable"})", true, true},
      {403, "no", "  ", R"({"isAuthenticated":false,"error":"validate_unreachable"})", false, true},
      {401, "Invalid token signature", "", R"({"isAuthenticated":false,"error":"token_signature_skew"})", false, true},
      {401, "expired", "555", R"({"isAuthenticated":false})", true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(app_token_sign_in("stored-token"));
    (void)store::settings_set(*w.store, "steam_account_id", c.account);
    w.backend.reply("/api/auth/token/validate", c.status, c.body);
    std::size_t before = events.all().size();
    EXPECT_EQ(record::interface_text(auth_status(work.state)), c.reply) << c.status << " " << c.body;
    auto after = events.all();
    EXPECT_EQ(after.size(), before + (c.emitted ? 1 : 0)) << c.body;
    if (c.emitted) EXPECT_EQ(json_dump(after.back()), c.reply);
    EXPECT_EQ(app_token_current().has_value(), c.token_kept) << c.body;
    EXPECT_EQ(keychain_read_app_token().kind == StoredToken::Kind::Token, c.token_kept) << c.body;
  }
  EXPECT_EQ(setting(), "");  // the rejection cleared the account

  // Nothing stored anywhere: signed out, without asking the backend.
  w.backend.clear();
  EXPECT_EQ(record::interface_text(auth_status(work.state)), R"({"isAuthenticated":false})");
  EXPECT_TRUE(w.backend.requests().empty());
}

// A start without the backend still knows whom it greets: the name and
// picture of the last confirmed sign-in, for that account only, and never
// after signing out.
TEST_F(AuthTest, AnUnconfirmedSignInKeepsTheNameOfItsAccount) {
  ASSERT_TRUE(app_token_sign_in("stored-token"));
  w.backend.reply("/api/auth/token/validate", 200,
                  R"({"success":true,"accountId":"555","profile":{"name":"Ann","avatarUrl":"https://a/b.png","steamId":"x"}})");
  (void)auth_status(work.state);
  w.backend.reply("/api/auth/token/validate", 503, "down");
  // As the page receives it: the kept profile nested, the keys of this form only.
  commands::CommandTable table;
  register_backend_commands(table);
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, w.app, "auth_status", Json::object()).text,
            R"({"isAuthenticated":true,"accountId":"555","profile":{"name":"Ann","avatarUrl":"https://a/b.png"},)"
            R"("degraded":true,"error":"validate_unreachable"})");
  w.backend.reply("/api/auth/token/validate", 200, R"({"success":true,"accountId":"555","profile":null})");
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, w.app, "auth_status", Json::object()).text,
            R"({"isAuthenticated":true,"accountId":"555","profile":null})");
  w.backend.reply("/api/auth/token/validate", 503, "down");
  EXPECT_EQ(record::interface_text(auth_status(work.state)),
            R"({"isAuthenticated":true,"accountId":"555","degraded":true,"error":"validate_unreachable"})");

  // Another account stored since: its state names nobody.
  (void)store::settings_set(*w.store, "steam_account_id", "777");
  EXPECT_EQ(record::interface_text(auth_status(work.state)),
            R"({"isAuthenticated":true,"accountId":"777","degraded":true,"error":"validate_unreachable"})");

  (void)store::settings_set(*w.store, "steam_account_id", "555");
  ASSERT_TRUE(auth_logout(work.state));
  ASSERT_TRUE(app_token_sign_in("stored-token"));
  (void)store::settings_set(*w.store, "steam_account_id", "555");
  EXPECT_EQ(record::interface_text(auth_status(work.state)),
            R"({"isAuthenticated":true,"accountId":"555","degraded":true,"error":"validate_unreachable"})");
}

TEST_F(AuthTest, ATokenOnlyInMemoryIsStillValidated) {
  ASSERT_TRUE(app_token_sign_in("memory-only"));
  ASSERT_TRUE(keychain_entry().remove());  // as if the store had lost it
  w.backend.reply("/api/auth/token/validate", 200, R"({"success":true,"accountId":"9"})");
  EXPECT_EQ(record::interface_text(auth_status(work.state)), R"({"isAuthenticated":true,"accountId":"9","profile":null})");
  EXPECT_EQ(w.backend.requests_to("/api/auth/token/validate").back().body, R"({"appToken":"memory-only"})");
}

TEST_F(AuthTest, AValidationNeverForgetsANewerSignIn) {
  ASSERT_TRUE(app_token_sign_in("old-token"));
  std::promise<void> signed_in_again;
  auto release = signed_in_again.get_future().share();
  w.backend.on("/api/auth/token/validate", [release](const httplib::Request& req, httplib::Response& res) {
    if (req.body.find("old-token") != std::string::npos) {
      release.wait();
      res.status = 401;
      res.set_content("expired", "text/plain");
    } else {
      res.set_content(R"({"success":true,"accountId":"1"})", "application/json");
    }
  });
  auto status = std::async(std::launch::async, [&] { return auth_status(work.state); });
  ASSERT_TRUE(w.backend.wait_for("/api/auth/token/validate", 1));
  ASSERT_TRUE(app_token_sign_in("new-token"));
  signed_in_again.set_value();

  EXPECT_EQ(record::interface_text(status.get()), R"({"isAuthenticated":true,"accountId":"1","profile":null})");
  EXPECT_EQ(app_token_current(), "new-token");
  EXPECT_EQ(keychain_read_app_token().value, "new-token");

  // The quiet revalidation keeps the same rule.
  w.backend.reply("/api/auth/token/validate", 401, "Invalid token signature");
  auth_revalidate_thread(work.state);
  EXPECT_EQ(app_token_current(), "new-token");
  w.backend.reply("/api/auth/token/validate", 401, "revoked");
  auth_revalidate_thread(work.state);
  EXPECT_EQ(app_token_current(), std::nullopt);
  EXPECT_EQ(json_dump(events.all().back()), R"({"isAuthenticated":false})");
}

TEST_F(AuthTest, SignOutForgetsEverywhere) {
  ASSERT_TRUE(app_token_sign_in("to-forget"));
  (void)store::settings_set(*w.store, "steam_account_id", "42");
  EXPECT_TRUE(auth_logout(work.state));
  EXPECT_EQ(app_token_current(), std::nullopt);
  EXPECT_EQ(keychain_read_app_token().kind, StoredToken::Kind::Absent);
  EXPECT_EQ(setting(), "");
  EXPECT_EQ(json_dump(events.wait_for(1).back()), R"({"isAuthenticated":false})");
  // Signing out twice is not an error.
  EXPECT_TRUE(auth_logout(work.state));
  EXPECT_EQ(events.all().size(), 2u);
}

// What the listener writes, to every connection: one status line, three
// headers (one "Connection: close"), the 272-byte page.
TEST_F(AuthTest, EveryRequestGetsThePageWhateverItIs) {
  std::string_view response = loopback_response();
  EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                   "Content-Length: 272\r\nConnection: close\r\n\r\n<!doctype html>"));
  EXPECT_EQ(response.size() - response.find("\r\n\r\n") - 4, 272u);
  EXPECT_EQ(count_of(response, "Connection:"), 1u);

  std::uint16_t port = port_of(auth_login_with(work, milliseconds(10'000)).value());
  const std::string oversized = "GET /" + std::string(10'000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string huge_header = "GET / HTTP/1.1\r\nX-Pad: " + std::string(20'000, 'b') + "\r\n\r\n";
  for (const std::string& request : {std::string("\x01\x02 not http\r\n\r\n"), std::string("\r\n\r\n"),
                                     std::string("GET\r\n\r\n"), oversized, huge_header,
                                     std::string("POST /callback?token=posted HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")}) {
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.read_all(), response) << request.substr(0, 40);
  }
  // None of them was the callback: the sign-in still waits for it.
  RawClient callback(port);
  ASSERT_TRUE(callback.send("GET /callback?error=late HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(callback.read_all(), response);
  ASSERT_EQ(events.wait_for(1).size(), 1u);
  EXPECT_FALSE(logs_mention("posted"));
}

// Clients that send a byte now and then hold a slot each; the browser's
// callback is answered at once all the same, also past the budget.
TEST_F(AuthTest, TricklingClientsNeverDelayTheCallback) {
  w.backend.reply("/api/auth/token/exchange", 500, "backend down");
  std::uint16_t port = port_of(auth_login_with(work, milliseconds(30'000)).value());
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 9; ++i) {
    slow.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("G"));
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int round = 0; round < 20 && !stop; ++round) {
      for (auto& client : slow) (void)client->send("E");
      std::this_thread::sleep_for(milliseconds(100));
    }
  });

  auto started = std::chrono::steady_clock::now();
  RawClient browser(port);
  ASSERT_TRUE(browser.send("GET /callback?token=sign-in-9 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(browser.read_all(milliseconds(1000)), loopback_response());
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1000));
  EXPECT_TRUE(w.backend.wait_for("/api/auth/token/exchange", 1));
  stop = true;
  trickle.join();
}

}  // namespace
}  // namespace qm::backend::testing
