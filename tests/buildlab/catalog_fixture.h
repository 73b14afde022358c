#pragma once
// A real app.db in a folder of its own, the build lab's state, and a log
// capture, for loading catalogs the way the program does: the text stored
// under "catalog", then buildlab_catalog_get.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "buildlab/catalog/catalog_cache.h"
#include "fixtures/log_capture.h"
#include "store/app_store.h"
#include "support/scoped_env.h"

namespace qm::buildlab::testing {

class CatalogTest : public ::testing::Test {
 protected:
  void store_text(std::string_view text) { ASSERT_TRUE(store::settings_set(*store_, kCatalogSettingKey, text)); }

  // Stores `text` and loads it from an empty cache.
  std::shared_ptr<const CatalogIndex> load(std::string_view text) {
    store_text(text);
    buildlab_catalog_clear(state_);
    return buildlab_catalog_get(state_, *store_);
  }

  std::size_t parsed_lines() const {
    std::size_t count = 0;
    for (const auto& event : log_.events())
      if (event.message == "buildlab catalog parsed") ++count;
    return count;
  }

  qm::test::TempDir dir_;
  qm::test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  std::shared_ptr<store::AppStore> store_ = store::app_store_open_at(dir_ / "app.db");
  BuildLabState state_;
  qm::testing::LogCapture log_;
};

// `levels` arrays inside one another.
inline std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace qm::buildlab::testing
