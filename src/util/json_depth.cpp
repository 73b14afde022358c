#include "util/json_depth.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qm {
namespace {

// Builds the document from the parser's events, leaving out every container
// that would open at `max_depth` or deeper (0 is the outermost value)
// together with all inside it. The parser's own filtered build looks through
// the whole parent for the value it left out each time a container closes,
// which makes a long list of small objects quadratic; this stays linear.
class BoundedBuild final : public nlohmann::json_sax<Json> {
 public:
  BoundedBuild(Json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    if (skipped_ == 0) key_ = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }

 private:
  // Where a value read now goes; only the containers still open are pointed
  // at, and nothing is added to a container while one inside it is open.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(Json value) {
    if (skipped_ == 0) place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (skipped_ > 0 || open_.size() >= max_depth_) {
      too_deep_ = true;
      ++skipped_;
      return true;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    if (skipped_ > 0) --skipped_;
    else open_.pop_back();
    return true;
  }

  Json& root_;
  std::size_t max_depth_;
  std::vector<Json*> open_;
  std::size_t skipped_ = 0;  // containers open inside the one left out
  std::string key_;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

DepthLimitedParse json_parse_depth_limited(std::string_view text, std::size_t max_depth) {
  DepthLimitedParse out{Err("not parsed")};
  Json parsed;
  BoundedBuild build(parsed, max_depth);
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &build)) {
      out.value = Err(build.error().empty() ? std::string("the text does not read") : build.error());
      return out;
    }
  } catch (const Json::exception& e) {
    out.value = Err(e.what());
    return out;
  }
  out.value = std::move(parsed);
  out.too_deep = build.too_deep();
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

bool json_text_depth_exceeds(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

std::string json_too_deep_text(std::size_t max_depth) { return fmt::format("nested deeper than {} levels", max_depth); }

}  // namespace qm
