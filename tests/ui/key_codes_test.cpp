// Key codes: both translation tables, the character table and the key
// record's edges.

#include <gtest/gtest.h>

#include <set>

#include "ui/key_codes.h"

namespace tvx::ui {
namespace {

TEST(KeyCodes, ScancodesAndKeyCodesTranslateBothWays) {
    struct Case {
        int scancode, dik;
    };
    // A, Esc, Enter, the keypad's Enter, Delete, F11 after the keypad's point.
    for (const Case c : {Case{4, 30}, Case{41, 1}, Case{40, 28}, Case{88, 156}, Case{76, 211}, Case{68, 87}}) {
        EXPECT_EQ(dikFromScancode(c.scancode), c.dik) << c.scancode;
        EXPECT_EQ(scancodeFromDik(c.dik), c.scancode) << c.dik;
    }
    // The left Windows key, the application key and unused codes have none.
    for (const int scancode : {227, 101, 0, -1, 512}) EXPECT_EQ(dikFromScancode(scancode), 0) << scancode;
    for (const int dik : {0, 84, 255, 256}) EXPECT_EQ(scancodeFromDik(dik), 0) << dik;

    // Every scancode and code occurs once: the round trip holds for all 101 keys.
    std::set<int> codes;
    for (int scancode = 0; scancode < 512; ++scancode) {
        const int dik = dikFromScancode(scancode);
        if (dik == 0) continue;
        EXPECT_TRUE(codes.insert(dik).second) << dik;
        EXPECT_EQ(scancodeFromDik(dik), scancode);
    }
    EXPECT_EQ(codes.size(), 101u);
}

TEST(KeyCodes, CharactersOfKeyCodes) {
    struct Case {
        int dik;
        char c;
    };
    for (const Case c : {Case{2, '1'}, Case{11, '0'}, Case{30, 'A'}, Case{44, 'Z'}, Case{16, 'Q'}, Case{40, '\''},
                         Case{43, '\\'}, Case{53, '/'}, Case{83, '.'}, Case{82, '0'}, Case{71, '7'}, Case{73, '9'}}) {
        EXPECT_EQ(dikToChar(c.dik), c.c) << c.dik;
    }
    for (const int dik : {57, 28, 1, 0, 300}) EXPECT_EQ(dikToChar(dik), 0) << dik;
    int mapped = 0;
    for (int dik = 0; dik < 256; ++dik) mapped += dikToChar(dik) != 0;
    EXPECT_EQ(mapped, 57);
}

TEST(KeyState, EdgesArePressesNotHeldKeys) {
    KeyState keys;
    keys.press(28);
    EXPECT_TRUE(keys.held[28]);
    EXPECT_TRUE(keys.consume(28));
    EXPECT_FALSE(keys.consume(28)) << "one edge per press";
    EXPECT_TRUE(keys.held[28]) << "consuming leaves the key held";

    keys.press(28);  // a second down without an up
    EXPECT_FALSE(keys.consume(28));
    keys.release(28);
    EXPECT_FALSE(keys.held[28]);
    keys.press(28);
    EXPECT_TRUE(keys.consume(28)) << "a new press after a release";

    keys.press(1);
    keys.release(1);
    EXPECT_FALSE(keys.consume(1)) << "a release drops the edge nobody took";

    keys.press(57);
    keys.clear();
    EXPECT_FALSE(keys.held[57]);
    EXPECT_FALSE(keys.consume(57));

    for (const int code : {0, 256, -1}) {
        keys.press(code);
        EXPECT_FALSE(keys.consume(code)) << code;
    }
    EXPECT_TRUE(keys.pressed.none());
    EXPECT_TRUE(keys.held.none());
}

}  // namespace
}  // namespace tvx::ui
