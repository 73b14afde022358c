/*
 * Words the sign-in's question and makes the host object through which it is asked. The host's
 * function brings up the main window, builds the text from the account it is given and hands the
 * pressed button back through the callback, true for keep and false for don't keep.
 */
#include "app/sign_in_prompt.h"

#include <fmt/format.h>

#include "app/main_window.h"
#include "shell/prompt.h"
#include "shell/window.h"

namespace qm::app {

std::string sign_in_question_text(const backend::AccountToConfirm& account) {
  std::string named = account.account_id.empty() ? "an account the site did not name"
                                                  : fmt::format("Steam account {}", account.account_id);
  if (!account.name.empty()) named = fmt::format("\u201C{}\u201D ({})", account.name, named);
  std::string steam = account.steam_account
                          ? fmt::format("Steam on this computer is signed in to account {}.", *account.steam_account)
                          : std::string("Steam on this computer is not signed in to any account.");
  return fmt::format(
      "The browser signed Quillmarsh Rarivuzaz in as {}. {}\n\n"
      "Keep this sign-in only if you have just signed in with that account yourself. Otherwise someone else on "
      "this computer may be trying to sign the program in to their account, where your matches and quests would "
      "then go.",
      named, steam);
}

std::shared_ptr<backend::SignInHost> sign_in_host_new(const shell::AppHandle& app) {
  auto host = std::make_shared<backend::SignInHost>();
  host->ask_to_keep = [app](const backend::AccountToConfirm& account, std::function<void(bool)> answer) {
    shell::WindowPtr window = main_window_show_or_build(app);
    // Both buttons share one answer function, so it is moved into a shared pointer that each
    // choice copies.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    return shell::prompt_dialog_show(
        window.get(), shell::Prompt{.headline = "Keep this sign-in?",
                                    .text = sign_in_question_text(account),
                                    .choices = {{"Don't keep", [shared] { (*shared)(false); }},
                                                {"Keep this sign-in", [shared] { (*shared)(true); }}}});
  };
  return host;
}

}  // namespace qm::app
