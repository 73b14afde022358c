// A page's message refused by its length before it is read: a reel request
// of 150 MB (5,000,000 segments) for a command bounded at 8 MiB, while
// unbounded commands and requests within the bound are read as before.
#include "shell/bridge_message_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::shell {
namespace {

constexpr std::size_t kBound = 8 * 1024 * 1024;

std::string export_message(std::size_t segments, std::string_view command = "clip_export") {
  std::string text = R"({"t":"token","cmd":")" + std::string(command) +
                     R"(","args":{"spec":{"clips":[{"filePath":"/a.mp4","segments":[)";
  text.reserve(text.size() + segments * 30);
  for (std::size_t i = 0; i < segments; ++i) text += i == 0 ? R"({"start":1,"end":2})" : R"(,{"start":1,"end":2})";
  return text + "]}]}}}";
}

MessageLimit bounds() {
  return [](std::string_view command) -> std::optional<std::size_t> {
    if (command == "clip_export") return kBound;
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

}  // namespace
}  // namespace qm::shell
