#pragma once
// The head-up display of a race, drawn over the race view: the retail HUD
// models (tachometer cluster and needle, the two cars' panels, the countdown
// and its lights, the result banners, the escape prompt, the black fade-in,
// the replay marks) animated by the race session, and in front of them the
// elapsed times, the speed, the gear and the nitro LEDs as textured quads.
// In the wide layout the side elements move to the window's edges.
//
// Per race tick update, per frame draw; nothing is allocated once loaded
// (numbers are formatted into a fixed buffer). Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "race/race_session.h"
#include "render/types.h"
#include "scene/model_instance.h"

namespace tvx::scene {
class AssetCache;
}

namespace tvx::race {

enum class HudSide : std::int32_t { Left = -1, Centre = 0, Right = 1 };

struct HudElementInfo {
    const char* file;
    bool shownAtLoad;
    HudSide side;
};
inline constexpr std::size_t kHudElementCount = 23;
extern const std::array<HudElementInfo, kHudElementCount> kHudElements;

// Element indices.
namespace HudElement {
inline constexpr std::size_t Cluster = 0, Needle = 1, Player = 2, Opponent = 3, Countdown = 4, Lights = 5,
                             CountdownReplay = 10, LightsReplay = 11, Win = 16, Qualified = 17, Lose = 18,
                             Disqualified = 19, Escape = 20, BlackFade = 21, Replay = 22;
}

// One glyph: the square letter mesh with a texture at (x, y, -depth).
struct HudQuad {
    std::uint32_t texture = 0;
    float x = 0, y = 0, depth = 0;
};

class RaceHud {
public:
    // Every element's model, the letter mesh, the glyph, digit, period and
    // LED textures. Null with the model loader's reason when an element's
    // model cannot be loaded; missing textures only leave characters out.
    static std::unique_ptr<RaceHud> load(scene::AssetCache& cache, std::string& error);
    ~RaceHud();
    RaceHud(const RaceHud&) = delete;
    RaceHud& operator=(const RaceHud&) = delete;

    // One race tick, after the session's.
    void update(const RaceSession& session, double dt);
    // The display into `display` (window pixels); `wideWidth` is the window
    // width for the wide layout, 0 otherwise.
    void draw(render::IRenderer& renderer, const render::Rect& display, const RaceSession& session, double alpha,
              std::int32_t wideWidth);
    void setReplay(bool on);
    // Has the renderer make ready every item the display can draw (every
    // element, every glyph quad); for the loading screen.
    void prepareDraws(render::IRenderer& renderer);
    void setPrompt(bool show);
    // Banner which & 3 in the order WIN, LOSE, You Qualified, Disqualified.
    bool bannerShown(std::int32_t which) const;

    // Glyph quads of a text at a column and row (labels), and of a number's
    // digits and periods.
    void addText(float column, float row, std::string_view text);
    void addNumber(float column, float row, std::string_view text);
    void pushQuad(std::uint32_t texture, float x, float y, float depth);
    void drawElements(render::IRenderer& renderer, int pass);

    scene::AssetCache* cache = nullptr;
    std::array<std::unique_ptr<scene::ModelInstance>, kHudElementCount> elements;
    std::uint32_t letterMesh = 0;
    std::array<std::uint32_t, 128> glyphTextures{};
    std::array<std::uint32_t, 10> hudDigitTextures{};
    std::uint32_t periodTexture = 0, ledOnTexture = 0, ledOffTexture = 0;
    std::vector<HudQuad> quads;
    bool replay = false;
    double fadeTime = 0, prevFadeTime = 0, bannerTimer = 0, prevNeedle = 0, needle = 0, needleShown = 0,
           prevCountdownFrame = 0, countdownFrame = 0, fadeValue = -1;
    bool bannerWasShown = false;
    std::int32_t lightsShown = 0;

private:
    RaceHud() = default;
    void show(std::size_t element, bool on) { elements[element]->hidden = !on; }
    bool shown(std::size_t element) const { return !elements[element]->hidden; }
    void addGlyphs(float column, float y, std::string_view text);
    void buildQuads(const RaceSession& session);
    void drawQuads(render::IRenderer& renderer, HudSide side);
    render::DrawItem quadItem(std::uint32_t texture) const;
    // The overlay's camera for a display of this aspect: projection_ and
    // params_ but for the projection's side shift.
    void setOverlay(float aspect);

    // The overlay of the frame being drawn.
    render::FrameParams params_;
    render::Mat4 projection_;
    float shift_ = 0;
    bool wide_ = false;
    render::Rect viewport_;
};

}  // namespace tvx::race
