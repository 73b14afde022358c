#pragma once
// A sign-in token that came back without the state its sign-in page was
// opened with. It may be the player's own, from a site that does not send
// the state back, or another local user's, who saw the listener's port and
// sent a token of their own account before the browser did. Such a sign-in
// is kept at once only when it names the account Steam on this PC is
// signed in to; for any other account the player is asked first, and a
// sign-in they do not keep changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/auth/auth_state.h"
#include "shell_interface/main_loop.h"
#include "util/json.h"

namespace qm::backend {

// What the player is shown of the account a sign-in names.
struct AccountToConfirm {
  std::string account_id;                      // decimal, "" when the backend named none
  std::string name;                            // the profile's name, bounded; "" when none
  std::optional<std::uint32_t> steam_account;  // the PC's own, when Steam names one
};

// How the program asks the player, filled by the app (a dialog of the
// shell's own). `ask_to_keep` shows the question and calls `answer` once,
// on the main thread, with the player's choice; what it returns takes the
// question away unanswered. Without a host nothing can be confirmed, and
// nothing unconfirmed is kept.
struct SignInHost {
  std::function<std::function<void()>(const AccountToConfirm&, std::function<void(bool keep)> answer)> ask_to_keep;
};

// What a sign-in works with, handed over where it starts (a command body,
// a deep link, a second launch): where its state goes, the main loop that
// runs its deadline and its questions, and how the player is asked (none:
// nothing unconfirmed is kept).
struct SignInWork {
  AuthStateSink state;
  shell::MainLoop main;
  std::shared_ptr<const SignInHost> host;
};

struct UnconfirmedSignIn {
  Json response;  // the backend's exchange reply, `success` true
  // Takes the sign-in the token came for: true the first time, false once
  // another sign-in was kept for it.
  std::function<bool()> claim;
  // False once that sign-in was decided, by this token or another.
  std::function<bool()> still_open;
};

// The longest profile name a question shows, in characters.
inline constexpr std::size_t kConfirmNameLimit = 64;

AccountToConfirm account_to_confirm(const Json& response, std::optional<std::uint32_t> steam_account);

// Keeps it at once when it names the PC's own Steam account, else asks the
// player through the work's host. Any thread.
void sign_in_confirm_or_drop(const SignInWork& work, UnconfirmedSignIn sign_in);

// Keeps a sign-in: the app token cached and stored, the account and its
// profile applied and announced; questions about the sign-in it decided go.
void sign_in_keep(const SignInWork& work, const Json& response);

}  // namespace qm::backend
