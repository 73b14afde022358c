#pragma once
// A page's message longer than its command may take is refused by its
// length alone: reading a request of 150 MB would cost seconds of the main
// thread and gigabytes before anything could say it is too large.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace qm::shell {

struct MessageRefusal {
  std::string command;
  std::string reason;  // "invalid args `args` for command `<name>`: ..."
};

// The refusal when `text` is longer than `limit` allows for the command it
// names (and the "key" its arguments open with); nothing when it may be
// read. Only the start of the text is looked at: the bridge's script writes
// the window's token, the command's name, then the arguments, and the page
// names a setting before its value.
std::optional<MessageRefusal> message_refused_by_length(std::string_view text, const MessageLimit& limit);

}  // namespace qm::shell
