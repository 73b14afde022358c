// The overlay lookup sits on the path of every resident message read: it
// must not allocate. Every operator new of this binary is counted here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "reader/reflect/field_table.h"
#include "reader/reflect_live/overlay.h"

namespace {

thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

void* allocate(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qm::reader {
namespace {

TEST(OverlayAllocationTest, LookupsAllocateNothing) {
  constexpr std::string_view kName = "CMsgSomethingWithANameFarPastAnyShortStringBuffer.Nested";
  DerivedMessage message{std::string(kName), 64, 16, {{"value", 1, 24, ProtoFieldKind::UInt32, false, {}, DescriptorType::UInt32, 0}}};
  RowTableMap tables;
  tables[std::string(kName)] = RowTable::build(message);
  reflection_overlay().publish(std::move(tables));

  t_allocations = 0;
  t_counting = true;
  RowTableRef hit = reflection_overlay_get(kName);
  RowTableRef miss = reflection_overlay_get("CMsgSomethingWithANameFarPastAnyShortStringBuffer.Other");
  auto table = field_table_find(kName);
  t_counting = false;

  EXPECT_EQ(t_allocations, 0u);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->rows()[0].field_name, "value");
  EXPECT_EQ(miss, nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->live, hit);
  reflection_overlay_clear();
  // The table outlives the overlay for whoever holds it.
  EXPECT_EQ(hit->rows()[0].offset, 24u);
}

}  // namespace
}  // namespace qm::reader
