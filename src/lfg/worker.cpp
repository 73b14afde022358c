/*
 * Runs the party finder's side of the service socket. LfgWorker joins a generic socket loop to a
 * Feature, which supplies the decisions and reactions particular to the finder: whose account to
 * register, whether a connection is wanted, and what a command or message does. Feature owns the
 * LfgState; messages and status changes alter it and then go through lfg_dispatch_and_emit, which
 * tells the page only of real changes.
 */
#include "lfg/worker.h"

#include "diag/log.h"
#include "util/record_equal.h"

namespace qm::lfg {
namespace {

constexpr Millis kAccountRereadAfter{2000};

constexpr ws::SocketTexts kTexts{
    .path = "/ws/lfg",
    .log_target = QM_TARGET("lfg"),
    .connect_failed = "lfg connect failed: ",
    .read_error = "lfg read error (will reconnect): ",
};

// One record still PENDING is enough. Once a verdict has overwritten the status, that record no
// longer holds the connection open.
bool has_pending_application(const Json& applications) {
  if (!applications.is_object()) return false;
  for (const Json& record : applications)
    if (json_string(record, "status") == "PENDING") return true;
  return false;
}

}  // namespace

void lfg_dispatch_and_emit(const shell::EventSender<LfgDocument>& lfg_event, const LfgState& state, LfgUiState& ui_state) {
  LfgDocument document = lfg_document(state);
  if (!ui_state.replace_if_different(document, record::interface_equal<LfgDocument>)) return;
  lfg_event(document);
}

class LfgWorker::Feature final : public ws::SocketFeature<LfgCommand> {
 public:
  // The last read is dated 10 s back, beyond the 2 s limit, so the first before_decision reads the
  // account at once.
  Feature(ws::SocketEnv env, std::shared_ptr<LfgUiState> ui_state)
      : env_(std::move(env)),
        ui_state_(std::move(ui_state)),
        lfg_event_(shell::EventSender<LfgDocument>(env_.emit, kLfgEvent)),
        account_read_at_(env_.clock->mono() - Millis(10'000)) {}

  // A SetActive matches neither branch and has no effect here; Feature learns of it through the
  // `active` argument of wants_connection and idle_wait.
  void handle(LfgCommand& command, ws::SocketLink& link) override {
    if (auto* send = std::get_if<Send>(&command)) {
      link.send(send->message);  // dropped while not connected
    } else if (auto* in_game = std::get_if<SetInGame>(&command)) {
      report_in_game(in_game->in_game, link);
    }
  }

  void before_decision() override {
    MonoTime now = env_.clock->mono();
    if (now - account_read_at_ < kAccountRereadAfter) return;
    account_ = ws::signed_in_account(env_);
    account_read_at_ = now;
  }

  bool wants_connection(bool active) const override {
    // Comes first because on_connected dereferences account_ without a check: no connection may be
    // wanted while there is no account.
    if (!account_) return false;
    return active || !state_.my_party.is_null() || !state_.joined_party.is_null() ||
           has_pending_application(state_.my_applications);
  }

  Millis idle_wait(bool active) const override { return active ? Millis(2000) : Millis(60'000); }

  void on_connected(ws::WsConnection& fresh) override {
    ws::send_json(fresh, Json{{"type", "REGISTER"}, {"accountId", *account_}});
  }

  void status_changed(std::string_view status, const ws::LinkRetry& retry) override {
    state_.connection_status = std::string(status);
    state_.retry = retry;
    // A new connection drops the last service error; any other status leaves it on show.
    if (status == ws::kConnected) state_.error = nullptr;
    lfg_dispatch_and_emit(lfg_event_, state_, *ui_state_);
  }

  void on_message(const Json& message, ws::SocketLink&) override {
    lfg_handle_message(state_, message);
    lfg_dispatch_and_emit(lfg_event_, state_, *ui_state_);
  }

  bool backs_off_after_loss() const override { return true; }

 private:
  // A change is told to the service only when it can be told now: later
  // connections never hear of it.
  void report_in_game(bool in_game, ws::SocketLink& link) {
    // in_game_ starts false, so a first report of false ends here. The new value is stored before
    // the checks below, so a true reported while offline and repeated once connected sends
    // nothing.
    if (in_game == in_game_) return;
    in_game_ = in_game;
    const Json* party_id = json_member(state_.my_party, "partyId");
    if (!party_id || party_id->is_null() || !link.connected()) return;
    link.send(Json{{"type", "SET_OWNER_IN_GAME"}, {"partyId", *party_id}, {"inGame", in_game}, {"gameMode", nullptr}});
  }

  // Must stay ahead of lfg_event_ and account_read_at_: members are built in declaration order,
  // and the initialisers of those two read env_.
  ws::SocketEnv env_;
  std::shared_ptr<LfgUiState> ui_state_;
  shell::EventSender<LfgDocument> lfg_event_;
  LfgState state_;
  std::optional<std::uint64_t> account_;
  MonoTime account_read_at_;
  bool in_game_ = false;
};

// feature_ is declared before loop_, so it exists when the loop is handed *feature_ and is
// destroyed after the loop. For the same reason env is copied for the first and moved only into
// the second.
LfgWorker::LfgWorker(ws::SocketEnv env, Receiver<LfgCommand> commands, std::shared_ptr<LfgUiState> ui_state)
    : feature_(std::make_unique<Feature>(env, std::move(ui_state))),
      loop_(std::make_unique<ws::SocketWorker<LfgCommand>>(std::move(env), kTexts, *feature_, std::move(commands))) {}

// Defined here because Feature is complete only in this file, and unique_ptr needs the complete
// type to delete it.
LfgWorker::~LfgWorker() = default;

void LfgWorker::run() { loop_->run(); }
std::optional<Millis> LfgWorker::pass() { return loop_->pass(); }
std::uint32_t LfgWorker::attempt() const { return loop_->attempt(); }

void lfg_thread(ws::SocketEnv env, Receiver<LfgCommand> command_rx, std::shared_ptr<LfgUiState> ui_state) {
  LfgWorker(std::move(env), std::move(command_rx), std::move(ui_state)).run();
}

}  // namespace qm::lfg
