// The engine's load of the audio settings from a real clips.db in a data
// folder of the test's own.
#include <gtest/gtest.h>

#include "capture/audio/audio_config_load.h"
#include "capture/clip_store_fixture.h"

namespace qm::capture::testing {
namespace {

// Adds nothing to ClipStoreTest; it only gives these tests a suite name of their own.
class AudioConfigLoadTest : public ClipStoreTest {};

// Reading the settings must leave no trace: neither folder is created, and their absence is not
// logged.
TEST_F(AudioConfigLoadTest, MissingFolderGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(audio_config_load(), AudioConfig{});
  EXPECT_FALSE(fs::exists(clips_dir()));
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_TRUE(messages().empty());
}

TEST_F(AudioConfigLoadTest, ReadsTheStoredDocumentOrDefaults) {
  auto store = clip_store_open();
  EXPECT_EQ(audio_config_load(), AudioConfig{}) << "no row";

  // Already in normal form, with the six keys in the writer's order. That is why the text written
  // from the loaded settings can be compared with it directly, including 3.0 staying 3.0.
  const std::string stored =
      R"({"mode":"game","mic":true,"discord":false,"extras":[],"micFilters":[{"id":"gain_filter","enabled":true,)"
      R"("settings":{"db":3.0}}],"micDevice":"testmic"})";
  ASSERT_TRUE(capture_setting_put(*store, kAudioConfigKey, stored));
  AudioConfig loaded = audio_config_load();
  EXPECT_EQ(loaded.mic_device, "testmic");
  ASSERT_EQ(loaded.mic_filters.size(), 1u);
  EXPECT_EQ(loaded.mic_filters[0].settings, Json::parse(R"({"db":3.0})"));
  EXPECT_EQ(audio_config_to_json(loaded), stored);

  // Unreadable text gives the whole default and no log message; the valid "mic":true is lost with
  // the rest.
  for (const char* unreadable : {"null", R"({"mode":"Game","mic":true})", R"({"mic":true,"mic":true})"}) {
    ASSERT_TRUE(capture_setting_put(*store, kAudioConfigKey, unreadable));
    EXPECT_EQ(audio_config_load(), AudioConfig{}) << unreadable;
  }
  // A row whose value is SQL NULL, as opposed to the text "null" tried above.
  ASSERT_TRUE(store->exec("UPDATE capture_settings SET value = NULL WHERE key = 'audio_config'"));
  EXPECT_EQ(audio_config_load(), AudioConfig{});
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace qm::capture::testing
