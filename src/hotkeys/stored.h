#pragma once
// The hotkeys section of the stored preferences: action name to the
// accelerator text as the user gave it, "" for a cleared action.
#include <string_view>

#include "store/app_store.h"
#include "util/record_text_map.h"
#include "util/result.h"

namespace qm::hotkeys {

// Action name to accelerator text, in the order the actions are shown.
using HotkeyTexts = record::TextMap<std::string>;

// The defaults overlaid by the stored texts, in order, without the retired
// actions; members that are not text are skipped. A document that is
// missing, unreadable or not JSON gives the defaults.
HotkeyTexts hotkeys_load(store::AppStore& store);

// Sets one action's text in the stored document, keeping every other member
// as it was. A document that is missing or not a JSON object is started
// afresh; one the database fails to read is never overwritten.
Result<void> hotkeys_persist(store::AppStore& store, std::string_view action, std::string_view text);

}  // namespace qm::hotkeys
