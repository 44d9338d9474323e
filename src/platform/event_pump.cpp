#include "platform/event_pump.h"

#include <SDL3/SDL.h>

#include <algorithm>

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

bool EventPump::poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) dispatch(event);
    return !quit;
}

}  // namespace tvx::platform
