// The pieces every live document is written from: string escapes and JSON
// values held as a tree.
#include <gtest/gtest.h>

#include "util/json_writer.h"
#include "util/record_codec.h"

namespace qm {
namespace {

std::string string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonText, StringEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},                       // é stays raw
      {"\xF0\x9F\x8E\xAE", "\"\xF0\x9F\x8E\xAE\""},                         // four-byte sequence
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},                               // a byte that starts nothing
      {"\xE2\x82\n", "\"\xEF\xBF\xBD\\n\""},                                // a cut sequence, then a control
      {"\xC3\xA9\xC0\xAF\"", "\"\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\\\"\""},  // overlong: each byte replaced
      {"", R"("")"},
  };
  for (auto [text, json] : cases) {
    const std::string written = string_text(text);
    EXPECT_EQ(written, json);
    auto parsed = json_parse(written);
    ASSERT_TRUE(parsed.has_value()) << written;
  }
}

// Record strings were written by the JSON library until they went through
// this writer; bytes that are not UTF-8 must come out as they did then, one
// U+FFFD for each ill-formed run.
TEST(JsonText, IllFormedBytesAsTheLibraryReplacedThem) {
  const std::string_view cases[] = {
      "\x80",                      // a lone continuation byte
      "a\xFF\xFE" "b",            // bytes that start nothing
      "\xC0\xAF",                 // an overlong slash
      "\xE0\x80\x80",            // an overlong three-byte form
      "\xED\xA0\x80",            // a surrogate
      "\xF4\x90\x80\x80",       // past U+10FFFF
      "\xE2\x82",                 // cut short at the end
      "\xE2\x82" "a\xC3\xA9",   // cut short before text
      "\xF0\x9F\x8E\"\n",      // cut short before escapes
      "\xC2\xC2\xA9",            // a lead byte before a whole sequence
  };
  for (std::string_view text : cases) {
    const std::string library = json_dump(Json(std::string(text)));
    EXPECT_EQ(string_text(text), library) << library;
    EXPECT_EQ(record::text(std::string(text)), library) << library;
  }
}

TEST(JsonText, ValuesAsHeld) {
  Json value = Json::object();
  value["n"] = nullptr;
  value["b"] = true;
  value["i"] = -3;
  value["u"] = std::uint64_t{18446744073709551615u};
  value["f"] = 2.5;
  value["w"] = 4.0;
  value["s"] = "x\ty";
  value["list"] = Json::array({1, Json::object({{"slot", 2}})});
  std::string out;
  append_json_value(out, value);
  EXPECT_EQ(out, R"({"n":null,"b":true,"i":-3,"u":18446744073709551615,"f":2.5,"w":4.0,"s":"x\ty",)"
                 R"("list":[1,{"slot":2}]})");
}

}  // namespace
}  // namespace qm
