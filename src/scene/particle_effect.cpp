/*
 * Loads an effect package into emitters and runs their particles in fixed pools. loadPackage
 * builds the emitters, setEmitter places the effect, update moves the clock, spawns and
 * integrates, and draw blends the last two states into each particle's model instance. spawn
 * writes start position, velocity and basis into the particle, so later changes of the effect's
 * matrix or basis reach new particles only.
 */
#include "scene/particle_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/level_entities.h"
#include "core/vfs.h"
#include "scene/asset_cache.h"

namespace tvx::scene {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// Whole degrees of a spread as the file gives it: below 0 and NaN give 0,
// values beyond the 32-bit range the largest one.
std::uint32_t wholeDegrees(float value) {
    // The negated test also catches NaN. Both range tests must precede the cast, which is
    // undefined for a float outside the target range.
    if (!(value > 0)) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// An angle in degrees from a draw: (r mod t) - floor(t / 2).
double spreadAngle(std::uint32_t r, std::uint32_t t) {
    // For t = 30 the result runs from -15 to 14. The subtraction is signed because an unsigned one
    // would wrap below zero; t must not be 0.
    return static_cast<double>(static_cast<std::int64_t>(r % t) - static_cast<std::int64_t>(t / 2));
}

// The upper 3x3 of m applied to v.
Float3 rotate(const Mat4& m, const Float3& v) {
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
            m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

}  // namespace

std::uint32_t ParticleEffect::nextRandom() {
    // The product needs 64 bits before the modulo. From 12345 the first draw is 595905495; a state
    // of 0 would stay 0 for good.
    rng = static_cast<std::uint32_t>(std::uint64_t{48271} * rng % 2147483647u);
    return rng;
}

void ParticleEffect::spawn(Emitter& emitter) {
    if (emitter.particles.empty()) return;
    auto slot = std::find_if(emitter.particles.begin(), emitter.particles.end(), [](const Particle& p) { return p.dead; });
    if (slot == emitter.particles.end()) {
        // With no dead slot the particle born first is cut short and reused; on equal birth times
        // the lowest slot wins.
        slot = std::min_element(emitter.particles.begin(), emitter.particles.end(),
                                [](const Particle& a, const Particle& b) { return a.birthTime < b.birthTime; });
    }
    Particle& p = *slot;
    p.dead = false;
    p.birthTime = time;
    // Equal current and previous values keep a draw before the next update from blending with the
    // slot's former life.
    p.age = p.prevAge = 0;
    p.accel = {0, 0, 0};

    double a = 0, b = 0;
    // A zero spread takes no random number, so the spreads and the order of these two lines decide
    // which draws later particles get.
    if (const std::uint32_t t = wholeDegrees(emitter.spreadTilt); t != 0) a = spreadAngle(nextRandom(), t);
    if (const std::uint32_t u = wholeDegrees(emitter.spreadTurn); u != 0) b = spreadAngle(nextRandom(), u);
    a *= kRadiansPerDegree;
    b *= kRadiansPerDegree;
    // A unit vector: a tilts it away from local +Y and b turns it about that axis. Both 0 give (0,
    // 1, 0).
    const Float3 local{static_cast<float>(-std::sin(a) * std::sin(b)), static_cast<float>(std::cos(a)),
                       static_cast<float>(-std::sin(a) * std::cos(b))};
    const Float3 world = rotate(mat4Multiply(matrix, emitter.emitterMatrix), local);
    const float length = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
    // Dividing by the length keeps matrix scale out of the speed. Speed 10 gives a velocity of 2,
    // which update turns into 0.2 units per frame.
    const float scale = emitter.speed * 0.2f / length;
    p.velocity = {world[0] * scale, world[1] * scale, world[2] * scale};
    const Mat4& e = emitter.emitterMatrix;
    p.position = p.prevPosition = transformPoint(matrix, {e[12], e[13], e[14]});
    p.basis = basisSet ? basis : kIdentityBasis;
    // A recycled slot keeps its instance, which saves creating the dynamic meshes again.
    if (!p.instance) p.instance = std::make_unique<ModelInstance>(emitter.model);
}

void ParticleEffect::setEmitter(const Mat4& placement, const Basis& particleBasis) {
    matrix = placement;
    setBasis(particleBasis);
    for (Emitter& e : emitters) spawn(e);
}

void ParticleEffect::setBasis(const Basis& particleBasis) {
    basis = particleBasis;
    basisSet = true;
}

void ParticleEffect::update(double dt) {
    time += dt;
    const auto h = static_cast<float>(0.1 * dt);
    for (Emitter& e : emitters) {
        // Stops new spawns only; live particles still move and age in the loop below.
        if (!emitting) continue;
        if (e.lastSpawn < 0) e.lastSpawn = time;
        // The first update merely starts the interval. With interval 5 and dt 1 from time 0,
        // lastSpawn is 1 and the first spawn comes at 7, since 6 is the first difference above 5.
        if (time - e.lastSpawn > e.interval) {
            spawn(e);
            e.lastSpawn = time;
        }
    }
    for (Emitter& e : emitters) {
        // Z is negated to bring the file's left-handed vector into the renderer frame.
        const Float3 g{0.01f * e.acceleration[0], 0.01f * e.acceleration[1], -0.01f * e.acceleration[2]};
        for (Particle& p : e.particles) {
            if (p.dead) continue;
            p.prevAge = p.age;
            p.prevPosition = p.position;
            p.age += dt;
            if (p.age >= e.lifetime) {
                p.dead = true;
                continue;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                // Each line uses the value just updated. With g = 1 and dt = 1, two steps give
                // accel 0.1, 0.2, velocity 0.01, 0.03 and position 0.001, 0.004.
                p.accel[c] += h * g[c];
                p.velocity[c] += h * p.accel[c];
                p.position[c] += h * p.velocity[c];
            }
        }
    }
}

void ParticleEffect::draw(const DrawContext& context, double fraction) {
    // Restarted on each call; dividing x, y, z by the fourth value gives the centre, provided that
    // count is not 0.
    positionSum = {0, 0, 0, 0};
    const auto f = static_cast<float>(fraction);
    for (Emitter& e : emitters) {
        for (Particle& p : e.particles) {
            if (p.dead || !p.instance) continue;
            Mat4 m;
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 3; ++r) m[4 * c + r] = p.basis[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
                m[4 * c + 3] = 0;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const float at = p.position[c] * f + p.prevPosition[c] * (1 - f);
                m[12 + static_cast<int>(c)] = at;
                positionSum[c] += at;
            }
            m[15] = 1;
            positionSum[3] += 1;
            p.instance->baseMatrix = m;
            p.instance->setTime(p.prevAge + (p.age - p.prevAge) * fraction);
            p.instance->draw(context);
        }
    }
}

void ParticleEffect::forms(const DrawContext& context, std::vector<render::DrawItem>& out) const {
    for (const Emitter& e : emitters) {
        // A temporary instance is asked because pool slots have none before their first spawn.
        if (e.model) ModelInstance(e.model).forms(context, out);
    }
}

std::size_t ParticleEffect::liveCount() const {
    std::size_t n = 0;
    for (const Emitter& e : emitters) {
        n += static_cast<std::size_t>(std::count_if(e.particles.begin(), e.particles.end(), [](const Particle& p) { return !p.dead; }));
    }
    return n;
}

std::unique_ptr<ParticleEffect> loadPackage(AssetCache& cache, std::string_view name, std::string& error) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (cache.vfs) {
        bytes = cache.vfs->read(name);
        if (!bytes) bytes = cache.vfs->read("pkg/" + std::string(name));
    }
    if (!bytes) {
        error = std::string(name) + ": not found";
        return nullptr;
    }
    std::string reason;
    const std::optional<assets::LevelData> data = assets::readLevelEntities(*bytes, reason);
    if (!data) {
        error = reason;
        return nullptr;
    }
    auto effect = std::make_unique<ParticleEffect>();
    for (const assets::LevelEntity& entity : data->entities) {
        // Other entities are skipped, so a package without particle entities yields an effect with
        // no emitters, not null.
        if (!entity.particles) continue;
        const assets::EntityParticles& p = *entity.particles;
        Emitter e;
        e.modelName = p.modelPath;
        e.poolSize = p.particleCount;
        e.interval = p.value5703;
        e.speed = p.value5704;
        e.spreadTilt = p.value5708;
        e.spreadTurn = p.value5707;
        e.acceleration = p.vector5705;
        e.drag = p.value5709;
        e.drift = p.vector5706;
        if (entity.nodeIndex >= 0) {
            e.emitterMatrix = convertGameMatrix(assets::nodeWorldMatrix(data->scene.nodes, entity.nodeIndex), false);
        }
        e.model = loadModel(cache, e.modelName, &reason);
        // One missing model fails the whole package.
        if (!e.model) {
            error = reason;
            return nullptr;
        }
        e.lifetime = e.model->animationLength;
        e.particles.resize(std::min(e.poolSize, kMaxParticles));
        effect->emitters.push_back(std::move(e));
    }
    return effect;
}

}  // namespace tvx::scene
