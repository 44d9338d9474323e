/*
 * Turns level files and the time of day into lighting values. One part reads a level's row from
 * two tables that are matched by row number. The rest is pure functions chained by elevation: an
 * hour gives the sun's elevation, and the elevation gives the tint, the sun's colour and
 * direction, and the strength of the lamps. That strength is then passed on to the function that
 * turns the nearest lamp heads into spot lights. Nothing is kept between calls except the scratch
 * list the caller owns.
 */
#include "scene/level_lighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ascii.h"
#include "core/ini_table.h"
#include "core/vfs.h"
#include "scene/level.h"

namespace tvx::scene {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr float kRadiansPerDegree = 0.017453292f;

// Clamped to 0..1; NaN gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

Float3 scaled(const std::string& r, const std::string& g, const std::string& b) {
    return {core::toFloat(r) * kTableColourScale, core::toFloat(g) * kTableColourScale,
            core::toFloat(b) * kTableColourScale};
}

struct DaylightKey {
    float elevation;
    Daylight light;
};

// Sorted by elevation. The five inner elevations are repeated as the bounds in daylightAt, so a
// key added or moved here must be changed there too, or the blend uses the wrong pair.
constexpr DaylightKey kDaylight[] = {
    {-90, {{0.10f, 0.12f, 0.22f}, {0, 0, 0}}},  {-8, {{0.12f, 0.14f, 0.26f}, {0, 0, 0}}},
    {-2, {{0.32f, 0.27f, 0.38f}, {0, 0, 0}}},   {3, {{0.85f, 0.58f, 0.45f}, {1, 0.55f, 0.30f}}},
    {12, {{1, 0.88f, 0.78f}, {1, 0.85f, 0.70f}}}, {25, {{1, 1, 1}, {1, 1, 1}}},
    {90, {{1, 1, 1}, {1, 1, 1}}},
};

}  // namespace

LightingConfig loadLightingConfig(const core::Vfs& vfs, std::string_view levelFileName) {
    LightingConfig out;
    const std::string base = baseName(levelFileName);
    const auto specularity = vfs.readText("cfg/Specularity.ini");
    if (!specularity) return out;
    core::IniTable table;
    table.parse(*specularity, "\t", false);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const std::string& level = table.cell(i, 0);
        // The length test is cheap and rejects most rows before the comparison that ignores case.
        if (level.size() != base.size() || !core::equalsNoCase(level, base)) continue;
        out.found = true;
        out.specularColor = scaled(table.cell(i, 1), table.cell(i, 2), table.cell(i, 3));
        out.specularPower = table.cellFloat(i, 4);
        out.specularTexture = table.cell(i, 5);
        if (const auto ambients = vfs.readText("cfg/ambients.ini")) {
            core::IniTable rows;
            rows.parse(*ambients, "\t", false);
            // The same i indexes both tables, so their rows must stay in the same order. If the
            // second file cannot be read, ambient stays zero while found is already true.
            out.ambient = scaled(rows.cell(i, 1), rows.cell(i, 2), rows.cell(i, 3));
        }
        break;
    }
    return out;
}

float sunElevation(double hour) {
    return static_cast<float>(std::sin((hour - 6) / 24 * 2 * kPi)) * 65;
}

Daylight daylightAt(float e) {
    std::size_t k = 0;  // the interval from key k to key k + 1
    for (const float low : {-8.0f, -2.0f, 3.0f, 12.0f, 25.0f}) {
        if (e > low) ++k;
    }
    const DaylightKey& a = kDaylight[k];
    const DaylightKey& b = kDaylight[k + 1];
    // The clamp holds the end keys for elevations outside -90 to 90.
    const float j = clamp01((e - a.elevation) / (b.elevation - a.elevation));
    Daylight out;
    for (std::size_t c = 0; c < 3; ++c) {
        out.tint[c] = a.light.tint[c] + (b.light.tint[c] - a.light.tint[c]) * j;
        out.sun[c] = a.light.sun[c] + (b.light.sun[c] - a.light.sun[c]) * j;
    }
    return out;
}

float smoothstep01(float v) { return v * v * (3 - 2 * v); }

float lampFactor(float e) {
    const float s = clamp01((e + 6) / 12);
    // Stretches the middle of the first curve so that the lamps reach full strength early. At e =
    // 0, s is 0.5, k is 0.25 / 0.35 = 0.71 and the result is about 0.80.
    const float k = clamp01((1 - smoothstep01(s) - 0.25f) / 0.35000002f);
    return smoothstep01(k);
}

float lampIntensityAt(double hour) {
    const float s = clamp01((static_cast<float>(std::sin((hour - 6) / 24 * 2 * kPi)) * 65 + 6) / 12);
    return 1 - smoothstep01(s);
}

// The turn is measured from the heading of `current`, so passing an earlier result back in would
// add the turns up. At 18 hours the heading has turned by 6 x 7.5 = 45 degrees.
Float3 sunDirectionAt(const Float3& current, double hour, float e) {
    float hx = current[0], hz = current[2];
    const float length = std::sqrt(hx * hx + hz * hz);
    if (length > 1e-4f) {
        hx /= length;
        hz /= length;
    } else {
        // A vertical `current` has no heading to turn, and dividing by its length would blow up,
        // so -z stands in.
        hx = 0;
        hz = -1;
    }
    const float a = static_cast<float>(hour - 12) * 7.5f * kRadiansPerDegree;
    const float b = std::max(1.0f, e) * kRadiansPerDegree;
    const Float3 d{(std::cos(a) * hx - std::sin(a) * hz) * std::cos(b), -std::sin(b),
                   (std::sin(a) * hx + std::cos(a) * hz) * std::cos(b)};
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / n, d[1] / n, d[2] / n};
}

void appendLampLights(const std::vector<Float3>& heads, const Float3& camera, float factor,
                      std::vector<render::SpotLight>& lights, std::vector<std::pair<float, std::size_t>>& order) {
    // Signed, so that a list already over the limit gives a negative number instead of wrapping to
    // a huge one.
    const auto free = static_cast<std::ptrdiff_t>(render::kMaxSpotLights) - static_cast<std::ptrdiff_t>(lights.size());
    if (free <= 0 || heads.empty()) return;
    const std::size_t count = std::min(heads.size(), static_cast<std::size_t>(free));
    order.clear();
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const Float3& h = heads[i];
        const float dx = h[0] - camera[0], dy = h[1] - camera[1], dz = h[2] - camera[2];
        order.emplace_back(dx * dx + dy * dy + dz * dz, i);
    }
    // One more than needed is sorted, because the nearest head left out sets the fade distance.
    const std::size_t sorted = std::min(count + 1, heads.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end());
    const float left = count < heads.size() ? std::sqrt(order[count].first) : std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const float d = std::sqrt(order[i].first);
        // Full strength up to 0.75 of `left`, then down to zero at `left`, so a lamp is already
        // dark when it swaps places with the one left out. With left = 40, a head at 35 gets half:
        // 0.5 x 1.8 x factor. When none is left out, `left` is so large that no lamp fades.
        const float q = (1 - smoothstep01(clamp01((d - 0.75f * left) / (left - 0.75f * left)))) * factor * 1.8f;
        render::SpotLight light;
        light.position = heads[order[i].second];
        light.direction = {0, -1, 0};
        light.color = {q, 0.78f * q, 0.5f * q};
        light.range = 12;
        light.cosInner = 0.6f;
        light.cosOuter = 0.15f;
        lights.push_back(light);
    }
}

}  // namespace tvx::scene
