#pragma once
// What every self-test operation shares: its verdict (StepResult), the run
// context it works on (Context), and the small helpers operations use to
// refuse without game data, to resolve the paths a scenario names and to read
// 32-bit numbers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace tvx::core {
class Vfs;
struct Settings;
}  // namespace tvx::core

namespace tvx::render {
class IRenderer;
}

namespace tvx::devtools {

class BackendSession;

struct StepResult {
    bool ok = false;
    std::string message;  // on success empty or a short summary, on failure the reason
};

// One run of a scenario as its operations see it. The runner copies the
// caller's context for every run; a copy shares the objects of `state` (the
// owners are copied) and the unowned pointers of `services`.
struct Context {
    core::Vfs* vfs = nullptr;             // none without game data
    core::Settings* settings = nullptr;
    render::IRenderer* renderer = nullptr;  // none in a run without a back end
    BackendSession* session = nullptr;
    std::string backend;                  // "opengl", "vulkan" or "none"
    std::filesystem::path inputDir;       // base of input paths (the scenario's folder)
    std::filesystem::path outputDir;      // base of output paths
    // Draws one complete application frame (begin to end frame).
    std::function<void(render::IRenderer&)> drawFrame;
    // Hands every pending window and input event to the application.
    std::function<void()> pumpEvents;
    double frameSeconds = 0.0;            // simulated seconds one drawn frame advances
    std::vector<std::uint8_t> lastFrame;  // last read-back frame, RGBA8, top row first
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    // Objects operations create on first use and share with later steps of
    // the run, by name.
    std::unordered_map<std::string, std::shared_ptr<void>> state;
    // Application objects lent to the operations, one per type, not owned.
    std::unordered_map<std::type_index, void*> services;

    // The object lent under T, or none.
    template <typename T>
    T* get() const {
        const auto it = services.find(std::type_index(typeid(T)));
        return it == services.end() ? nullptr : static_cast<T*>(it->second);
    }
};

using OpFunction = std::function<StepResult(Context&, const nlohmann::json&)>;

// {true, ""} with game data, else {false, "no game data mounted (VFS unavailable)"}.
StepResult requireVfs(const core::Vfs* vfs);

// Every occurrence of `pattern` replaced by `replacement`; the search goes on
// behind each inserted text, so a replacement is never expanded again.
std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement);

// Thrown by the path resolvers for a path a scenario may not name.
class PathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "{backend}" replaced by the run's back end, the text taken as UTF-8 and put
// below the output folder (the input folder). A scenario may come from a
// shared file, so its paths must stay below their folder: a path with a root
// (absolute, drive or share) or one that climbs out with ".." throws
// PathRefused with the reason. An empty folder leaves the path relative.
std::filesystem::path resolveOutputPath(const Context& context, std::string_view text);
std::filesystem::path resolveInputPath(const Context& context, std::string_view text);

// True when `path` lies inside `folder` (the current folder when empty), both
// made absolute with symbolic links of their existing parts resolved.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// An integer's lowest 32 bits, or a string read as hexadecimal (white space,
// a sign and a 0x prefix allowed, reading stops at the first non-digit).
// Throws the JSON library's type error for other values, and
// std::invalid_argument("stoul") / std::out_of_range("stoul") for a string
// without digits or above 0xFFFFFFFF.
std::uint32_t jsonToU32(const nlohmann::json& value);

// The path as UTF-8 text.
std::string pathText(const std::filesystem::path& path);

}  // namespace tvx::devtools
