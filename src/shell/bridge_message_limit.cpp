#include "shell/bridge_message_limit.h"

#include <fmt/format.h>

#include "util/json.h"

namespace qm::shell {
namespace {

// Below this every message is read whole: no command is bounded this low.
constexpr std::size_t kAlwaysRead = 64 * 1024;

// Reads the message's top-level "cmd" text and stops there, keeping
// nothing of what came before it.
class CommandPeek final : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::string> command;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && at_command_) {
      command = std::move(text);
      return false;
    }
    return value();
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    at_command_ = depth_ == 1 && name == "cmd";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    at_command_ = false;
    return true;
  }
  bool open() {
    at_command_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool at_command_ = false;
};

}  // namespace

std::optional<MessageRefusal> message_refused_by_length(std::string_view text, const MessageLimit& limit) {
  if (!limit || text.size() <= kAlwaysRead) return std::nullopt;
  CommandPeek peek;
  Json::sax_parse(text.data(), text.data() + text.size(), &peek);
  if (!peek.command) return std::nullopt;
  const std::optional<std::size_t> most = limit(*peek.command);
  if (!most || text.size() <= *most) return std::nullopt;
  return MessageRefusal{*peek.command,
                        fmt::format("invalid args `args` for command `{}`: the request is {} bytes, more than the {} "
                                    "bytes this command takes",
                                    *peek.command, text.size(), *most)};
}

}  // namespace qm::shell
