/*
 * Checks EventPump against SDL's real event queue. A test registers listeners, queues events with
 * push() and calls poll(), which hands them to the listeners and returns false once quitting has
 * been requested. The queue belongs to the whole process, so the fixture starts SDL's events once
 * for the suite and the tests share them.
 */
#include "platform/event_pump.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace tvx::platform {
namespace {

// SDL's event queue alone; no display is needed.
class EventPumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    // The tests compare exact sequences and counts, so events left by SDL's start or an earlier
    // test must go first.
    void SetUp() override { SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST); }

    static void push(SDL_EventType type) {
        SDL_Event event{};
        event.type = type;
        ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    }
};

TEST_F(EventPumpTest, EveryListenerGetsEveryEventInOrder) {
    EventPump pump;
    std::vector<std::pair<int, Uint32>> seen;
    EXPECT_EQ(pump.addListener([&](const SDL_Event& e) { seen.emplace_back(1, e.type); }), 1u);
    EXPECT_EQ(pump.addListener([&](const SDL_Event& e) { seen.emplace_back(2, e.type); }), 2u);
    push(SDL_EVENT_USER);
    push(SDL_EVENT_KEY_DOWN);
    EXPECT_TRUE(pump.poll());
    // Delivery goes event by event: both listeners see the first event before either sees the
    // second.
    const std::vector<std::pair<int, Uint32>> want = {
        {1, SDL_EVENT_USER}, {2, SDL_EVENT_USER}, {1, SDL_EVENT_KEY_DOWN}, {2, SDL_EVENT_KEY_DOWN}};
    EXPECT_EQ(seen, want);
}

TEST_F(EventPumpTest, QuitReachesAllListenersAndSticks) {
    for (const SDL_EventType request : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
        // A new pump for each request, because the quit flag of the last one stays set.
        EventPump pump;
        int first = 0, second = 0;
        pump.addListener([&](const SDL_Event&) { ++first; });
        pump.addListener([&](const SDL_Event&) { ++second; });
        push(request);
        push(SDL_EVENT_USER);  // after the request, still delivered
        EXPECT_FALSE(pump.poll()) << request;
        EXPECT_EQ(first, 2);
        EXPECT_EQ(second, 2);
        // The queue is empty by now, so this result comes from the stored flag alone.
        EXPECT_FALSE(pump.poll()) << "the quit request never resets";
        EXPECT_TRUE(pump.quit);
    }
}

TEST_F(EventPumpTest, RemovedListenersGetNothingAndIdsAreNotReused) {
    EventPump pump;
    std::vector<int> seen;
    pump.addListener([&](const SDL_Event&) { seen.push_back(1); });
    const std::uint32_t middle = pump.addListener([&](const SDL_Event&) { seen.push_back(2); });
    pump.addListener([&](const SDL_Event&) { seen.push_back(3); });
    pump.removeListener(middle);
    pump.removeListener(99);  // unknown: nothing happens
    // Ids 1 to 3 were given out and 2 was removed; the next is 4, so an old id can never remove a
    // newer listener.
    EXPECT_EQ(pump.addListener([&](const SDL_Event&) { seen.push_back(4); }), 4u);
    push(SDL_EVENT_USER);
    EXPECT_TRUE(pump.poll());
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4}));
}

TEST_F(EventPumpTest, OwnerMayRequestQuit) {
    EventPump pump;
    pump.quit = true;
    EXPECT_FALSE(pump.poll());
}

}  // namespace
}  // namespace tvx::platform
