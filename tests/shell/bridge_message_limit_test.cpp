// A page's message refused by its length before it is read: a reel request
// of 150 MB (5,000,000 segments) for a command bounded at 8 MiB, while
// unbounded commands and requests within the bound are read as before.
#include "shell/bridge_message_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::shell {
namespace {

constexpr std::size_t kBound = 8 * 1024 * 1024;
constexpr std::size_t kSettingBound = 1024 * 1024;

std::string export_message(std::size_t segments, std::string_view command = "clip_export") {
  std::string text = R"({"t":"token","cmd":")" + std::string(command) +
                     R"(","args":{"spec":{"clips":[{"filePath":"/a.mp4","segments":[)";
  text.reserve(text.size() + segments * 30);
  for (std::size_t i = 0; i < segments; ++i) text += i == 0 ? R"({"start":1,"end":2})" : R"(,{"start":1,"end":2})";
  return text + "]}]}}}";
}

MessageLimit bounds() {
  return [](std::string_view command, std::optional<std::string_view> key) -> std::optional<std::size_t> {
    if (command == "clip_export") return kBound;
    if (command == "app_setting_set") return key == "catalog" ? kBound : kSettingBound;
    return std::nullopt;
  };
}

TEST(BridgeMessageLimit, AnOversizedRequestIsRefusedByItsLengthAndOthersAreRead) {
  const std::string huge = export_message(5'000'000);
  ASSERT_GT(huge.size(), 100'000'000u);
  auto refused = message_refused_by_length(huge, bounds());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->command, "clip_export");
  EXPECT_EQ(refused->reason, fmt::format("invalid args `args` for command `clip_export`: the request is {} bytes, "
                                         "more than the 8388608 bytes this command takes",
                                         huge.size()));

  const std::string within = export_message(200'000);
  ASSERT_LT(within.size(), kBound);
  EXPECT_FALSE(message_refused_by_length(within, bounds()));
  EXPECT_FALSE(message_refused_by_length(export_message(5'000'000, "report_js_error"), bounds()));
  EXPECT_FALSE(message_refused_by_length(huge, nullptr));
  // The command named at the top level only, wherever it stands.
  const std::string nested = R"({"t":"x","args":{"cmd":"clip_export"},"cmd":"clip_export","pad":")" +
                             std::string(kBound, 'p') + R"("})";
  auto found = message_refused_by_length(nested, bounds());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->command, "clip_export");
  // What is not a message is left to the reading, which refuses it.
  EXPECT_FALSE(message_refused_by_length(std::string(kBound + 1, '['), bounds()));
}

// A setting's bound may depend on its key, which the page names before the
// value; a key named anywhere else, or not as text, counts as none.
TEST(BridgeMessageLimit, TheKeyTheArgumentsOpenWithChoosesTheBound) {
  const std::string value = "\"" + std::string(2 * kSettingBound, 'v') + "\"";
  const auto message = [&](std::string args, std::string tail = "") {
    return R"({"t":"token","cmd":"app_setting_set","args":)" + args + tail + "}";
  };
  struct Case {
    std::string name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"the bounded key", message(R"({"key":"catalog","value":)" + value + "}"), false},
      {"another key", message(R"({"key":"preferences","value":)" + value + "}"), true},
      {"the key after the value", message(R"({"value":)" + value + R"(,"key":"catalog"})"), true},
      {"a key that is not text", message(R"({"key":["catalog"],"value":)" + value + "}"), true},
      {"a key one level down", message(R"({"inner":{"key":"catalog"},"value":)" + value + "}"), true},
      {"the key outside the arguments", message("{}", R"(,"key":"catalog","pad":)" + value), true},
      {"arguments before the command",
       R"({"t":"token","args":{"key":"catalog","value":)" + value + R"(},"cmd":"app_setting_set"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = message_refused_by_length(c.text, bounds());
    EXPECT_EQ(refused.has_value(), c.refused);
    if (refused)
      EXPECT_EQ(refused->reason, fmt::format("invalid args `args` for command `app_setting_set`: the request is {} "
                                             "bytes, more than the 1048576 bytes this command takes",
                                             c.text.size()));
  }
}

}  // namespace
}  // namespace qm::shell
