#include "matches/match_data_service.h"

#include <cstdlib>

#include <fmt/format.h>

#include "backend/request.h"
#include "matches/shape_fill.h"
#include "util/json_depth.h"
#include "util/product_hosts.h"

namespace qm::matches {
namespace {

constexpr std::string_view kMetadataMessage = "CMsgMatchMetaDataContents";

}  // namespace

std::string match_data_base_from(std::optional<std::string_view> variable) {
  std::string_view value = variable.value_or("");
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  if (value.empty()) return fmt::format("https://{}", kMatchDataApiHost);
  return std::string(value);
}

const std::string& match_data_base_url() {
  static const std::string base = [] {
    const char* value = std::getenv(std::string(kMatchDataBaseVariable).c_str());
    return match_data_base_from(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return base;
}

std::string match_data_url(std::string_view path) { return match_data_base_url() + std::string(path); }

std::optional<Json> public_match_metadata_fetch(std::uint64_t match_id) {
  auto body = backend::backend_request(
      "GET", match_data_url(fmt::format("/v1/matches/{}/metadata?disable_steam=true", match_id)), std::nullopt, false);
  if (!body || body->empty()) return std::nullopt;
  auto document = json_parse_untrusted(*body);
  if (!document || !document->is_object() || !document->contains("match_info")) return std::nullopt;
  // The service once wrote the protobuf JSON form: enumerators by name and
  // 64-bit numbers as text. Read through the compiled field tables, such a
  // document comes out as the current one does.
  const reader::ReflectionOverlay compiled_only;
  return json_enum_names_normalize(compiled_only,
                                   json_int64_text_normalize(compiled_only, std::move(*document), kMetadataMessage),
                                   kMetadataMessage);
}

}  // namespace qm::matches
