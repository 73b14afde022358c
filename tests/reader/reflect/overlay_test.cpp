// The overlay lookup sits on the path of every resident message read, on
// any thread, while an attach may be replacing the overlay: it must not
// allocate (every operator new of this binary is counted here), and a
// table it handed out must stay whole through a rebuild.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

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
  DerivedMessage message{
      std::string(kName), 64, 16, {{"value", 1, 24, ProtoFieldKind::UInt32, false, {}, DescriptorType::UInt32, 0}}};
  RowTableMap tables;
  tables[std::string(kName)] = RowTable::build(message);
  ReflectionOverlay overlay;
  overlay.publish(std::move(tables));

  t_allocations = 0;
  t_counting = true;
  RowTableRef hit = overlay.get(kName);
  RowTableRef miss = overlay.get("CMsgSomethingWithANameFarPastAnyShortStringBuffer.Other");
  auto table = field_table_find(overlay, kName);
  t_counting = false;

  EXPECT_EQ(t_allocations, 0u);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->rows()[0].field_name, "value");
  EXPECT_EQ(miss, nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->live, hit);
  overlay.clear();
  // The table outlives the overlay for whoever holds it.
  EXPECT_EQ(hit->rows()[0].offset, 24u);
}

TEST(OverlayConcurrencyTest, TablesStayWholeWhileTheOverlayIsRebuilt) {
  auto overlay_of = [](std::uint32_t offset) {
    DerivedMessage message{"Rebuilt", 64, kNoEntry, {}};
    for (std::uint32_t i = 0; i < 8; ++i)
      message.fields.push_back({"field_" + std::to_string(i), i + 1, offset + 4 * i, ProtoFieldKind::UInt32});
    RowTableMap tables;
    tables["Rebuilt"] = RowTable::build(message);
    return tables;
  };
  ReflectionOverlay overlay;
  std::atomic<bool> done{false};
  std::atomic<std::size_t> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto table = field_table_find(overlay, "Rebuilt");
        if (!table || !table->live) continue;
        // Every table has its rows 4 bytes apart from its own first one.
        const std::uint32_t first = table->rows[0].offset;
        for (std::size_t i = 0; i < table->rows.size(); ++i)
          if (table->rows[i].offset != first + 4 * i || table->rows[i].field_name.size() != 7) ++torn;
      }
    });
  }
  for (std::uint32_t round = 0; round < 2000; ++round) {
    overlay.publish(overlay_of(16 + 8 * (round % 5)));
    if (round % 3 == 0) overlay.clear();
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0u);
}

}  // namespace
}  // namespace qm::reader
