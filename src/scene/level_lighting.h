#pragma once
// The lighting of a level beside its own lights: its row of the retail
// lighting tables (the paint highlight and the ambient light), and the
// time-of-day model: the sun's height, the tint of pre-lit colours and of
// the ambient light, the sun's colour, and the street lamps as cone lights.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/types.h"
#include "scene/camera.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::scene {

// A level's row of cfg/Specularity.ini and the row of cfg/ambients.ini with
// the same number.
struct LightingConfig {
    bool found = false;
    Float3 specularColor{0, 0, 0};
    float specularPower = 0;
    std::string specularTexture;  // an image path, used as written
    Float3 ambient{0, 0, 0};
};

// The table values 0 to 255 become colours with this single-precision factor
// (bits 0x3b8080c4), a little above 1/255: 255 gives 1.0000080.
inline constexpr float kTableColourScale = 0.0039216f;

// The rows whose first cell is the level file name (its base name, extension
// kept, compared ignoring case); all zero and not found without a row or a
// specularity table. Missing cells read as 0 or empty.
LightingConfig loadLightingConfig(const core::Vfs& vfs, std::string_view levelFileName);

// The sun's elevation in degrees at an hour of the day: -65 at midnight, 0
// at 6 and 18, 65 at noon.
float sunElevation(double hour);

// Tint of pre-lit colours, ambient and point lights, and the factors of the
// sun's colour, interpolated in the elevation between fixed keys.
struct Daylight {
    Float3 tint{1, 1, 1};
    Float3 sun{1, 1, 1};
};
Daylight daylightAt(float elevation);

// v x v x (3 - 2v).
float smoothstep01(float v);

// How strongly the street lamps burn at an elevation: 1 below about -0.8
// degrees, 0 from about 2.1 degrees up.
float lampFactor(float elevation);

// The lamp brightness for the owner's own use at an hour (1 at midnight, 0.5
// at 6, 0 at noon).
float lampIntensityAt(double hour);

// The sun's direction (the way sunlight travels) at an hour: the horizontal
// part of `current` turned by 7.5 degrees an hour from noon, lowered to the
// elevation (at least 1 degree).
Float3 sunDirectionAt(const Float3& current, double hour, float elevation);

// Appends a cone light for each of the nearest street-lamp heads, at most
// 16 - lights.size() of them, faded by their distance relative to the
// nearest head left out, at strength `factor`. `order` is scratch space
// (kept between frames so that nothing is allocated once it has grown).
void appendLampLights(const std::vector<Float3>& heads, const Float3& camera, float factor,
                      std::vector<render::SpotLight>& lights, std::vector<std::pair<float, std::size_t>>& order);

}  // namespace tvx::scene
