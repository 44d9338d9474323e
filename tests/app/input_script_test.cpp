// Input scripts: reading the file into timed records, and replaying them
// into SDL's event queue.

#include "app/input_script.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

using test::TempDir;

// One record as its fields read: the time, the event type and what the line set.
struct Record {
    double time;
    // A quit record has type 0, because it stands for no SDL event.
    std::uint32_t type;
    int code;  // scancode of a key, button of a click, 0 otherwise
    float x, y;
    bool quit;

    // The comparison is exact, also for the time, so a computed time such as 1.0 + 0.05 has to be
    // aligned with the expected one before two records are compared.
    bool operator==(const Record&) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails; without it the message
// would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << r.time << ", type " << r.type << ", code " << r.code << ", " << r.x << "," << r.y
               << (r.quit ? ", quit" : "") << "}";
}

// SDL_Event is a union, so the type decides which member may be read. Keys, motion and buttons
// each fill their own fields, and the remaining fields are set to 0 so that whole records can be
// compared.
Record recordOf(const ScriptEvent& e) {
    const SDL_Event ev = e.event();
    switch (ev.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        return {e.time, ev.type, static_cast<int>(ev.key.scancode), 0, 0, e.quit};
    case SDL_EVENT_MOUSE_MOTION:
        return {e.time, ev.type, 0, ev.motion.x, ev.motion.y, e.quit};
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        return {e.time, ev.type, ev.button.button, ev.button.x, ev.button.y, e.quit};
    default:
        return {e.time, ev.type, 0, 0, 0, e.quit};
    }
}

class InputScriptTest : public ::testing::Test {
protected:
    // Clearing the error first keeps the message of an earlier load from being taken for one of
    // this load.
    std::optional<InputScript> load(const std::string& text) {
        test::writeFile(file, text);
        error.clear();
        return loadInputScript(file, error);
    }
    // A script that fails to load is reported with its error and gives an empty list, so the
    // calling test goes on to its own size check.
    std::vector<Record> records(const std::string& text) {
        const std::optional<InputScript> script = load(text);
        EXPECT_TRUE(script) << error;
        std::vector<Record> out;
        if (script) {
            for (const ScriptEvent& e : *script) out.push_back(recordOf(e));
        }
        return out;
    }

    TempDir dir;
    // The initializer uses dir, so dir must stay declared above this member.
    std::filesystem::path file = dir / "walk.txt";
    std::string error;
};

constexpr std::uint32_t kDown = SDL_EVENT_KEY_DOWN, kUp = SDL_EVENT_KEY_UP, kMove = SDL_EVENT_MOUSE_MOTION,
                        kPress = SDL_EVENT_MOUSE_BUTTON_DOWN, kRelease = SDL_EVENT_MOUSE_BUTTON_UP;

TEST_F(InputScriptTest, LinesBecomeTimedRecords) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Record> expected;
    };
    const int ret = SDL_SCANCODE_RETURN, a = SDL_SCANCODE_A, b = SDL_SCANCODE_B;
    // A click line makes two records with button 1, the release 50 ms after the press: a click at
    // 0.6 gives 0.6 and 0.65. Both carry the position of the latest mouse line before it. Lines
    // without a time or a command are skipped without an error, while words after a complete
    // command are ignored.
    const std::vector<Case> cases = {
        {"a tap is a press and a release 50 ms later", "1.0 key Return tap\n",
         {{1.0, kDown, ret, 0, 0, false}, {1.05, kUp, ret, 0, 0, false}}},
        {"down and up", "1 key A down\n2 key A up\n", {{1, kDown, a, 0, 0, false}, {2, kUp, a, 0, 0, false}}},
        {"a key name with a space", "1 key Left Shift down\n2 key Left Shift up\n",
         {{1, kDown, SDL_SCANCODE_LSHIFT, 0, 0, false}, {2, kUp, SDL_SCANCODE_LSHIFT, 0, 0, false}}},
        {"a click at the last mouse position",
         "0.5 mouse 400 300\n0.6 click\n",
         {{0.5, kMove, 0, 400, 300, false}, {0.6, kPress, 1, 400, 300, false}, {0.65, kRelease, 1, 400, 300, false}}},
        {"a click before any mouse line clicks at 0,0", "0.2 click\n0.5 mouse 10.5 20\n",
         {{0.2, kPress, 1, 0, 0, false}, {0.25, kRelease, 1, 0, 0, false}, {0.5, kMove, 0, 10.5f, 20, false}}},
        {"CRLF line ends, signs and exponents", "+1.5e0 key A down\r\n2 quit\r\n",
         {{1.5, kDown, a, 0, 0, false}, {2, 0, 0, 0, 0, true}}},
        {"time order, equal times in file order", "2 quit\n1 key A up\n1 key B up\n0.5 key A down\n",
         {{0.5, kDown, a, 0, 0, false}, {1, kUp, a, 0, 0, false}, {1, kUp, b, 0, 0, false}, {2, 0, 0, 0, 0, true}}},
        {"comments, blanks, lines without a time or a command, extra words",
         "# walk\n\n   # not a comment, but no time\n3\nabc key A tap\n1 key A down now\n",
         {{1, kDown, a, 0, 0, false}}},
        {"only comments and blank lines", "# nothing\n\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> got = records(c.text);
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A release time is a sum, and 1.0 + 0.05 need not equal the literal 1.05 bit for bit.
            // The time is therefore checked with a tolerance, then replaced by the expected one so
            // that the exact comparison covers just the other fields.
            EXPECT_NEAR(got[i].time, c.expected[i].time, 1e-12) << i;
            Record timed = got[i];
            timed.time = c.expected[i].time;
            EXPECT_EQ(timed, c.expected[i]) << i;
        }
    }
}

TEST_F(InputScriptTest, KeyEventsCarryTheKeyCodeAndNothingElse) {
    const std::optional<InputScript> script = load("1 key Escape tap\n");
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->size(), 2u);
    const SDL_KeyboardEvent down = (*script)[0].event().key;
    EXPECT_EQ(down.key, SDLK_ESCAPE);
    EXPECT_TRUE(down.down);
    EXPECT_EQ(down.mod, 0);
    EXPECT_FALSE(down.repeat);
    // The script does not know a window; the ID stays 0 until the replay stamps the event.
    EXPECT_EQ(down.windowID, 0u);
    EXPECT_FALSE((*script)[1].event().key.down);
}

// A script of the shortest lines that make two records each: what it holds
// stays a small multiple of its text.
TEST_F(InputScriptTest, ALongScriptHoldsLittleMoreThanItsText) {
    std::string text;
    for (int i = 0; i < 15000; ++i) text += "0click\n";
    test::writeFile(file, text);
    // The baseline is taken after the text is built and written, so neither counts. What remains
    // is the peak of the load itself, including its temporary buffers.
    const std::size_t before = test::liveHeapBytes();
    test::resetPeakHeapBytes();
    const std::optional<InputScript> script = loadInputScript(file, error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->size(), 30000u);
    // The text is 15000 lines of 7 bytes, 105000 bytes in all, so the limit is 3360000 + 1048576 =
    // 4408576 bytes. Spread over 30000 records that is about 147 bytes for each.
    EXPECT_LE(test::peakHeapBytes() - before, 32 * text.size() + (1 << 20));
}

TEST_F(InputScriptTest, AnErrorEndsTheWholeScript) {
    const std::string path = file.string();
    struct Case {
        std::string text;
        std::string error;
    };
    // Blank and comment lines count towards the line number, command names are case-sensitive, and
    // a mouse line with one coordinate is reported as an unknown command. In the last case both
    // lines are bad and the first one is reported.
    const std::vector<Case> cases = {
        {"# walk\n1 key Return tap\n1 key Return press\n", path + ":3: bad key line"},
        {"1 key NoSuchKey tap\n", path + ":1: bad key line"},
        {"1 key Left Nothing down\n", path + ":1: bad key line"},
        {"1 key Return\n", path + ":1: bad key line"},
        {"1 key\n", path + ":1: bad key line"},
        {"\r\n1 Key Return tap\n", path + ":2: unknown command 'Key'"},
        {"1 mouse 4\n", path + ":1: unknown command 'mouse'"},
        {"1 jump\n2 key NoSuchKey tap\n", path + ":1: unknown command 'jump'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(load(c.text));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(loadInputScript(dir / "missing.txt", error));
    EXPECT_EQ(error, "cannot read " + (dir / "missing.txt").string());
    // A directory exists but cannot be read as a script, and gives the same message as a missing
    // file.
    EXPECT_FALSE(loadInputScript(dir.path(), error));
    EXPECT_EQ(error, "cannot read " + dir.path().string());
}

TEST_F(InputScriptTest, ReplayPushesWhatIsDueInOrderStampedWithTheWindow) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    // Events that SDL queued while starting are dropped, so the checks begin with an empty queue.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    const std::optional<InputScript> script = load("0.5 mouse 40 30\n0.5 key A tap\n0.6 click\n1 quit\n2 key B tap\n");
    ASSERT_TRUE(script) << error;
    // The caller keeps this index between calls; it names the first record not yet replayed.
    std::size_t next = 0;
    bool quit = false;
    // Other events that SDL may queue by itself are left out. The window ID is read from the union
    // member that belongs to the event's type.
    const auto drain = [] {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> events;  // type, window
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == kMove || e.type == kDown || e.type == kUp || e.type == kPress || e.type == kRelease) {
                EXPECT_GT(e.common.timestamp, 0u);
                events.emplace_back(e.type, e.type == kMove ? e.motion.windowID
                                            : e.type == kDown || e.type == kUp ? e.key.windowID
                                                                               : e.button.windowID);
            }
        }
        return events;
    };

    pushDueScriptEvents(*script, next, 0.4, 7, quit);
    EXPECT_EQ(next, 0u);
    EXPECT_TRUE(drain().empty());

    // The records stand at 0.5 (motion), 0.5 and 0.55 (key A), 0.6 and 0.65 (click), 1 (quit), 2
    // and 2.05 (key B). At 0.62 the first four are due, and the click's release waits.
    pushDueScriptEvents(*script, next, 0.62, 7, quit);
    EXPECT_EQ(next, 4u) << "the motion, the tap and the click's press";
    EXPECT_FALSE(quit);
    using Pushed = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(drain(), (Pushed{{kMove, 7}, {kDown, 7}, {kUp, 7}, {kPress, 7}}))
        << "the tap's release at 0.55 comes before the click at 0.6";

    // A different window ID shows that the stamp comes from this call and not from the earlier
    // one. The release and the quit record are consumed, which moves the index from 4 to 6 and
    // leaves key B.
    pushDueScriptEvents(*script, next, 1.5, 9, quit);
    EXPECT_TRUE(quit) << "the quit record is reached";
    EXPECT_EQ(drain(), (Pushed{{kRelease, 9}})) << "quit pushes nothing";
    EXPECT_EQ(next, 6u);
    SDL_Quit();
}

}  // namespace
}  // namespace tvx::app
