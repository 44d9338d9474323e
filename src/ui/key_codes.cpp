/*
 * Translates between SDL scancodes, DirectInput codes and typed characters by scanning two
 * constant tables, and keeps the queue of presses that screens take from. Presses join the back of
 * waiting_ through press or post, and consume and takeTyped search from the front, so the oldest
 * match goes first. down_ and recent_ record the state of the keys apart from that queue, so
 * taking a press does not make its key count as up. endFrame has to follow the screens' turn,
 * because it marks what is left as seen, and that mark decides how release treats it.
 */
#include "ui/key_codes.h"

#include <algorithm>
#include <array>

namespace tvx::ui {

namespace {

// No scancode and no code appears twice, so the table can be read in both directions and a key
// survives the round trip: 41 gives 1, and 1 gives 41.
struct ScancodeRow {
    int scancode;
    int dik;
};

// SDL scancode and DirectInput code of every key the menus know.
constexpr std::array<ScancodeRow, 101> kScancodeTable{{
    {41, 1},    {30, 2},    {31, 3},    {32, 4},    {33, 5},    {34, 6},    {35, 7},    {36, 8},    {37, 9},
    {38, 10},   {39, 11},   {45, 12},   {46, 13},   {42, 14},   {43, 15},   {20, 16},   {26, 17},   {8, 18},
    {21, 19},   {23, 20},   {28, 21},   {24, 22},   {12, 23},   {18, 24},   {19, 25},   {47, 26},   {48, 27},
    {40, 28},   {224, 29},  {4, 30},    {22, 31},   {7, 32},    {9, 33},    {10, 34},   {11, 35},   {13, 36},
    {14, 37},   {15, 38},   {51, 39},   {52, 40},   {53, 41},   {225, 42},  {49, 43},   {29, 44},   {27, 45},
    {6, 46},    {25, 47},   {5, 48},    {17, 49},   {16, 50},   {54, 51},   {55, 52},   {56, 53},   {229, 54},
    {85, 55},   {226, 56},  {44, 57},   {57, 58},   {58, 59},   {59, 60},   {60, 61},   {61, 62},   {62, 63},
    {63, 64},   {64, 65},   {65, 66},   {66, 67},   {67, 68},   {83, 69},   {71, 70},   {95, 71},   {96, 72},
    {97, 73},   {86, 74},   {92, 75},   {93, 76},   {94, 77},   {87, 78},   {89, 79},   {90, 80},   {91, 81},
    {98, 82},   {99, 83},   {68, 87},   {69, 88},   {88, 156},  {228, 157}, {84, 181},  {70, 183},  {230, 184},
    {72, 197},  {74, 199},  {82, 200},  {75, 201},  {80, 203},  {79, 205},  {77, 207},  {81, 208},  {78, 209},
    {73, 210},  {76, 211},
}};

struct CharRow {
    int dik;
    char c;
};

// Reads one way only, since two keys can type the same character: codes 2 and 79 both give '1'.
constexpr std::array<CharRow, 57> kCharTable{{
    {2, '1'},   {3, '2'},   {4, '3'},   {5, '4'},   {6, '5'},   {7, '6'},   {8, '7'},   {9, '8'},   {10, '9'},
    {11, '0'},  {30, 'A'},  {48, 'B'},  {46, 'C'},  {32, 'D'},  {18, 'E'},  {33, 'F'},  {34, 'G'},  {35, 'H'},
    {23, 'I'},  {36, 'J'},  {37, 'K'},  {38, 'L'},  {50, 'M'},  {49, 'N'},  {24, 'O'},  {25, 'P'},  {16, 'Q'},
    {19, 'R'},  {31, 'S'},  {20, 'T'},  {22, 'U'},  {47, 'V'},  {17, 'W'},  {45, 'X'},  {21, 'Y'},  {44, 'Z'},
    {39, ';'},  {40, '\''}, {51, ','},  {52, '.'},  {12, '-'},  {13, '='},  {26, '['},  {27, ']'},  {43, '\\'},
    {53, '/'},  {83, '.'},  {82, '0'},  {79, '1'},  {80, '2'},  {81, '3'},  {75, '4'},  {76, '5'},  {77, '6'},
    {71, '7'},  {72, '8'},  {73, '9'},
}};

// Keeps indexes inside the 256-bit sets and also turns away 0, the answer of dikFromScancode for
// an unknown key.
bool validCode(int code) { return code >= 1 && code <= 255; }

// Far more than a frame ever sees; the oldest press goes first.
constexpr std::size_t kMostWaiting = 64;

}  // namespace

int dikFromScancode(int scancode) {
    for (const ScancodeRow& row : kScancodeTable) {
        if (row.scancode == scancode) return row.dik;
    }
    return 0;
}

int scancodeFromDik(int dik) {
    for (const ScancodeRow& row : kScancodeTable) {
        if (row.dik == dik) return row.scancode;
    }
    return 0;
}

char dikToChar(int dik) {
    for (const CharRow& row : kCharTable) {
        if (row.dik == dik) return row.c;
    }
    return 0;
}

void KeyState::press(int code) {
    if (!validCode(code)) return;
    const auto bit = static_cast<std::size_t>(code);
    // A repeated press without a release in between, as from key repeat, adds nothing.
    if (down_[bit]) return;
    down_[bit] = recent_[bit] = true;
    if (waiting_.size() >= kMostWaiting) waiting_.erase(waiting_.begin());
    // Shift is stored with the press, so letting go of it later does not change what was typed.
    // down_ is already updated here, so a Shift key's own press has shift set.
    waiting_.push_back({{code, down_[kDikLeftShift] || down_[kDikRightShift]}, false, false});
}

void KeyState::release(int code) {
    if (!validCode(code)) return;
    down_[static_cast<std::size_t>(code)] = false;
    // A press that has had its frame goes now; one that has not is only flagged, and endFrame
    // removes it. So a key tapped between two frames still reaches the next one. recent_ is left
    // alone, which lets held report that tap too.
    std::erase_if(waiting_, [code](const Waiting& w) { return w.press.code == code && w.seen; });
    for (Waiting& w : waiting_) {
        if (w.press.code == code) w.released = true;
    }
}

void KeyState::post(int code) {
    if (!validCode(code) || pressed(code)) return;
    if (waiting_.size() >= kMostWaiting) waiting_.erase(waiting_.begin());
    // Neither bit set changes, so held does not report a posted key as down.
    waiting_.push_back({{code, false}, false, false});
}

bool KeyState::pressed(int code) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [code](const Waiting& w) { return w.press.code == code; });
}

bool KeyState::held(int code) const {
    if (!validCode(code)) return false;
    const auto bit = static_cast<std::size_t>(code);
    return down_[bit] || recent_[bit];
}

bool KeyState::consume(int code) {
    const auto it =
        std::find_if(waiting_.begin(), waiting_.end(), [code](const Waiting& w) { return w.press.code == code; });
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    return true;
}

std::optional<KeyPress> KeyState::takeTyped() {
    // Space and Backspace are named because dikToChar gives 0 for them. Other keys without a
    // character, such as Return and Escape, are skipped and keep waiting for consume.
    const auto it = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) {
        const int code = w.press.code;
        return dikToChar(code) != 0 || code == kDikSpace || code == kDikBackspace;
    });
    if (it == waiting_.end()) return std::nullopt;
    const KeyPress press = it->press;
    waiting_.erase(it);
    return press;
}

void KeyState::endFrame() {
    // Flagged presses have now had their frame and go. The rest become seen, so their release will
    // drop them directly.
    std::erase_if(waiting_, [](const Waiting& w) { return w.released; });
    for (Waiting& w : waiting_) w.seen = true;
    recent_.reset();
}

void KeyState::releaseAll() {
    // Has to run before down_ is cleared, or no press would match. The index fits because press
    // and post admit only codes 1 to 255.
    std::erase_if(waiting_, [this](const Waiting& w) { return down_[static_cast<std::size_t>(w.press.code)]; });
    down_.reset();
    recent_.reset();
}

}  // namespace tvx::ui
