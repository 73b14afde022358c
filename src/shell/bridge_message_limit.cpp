#include "shell/bridge_message_limit.h"

#include <fmt/format.h>

#include "util/json.h"

namespace qm::shell {
namespace {

// Below this every message is read whole: no command is bounded this low.
constexpr std::size_t kAlwaysRead = 64 * 1024;

// Reads the message's top-level "cmd" text and, when the "args" object
// opens with a text member "key", that text; it stops as soon as both are
// settled, keeping nothing of what came before.
class MessageHeadPeek final : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::string> command;
  std::optional<std::string> args_key;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && member_ == Member::Command) command = std::move(text);
    else if (depth_ == 2 && in_args_ && member_ == Member::Key) args_key = std::move(text);
    return value();
  }
  bool start_object(std::size_t) override {
    if (depth_ == 1 && member_ == Member::Args && !args_settled_) in_args_ = true;
    return open();
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && member_ == Member::Args) args_settled_ = true;
    return open();
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    member_ = Member::Other;
    if (depth_ == 1) {
      if (name == "cmd") member_ = Member::Command;
      else if (name == "args") member_ = Member::Args;
      // The page's arguments follow its command: a message that goes on
      // with something else has none to look into.
      else if (command) args_settled_ = true;
    } else if (depth_ == 2 && in_args_ && !args_settled_) {
      // Only the arguments' first member may name the key.
      args_settled_ = true;
      if (name == "key") member_ = Member::Key;
    }
    return !settled();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Member { Other, Command, Args, Key };

  bool settled() const { return command && args_settled_ && member_ != Member::Key; }
  bool value() {
    if (depth_ == 1 && member_ == Member::Args) args_settled_ = true;
    member_ = Member::Other;
    return !settled();
  }
  bool open() {
    ++depth_;
    member_ = Member::Other;
    return true;
  }
  bool close() {
    if (depth_ == 2 && in_args_) {
      in_args_ = false;
      args_settled_ = true;
    }
    --depth_;
    return !settled();
  }

  int depth_ = 0;
  Member member_ = Member::Other;
  bool in_args_ = false;
  bool args_settled_ = false;
};

}  // namespace

std::optional<MessageRefusal> message_refused_by_length(std::string_view text, const MessageLimit& limit) {
  if (!limit || text.size() <= kAlwaysRead) return std::nullopt;
  MessageHeadPeek peek;
  Json::sax_parse(text.data(), text.data() + text.size(), &peek);
  if (!peek.command) return std::nullopt;
  const std::optional<std::size_t> most =
      limit(*peek.command, peek.args_key ? std::optional<std::string_view>(*peek.args_key) : std::nullopt);
  if (!most || text.size() <= *most) return std::nullopt;
  return MessageRefusal{*peek.command,
                        fmt::format("invalid args `args` for command `{}`: the request is {} bytes, more than the {} "
                                    "bytes this command takes",
                                    *peek.command, text.size(), *most)};
}

}  // namespace qm::shell
