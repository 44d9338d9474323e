#pragma once
// Hands every pending SDL event to a list of listeners, in the order they
// were added, and remembers a quit or window-close request.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

union SDL_Event;

namespace tvx::platform {

class EventPump {
public:
    using Listener = std::function<void(const SDL_Event&)>;

    // Ids start at 1 and are never reused.
    std::uint32_t addListener(Listener listener);
    // Removes every listener with that id, keeping the order of the others.
    void removeListener(std::uint32_t id);
    std::size_t listenerCount() const { return listeners_.size(); }

    // Handles every pending SDL event; false once a quit was requested (now or
    // earlier). Every event reaches every listener, also after a quit request.
    bool poll();

    // Set by a quit event or a window close request; its owner may set it too.
    // It never resets.
    bool quit = false;

private:
    void dispatch(const SDL_Event& event);

    std::vector<std::pair<std::uint32_t, Listener>> listeners_;
    std::uint32_t nextId_ = 1;
};

// Returns when an SDL event is pending (it stays queued for the next poll)
// or `ns` have passed, whichever comes first; the thread sleeps meanwhile.
void waitForEvents(std::uint64_t ns);

}  // namespace tvx::platform
