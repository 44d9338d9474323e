// The sample game's built-in pages against what the screens ask for: every
// image of every screen's list loads, every rid is in the page's ref map, and
// every rollover has a hit region with its pick key.

#include <gtest/gtest.h>

#include "builtin_fixture.h"
#include "log_capture.h"

namespace tvx::ui {
namespace {

using test::BuiltinTest;
using tvx::test::LogCapture;

TEST_F(BuiltinTest, EveryImageRidAndPickKeyOfTheBuiltInScreensIsInTheSamplePages) {
    start();
    LogCapture log;
    for (const std::int32_t id : {0, 1, 2, 4, 7, 10, 31, 32}) {
        SCOPED_TRACE(id);
        menus->gotoScreen(id);
        Screen& screen = *menus->current;
        EXPECT_NE(menus->sprites.get(screen.background), nullptr) << screen.background;
        EXPECT_FALSE(screen.refs.empty());
        EXPECT_FALSE(screen.hits.empty());
        for (const Rollover& r : screen.rollovers) {
            EXPECT_NE(menus->sprites.get(r.image), nullptr) << r.image;
            EXPECT_LT(static_cast<std::size_t>(r.refId), screen.refs.size()) << r.image;
            if (r.pickKey == 0) continue;
            bool reachable = false;
            for (const HitRect& h : screen.hits) {
                const auto x = static_cast<std::int32_t>((h.left + h.right) / 2);
                const auto y = static_cast<std::int32_t>((h.top + h.bottom) / 2);
                reachable = reachable || (pickKeyOf(h.value) == r.pickKey && screen.hitAt(x, y) == r.pickKey);
            }
            EXPECT_TRUE(reachable) << r.image;
        }
    }
    frame();
    EXPECT_EQ(log.count("ui: "), 0) << log.text();
}

}  // namespace
}  // namespace tvx::ui
