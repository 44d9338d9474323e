// Key codes: both translation tables, the character table and the key
// record's presses, inside one frame and across frames.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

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

// A key record driven by a line of steps: "+A" presses A, "-A" releases
// it, "|" ends a frame, "?A" expects a waiting press of A to be taken and
// "!A" none, "hA" expects A held and "nA" not, "=AB" expects the typed
// presses A then B (lower case: without Shift) and nothing after them.
// Keys: A, B, Q, W (letters), S (left Shift), E (Esc), K (Backspace).
int codeOf(char key) {
    switch (std::toupper(static_cast<unsigned char>(key))) {
    case 'A': return 30;
    case 'B': return 48;
    case 'Q': return 16;
    case 'W': return 17;
    case 'S': return kDikLeftShift;
    case 'E': return kDikEscape;
    case 'K': return kDikBackspace;
    default: return 0;
    }
}

void play(KeyState& keys, const std::string& steps) {
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
        SCOPED_TRACE(step);
        const char op = step[0];
        const int code = step.size() > 1 ? codeOf(step[1]) : 0;
        if (op == '+') keys.press(code);
        if (op == '-') keys.release(code);
        if (op == '|') keys.endFrame();
        if (op == '?') {
            EXPECT_TRUE(keys.consume(code));
        } else if (op == '!') {
            EXPECT_FALSE(keys.consume(code));
        } else if (op == 'h') {
            EXPECT_TRUE(keys.held(code));
        } else if (op == 'n') {
            EXPECT_FALSE(keys.held(code));
        }
        if (op == '=') {
            for (const char key : step.substr(1)) {
                const std::optional<KeyPress> typed = keys.takeTyped();
                ASSERT_TRUE(typed);
                EXPECT_EQ(typed->code, codeOf(key));
                EXPECT_EQ(typed->shift, std::isupper(static_cast<unsigned char>(key)) != 0);
            }
            EXPECT_FALSE(keys.takeTyped());
        }
    }
}

TEST(KeyState, EveryPressBetweenTwoFramesReachesTheNextOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"a press, taken once", "+A hA ?A !A hA"},
        {"a tap inside one frame is one press", "+A -A ?A !A"},
        {"and counts as held until that frame ends", "+A -A hA | nA"},
        {"a tap nobody took is gone after the frame that saw it", "+A -A | !A"},
        {"two taps of one key are two presses", "+A -A +A -A ?A ?A !A"},
        {"a second down without an up is no press", "+A +A ?A !A"},
        {"a held key's press waits across frames", "+A | | ?A"},
        {"and goes with its release", "+A | -A !A nA"},
        {"a new press after the release", "+A | -A +A ?A"},
        {"typed presses in the order typed, not by code", "+B -B +A -A +K -K =bak"},
        {"with the Shift state of each press", "+S +A -A -S +A -A =Aa"},
        {"typing skips keys that type nothing", "+E +Q -E -Q =q ?E"},
        {"a frame drops the taps it saw, not later ones", "+W -W | +Q -Q =q"},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        KeyState keys;
        play(keys, steps);
    }
}

TEST(KeyState, PostsClearingAndCodesOutsideTheTable) {
    KeyState keys;
    keys.post(kDikEscape);
    keys.post(kDikEscape);
    EXPECT_FALSE(keys.held(kDikEscape)) << "a posted press holds no key";
    keys.endFrame();
    EXPECT_TRUE(keys.consume(kDikEscape)) << "it waits until taken";
    EXPECT_FALSE(keys.consume(kDikEscape)) << "one press however often posted";

    // A focus loss: B, still down, goes; A's tap, ended before, still waits.
    play(keys, "+A -A +B");
    keys.releaseAll();
    play(keys, "nA nB !B ?A | !A");

    for (const int code : {0, 256, -1}) {
        keys.press(code);
        keys.post(code);
        EXPECT_FALSE(keys.held(code)) << code;
        EXPECT_FALSE(keys.consume(code)) << code;
    }
    EXPECT_FALSE(keys.anyPressed());
}

}  // namespace
}  // namespace tvx::ui
