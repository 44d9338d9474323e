#include "platform/event_pump.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <limits>

namespace tvx::platform {

std::uint32_t EventPump::addListener(Listener listener) {
    const std::uint32_t id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void EventPump::removeListener(std::uint32_t id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void EventPump::dispatch(const SDL_Event& event) {
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) quit = true;
    for (const auto& [id, listener] : listeners_) {
        if (listener) listener(event);
    }
}

// SDL counts the wait in whole milliseconds: rounded up, so that a wait is
// never shorter than asked for unless an event comes.
void waitForEvents(std::uint64_t ns) {
    if (ns == 0) return;
    const std::uint64_t ms = std::min<std::uint64_t>(ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0),
                                                     std::numeric_limits<std::int32_t>::max());
    SDL_WaitEventTimeout(nullptr, static_cast<std::int32_t>(ms));
}

bool EventPump::poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatch(event);
    return !quit;
}

}  // namespace tvx::platform
