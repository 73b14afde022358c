/*
 * Checks the three sort functions for schema search hits, which work in place on a vector. Each
 * case builds hits, sorts them and compares them as short strings that include the offset, so hits
 * with equal names show whether they kept their order. A longer generated list repeats the
 * stability check.
 */
#include <gtest/gtest.h>

#include "reader/explorer/schema_search.h"

namespace qm::reader {
namespace {

// Without a field name the hit is of kind "class", otherwise "field".
SchemaSearchHit hit(std::string class_name, std::string field = {}, std::uint32_t offset = 0) {
  return {field.empty() ? "class" : "field", std::move(class_name), std::move(field), "int32", offset};
}

std::vector<std::string> keys(const std::vector<SchemaSearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.class_name + "." + h.field + "#" + std::to_string(h.offset));
  return out;
}

// In the first case length decides before the bytes do: C_Foo with five characters precedes
// CFooBar with seven, but follows CFozz because '_' sorts after 'F'.
TEST(SchemaSearch, TheThreeOrdersAreByLengthOrNameAndKeepEqualKeysInPlace) {
  struct Case {
    const char* name;
    void (*sort)(std::vector<SchemaSearchHit>&);
    std::vector<SchemaSearchHit> hits;
    std::vector<std::string> want;
  };
  Case cases[] = {
      {"classes",
       schema_search_sort,
       {hit("CFooBar"), hit("C_Foo"), hit("CFoo"), hit("CFoo", {}, 1), hit("CFon"), hit("CFo\xC3z"), hit("CFozz")},
       // bytes compare unsigned: 0xC3 after 'z'
       {"CFon.#0", "CFoo.#0", "CFoo.#1", "CFozz.#0", "CFo\xC3z.#0", "C_Foo.#0", "CFooBar.#0"}},
      {"field names",
       schema_search_sort_by_field_length,
       {hit("CB", "m_nLong"), hit("CAB", "m_n"), hit("CA", "m_x"), hit("CA", "m_y", 4), hit("CA", "m_z", 8)},
       {"CA.m_x#0", "CA.m_y#4", "CA.m_z#8", "CAB.m_n#0", "CB.m_nLong#0"}},
      {"type names",
       schema_search_sort_by_name,
       {hit("CB", "m_a"), hit("CA", "m_b"), hit("CA", "m_a", 4), hit("CA", "m_a", 8), hit("C", "m_z"), hit("CA", "m_")},
       {"C.m_z#0", "CA.m_#0", "CA.m_a#4", "CA.m_a#8", "CA.m_b#0", "CB.m_a#0"}},
  };
  for (Case& c : cases) {
    c.sort(c.hits);
    EXPECT_EQ(keys(c.hits), c.want) << c.name;
  }
  // More hits than a short list: the order holds and stays stable.
  std::vector<SchemaSearchHit> many;
  for (std::uint32_t i = 0; i < 50; ++i) many.push_back(hit(i % 2 ? "CLonger" : "CShort", "m_x", i));
  // CShort is shorter than CLonger, so the 25 even offsets come first, then the 25 odd ones, each
  // group still ascending.
  schema_search_sort(many);
  for (std::uint32_t i = 0; i < 25; ++i) {
    EXPECT_EQ(many[i].class_name, "CShort");
    EXPECT_EQ(many[i].offset, 2 * i);
    EXPECT_EQ(many[25 + i].offset, 2 * i + 1);
  }
}

}  // namespace
}  // namespace qm::reader
