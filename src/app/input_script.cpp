/*
 * Turns a script's text into a list of timed records and feeds them to SDL as the game runs.
 * loadInputScript cuts the file into lines and gives them to a ScriptReader, which remembers the
 * last mouse position between lines and sorts the records at the end. pushDueScriptEvents then
 * walks that list with an index owned by the caller, so it must be called with the same index each
 * time. Its early stop relies on the sorting.
 */
#include "app/input_script.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <locale>
#include <sstream>

#include "core/file_io.h"
#include "core/path_text.h"

namespace tvx::app {
namespace {

constexpr double kReleaseDelay = 0.05;  // a tap's key-up and a click's button-up follow this late

ScriptEvent keyEvent(double time, SDL_Scancode scancode, bool down) {
    ScriptEvent record;
    record.time = time;
    record.event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    record.event.key.scancode = scancode;
    record.event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    record.event.key.down = down;
    return record;
}

ScriptEvent motionEvent(double time, float x, float y) {
    ScriptEvent record;
    record.time = time;
    record.event.type = SDL_EVENT_MOUSE_MOTION;
    record.event.motion.x = x;
    record.event.motion.y = y;
    return record;
}

ScriptEvent buttonEvent(double time, float x, float y, bool down) {
    ScriptEvent record;
    record.time = time;
    record.event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    record.event.button.button = SDL_BUTTON_LEFT;
    record.event.button.clicks = 1;
    record.event.button.down = down;
    record.event.button.x = x;
    record.event.button.y = y;
    return record;
}

// The records of one line of a script being read.
class ScriptReader {
public:
    explicit ScriptReader(std::string path) : path_(std::move(path)) {}

    // False with the reason for a line that ends the reading.
    bool readLine(const std::string& line, std::size_t number, std::string& error) {
        // Only a '#' in the first column is tested here. An indented one is passed over below,
        // because no time can be read from it.
        if (line.empty() || line.front() == '#') return true;
        std::istringstream words(line);
        // The classic locale reads "0.5" with a point even where the user's locale writes a comma.
        words.imbue(std::locale::classic());
        double time = 0;
        std::string command;
        if (!(words >> time >> command)) return true;
        if (command == "key") return readKey(words, time, number, error);
        // The numbers go straight into the position that later click lines use. If one cannot be
        // read, the line falls through to the error at the end.
        if (command == "mouse" && words >> x_ >> y_) {
            records_.push_back(motionEvent(time, x_, y_));
            return true;
        }
        // Clicks at the mouse line last read above it in the file, even if that line has a later
        // time; before any mouse line the position is 0, 0.
        if (command == "click") {
            records_.push_back(buttonEvent(time, x_, y_, true));
            records_.push_back(buttonEvent(time + kReleaseDelay, x_, y_, false));
            return true;
        }
        if (command == "quit") {
            ScriptEvent record;
            record.time = time;
            record.quit = true;
            records_.push_back(record);
            return true;
        }
        error = fmt::format("{}:{}: unknown command '{}'", path_, number, command);
        return false;
    }

    InputScript take() {
        // Releases are added together with their presses but fall due later, so the list is not in
        // time order yet. A tap at 1.00 followed by a key at 1.02 has its release at 1.05 moved
        // behind that key.
        std::stable_sort(records_.begin(), records_.end(),
                         [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
        // The records are moved out, so this is called once, after the last line.
        return std::move(records_);
    }

private:
    // Upper and lower case differ, so the key named "Up" is not mistaken for the action "up".
    static bool isAction(const std::string& word) { return word == "down" || word == "up" || word == "tap"; }

    bool readKey(std::istringstream& words, double time, std::size_t number, std::string& error) {
        std::string name, action;
        // Words join the name until an action turns up. "Left Shift down" starts with name "Left"
        // and action "Shift"; one round makes them "Left Shift" and "down". If the words run out
        // first, the action stays invalid and the line is refused.
        words >> name >> action;
        // SDL's names of some keys have spaces ("Left Shift").
        for (std::string word; !isAction(action) && words >> word;) {
            name += " " + action;
            action = std::move(word);
        }
        const SDL_Scancode scancode = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
        if (scancode == SDL_SCANCODE_UNKNOWN || !isAction(action)) {
            error = fmt::format("{}:{}: bad key line", path_, number);
            return false;
        }
        // A tap passes the first and the last test: down at its time, up 0.05 s later.
        if (action != "up") records_.push_back(keyEvent(time, scancode, true));
        if (action == "up") records_.push_back(keyEvent(time, scancode, false));
        if (action == "tap") records_.push_back(keyEvent(time + kReleaseDelay, scancode, false));
        return true;
    }

    std::string path_;
    InputScript records_;
    float x_ = 0, y_ = 0;  // the click position: the last mouse line's
};

// The window is known only at replay, so the id is set then. Each kind of event keeps it in its
// own part of the SDL_Event union, hence the choice by type.
void stampWindow(SDL_Event& event, std::uint32_t windowId) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        event.key.windowID = windowId;
        break;
    case SDL_EVENT_MOUSE_MOTION:
        event.motion.windowID = windowId;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        event.button.windowID = windowId;
        break;
    default:
        break;
    }
}

}  // namespace

std::optional<InputScript> loadInputScript(const std::filesystem::path& path, std::string& error) {
    std::string text, reason;
    if (core::readWholeFile(path, text, reason) != core::ReadStatus::Ok) {
        error = "cannot read " + core::pathToUtf8(path);
        return std::nullopt;
    }
    ScriptReader reader(core::pathToUtf8(path));
    std::size_t number = 1;
    // The number counts blank and comment lines too, so errors name the line an editor shows. A
    // last line without a newline ends at the text's size: for "a\nb" the ends are 1 and 3, and
    // the next start, 4, stops the loop.
    for (std::size_t at = 0; at < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!reader.readLine(line, number, error)) return std::nullopt;
        at = end + 1;
    }
    return reader.take();
}

void pushDueScriptEvents(const InputScript& script, std::size_t& next, double elapsed, std::uint32_t windowId,
                         bool& quit) {
    // The index lives on between calls, so a record is replayed once, and a late call catches up
    // on all that is due. A quit record does not stop the walk: due records behind it are still
    // pushed.
    for (; next < script.size() && script[next].time <= elapsed; ++next) {
        if (script[next].quit) {
            quit = true;
            continue;
        }
        SDL_Event event = script[next].event;
        event.common.timestamp = SDL_GetTicksNS();
        stampWindow(event, windowId);
        SDL_PushEvent(&event);
    }
}

}  // namespace tvx::app
