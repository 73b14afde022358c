#pragma once
// The question the sign-in puts to the player when a token it cannot
// trust names another account than Steam's on this PC: a dialog of the
// shell's own over the main window, which is brought up for it.
#include <memory>

#include "backend/auth/sign_in_confirm.h"
#include "shell_interface/app_handle.h"

namespace qm::app {

// The question's text, as the dialog shows it.
std::string sign_in_question_text(const backend::AccountToConfirm& account);

std::shared_ptr<backend::SignInHost> sign_in_host_new(const shell::AppHandle& app);

}  // namespace qm::app
