// Class names from the compiler's run-time type information in the fake
// game's image, and the byte-pattern text by which globals are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "fake_game_suite.h"
#include "fake_game/code_globals.h"
#include "fake_game/layout.h"
#include "fake_game/msvc_rtti.h"
#include "reader/symbols/rtti_class_name.h"
#include "reader/symbols/signature_pattern.h"

namespace qm::reader {
namespace {

using fake_game::Layout;
using Kind = PatternToken::Kind;

// Checks how class names are recovered from run-time type information and how byte patterns lead
// to global variables. The scene holds one object per decorated name, three objects whose chain
// from virtual table to locator is broken, and two globals that code in the image refers to. The
// name tests follow object, virtual table and locator, counting reads to see where a broken chain
// stops. The pattern tests first check the parser on plain text, then use its tokens to search the
// image.
constexpr std::uint64_t kLowLocator = 0x7000'0000;

// One case of the name table: the decorated text, the name expected from it or none, and the
// object's address once the scene is built.
struct NamedObject {
  std::string decorated;
  std::optional<std::string> name;
  std::uint64_t object = 0;
};

// Length is judged after the prefix and the trailing terminators are gone: Bar with 3 characters
// passes and AB with 2 does not, and 79 is accepted where 80 is refused.
std::vector<NamedObject> named_objects() {
  return {
      {".?AVCFoo@@", "CFoo"},
      {".?AUBar@@", "Bar"},
      {".?AVC_CitadelPlayerPawn@@", "C_CitadelPlayerPawn"},
      {".?AVCFoo@@@@", "CFoo"},                // every trailing terminator goes
      {".?AVCFoo", "CFoo"},                    // none to drop
      {".?AVFoo@ns@@", std::nullopt},          // inside a namespace
      {".?AV?$CUtlVector@H@@", std::nullopt},  // a template instance
      {".?AVAB@@", std::nullopt},              // too short
      {".?AV" + std::string(79, 'x') + "@@", std::string(79, 'x')},
      {".?AV" + std::string(80, 'x') + "@@", std::nullopt},
      {".?A", std::nullopt},
      {".?AW4Mode@@", std::nullopt},  // an enum's prefix
      {"class CFoo", std::nullopt},
  };
}

// The objects begin as the bare table and get their addresses in scenario(). The two system values
// are markers, compared with what is finally read from the globals.
struct Scene {
  std::vector<NamedObject> objects = named_objects();
  std::uint64_t low_vtable = 0, null_locator = 0, self_beyond = 0;
  std::uint64_t entity_system_value = 0x3'1234'5670, schema_system_value = 0x3'7654'3210;
};

Layout scenario(Scene& scene) {
  Layout layout;
  // The loop takes a reference so that the new address lands in the scene's own entry; with a copy
  // it would stay 0.
  for (NamedObject& named : scene.objects) named.object = fake_game::rtti_object(layout, named.decorated).object;

  scene.low_vtable = layout.alloc(16);
  // The object's first word is its virtual table pointer, here too low to be followed.
  layout.put<std::uint64_t>(scene.low_vtable, 0x10000);
  const auto null_locator = fake_game::rtti_object(layout, ".?AVCFoo@@");
  // The locator's address is kept in the 8 bytes before the virtual table. A complete object is
  // built first and only this link is overwritten, so everything before it still works.
  layout.put<std::uint64_t>(null_locator.vtable - 8, 0x10000);
  scene.null_locator = null_locator.object;
  // A locator whose own offset exceeds its address, so there is no image
  // base: only possible for a locator below 4 GiB.
  layout.add_region({"rtti.low", kLowLocator, fake_game::kPage, fake_game::kProtRW});
  const auto self_beyond = fake_game::rtti_object(layout, ".?AVCFoo@@");
  layout.put<std::uint64_t>(self_beyond.vtable - 8, kLowLocator);
  layout.put<std::uint32_t>(kLowLocator + 0xC, 0x100);
  // The image base is the locator's address minus the offset stored here. With an offset one
  // greater than the address, the result would fall below zero.
  layout.put<std::uint32_t>(kLowLocator + 0x14, static_cast<std::uint32_t>(kLowLocator + 1));
  scene.self_beyond = self_beyond.object;

  fake_game::global_with_pattern(layout, fake_game::kEntitySystemPattern, scene.entity_system_value);
  fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, scene.schema_system_value);
  return layout;
}

class RttiTest : public FakeGameSuite<Scene, scenario> {};

TEST_F(RttiTest, ClassAndStructNamesComeFromTheDecoratedName) {
  for (const NamedObject& named : scene_->objects)
    EXPECT_EQ(rtti_class_name_read(*memory_, named.object), named.name) << named.decorated;
}

TEST_F(RttiTest, ABrokenChainGivesNoneAndStopsReading) {
  struct Case {
    const char* what;
    std::uint64_t object;
    std::uint64_t reads;
  } cases[] = {
      {"object at 0", 0, 0},
      {"virtual table 0x10000", scene_->low_vtable, 1},
      {"locator 0x10000", scene_->null_locator, 2},
      {"locator below its own offset", scene_->self_beyond, 3},
      {"unreadable object", 0x2'0004'0000, 1},
  };
  for (const Case& c : cases) {
    // The count shows where reading stopped: 1 is the object, 2 adds the slot before the virtual
    // table and 3 adds the locator. The failed read of the unreadable object counts too.
    const std::uint64_t before = memory_->reads();
    EXPECT_EQ(rtti_class_name_read(*memory_, c.object), std::nullopt) << c.what;
    EXPECT_EQ(memory_->reads() - before, c.reads) << c.what;
  }
}

// The parser takes one token off the front of the text per call. The view is passed by value, so
// only this function's copy is used up.
std::vector<PatternToken> tokens_of(std::string_view text) {
  std::vector<PatternToken> tokens;
  for (PatternToken token = signature_pattern_parse(text); token.kind != Kind::End; token = signature_pattern_parse(text))
    tokens.push_back(token);
  return tokens;
}

// Text that is not a hex number from 0 to FF becomes a wildcard instead of an error: 1FF is too
// large, and -1, a lone + and 0x1 do not parse. One leading plus and extra zeros are allowed, so
// 0000ff is the byte FF.
TEST(SignaturePattern, TokensAreBytesOrWildcards) {
  constexpr PatternToken any{Kind::Wildcard};
  auto byte = [](std::uint8_t value) { return PatternToken{Kind::Byte, value}; };
  struct Case {
    std::string_view text;
    std::vector<PatternToken> tokens;
  } cases[] = {
      {"48 8B 0D ?? ?? ?? ??", {byte(0x48), byte(0x8B), byte(0x0D), any, any, any, any}},
      {"zz", {any}},
      {"1FF", {any}},
      {"+0A", {byte(0x0A)}},
      {"?", {any}},
      {"0000ff 8b", {byte(0xFF), byte(0x8B)}},
      {"-1 + ++1 0x1", {any, any, any, any}},
      {"  \t48\n\n c3  ", {byte(0x48), byte(0xC3)}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;

  // The parser shortens this view as it goes; once it is used up, further calls keep returning
  // End.
  std::string_view rest = "48";
  EXPECT_EQ(signature_pattern_parse(rest), byte(0x48));
  EXPECT_EQ(signature_pattern_parse(rest).kind, Kind::End);
  EXPECT_EQ(signature_pattern_parse(rest).kind, Kind::End);
}

// The fake game's globals, found as the reader finds them: the pattern's
// first match in client .text, and the displacement after it.
TEST_F(RttiTest, PatternsInTheGameModuleLeadToTheirGlobals) {
  const std::uint64_t text = layout_->place("client.text");
  // The whole code section is copied once, and offsets in the copy are turned back into addresses
  // by adding text.
  auto image = memory_->read_bytes(text, fake_game::kClientImage.text_size);
  ASSERT_TRUE(image);
  struct Case {
    const fake_game::GlobalPattern& pattern;
    std::uint64_t value;
  } cases[] = {{fake_game::kEntitySystemPattern, scene_->entity_system_value},
               {fake_game::kSchemaSystemPattern, scene_->schema_system_value}};
  for (const Case& c : cases) {
    const auto tokens = tokens_of(c.pattern.pattern);
    auto match = std::search(image->begin(), image->end(), tokens.begin(), tokens.end(),
                             [](std::uint8_t b, const PatternToken& t) { return t.kind == Kind::Wildcard || t.value == b; });
    // Without a match the iterator is the end, and the displacement would be taken from beyond the
    // copy, so the test stops here.
    ASSERT_NE(match, image->end()) << c.pattern.name;
    const std::size_t at = match - image->begin();
    std::int32_t displacement;
    std::memcpy(&displacement, image->data() + at + c.pattern.displacement_at, 4);
    // The displacement counts from the end of the instruction. For a 7-byte instruction at offset
    // 0x10 with displacement 0x100 the global is at text + 0x117. It is signed, so a global may
    // also lie before the code.
    const std::uint64_t global = text + at + c.pattern.instruction_length + displacement;
    EXPECT_EQ(global, layout_->place("global." + std::string(c.pattern.name)));
    EXPECT_EQ(memory_->read_u64(global), c.value) << c.pattern.name;
  }
}

}  // namespace
}  // namespace qm::reader
