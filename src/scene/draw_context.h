#pragma once
// What every draw of the scene receives: where to queue draw items, the
// frame's view, the specular highlight settings of the scene and the
// detail and texture choices.

#include <cstdint>

#include "scene/camera.h"
#include "scene/mat4.h"

namespace tvx::render {
class IRenderer;
}

namespace tvx::scene {

// Owned by whoever owns the scene (a level, a scene view).
struct SpecularSettings {
    std::uint32_t texture = 0;  // environment texture of glossy paint, 0 for none
    Float3 color{0, 0, 0};
    float power = 0;
};

struct DrawContext {
    render::IRenderer* renderer = nullptr;
    Mat4 view;                     // world to camera
    Float3 cameraPos{0, 0, 0};     // the translation of the camera's world matrix
    const SpecularSettings* specular = nullptr;
    std::int32_t lod = 0;          // 0 or less: by distance; n > 0 forces reduced model n (at most 4)
    float minMip = 0;              // 1 when the texture detail is low
    Float3 specularScale{1, 1, 1}; // per-channel factor on the specular colour
    bool anisotropic = true;       // copied into every draw item as its sampler flag
};

}  // namespace tvx::scene
