// The title video: a drag strip at night, the start lights counting down, two
// cars launching across the picture, and the game's title above them.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image_writer.h"
#include "sample_media.h"

namespace tvx::sampledata {
namespace {

// 5x7 block letters for the title.
struct Glyph {
    char letter;
    const char* rows[7];
};
// The table holds just the letters that TORVEX and VELMORINE need. A new title letter needs its
// own entry, with seven rows of five characters, since drawText() reads all 35 cells.
constexpr Glyph kGlyphs[] = {
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
};

const Glyph* glyph(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.letter == c) return &g;
    }
    return nullptr;
}

// A letter takes five columns plus one blank, and the last blank is taken off: six letters at
// scale 6 give 6 * 6 * 6 - 6 = 210 pixels.
int textWidth(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * 6 * scale - scale; }

void drawText(Canvas& canvas, const char* text, int x, int y, int scale, Rgba color, Rgba shadow) {
    // The shadow of the whole text is drawn before any of its ink, so a letter's shadow can't
    // cover its neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? std::max(1, scale / 2) : 0;
        const Rgba ink = pass == 0 ? shadow : color;
        int cx = x;
        for (const char* p = text; *p != '\0'; ++p, cx += 6 * scale) {
            const Glyph* g = glyph(*p);
            // A character without a glyph still moves cx on, so it leaves a gap and the width from
            // textWidth() stays right.
            if (g == nullptr) continue;
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] == '#') {
                        canvas.fillRect(cx + col * scale + offset, y + row * scale + offset, scale, scale, ink);
                    }
                }
            }
        }
    }
}

void fillCircle(Canvas& canvas, int cx, int cy, int r, Rgba color) {
    for (int y = -r; y <= r; ++y) {
        for (int x = -r; x <= r; ++x) {
            if (x * x + y * y <= r * r) canvas.set(cx + x, cy + y, color);
        }
    }
}

// The bytes are widened to int before subtracting, so fading down works too. t has to stay within
// 0 to 1 for the result to fit a byte.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

// A car seen from the side, `length` pixels long, its rear at x.
void drawCar(Canvas& canvas, int x, int groundY, int length, Rgba body) {
    // The proportions all follow from length: 64 gives a body 16 high and wheels of radius 7,
    // whose lowest pixel lies on groundY.
    const int h = length / 4;
    const int wheel = std::max(2, length / 9);
    canvas.fillRect(x, groundY - wheel - h, length, h, body);                                       // body
    canvas.fillRect(x + length / 4, groundY - wheel - h - h * 3 / 4, length / 2, h * 3 / 4 + 1, body);  // cabin
    const Rgba glass{150, 200, 235};
    // The glass is inset by two pixels and has a height only from length 24 up. At length 25, h is
    // 6 and one row is left (4 - 3).
    canvas.fillRect(x + length / 4 + 2, groundY - wheel - h - h * 3 / 4 + 2, length / 2 - 4, h * 3 / 4 - 3, glass);
    canvas.fillRect(x + length - 3, groundY - wheel - h + 2, 3, std::max(2, h / 3), {255, 240, 150});  // headlight
    canvas.fillRect(x, groundY - wheel - h + 2, 2, std::max(2, h / 3), {220, 30, 30});                 // tail light
    for (int wx : {x + length / 5, x + length * 4 / 5}) {
        fillCircle(canvas, wx, groundY - wheel, wheel, {20, 20, 20});
        fillCircle(canvas, wx, groundY - wheel, std::max(1, wheel / 2), {170, 170, 175});
    }
}

// The picture depends only on t and the canvas size, with nothing kept between frames. Later
// shapes paint over earlier ones, so the order runs from back to front.
void drawFrame(Canvas& canvas, double t) {  // t: seconds from the start
    const int w = canvas.width(), h = canvas.height();
    const int horizon = h * 11 / 20;
    for (int y = 0; y < horizon; ++y) {  // night sky to a dusky horizon
        const double u = static_cast<double>(y) / horizon;
        canvas.fillRect(0, y, w, 1, {mix(10, 90, u), mix(12, 40, u), mix(40, 90, u)});
    }
    for (int i = 0; i < 24; ++i) {  // fixed stars
        // The remainders scatter the stars the same way in every frame, within the upper two
        // thirds of the sky. The picture must be at least 4 rows high, or the second divisor is
        // zero.
        const int sx = (i * 97 + 13) % w, sy = (i * 53 + 7) % (horizon * 2 / 3);
        canvas.set(sx, sy, {230, 230, 255});
    }
    canvas.fillRect(0, horizon, w, h - horizon, {45, 45, 50});          // the strip
    const int laneTop = horizon + (h - horizon) / 6;
    const int middle = horizon + (h - horizon) / 2;
    const int laneBottom = h - (h - horizon) / 8;
    canvas.fillRect(0, laneTop, w, std::max(1, h / 120), {235, 235, 235});     // lane edges
    canvas.fillRect(0, laneBottom, w, std::max(1, h / 120), {235, 235, 235});
    const int dash = std::max(4, w / 16);
    for (int x = dash / 2; x < w; x += 2 * dash) canvas.fillRect(x, middle, dash, std::max(1, h / 100), {230, 200, 40});
    const int startX = w / 8;
    canvas.fillRect(startX, laneTop, std::max(2, w / 80), laneBottom - laneTop, {250, 250, 250});  // start line
    const int finishX = w - w / 10;
    const int square = std::max(2, w / 64);
    for (int y = laneTop; y < laneBottom; y += square) {  // chequered finish line
        for (int k = 0; k < 2; ++k) {
            // The colour alternates down the rows and across the two columns. The squares aren't
            // clipped, so the last row can reach a few pixels past laneBottom.
            const bool white = ((y - laneTop) / square + k) % 2 == 0;
            canvas.fillRect(finishX + k * square, y, square, square, white ? Rgba{250, 250, 250} : Rgba{20, 20, 20});
        }
    }

    // the start lights: red, two ambers, then green at one second
    const int poleX = w * 7 / 8, lightR = std::max(2, h / 40);
    canvas.fillRect(poleX - lightR - 2, horizon - 8 * lightR, 2 * lightR + 4, 8 * lightR, {25, 25, 28});
    const Rgba lit[4] = {{240, 40, 30}, {250, 180, 20}, {250, 180, 20}, {40, 230, 60}};
    for (int i = 0; i < 4; ++i) {
        // The first three lamps come on at 0, 0.3 and 0.6 seconds and stay lit together until
        // green replaces them.
        const bool on = i < 3 ? (t >= i * 0.3 && t < 1.0) : t >= 1.0;
        const Rgba off{60, 60, 60};
        fillCircle(canvas, poleX, horizon - 8 * lightR + lightR + 2 + i * 2 * lightR, lightR - 1, on ? lit[i] : off);
    }

    // two cars launch on green; the red one is a little quicker and crosses
    // the finish line at the end of the video
    const int carLength = w / 5;
    const double go = std::max(0.0, t - 1.0);
    // Distance under constant acceleration, in pixels of a 320 wide picture and scaled to w. At
    // width 320 the rear starts at 40 - 64 = -24, which puts the nose on the start line. The last
    // frame of a 4 second video (t = 3.93) has moved it 322 pixels, to 298. A shorter video simply
    // stops earlier in the run.
    const int redX = startX - carLength + static_cast<int>(0.5 * 75.0 * go * go * w / 320.0);
    const int blueX = startX - carLength + static_cast<int>(0.5 * 62.0 * go * go * w / 320.0);
    drawCar(canvas, blueX, middle - std::max(2, h / 60), carLength, {40, 90, 220});
    drawCar(canvas, redX, laneBottom - std::max(2, h / 60), carLength, {220, 40, 40});

    // the title drops in during the first half second
    const int scale = std::max(2, w / 48);
    const double drop = std::min(1.0, t / 0.5);
    // At t = 0 the title is 8 * scale above the top edge, enough to hide its seven rows and the
    // shadow. From half a second on it rests at h / 16.
    const int titleY = static_cast<int>(-8 * scale + drop * (h / 16 + 8 * scale));
    drawText(canvas, "TORVEX", (w - textWidth("TORVEX", scale)) / 2, titleY, scale, {250, 200, 40}, {90, 30, 10});
    const int small = std::max(1, scale / 2);
    if (t >= 0.5) {
        drawText(canvas, "VELMORINE", (w - textWidth("VELMORINE", small)) / 2, titleY + 9 * scale, small,
                 {235, 235, 245}, {20, 20, 40});
    }
}

// Either both files are filled and error is empty, or error tells what failed and both files stay
// empty.
struct Encoded {
    Bytes msmpeg4v2;
    Bytes h263;
    std::string error;
};

Encoded encodeBoth() {
    const RgbaVideo large = titleVideoPictures(320, 240, 15, 4.0);
    const RgbaVideo small = titleVideoPictures(128, 96, 15, 3.0);
    Encoded result;
    std::vector<Bytes> files;
    // The files come back in the order of the list, so the indices below must follow it. The list
    // holds pointers to the two local videos, which have to outlive the call.
    if (encodeAvi({{&large, VideoCodec::MsMpeg4v2}, {&small, VideoCodec::H263}}, files, result.error)) {
        result.msmpeg4v2 = std::move(files[0]);
        result.h263 = std::move(files[1]);
    }
    return result;
}

}  // namespace

RgbaVideo titleVideoPictures(int width, int height, int framesPerSecond, double seconds) {
    RgbaVideo video;
    video.width = width;
    video.height = height;
    video.framesPerSecond = framesPerSecond;
    // Frame i shows the time i / framesPerSecond, so 4 seconds at 15 give 60 frames and the last
    // is at 59 / 15, not at 4. The frames lie one after another in pixels.
    const int frames = static_cast<int>(std::lround(seconds * framesPerSecond));
    for (int i = 0; i < frames; ++i) {
        Canvas canvas(width, height);
        drawFrame(canvas, static_cast<double>(i) / framesPerSecond);
        video.pixels.insert(video.pixels.end(), canvas.pixels().begin(), canvas.pixels().end());
    }
    return video;
}

bool titleVideoAvi(VideoCodec codec, Bytes& out, std::string& error) {
    // Both videos are encoded on the first call, whichever codec is asked for, and later calls
    // copy the kept result. A failure is kept as well and not tried again.
    static const Encoded encoded = encodeBoth();
    error = encoded.error;
    out = codec == VideoCodec::H263 ? encoded.h263 : encoded.msmpeg4v2;
    // Success is judged by the message alone, so encodeAvi() must set one whenever it returns
    // false.
    return error.empty();
}

void addTitleVideo(SampleGame& game) {
    Bytes avi;
    std::string error;
    if (!titleVideoAvi(VideoCodec::MsMpeg4v2, avi, error)) {
        game.errors.push_back("title video: " + error);
        return;
    }
    // The size and rate in this description repeat the numbers in encodeBoth() and have to change
    // with them.
    game.add(Place::Archive, "videos\\title.avi", "title video (msmpeg4v2, 320x240, 15 pictures a second)",
             std::move(avi), ZipMethod::Stored);
}

}  // namespace tvx::sampledata
