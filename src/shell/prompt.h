#pragma once
// What the shell draws itself, in the toolkit's own plain widgets, for what
// the page cannot or must not draw: a question only the player may answer
// (a sign-in to keep or not), and the message left when the page's web
// process is gone for good. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace qm::shell {

class Window;

struct PromptChoice {
  std::string label;
  std::function<void()> chosen;
};

struct Prompt {
  std::string headline;
  std::string text;
  // In the order shown; a dialog closed without a choice (Escape, its close
  // button) takes the first.
  std::vector<PromptChoice> choices;
};

// A dialog over `parent` (on its own without one); one choice runs, once.
// Returns what takes the dialog away with none.
std::function<void()> prompt_dialog_show(Window* parent, Prompt prompt);

// The prompt inside `window`, in place of its page, until the window goes.
void prompt_in_window_show(Window& window, Prompt prompt);

}  // namespace qm::shell
