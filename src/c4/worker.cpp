/*
 * Turns the board game's commands into JSON messages for the service, and the service's messages
 * into a state published as a C4Document. The socket loop calls Feature's overrides: commands
 * enter at handle, service messages at on_message, and both change state_. end_of_pass then
 * compares the resulting document with the shared UI state and sends an event when it differs.
 * Messages that can wait for a connection stay in pending_outgoing_ until on_connected delivers
 * them. Games are also saved when a store is available.
 */
#include "c4/worker.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "c4/saved_games.h"
#include "c4/session_id.h"
#include "c4/state.h"
#include "diag/log.h"
#include "shell_interface/event_sender.h"
#include "util/json_optional.h"
#include "util/record_equal.h"

namespace qm::c4 {
namespace {

constexpr std::string_view kTarget = QM_TARGET("c4");

constexpr ws::SocketTexts kTexts{
    .path = "/ws/c4",
    .log_target = kTarget,
    .connect_failed = "c4 connect failed: ",
    .read_error = "c4 read error (will reconnect if needed): ",
};

// How long a delivered create or join keeps the connection for its answer.
constexpr Millis kReplyWait{10'000};

// Trims whitespace at both ends and uppercases the rest, so " ab12 " becomes "AB12". Whitespace
// inside stays, and a blank input gives an empty code.
std::string join_code(std::string_view code) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!code.empty() && space(code.front())) code.remove_prefix(1);
  while (!code.empty() && space(code.back())) code.remove_suffix(1);
  std::string out(code);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

bool is_finished(const Json& game) {
  auto status = json_string(game, "status");
  return status == "DRAW" || status == "PLAYER1_WON" || status == "PLAYER2_WON";
}


}  // namespace

class C4Worker::Feature final : public ws::SocketFeature<C4Command> {
 public:
  // c4_event_ is built from env_.emit, because the env argument has already been moved from; env_
  // must therefore stay declared before it.
  Feature(ws::SocketEnv env, std::shared_ptr<C4UiState> ui_state)
      : env_(std::move(env)),
        ui_state_(std::move(ui_state)),
        c4_event_(shell::EventSender<C4Document>(env_.emit, kC4Event)) {
    auto store = env_.store ? env_.store() : nullptr;
    browser_session_id_ = c4_browser_session_id(store.get());
    if (store) c4_games_purge(*store, env_.clock->unix_ms());
  }

  const std::string& browser_session_id() const { return browser_session_id_; }

  void begin_pass() override { changed_ = false; }

  void handle(C4Command& command, ws::SocketLink& link) override {
    // Picks the on overload by the variant's type, so a new command type needs its own overload to
    // compile.
    std::visit([&](auto& c) { on(c, link); }, command);
  }

  bool wants_connection(bool active) const override {
    // awaiting_reply depends on the clock, so this can turn false without a new command or
    // message, once the reply wait has run out.
    return active || !state_.game_code.is_null() || ranked_queue_wanted_ || !pending_outgoing_.empty() ||
           awaiting_reply();
  }

  Millis idle_wait(bool) const override { return Millis(60'000); }

  void on_connected(ws::WsConnection& fresh) override {
    // Queued messages go first, in their original order, followed by one request: rejoin the held
    // game, else queue again, else list the active games. A join queued offline goes through
    // deliver, which starts its reply wait.
    for (const Json& message : pending_outgoing_) deliver(fresh, message);
    pending_outgoing_.clear();
    if (state_.game_code.is_string()) {
      ws::send_json(fresh, rejoin_message(state_.game_code));
    } else if (ranked_queue_wanted_) {
      if (auto message = queue_ranked_message()) ws::send_json(fresh, *message);
    } else {
      ws::send_json(fresh, active_games_message());
    }
  }

  void status_changed(std::string_view status, const ws::LinkRetry& retry) override {
    state_.connection_status = std::string(status);
    state_.retry = retry;
    // An answer to a create or join never comes on another connection.
    if (status == ws::kDisconnected) reply_deadline_.reset();
    changed_ = true;
  }

  void on_message(const Json& message, ws::SocketLink&) override {
    handle_message(message);
    changed_ = true;
  }

  bool backs_off_after_loss() const override { return !state_.game_code.is_null() || ranked_queue_wanted_; }

  void end_of_pass() override {
    // begin_pass clears changed_, so several changes in one pass give at most one event. After the
    // first event, a change that leaves the document equal to the shared one sends nothing.
    if (!changed_) return;
    C4Document document = c4_document(state_, browser_session_id_);
    // The first document goes out whatever the shared state held before it.
    const bool changed = ui_state_->replace_if_different(document, record::interface_equal<C4Document>);
    if (!changed && sent_) return;
    sent_ = true;
    c4_event_(document);
  }

 private:
  // Commands.
  void on(SetActive&, ws::SocketLink&) {}
  void on(Create& c, ws::SocketLink& link) {
    remember(c.display_name, c.hero_id);
    send_or_queue(link, Json{{"type", "CREATE_GAME"}, {"displayName", c.display_name},
                             {"browserSessionId", browser_session_id_}, {"preferredPlayer", c.preferred_player},
                             {"heroId", c.hero_id}, {"persistentGame", c.persistent}});
  }
  void on(Join& c, ws::SocketLink& link) {
    remember(c.display_name, c.hero_id);
    send_or_queue(link, Json{{"type", "JOIN_GAME"}, {"gameCode", join_code(c.code)}, {"displayName", c.display_name},
                             {"browserSessionId", browser_session_id_}, {"heroId", c.hero_id}});
  }
  void on(MakeMove& c, ws::SocketLink& link) { link.send(Json{{"type", "MAKE_MOVE"}, {"column", c.column}}); }
  void on(UpdateHero& c, ws::SocketLink& link) {
    hero_id_ = c.hero_id;
    if (!state_.game_code.is_null()) link.send(Json{{"type", "UPDATE_HERO"}, {"heroId", c.hero_id}});
  }
  void on(RequestSwap&, ws::SocketLink& link) { link.send(Json{{"type", "REQUEST_SWAP"}}); }
  void on(Rematch&, ws::SocketLink& link) { link.send(Json{{"type", "REMATCH"}}); }
  void on(Leave&, ws::SocketLink& link) {
    link.send(Json{{"type", "LEAVE_GAME"}});
    // The saved copy is found by its code, so it must be deleted before the code is cleared below.
    if (state_.game_code.is_string()) delete_saved(state_.game_code.get<std::string>());
    state_.game_code = state_.game = state_.ranked_match_id = state_.ranked_opponent = nullptr;
    state_.ranked_game_result.reset();
    state_.in_ranked_queue = false;
    ranked_queue_wanted_ = false;
    changed_ = true;
  }
  void on(QueueRanked& c, ws::SocketLink& link) {
    remember(c.display_name, c.hero_id);
    if (auto message = queue_ranked_message()) send_or_queue(link, *message);
    state_.in_ranked_queue = true;
    ranked_queue_wanted_ = true;
    changed_ = true;
  }
  void on(CancelQueue&, ws::SocketLink& link) {
    // The cancel goes out only on a live connection and for a signed-in account; the local queue
    // state is cleared either way.
    if (link.connected())
      if (auto account = ws::signed_in_account(env_)) link.send(Json{{"type", "CANCEL_QUEUE"}, {"accountId", *account}});
    state_.in_ranked_queue = false;
    state_.queue_position = nullptr;
    ranked_queue_wanted_ = false;
    changed_ = true;
  }
  void on(ClearRankedResult&, ws::SocketLink&) {
    state_.ranked_game_result.reset();
    changed_ = true;
  }
  void on(RefreshActiveGames&, ws::SocketLink& link) { send_or_queue(link, active_games_message()); }
  void on(Rejoin& c, ws::SocketLink& link) {
    // Set before the service answers, so the connection is held and a reconnect rejoins this game.
    // If the service reports the game dead, on_server_error clears it again.
    state_.game_code = c.code;
    send_or_queue(link, rejoin_message(state_.game_code));
    changed_ = true;
  }
  void on(Abandon& c, ws::SocketLink& link) {
    send_or_queue(link, Json{{"type", "ABANDON_GAME"}, {"gameCode", c.code}, {"browserSessionId", browser_session_id_}});
    delete_saved(c.code);
    send_or_queue(link, active_games_message());
  }

  // Messages of the service.
  void handle_message(const Json& message) {
    std::string type = json_string(message, "type").value_or("");
    if (type == "GAME_CREATED" || type == "GAME_STATE" || type == "ERROR") reply_deadline_.reset();
    if (type == "GAME_CREATED") {
      state_.game_code = json_member_or_null(message, "gameCode");
      state_.game = json_member_or_null(message, "gameState");
      save();
    } else if (type == "GAME_STATE") {
      state_.game = json_member_or_null(message, "gameState");
      // A code inside the state replaces the held one; a missing or null code leaves it alone.
      // This is how a join, which sets no game_code itself, gets one.
      if (const Json* code = json_member(state_.game, "gameCode"); code && !code->is_null()) state_.game_code = *code;
      save();
      // Deletion must follow save, which could otherwise write the finished game back. A state
      // with status "DRAW" is passed to save and then deleted within the same message.
      if (is_finished(state_.game) && state_.game_code.is_string()) delete_saved(state_.game_code.get<std::string>());
    } else if (type == "PLAYER_JOINED" || type == "PLAYER_LEFT") {
    } else if (type == "ACTIVE_GAMES") {
      const Json* games = json_member(message, "games");
      state_.active_games = games ? *games : Json::array();
    } else if (type == "RANKED_QUEUE_STATUS") {
      // A missing inQueue counts as false. The answer also sets ranked_queue_wanted_, so false
      // here stops on_connected from building a new queue request.
      bool in_queue = json_bool(message, "inQueue") == true;
      state_.in_ranked_queue = ranked_queue_wanted_ = in_queue;
      state_.queue_position = json_member_or_null(message, "queuePosition");
    } else if (type == "RANKED_MATCH_FOUND") {
      state_.in_ranked_queue = false;
      state_.queue_position = nullptr;
      state_.game_code = json_member_or_null(message, "gameCode");
      state_.game = json_member_or_null(message, "gameState");
      state_.ranked_match_id = json_member_or_null(message, "rankedMatchId");
      state_.ranked_opponent = json_member_or_null(message, "opponent");
      save();
      // The match ends the wish to queue. If it stayed set, dropping a dead game later would leave
      // it behind, and the next connection would queue the player again.
      ranked_queue_wanted_ = false;
    } else if (type == "RANKED_GAME_END") {
      state_.ranked_game_result = C4RankedResult{
          .winner = json_member_or_null(message, "winner"),
          .your_rating_change = json_member_or_null(message, "yourRatingChange"),
          .your_new_rating = json_member_or_null(message, "yourNewRating"),
          .opponent_rating_change = json_member_or_null(message, "opponentRatingChange"),
          .opponent_new_rating = json_member_or_null(message, "opponentNewRating"),
      };
    } else if (type == "ERROR") {
      on_server_error(json_member_or_null(message, "message"));
    } else {
      log::debug(kTarget, "c4: unknown message type {}", type);
    }
  }

  void on_server_error(const Json& text) {
    // The game is dropped only for these exact texts and only while one is held; other errors are
    // logged and leave state_ alone. If a dead code stayed, wants_connection would keep asking for
    // a connection and on_connected would try the same rejoin each time.
    bool dead_game = text == "You are not a player in this game" || text == "Game not found or expired";
    if (state_.game_code.is_null() || !dead_game) {
      log::warn(kTarget, "c4 server error: {}", json_dump(text));
      return;
    }
    if (state_.game_code.is_string()) delete_saved(state_.game_code.get<std::string>());
    log::info(kTarget, "c4: dropping dead game after server rejected rejoin ({})", text.get<std::string>());
    state_.game_code = state_.game = state_.ranked_match_id = state_.ranked_opponent = nullptr;
  }

  // Outgoing messages.
  void remember(const std::string& name, std::int64_t hero) {
    display_name_ = name;
    hero_id_ = hero;
  }
  void send_or_queue(ws::SocketLink& link, Json message) {
    // The reply wait starts on delivery, not on queuing, since a filled queue already keeps the
    // connection wanted. Commands that call link.send directly, such as MakeMove, never enter the
    // queue.
    if (!link.connected()) {
      pending_outgoing_.push_back(std::move(message));
      return;
    }
    note_reply_wanted(message);
    link.send(message);
  }
  void deliver(ws::WsConnection& connection, const Json& message) {
    note_reply_wanted(message);
    ws::send_json(connection, message);
  }
  // A create or join is answered on this connection only, so it holds the
  // connection until the answer comes (or for a while at most).
  void note_reply_wanted(const Json& message) {
    auto type = json_string(message, "type");
    // A create sent at 5 s sets the deadline to 15 s, and awaiting_reply is false from exactly 15
    // s on. Another create or join replaces the deadline.
    if (type == "CREATE_GAME" || type == "JOIN_GAME") reply_deadline_ = env_.clock->mono() + kReplyWait;
  }
  bool awaiting_reply() const { return reply_deadline_ && env_.clock->mono() < *reply_deadline_; }

  std::optional<Json> queue_ranked_message() const {
    auto account = ws::signed_in_account(env_);
    if (!account) return std::nullopt;
    return Json{{"type", "QUEUE_RANKED"}, {"accountId", *account}, {"displayName", display_name_},
                {"browserSessionId", browser_session_id_}, {"heroId", hero_id_}};
  }
  Json active_games_message() const {
    return Json{{"type", "GET_ACTIVE_GAMES"}, {"browserSessionId", browser_session_id_},
                {"accountId", json_or_null(ws::signed_in_account(env_))}};
  }
  Json rejoin_message(const Json& code) const {
    return Json{{"type", "REJOIN_GAME"}, {"gameCode", code}, {"browserSessionId", browser_session_id_},
                {"accountId", json_or_null(ws::signed_in_account(env_))}};
  }

  // Saved games.
  void save() {
    // The store function may be empty or return null; the save is then skipped and the game goes
    // on from state_ alone.
    if (auto store = env_.store ? env_.store() : nullptr)
      c4_game_save(*store, state_, browser_session_id_, ws::signed_in_account(env_), env_.clock->unix_ms());
  }
  void delete_saved(const std::string& code) {
    if (auto store = env_.store ? env_.store() : nullptr) c4_game_delete(*store, code);
  }

  ws::SocketEnv env_;
  std::shared_ptr<C4UiState> ui_state_;
  shell::EventSender<C4Document> c4_event_;
  std::string browser_session_id_;
  C4State state_;
  std::vector<Json> pending_outgoing_;
  bool ranked_queue_wanted_ = false;
  std::string display_name_ = "Player";
  std::int64_t hero_id_ = 15;
  std::optional<MonoTime> reply_deadline_;
  bool sent_ = false;
  bool changed_ = false;
};

// The loop is handed *feature_, so feature_ must stay declared before loop_: it is then built
// first and destroyed last. env is copied for Feature because the loop takes the original by move.
C4Worker::C4Worker(ws::SocketEnv env, Receiver<C4Command> commands, std::shared_ptr<C4UiState> ui_state)
    : feature_(std::make_unique<Feature>(env, std::move(ui_state))),
      loop_(std::make_unique<ws::SocketWorker<C4Command>>(std::move(env), kTexts, *feature_, std::move(commands))) {}

// Defaulted here, where Feature is complete, because unique_ptr needs the full type to delete it.
C4Worker::~C4Worker() = default;

void C4Worker::run() { loop_->run(); }
std::optional<Millis> C4Worker::pass() { return loop_->pass(); }
std::uint32_t C4Worker::attempt() const { return loop_->attempt(); }
const std::string& C4Worker::browser_session_id() const { return feature_->browser_session_id(); }

void c4_thread(ws::SocketEnv env, Receiver<C4Command> command_rx, std::shared_ptr<C4UiState> ui_state) {
  C4Worker(std::move(env), std::move(command_rx), std::move(ui_state)).run();
}

}  // namespace qm::c4
