#pragma once
// Where the buttons of the sample menu pages lie on the 800 x 600 canvas:
// the art, the ref maps and the hit maps are all drawn from these boxes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace tvx::sampledata {

struct SampleGame;

struct Box {
    int x, y, w, h;
};

// The menu map file (.REF or .HIT) of the boxes: one 20-byte record each
// (left, top, right and bottom inclusive, the value of valueOf(index)).
Bytes menuMapOf(std::span<const Box> boxes, const std::function<std::uint32_t(std::size_t)>& valueOf);

// The main menu's buttons, top to bottom (play, quick race, options, best
// times, multiplayer, exit), then the voice tip; the ref map lists them in
// this order.
inline constexpr Box kMainButtons[] = {
    {40, 150, 260, 50}, {40, 215, 260, 50}, {40, 280, 260, 50}, {40, 345, 260, 50},
    {40, 410, 260, 50}, {40, 475, 260, 50}, {680, 520, 100, 60},
};

// The pick key of each main-menu button (its top byte), in the same order.
inline constexpr std::uint8_t kMainPickKeys[] = {0xFF, 0xFC, 0xF8, 0xF4, 0xF0, 0xEC, 0xE8};

}  // namespace tvx::sampledata

namespace tvx::sampledata {

// The menu runtime's test page (menu\test\): a place of every kind a screen
// uses. Its ref map lists these boxes in this order (the ref ids).
enum TestRef : int {
    kTestClick,      // a button with an opaque rollover
    kTestGlow,       // a button with a blended rollover
    kTestOverlapA,   // two buttons whose hit regions overlap; A is first in the hit map
    kTestOverlapB,
    kTestSound,      // the button that cycles option 13 (effects on or off)
    kTestSoundState, // where the option's two state images show
    kTestInfo,       // opens the information popup
    kTestAsk,        // opens the yes/no popup
    kTestPlain,      // a hit region without a rollover
    kTestRefCount
};

inline constexpr Box kTestRefs[kTestRefCount] = {
    {60, 140, 240, 56}, {60, 220, 240, 56}, {470, 140, 220, 120}, {560, 200, 200, 120}, {60, 380, 240, 56},
    {320, 380, 120, 56}, {60, 460, 240, 56}, {320, 460, 240, 56}, {60, 300, 240, 56},
};

struct HitBox {
    Box box;
    std::uint32_t value;  // the pick key in byte 2; some carry other bits too
};

// The hit map, in file order. Overlap B has a second region below the part
// that A covers, so that a click on B's centre is hidden by A but B can
// still be reached.
// "<stem>_ref.REF" and "<stem>_hit.HIT": the maps a screen reads for its
// images "<stem>_ref.tga" and "<stem>_hit.tga" (ref ids in list order).
void addPageMaps(SampleGame& game, const std::string& stem, const std::vector<Box>& refs,
                 const std::vector<HitBox>& hits, const std::string& page);

inline constexpr HitBox kTestHits[] = {
    {kTestRefs[kTestClick], 0x12F8ABCDu},
    {kTestRefs[kTestGlow], 0x00F40000u},
    {kTestRefs[kTestOverlapA], 0xFFEC00FFu},
    {kTestRefs[kTestOverlapB], 0x00E80000u},
    {{560, 260, 200, 60}, 0x00E80000u},
    {kTestRefs[kTestPlain], 0x00F00000u},
    {kTestRefs[kTestSound], 0x00E40000u},
    {kTestRefs[kTestInfo], 0x00E00000u},
    {kTestRefs[kTestAsk], 0x00DC0000u},
};

// Both popups of the test page lie here, 390 x 130; a yes/no popup's buttons
// are at (76, 71) and (246, 70) inside it.
inline constexpr Box kTestPopup = {205, 235, 390, 130};
inline constexpr Box kPopupYes = {76, 71, 69, 34};
inline constexpr Box kPopupNo = {246, 70, 69, 35};

// The loading bar's pieces: the caps are 32 x 32, the centre is stretched.
inline constexpr int kLoadingBarTop = 538;

}  // namespace tvx::sampledata

namespace tvx::sampledata {

// The garage's car block: one cell for each catalogue slot, ten across, the
// 24 engine slots first, then the 18 body and the 18 chassis slots. A slot
// row of the catalogue names its cell's ref and pick key (cells 0..41 take
// the keys 0x01..0x2A, cells 42..59 0x50..0x61, clear of the garage's
// buttons), so that its installed part shows and is picked there. The
// block lies below y 246 with the car's name and stage, the shelf and the
// sell buttons above it: the garage fits a shelf part dropped from y 246 down
// and takes off an installed part dropped above.
inline constexpr Box kGarageBlock = {20, 296, 440, 198};
inline constexpr int kGarageSlotRefBase = 66;  // the ref of cell 0
inline constexpr int kGarageGroupCell[3] = {0, 24, 42};  // first cell of the engine, body, chassis slots
inline constexpr int kGarageCells = 60;
// The part pictures (images\<part>.jpg) fill a cell but its last pixels.
inline constexpr int kPartPictureW = 42, kPartPictureH = 31;

constexpr Box garageSlotCell(int cell) {
    return {kGarageBlock.x + (cell % 10) * 44, kGarageBlock.y + (cell / 10) * 33, 44, 33};
}
constexpr std::uint8_t garageSlotKey(int cell) {
    return static_cast<std::uint8_t>(cell < 42 ? 1 + cell : 0x50 + cell - 42);
}

}  // namespace tvx::sampledata
