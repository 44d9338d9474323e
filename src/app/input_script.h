#pragma once
// Input scripts: text files of timed keyboard, mouse and quit events that
// drive the game without a player (--input-script). Each line is
// "<seconds> key <SDL key name> down|up|tap" (the name may have spaces, as
// in "Left Shift"), "<seconds> mouse <x> <y>"
// (window coordinates), "<seconds> click" (left button at the last mouse
// position) or "<seconds> quit"; "#" starts a comment line.

#include <SDL3/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::app {

// What one record pushes, kept small: a long script holds hundreds of
// thousands of them.
struct ScriptEvent {
    double time = 0;             // seconds after the script's time base
    std::uint32_t type = 0;      // the SDL event type; 0 for a quit record
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // key events
    SDL_Keycode key = SDLK_UNKNOWN;                // key events: the key of the scancode when read
    float x = 0, y = 0;          // mouse events
    bool down = false;           // key and button events
    bool quit = false;           // ends the run instead of pushing an event

    // The SDL event: zero but for the fields its line sets.
    SDL_Event event() const;
};

// The records sorted by time; records of equal times keep their file order.
using InputScript = std::vector<ScriptEvent>;

// The whole script, or none with the reason: "cannot read <path>",
// "<path>:<line>: bad key line" or "<path>:<line>: unknown command '<word>'".
// Lines without a readable time or command word are skipped, and a line's
// final CR is dropped.
std::optional<InputScript> loadInputScript(const std::filesystem::path& path, std::string& error);

// Replays what is due `elapsed` seconds after the time base: from `next`
// on, every record whose time has come is pushed into SDL's event queue,
// stamped with the current tick time and `windowId`, in script order; a quit
// record sets `quit` instead. `next` ends at the first record still to come.
void pushDueScriptEvents(const InputScript& script, std::size_t& next, double elapsed, std::uint32_t windowId,
                         bool& quit);

}  // namespace tvx::app
