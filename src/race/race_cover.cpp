// The magazine cover after the won final of the championship tour: the
// presented frame (drawn without the head-up display) cut to 4:3, scaled to
// 800 x 600, under the cover template of its number, written as a JPEG into
// the career's covers folder below the saves folder.

#include <fmt/format.h>

#include "core/image.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/vfs.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "race/race_cover.h"
#include "race/race_mode.h"
#include "render/renderer.h"
#include "save/covers_folder.h"

namespace tvx::race {

// Cuts the larger dimension and centres the rest: 1920 x 1080 keeps 1440 x 1080 with left = 240,
// and 600 x 800 keeps 600 x 450 with top = 175. Both sizes must be positive and the buffer must
// hold width x height x 4 bytes, because the copy below does not check; captureCover tests this
// first.
core::Image coverFromFrame(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height) {
    const std::int32_t partW = std::min(width, height * 4 / 3);
    const std::int32_t partH = std::min(height, width * 3 / 4);
    const std::int32_t left = (width - partW) / 2, top = (height - partH) / 2;
    core::Image cover;
    cover.width = kCoverWidth;
    cover.height = kCoverHeight;
    cover.pixels.resize(static_cast<std::size_t>(kCoverWidth) * kCoverHeight * 4);
    for (std::int32_t y = 0; y < kCoverHeight; ++y) {
        // Multiplying before dividing keeps the scale exact, in 64 bits so that the product cannot
        // overflow. Rounding down keeps the row inside the part: with partH = 1080 the last row,
        // 599, reads 1078.
        const std::int64_t sy = top + static_cast<std::int64_t>(y) * partH / kCoverHeight;
        for (std::int32_t x = 0; x < kCoverWidth; ++x) {
            const std::int64_t sx = left + static_cast<std::int64_t>(x) * partW / kCoverWidth;
            const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(sx)) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * kCoverWidth + static_cast<std::size_t>(x)) * 4;
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        cover.pixels.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return cover;
}

// Mixes each colour channel by the template's alpha, rounding down: template 200 over cover 100 at
// alpha 128 gives (25600 + 12700) / 255 = 150. Only the area both pictures share is touched, and
// each row offset uses its own picture's width, so the sizes may differ.
void blendCoverTemplate(core::Image& cover, const core::Image& overlay) {
    const std::int32_t w = std::min(cover.width, overlay.width);
    const std::int32_t h = std::min(cover.height, overlay.height);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* dst = &cover.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(cover.width) +
                                               static_cast<std::size_t>(x)) * 4];
            const std::uint8_t* src =
                &overlay.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(overlay.width) +
                                 static_cast<std::size_t>(x)) * 4];
            const int a = src[3];
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + (255 - a) * dst[c]) / 255);
            dst[3] = 255;
        }
    }
}

namespace {

// A template that is missing or cannot be decoded is logged and leaves the cover as it was, so
// captureCover still goes on to write the plain picture. Number 3 reads magazine_03.tga.
void applyTemplate(const core::Vfs& vfs, core::Image& cover, std::int32_t number) {
    const std::string path = fmt::format("menu\\magazine\\magazine_{:02}.tga", number);
    const std::optional<std::vector<std::uint8_t>> bytes = vfs.read(path);
    if (!bytes) {
        core::logError("race: cover template {}: {}", path, "missing");
        return;
    }
    std::string error;
    const std::optional<core::Image> overlay = core::decodeImage(*bytes, path, error);
    if (!overlay) {
        core::logError("race: cover template {}: {}", path, error);
        return;
    }
    blendCoverTemplate(cover, *overlay);
}

// The cover's file, or none (logged) when the career's folder name is refused.
std::optional<std::filesystem::path> coverFile(const std::filesystem::path& savesDir, const game::Career& career) {
    std::string error;
    const std::string folderName = game::stringFromCharField(career.state.coversDir);
    const std::optional<std::filesystem::path> folder = save::coversFolderPath(savesDir, folderName, error);
    if (!folder) {
        core::logError("race: cover: {}", error);
        return std::nullopt;
    }
    // The file is numbered from the count before addCover, the template from that count plus one:
    // with 0 covers, COVER0.JPG goes with template 01.
    return *folder / fmt::format("COVER{}.JPG", career.state.covers);
}

}  // namespace

void RaceMode::captureCover() {
    game::Career* career = services.career;
    if (career == nullptr || career->state.covers >= kMaxCovers) return;
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    // The size test matters as much as the result of readback, since coverFromFrame reads the
    // buffer without bounds checks. A failure here returns before the career is changed.
    if (!services.renderer->readback(pixels, width, height) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        core::logError("race: cover screenshot failed");
        return;
    }
    core::Image cover = coverFromFrame(pixels, width, height);
    applyTemplate(*services.vfs, cover, career->state.covers + 1);

    const std::optional<std::filesystem::path> file = coverFile(services.savesDir, *career);
    if (file) {
        std::string error;
        if (!core::writeJpg(*file, cover, kCoverQuality, error)) core::logError("race: cover: {}", error);
    }
    // Runs even when no file could be written, so a refused folder or a failed write does not cost
    // the career its cover. It must follow the template and file name, which read the old count,
    // and precede the save, which is to include it.
    career->addCover();
    if (std::string error; services.saveProfile && !services.saveProfile(error)) {
        core::logError("race: profile save after the cover failed: {}", error);
    }
    core::logInfo("race: magazine cover {} -> {}", career->state.covers, file ? core::pathToUtf8(*file) : "(not written)");
}

}  // namespace tvx::race
