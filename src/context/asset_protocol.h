#pragma once
// Answers the main window's requests on the app scheme from the asset
// table. Any path that is not a file gets the index page, so the single-page
// interface handles its own routes; HTML answers carry the policy header.
#include <optional>
#include <string>
#include <string_view>

#include "context/asset_store.h"
#include "shell/shell.h"

namespace qm::context {

// The content type for a table key, by its extension.
std::string_view asset_content_type(std::string_view key);

// The table keys tried for a request path, in order.
std::vector<std::string> asset_candidates(std::string_view request_path);

std::optional<shell::AssetResponse> asset_serve(const EmbeddedAssetStore& store, std::string_view policy,
                                                std::string_view request_path);

}  // namespace qm::context
