// The catalog reader on arbitrary text: every input ends in a catalog or an
// error text, without recursion on the input; what it accepts is JSON, and
// indexing it never fails.
#include <string>
#include <string_view>

#include "buildlab/catalog/catalog.h"
#include "buildlab/catalog/catalog_index.h"
#include "fuzz_target.h"
#include "util/json.h"

// Reads the bytes as text and takes one of two ways: a refusal ends the run once its error is seen
// to be non-empty, while an accepted catalog is checked against Json::accept and then moved into
// catalog_index_build. A broken rule is reported through invariant_failed. The seeds start the
// search from both ways of writing a record, object and positional array, and from nesting on
// either side of the depth limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto catalog = qm::buildlab::catalog_parse(text);
  if (!catalog) {
    if (catalog.error().empty()) qm::fuzz::invariant_failed("an error without text");
    return 0;
  }
  // The check runs one way only: valid JSON may still be refused for its shape, as a bare number
  // at the root is.
  if (!qm::Json::accept(text)) qm::fuzz::invariant_failed("accepted text that is not JSON");
  (void)qm::buildlab::catalog_index_build(std::move(*catalog));
  return 0;
}

// Each seed is copied to its exact length, without a terminating zero.
std::vector<std::vector<std::uint8_t>> qm::fuzz::seed_inputs() {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  // Hostile depth: kept (refused at 127 levels) and skipped (read past).
  const std::string kept_deep = R"({"items":[{"properties":{"P":{"value":)" + std::string(2000, '[');
  // These arrays are closed, so the text is complete JSON and can get past the parse to the later
  // checks.
  const std::string skipped_deep = R"({"x":)" + std::string(2000, '[') + std::string(2000, ']') + "}";
  return {
      bytes(kept_deep),
      bytes(skipped_deep),
      bytes("{}"),
      bytes(R"(["b1",[[7,"Seven","upgrade_seven",500,"weapon",{"P":[1.5,"MODIFIER_VALUE_FIRE_RATE"]}]],[]])"),
      bytes(R"({"build_id":"b2","items":[{"id":-3,"name":"A","class_name":"upgrade_a","cost":2.5,
        "properties":{"X":{"value":"-30%","provided_property_type":"MODIFIER_VALUE_TECH_POWER",
          "scale_function":{"class_name":"scale_function_tech_damage","stat_scale":0.5,"scaling_stats":["ETechPower"]},
          "usage_flags":["ConditionallyApplied"]},"X":{"value":1e3}},
        "weapon_info":{"bullets":4,"nested":[[[{"k":null}]]]},
        "upgrades":[{"property_upgrades":[{"name":"X","bonus":10,"upgrade_type":"EMultiplyBase"}]}]}],
        "heroes":[{"id":64,"images":{"a":"b","a":"c"},"starting_stats":{"s":{"value":550,"display_stat_name":"EMaxHealth"}},
          "cost_bonuses":{"weapon":[[800,6],{"gold_threshold":2000,"bonus":10}]},
          "level_info":{"2":{"use_standard_upgrade":true}},"unknown":[[[[[[1]]]]]]}]})"),
      bytes(R"({"items":[{"properties":{"P":{"value":[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]}}}]})"),
      bytes(
          R"({"skip":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})"),
  };
}
