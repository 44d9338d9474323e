#pragma once
// Particle effects: an effect package of the retail game (a ".PKG" container
// with a zrPackageEntity root) turned into emitters, one per particle-system
// entity, each with a pool of at most 120 particles. A particle is a model
// instance of the emitter's particle model that flies from the emitter,
// shows its model at its age and dies when the model's animation is over.
// The effect's clock, the spawn interval and the particles' ages count
// animation frames, like the particle models' keys: callers step it by
// seconds x 30. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/camera.h"
#include "scene/draw_context.h"
#include "scene/mat4.h"
#include "scene/model.h"
#include "scene/model_instance.h"

namespace tvx::scene {

class AssetCache;

// Three columns.
using Basis = std::array<Float3, 3>;

inline constexpr Basis kIdentityBasis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr std::uint32_t kMaxParticles = 120;

struct Particle {
    bool dead = true;
    double birthTime = 0;  // effect time of the spawn
    double age = 0;
    double prevAge = 0;
    Float3 accel{0, 0, 0};
    Float3 velocity{0, 0, 0};
    Float3 position{0, 0, 0};  // renderer frame
    Float3 prevPosition{0, 0, 0};
    Basis basis = kIdentityBasis;
    std::unique_ptr<ModelInstance> instance;  // made on the slot's first use, then kept
};

struct Emitter {
    std::string modelName;
    std::uint32_t poolSize = 0;  // asked for; the pool holds at most kMaxParticles
    float interval = 0;          // frames between two spawns
    float speed = 0;
    float spreadTilt = 0;        // full ranges in degrees (whole degrees are used)
    float spreadTurn = 0;
    Float3 acceleration{0, 0, 0};  // as the file gives it (retail frame)
    float drag = 0;                // copied from the entity, not used
    Float3 drift{0, 0, 0};         // copied from the entity, not used
    Mat4 emitterMatrix;            // the entity node's world matrix, renderer frame
    std::shared_ptr<Model> model;
    double lifetime = 0;           // the model's animation length: particles die at this age
    double lastSpawn = -1;         // effect time of the last spawn; -1 until the first update
    std::vector<Particle> particles;
};

class ParticleEffect {
public:
    // Places the effect and gives new particles this basis; spawns one
    // particle on every emitter.
    void setEmitter(const Mat4& placement, const Basis& particleBasis);
    void setBasis(const Basis& particleBasis);
    // Advances the clock by dt frames: at most one spawn per emitter, then
    // every live particle ages and moves.
    void update(double dt);
    // Every live particle at `fraction` between its previous and current state.
    void draw(const DrawContext& context, double fraction);
    // Every draw item of the emitters' particle models (ModelInstance::forms).
    void forms(const DrawContext& context, std::vector<render::DrawItem>& out) const;
    std::size_t liveCount() const;
    // Starts one particle (the first dead one, else the oldest); an emitter
    // with an empty pool spawns nothing.
    void spawn(Emitter& emitter);

    std::vector<Emitter> emitters;
    Mat4 matrix;
    Basis basis = kIdentityBasis;
    bool basisSet = false;
    bool emitting = true;
    double time = 0;
    std::array<float, 4> positionSum{0, 0, 0, 0};  // x, y, z of the drawn particles and their count
    std::uint32_t rng = 12345;  // minimal standard generator, multiplier 48271, modulus 2^31 - 1

private:
    std::uint32_t nextRandom();
};

// The package `name` (read as given, else below "pkg/"); null with the
// reason in `error` ("<name>: not found", the reader's reason, or a
// particle model's).
std::unique_ptr<ParticleEffect> loadPackage(AssetCache& cache, std::string_view name, std::string& error);

}  // namespace tvx::scene
