#pragma once
// The launcher window that can run before the game: 29 rows of fields and
// buttons on an 800 x 600 canvas, drawn with the menu font of the game
// folder or SDL's built-in debug text, edited with the mouse or the keys,
// with the folder and file dialogs and the CD import on a worker thread.
// Everything but the dialog callback and the import worker runs on the main
// thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/image.h"
#include "launcher/launcher_model.h"
#include "render/types.h"
#include "ui/bitmap_font.h"

struct SDL_Window;
union SDL_Event;

namespace tvx::core {
class Vfs;
}
namespace tvx::render {
class IRenderer;
}
namespace tvx::platform {
class Window;
}
namespace tvx::ui {
class SpriteCache;
}

namespace tvx::launcher {

// The launcher's outcome.
enum LauncherResult : std::int32_t { kResultRunning = 0, kResultLaunch = 1, kResultControls = 2, kResultQuit = 3 };

struct LauncherFont {
    ui::GlyphTable glyphs;
    std::string name;  // prefix of its glyph textures' keys
};

// The menu font with every glyph whitened (so it takes the colour it is
// drawn in); none with the loader's reason.
std::optional<LauncherFont> loadLauncherFont(const core::Vfs& vfs, std::string& error, double scale,
                                             const std::string& name);
// A leading copy of $HOME (ending at a '/' or the end) shown as "~".
std::string displayPath(const std::string& text);

class Launcher {
public:
    struct Row {
        std::int32_t field = 0;
        render::Rect rect;
        render::Rect minus;
        render::Rect plus;
    };
    struct Dialog {
        std::mutex mutex;
        std::optional<std::string> path;  // the answer; empty text for a cancel or a failure
    };
    struct Import {
        std::mutex mutex;
        std::string progress;
        float fraction = 0;
        bool done = false;
        bool ok = false;
        std::string message;
        std::filesystem::path gameDir;  // set before the worker starts, read after it is joined
    };

    explicit Launcher(Model& model);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    void setRenderer(render::IRenderer* renderer);
    void releaseRenderer();
    void reloadGameData();
    void buildLayout();
    void draw(std::int32_t width, std::int32_t height);

    bool fontCovers(const std::string& text) const;
    std::int32_t lineHeight(bool small) const;
    std::int32_t textWidth(const std::string& text, bool small) const;
    void drawText(const std::string& text, std::int32_t x, std::int32_t y, bool small, const render::Color& color);
    void drawTextFitted(std::string text, std::int32_t x, std::int32_t y, std::int32_t maxWidth, bool small,
                        const render::Color& color, bool keepEnd);
    void drawTextCentered(const std::string& text, const render::Rect& rect, bool small, const render::Color& color);
    void drawButton(const Row& row, bool highlighted, bool enabled);
    void drawValueRow(const Row& row, bool highlighted);
    const core::Image& fallbackTextImage(const std::string& text);

    void handleEvent(const SDL_Event& event);
    void keyDown(std::int32_t key);
    bool clickAt(std::int32_t x, std::int32_t y, bool secondary);
    void hoverAt(std::int32_t x, std::int32_t y);
    std::optional<std::int32_t> focusedField() const;
    void activate(std::int32_t field);
    void pollDialog();
    void pollImport();
    bool startImport(const std::filesystem::path& source, const std::filesystem::path& target);
    bool setGameDir(const std::filesystem::path& folder);

    // The controllers line under the controls heading.
    std::string controllersLine() const;

    Model& model;
    render::IRenderer* renderer = nullptr;
    SDL_Window* window = nullptr;
    std::unique_ptr<core::Vfs> vfs;
    std::unique_ptr<ui::SpriteCache> sprites;
    std::optional<LauncherFont> largeFont;
    std::optional<LauncherFont> smallFont;
    std::unordered_map<std::string, core::Image> textCache;
    std::vector<Row> rows;
    std::int32_t focus = -1;
    std::int32_t hover = -1;
    std::int32_t result = kResultRunning;
    std::string status;
    bool statusIsError = false;
    std::shared_ptr<Dialog> dialog;
    std::int32_t dialogField = kBrowse;
    std::shared_ptr<Import> import;
    std::jthread worker;

private:
    void openDialog(std::int32_t field);
    std::int32_t rowAt(std::int32_t x, std::int32_t y) const;
    bool canvasPoint(std::uint32_t windowId, float mouseX, float mouseY, std::int32_t& x, std::int32_t& y) const;
    void drawRows();
    void drawTexts();
};

// The launcher in the caller's window until the player chooses; 1 launch,
// 2 configure controls, 3 quit. Saves the settings at the end.
std::int32_t run(Model& model, platform::Window& window, render::IRenderer& renderer);

// SDL's dialog callback: the answer into the Dialog record it was given.
void onDialogResult(void* userdata, const char* const* filelist, int filter);

}  // namespace tvx::launcher
