/*
 * Checks the table of input actions: fixed samples pin down ids, labels, groups and one index, and
 * lookups by id must lead back to the same action.
 */
#include "input/actions.h"

#include <gtest/gtest.h>

namespace tvx::input {
namespace {

TEST(ActionsTest, TableIdsLabelsAndGroups) {
    EXPECT_EQ(actionId(Action::Accelerate), "Accelerate");
    EXPECT_EQ(actionLabel(Action::SteerLeft), "Steer Left");
    EXPECT_EQ(actionLabel(Action::ScreenShot), "ScreenShot");
    EXPECT_EQ(actionLabel(Action::SloMotion), "Slo-Motion");
    EXPECT_EQ(actionGroup(Action::Escape), ActionGroup::Global);
    EXPECT_EQ(actionGroup(Action::Pause), ActionGroup::Race);
    EXPECT_EQ(actionGroup(Action::MenuBack), ActionGroup::Menu);
    EXPECT_EQ(actionIndex(Action::MenuBack), 18u);
    // Walks the whole table, so an entry out of order or an id used twice fails here without a
    // sample of its own.
    for (std::size_t i = 0; i < kActionCount; ++i) {
        EXPECT_EQ(actionFromId(kActionTable[i].id), actionAt(i)) << kActionTable[i].id;
    }
}

TEST(ActionsTest, IdLookupIsExact) {
    EXPECT_EQ(actionFromId("Skip"), Action::Skip);
    EXPECT_EQ(actionLabel(*actionFromId("Skip")), "Skip Key");
    EXPECT_FALSE(actionFromId("accelerate"));
    EXPECT_FALSE(actionFromId("Skip Key"));  // a label is no id
    EXPECT_FALSE(actionFromId(""));
}

}  // namespace
}  // namespace tvx::input
