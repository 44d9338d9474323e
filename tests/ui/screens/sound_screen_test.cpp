// The sound settings: the two bars drawn from the record, a bar with its
// channel off, the switches, plus and minus at their ends, the tick boxes
// with the ducked ambience, and when the sound service is called.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "builtin_fixture.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using test::BuiltinTest;

// The pick keys of one bar run downwards in steps of 0x08 in the top byte: left minus 0xFF, the
// ten left segments 0xF8 to 0xB0, then left plus 0xA8. Adding a key means keeping clear of these
// runs.
constexpr std::uint32_t kLeftMinus = 0xFF000000u, kLeftPlus = 0xA8000000u, kRightPlus = 0x48000000u;
constexpr std::uint32_t kEffectsSwitch = 0x40000000u, kAmbienceTick = 0x28000000u, kScreenMusicTick = 0x20000000u;
constexpr std::uint32_t kBack = 0x30000000u;

// The left bar's segment for a level 0..9, the right bar's.
std::uint32_t leftSegment(int level) { return (0xF8u - 8u * static_cast<std::uint32_t>(level)) << 24; }
// The level must stay within 0..9. Level 9 gives 0x98 - 72 = 0x50, while a level of 10 would give
// 0x48, which is kRightPlus; the left bar runs into kLeftPlus in the same way.
std::uint32_t rightSegment(int level) { return (0x98u - 8u * static_cast<std::uint32_t>(level)) << 24; }

class SoundScreenTest : public BuiltinTest {
protected:
    void SetUp() override {
        start();
        menus->gotoScreen(kSoundScreen);
        frame();
    }

    // Adds up the sprites drawn for the ten numbered images of one bar. Level n lights n + 1 of
    // them, so a silent bar still counts 1.
    int segments(const char* bar) const {
        int n = 0;
        for (int i = 1; i <= 10; ++i) n += static_cast<int>(spritesOf(fmt::format("menu/sound/sound_{}{}.jpg", bar, i)).size());
        return n;
    }
};

TEST_F(SoundScreenTest, TheBarsShowTheRecordsLevelsWithOneToTenSegments) {
    for (const auto& [level, shown] : {std::pair{0, 1}, std::pair{6, 7}, std::pair{11, 10}, std::pair{-3, 1}}) {
        SCOPED_TRACE(level);
        record.entry(14).value = level;
        // The right bar gets the mirrored level, so out-of-range values reach it from the other
        // side: 11 on the left gives -2 here and one segment, and -3 gives 12 and ten segments.
        record.entry(16).value = 9 - level;
        frame();
        EXPECT_EQ(segments("lbar"), shown);
        EXPECT_EQ(segments("rbar"), std::clamp(9 - level, 0, 9) + 1);
    }
}

TEST_F(SoundScreenTest, WithTheEffectsOffABarClickChangesOnlyTheSharedLevel) {
    record.entry(13).value = 0;
    record.entry(14).value = 5;
    menus->gotoScreen(kSoundScreen);
    frame();
    EXPECT_EQ(spritesOf("menu/sound/sound_check1_roll.jpg").size(), 1u) << "the switch shows off";
    // With the effects off this click moves only the level the screen keeps for itself. The record
    // holds 5 until the switch below copies the 2 into it.
    clickOn(leftSegment(2));
    EXPECT_EQ(record.entry(14).value, 5);
    frame();
    EXPECT_EQ(segments("lbar"), 6) << "the bar shows the record";
    clickOn(kEffectsSwitch);
    EXPECT_EQ(record.entry(13).value, 1);
    EXPECT_EQ(record.entry(14).value, 2) << "switching on stores the shared level";
    clickOn(leftSegment(7));
    EXPECT_EQ(record.entry(14).value, 7) << "with the effects on a click sets the level";
    clickOn(kEffectsSwitch);
    EXPECT_EQ(record.entry(13).value, 0);
    EXPECT_EQ(record.entry(14).value, 7);
}

TEST_F(SoundScreenTest, PlusAndMinusStopAtTheEndsAndEveryChangeIsApplied) {
    record.entry(14).value = 9;
    record.entry(16).value = 9;
    menus->gotoScreen(kSoundScreen);
    // The count is taken after gotoScreen because showing the screen calls the service once by
    // itself.
    const int applied = soundApplies;
    clickOn(kLeftPlus);
    clickOn(kRightPlus);
    EXPECT_EQ(record.entry(14).value, 9);
    EXPECT_EQ(record.entry(16).value, 9);
    clickOn(kLeftMinus);
    EXPECT_EQ(record.entry(14).value, 8);
    clickOn(rightSegment(0));
    EXPECT_EQ(record.entry(16).value, 0);
    for (int i = 0; i < 10; ++i) clickOn(kLeftMinus);
    EXPECT_EQ(record.entry(14).value, 0);
    // The 14 clicks are two on plus, one on minus, one on a segment and ten more on minus. Clicks
    // that change nothing count too: the two on plus at level 9, and the last two on minus once
    // eight have brought 8 down to 0.
    EXPECT_EQ(soundApplies - applied, 14) << "one service call per click";
}

TEST_F(SoundScreenTest, TheTickBoxesToggleTheAmbienceAndTheScreenMusic) {
    const int applied = soundApplies;
    clickOn(kAmbienceTick);
    EXPECT_EQ(record.entry(46).value, 1);
    EXPECT_FLOAT_EQ(ambienceVolume(), 0.1f);
    menus->setCursor(767, 583);
    frame();
    EXPECT_EQ(spritesOf("menu/display/display_advanced_select.tga").size(), 1u) << "the tick, away from the cursor";
    clickOn(kAmbienceTick);
    EXPECT_EQ(record.entry(46).value, 0);
    EXPECT_FLOAT_EQ(ambienceVolume(), 1.0f);
    clickOn(kScreenMusicTick);
    EXPECT_EQ(record.entry(47).value, 1);
    EXPECT_EQ(soundApplies, applied) << "the tick boxes call no service";
    frame();
    EXPECT_FALSE(sounds.voiceTipsEnabled) << "no screen music from the next frame on";
}

// Runs on the plain fixture because SoundScreenTest enters the sound screen in SetUp, which would
// make the first count of zero impossible to check.
TEST_F(BuiltinTest, TheSoundScreenAppliesTheRecordWhenShownNotWhilePreloading) {
    start();
    EXPECT_EQ(soundApplies, 0);
    menus->gotoScreen(kSoundScreen);
    EXPECT_EQ(soundApplies, 1);
    clickOn(kBack);
    EXPECT_EQ(menus->currentId, 1);
    menus->gotoScreen(kSoundScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 1);
    EXPECT_FALSE(std::filesystem::exists(saves / "SETTINGS.CFG")) << "the sound screen writes nothing";
}

}  // namespace
}  // namespace tvx::ui
