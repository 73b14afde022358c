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
  std::lock_guard lock(state.mutex);
  if (state.index) return state.index;
  const std::optional<std::string> text = store::settings_get(store, kCatalogSettingKey);
  if (!text) return nullptr;
  const BuildLabState::TextPrint print = text_print(*text);
  if (state.rejected == print) return nullptr;
  Result<Catalog> catalog = catalog_parse(*text);
  if (!catalog) {
    state.rejected = print;
    return nullptr;
  }
  state.rejected.reset();
  state.index = catalog_index_build(std::move(*catalog));
  log::emit(log::Level::Info, kTarget, "buildlab catalog parsed",
            {log::F("build", state.index->build_id), log::F("items", state.index->items_by_class.size()),
             log::F("heroes", state.index->heroes_by_id.size())});
  return state.index;
}

void buildlab_catalog_clear(BuildLabState& state) {
  std::lock_guard lock(state.mutex);
  state.index.reset();
  state.rejected.reset();
}

std::shared_ptr<const Hero> buildlab_hero_lookup(BuildLabState& state, store::AppStore& store, std::int64_t hero_id) {
  if (hero_id < 1) return nullptr;
  const auto index = buildlab_catalog_get(state, store);
  if (!index) return nullptr;
  const auto hero = index->heroes_by_id.find(hero_id);
  return hero == index->heroes_by_id.end() ? nullptr : hero->second;
}

}  // namespace qm::buildlab
