/*
 * Pins down how HandleTable gives out and reuses handles: numbering starts at 1, 0 names nothing,
 * and freed handles are taken again last in, first out, before the table grows. A caller that
 * keeps a removed handle may therefore later reach another entry. Handles that name nothing are
 * answered with null or false and change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render/handle_table.h"

namespace tvx::render {
namespace {

TEST(HandleTable, HandlesStartAtOneAndFreedOnesComeBackMostRecentFirst) {
    HandleTable<std::string> table;
    EXPECT_EQ(table.add("a"), 1u);
    EXPECT_EQ(table.add("b"), 2u);
    EXPECT_EQ(table.add("c"), 3u);
    EXPECT_TRUE(table.remove(1));
    EXPECT_TRUE(table.remove(3));
    EXPECT_EQ(table.size(), 1u);
    // Handle 3 was freed after 1, so it is taken first, then 1; with no free handle left the next
    // is 4.
    EXPECT_EQ(table.add("d"), 3u);
    EXPECT_EQ(table.add("e"), 1u);
    EXPECT_EQ(table.add("f"), 4u);
    EXPECT_EQ(table.size(), 4u);
    ASSERT_NE(table.find(1), nullptr);
    EXPECT_EQ(*table.find(1), "e");
    EXPECT_EQ(*table.find(3), "d");
}

TEST(HandleTable, NoneBeyondAndFreedHandlesNameNothing) {
    HandleTable<std::vector<int>> table;
    const std::uint32_t kept = table.add({1, 2, 3});
    const std::uint32_t freed = table.add({4});
    ASSERT_TRUE(table.remove(freed));
    // These are the handle that is not given out, one already freed and one past the end of the
    // table.
    for (const std::uint32_t handle : {0u, freed, 99u}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(table.find(handle), nullptr);
        EXPECT_FALSE(table.remove(handle));
    }
    EXPECT_EQ(table.size(), 1u) << "a second remove frees nothing";
    EXPECT_EQ(table.add({}), freed) << "the handle was freed once";
    EXPECT_TRUE(table.find(freed)->empty()) << "a reused slot starts from a default entry";
    EXPECT_EQ(table.add({}), 3u);
    ASSERT_NE(table.find(kept), nullptr);
    EXPECT_EQ(table.find(kept)->size(), 3u);
}

TEST(HandleTable, ForEachVisitsLiveEntriesInHandleOrderAndClearStartsAgain) {
    HandleTable<int> table;
    for (int v : {10, 20, 30, 40}) table.add(v);
    table.remove(2);
    std::vector<std::pair<std::uint32_t, int>> seen;
    table.forEach([&](std::uint32_t handle, int& value) { seen.emplace_back(handle, value); });
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, int>>{{1, 10}, {3, 30}, {4, 40}}));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(table.add(50), 1u);
}

}  // namespace
}  // namespace tvx::render
