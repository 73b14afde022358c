#include "util/json_depth.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qm {

DepthLimitedParse json_parse_depth_limited(std::string_view text, std::size_t max_depth) {
  DepthLimitedParse out{Err("not parsed")};
  // The parser hands the depth of a container before entering it (0 for the
  // outermost); a refused container is skipped whole, without recursion.
  Json::parser_callback_t keep = [&](int depth, Json::parse_event_t event, Json&) {
    bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= max_depth) {
      out.too_deep = true;
      return false;
    }
    return true;
  };
  try {
    Json parsed = Json::parse(text.begin(), text.end(), keep);
    if (parsed.is_discarded()) parsed = nullptr;
    out.value = std::move(parsed);
  } catch (const Json::exception& e) {
    out.value = Err(e.what());
  }
  return out;
}

Result<Json> json_parse_untrusted(std::string_view text, std::size_t max_depth) {
  DepthLimitedParse parsed = json_parse_depth_limited(text, max_depth);
  if (parsed.too_deep) return Err(json_too_deep_text(max_depth));
  return std::move(parsed.value);
}

bool json_depth_exceeds(const Json& value, std::size_t max_depth) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > max_depth) return true;
    for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

std::string json_too_deep_text(std::size_t max_depth) { return fmt::format("nested deeper than {} levels", max_depth); }

}  // namespace qm
