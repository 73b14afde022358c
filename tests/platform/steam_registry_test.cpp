// Steam's registry.vdf as the client writes it, read from a HOME of the
// test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/steam_registry.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {

// Puts the given lines in the innermost block, ActiveProcess. Doubled braces come out of fmt as
// single ones. The string is raw, so the path's backslashes stay doubled in the file and are there
// for the parser to undo.
std::string registry_text(std::string_view active_process_body) {
  return fmt::format(R"("Registry"
{{
	"HKCU"
	{{
		"Software"
		{{
			"Valve"
			{{
				"Steam"
				{{
					"SourceModInstallPath"		"C:\\Program Files (x86)\\Steam\\steamapps\\sourcemods"
					"ActiveProcess"
					{{
{}
					}}
				}}
			}}
		}}
	}}
}}
)",
                     active_process_body);
}

class SteamRegistryTest : public ::testing::Test {
 protected:
  // Creates the folders on the way and replaces earlier text. The temporary stream closes at the
  // end of its statement, so the text is in the file before the next read.
  void write(const std::filesystem::path& relative, const std::string& text) {
    const auto file = home_.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  test::TempDir home_;
  // Must come after home_, whose path it puts into HOME.
  test::ScopedEnv env_{"HOME", home_.path().string()};
};

TEST(VdfParse, NestingEscapesCommentsAndErrors) {
  auto root = vdf_parse("// made by hand\n\"a\" { \"b\" \"x\\\"y\\\\z\\n\" bare { \"c\" \"C:\\dir\" } }\n\"d\" \"\"");
  ASSERT_TRUE(root) << root.error();
  ASSERT_EQ(root->children.size(), 2u);
  // The keys lead from the root downwards and match in either case: "A", "B" finds a, then b.
  static constexpr std::string_view kB[] = {"A", "B"};
  static constexpr std::string_view kC[] = {"a", "BARE", "c"};
  static constexpr std::string_view kMissing[] = {"a", "nope"};
  ASSERT_NE(vdf_find(*root, kB), nullptr);
  // In the file this value is x\"y\\z\n, and each escape becomes one character. In "C:\dir" below,
  // \d is no escape, so its backslash stays.
  EXPECT_EQ(vdf_find(*root, kB)->value, "x\"y\\z\n");
  EXPECT_EQ(vdf_find(*root, kC)->value, "C:\\dir");
  EXPECT_EQ(vdf_find(*root, kMissing), nullptr);

  // The open quote is on the third line, after two line breaks, and the message counts from 1.
  EXPECT_EQ(vdf_parse("\"a\"\n{\n\"b\" \"open").error(), "line 3: unterminated quote");
  EXPECT_EQ(vdf_parse("\"a\" { \"b\" \"c\"").error(), "line 1: missing closing brace");
  EXPECT_EQ(vdf_parse("}").error(), "line 1: unexpected closing brace");
  EXPECT_EQ(vdf_parse("\"a\"").error(), "line 1: key \"a\" has no value");
  // A long run of opening braces must come back as an error, with or without a key before it.
  EXPECT_FALSE(vdf_parse(std::string(100, '{')));
  EXPECT_FALSE(vdf_parse("\"k\" " + std::string(100, '{')));
}

TEST_F(SteamRegistryTest, ActiveUserCases) {
  struct Case {
    std::string body;
    std::optional<std::uint32_t> expected;
  };
  // An id of 0 means nobody is signed in. 4294967296 is 2^32, one more than 32 bits hold, and must
  // not wrap round to 0 or another account. "12ab" is refused whole, not read as 12.
  const Case cases[] = {
      {"\t\t\t\t\t\t\"pid\"\t\t\"4242\"\n\t\t\t\t\t\t\"ActiveUser\"\t\t\"123456789\"", 123456789u},
      {"\"activeuser\" \"77\"", 77u},
      {"\"ActiveUser\" \"0\"", std::nullopt},
      {"\"pid\" \"1\"", std::nullopt},
      {"\"ActiveUser\" \"12ab\"", std::nullopt},
      {"\"ActiveUser\" \"-5\"", std::nullopt},
      {"\"ActiveUser\" \"4294967296\"", std::nullopt},
      {"\"ActiveUser\" { }", std::nullopt},
  };
  for (const Case& c : cases) {
    write(".steam/registry.vdf", registry_text(c.body));
    EXPECT_EQ(steam_active_user(), c.expected) << c.body;
  }
  // A file cut off in the middle gives no account, the same as one that names none.
  write(".steam/registry.vdf", "\"Registry\" { \"HKCU\" ");
  EXPECT_EQ(steam_active_user(), std::nullopt);
}

TEST_F(SteamRegistryTest, LaterFilesAnswerWhenEarlierOnesNameNoAccount) {
  EXPECT_EQ(steam_active_user(), std::nullopt);
  write(".var/app/com.valvesoftware.Steam/.steam/registry.vdf", registry_text("\"ActiveUser\" \"31\""));
  EXPECT_EQ(steam_active_user(), 31u);
  // This file is asked first, but its 0 does not end the search. The next one answers with 30,
  // ahead of the 31 written earlier.
  write(".steam/registry.vdf", registry_text("\"ActiveUser\" \"0\""));
  write(".steam/steam/registry.vdf", registry_text("\"ActiveUser\" \"30\""));
  EXPECT_EQ(steam_active_user(), 30u);
}

}  // namespace
}  // namespace qm::platform
