// The title sequence: "videos\title.avi" full screen before the main menu,
// with the title music playing and the menu ambience turned down. Space,
// Esc, Enter, a released pad button or a click ends it; a video that cannot
// play gives way to the splash screen.

#include <string>

#include "audio/ui_sounds.h"
#include "core/log.h"
#include "media/video_player.h"
#include "render/renderer.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

constexpr const char* kTitleVideo = "videos\\title.avi";
constexpr std::int32_t kTitleMusic = static_cast<std::int32_t>(audio::UiSound::Title);
constexpr std::int32_t kAmbienceLowOption = 46;
// The sequence is over once the stage is above this. Each ending of the video adds one, so a start
// at a lower stage plays the video again for each stage left.
constexpr std::int32_t kLastTitleStage = 3;

}  // namespace

// Can be called repeatedly: with no video left only the sound part runs again.
void MenuSystem::endTitleVideo() {
    if (sounds != nullptr) {
        stopSound(kTitleMusic);
        // The music comes back up only when the option is 0 or missing; otherwise it stays ducked.
        if (optionValue(retailSettings, kAmbienceLowOption).value_or(0) == 0) sounds->duckMusic(false);
    }
    if (video) {
        // The texture needs the renderer to release it, so this must come before
        // sprites.releaseAll, which clears that pointer.
        if (sprites.renderer != nullptr) video->releaseTexture(*sprites.renderer);
        video.reset();
    }
}

void MenuSystem::resetTitleVideo() {
    endTitleVideo();
    titleVideoActive = false;
    // Leaves exactly one showing: the next ending makes the stage 4.
    titleVideoStage = kLastTitleStage;
}

void MenuSystem::playTitleVideo() {
    const bool skipped = keys.consume(kDikSpace) || keys.consume(kDikEscape) || keys.consume(kDikReturn) ||
                         padButtonUp || clicked;
    if (skipped) {
        // Cleared so that the same release or click is not counted again on the next call.
        padButtonUp = false;
        clicked = false;
        ++titleVideoStage;
        endTitleVideo();
    }
    if (titleVideoStage > kLastTitleStage) {
        endTitleVideo();
        titleVideoActive = false;
        return;
    }
    if (!video) {
        if (sounds != nullptr) {
            ensureSound(kTitleMusic);
            sounds->duckMusic(true);
        }
        video = std::make_unique<media::VideoPlayer>();
        video->initDecoder();
        std::string error = "built without FFmpeg (tvx_media)";
        if (vfs == nullptr || !video->open(*vfs, kTitleVideo, error)) {
            core::logWarn("title video unavailable ({}): showing the splash screen", error);
            // Undoes the music and ducking begun just above.
            endTitleVideo();
            ++titleVideoStage;
            titleVideoActive = false;
            gotoScreen(kSplashScreen);
            return;
        }
    }
    render::IRenderer* renderer = sprites.renderer;
    // Without a frame the video is neither advanced nor dropped; the next call tries again.
    if (renderer == nullptr || !renderer->beginFrame({0, 0, 0, 1})) return;
    const bool alive = video->update(dt, *renderer);
    sprites.beginCanvas(windowWidth, windowHeight);
    if (video->texture() != 0) {
        render::Sprite picture;
        picture.texture = video->texture();
        picture.w = kCanvasWidth;
        picture.h = kCanvasHeight;
        picture.mode = render::BlendMode::Opaque;
        renderer->drawSprite(picture);
    }
    renderer->endFrame();
    // Ended only after endFrame, because the sprite drawn in this frame uses the player's texture.
    if (!alive) {
        endTitleVideo();
        ++titleVideoStage;
    }
}

}  // namespace tvx::ui
