/*
 * Parses the stored catalog on first use and hands out the same shared index afterwards. Once an
 * index exists the setting is not read again, so a newly stored catalog takes effect only after
 * buildlab_catalog_clear.
 */
#include "buildlab/catalog/catalog_cache.h"

#include <functional>
#include <string_view>

#include "diag/log.h"
#include "store/settings.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kTarget = QM_TARGET("buildlab::catalog");

BuildLabState::TextPrint text_print(std::string_view text) {
  return {text.size(), std::hash<std::string_view>{}(text)};
}

}  // namespace

std::shared_ptr<const CatalogIndex> buildlab_catalog_get(BuildLabState& state, store::AppStore& store) {
  return state.cache.with([&](BuildLabState::Cache& cache) -> std::shared_ptr<const CatalogIndex> {
    if (cache.index) return cache.index;
    const std::optional<std::string> text = store::settings_get(store, kCatalogSettingKey);
    // A missing text is not remembered, so the next call looks again.
    if (!text) return nullptr;
    const BuildLabState::TextPrint print = text_print(*text);
    // A text that failed before is recognised by size and hash and not parsed again; a changed
    // text gets a new attempt.
    if (cache.rejected == print) return nullptr;
    Result<Catalog> catalog = catalog_parse(*text);
    if (!catalog) {
      cache.rejected = print;
      return nullptr;
    }
    cache.rejected.reset();
    cache.index = catalog_index_build(std::move(*catalog));
    log::emit(log::Level::Info, kTarget, "buildlab catalog parsed",
              {log::F("build", cache.index->build_id), log::F("items", cache.index->items_by_class.size()),
               log::F("heroes", cache.index->heroes_by_id.size())});
    return cache.index;
  });
}

void buildlab_catalog_clear(BuildLabState& state) {
  // Drops the index and the rejected print together; callers still holding the old index keep it
  // alive.
  state.cache.put({});
}

std::shared_ptr<const Hero> buildlab_hero_lookup(BuildLabState& state, store::AppStore& store, std::int64_t hero_id) {
  // Ids below 1 are turned away before the cache or the store is touched.
  if (hero_id < 1) return nullptr;
  const auto index = buildlab_catalog_get(state, store);
  if (!index) return nullptr;
  const auto hero = index->heroes_by_id.find(hero_id);
  return hero == index->heroes_by_id.end() ? nullptr : hero->second;
}

}  // namespace qm::buildlab
