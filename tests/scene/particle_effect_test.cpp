// Particle effects: the sample smoke package, the generator's first draw,
// spawning (one per update, the oldest reused, an empty pool beside a full
// one), spreads out of range, motion, drawing between two states, lifetimes,
// the failures of loading, and updating and drawing without allocating.

#include "scene/particle_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alloc_counter.h"
#include "discarding_renderer.h"
#include "level_writer.h"
#include "mesh_shapes.h"
#include "recording_renderer.h"
#include "sample_world.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

namespace qvt = sampledata::qvt;
using tvx::test::RecordingRenderer;

// A particle model whose animation lasts `frames` (none: 0).
sampledata::Bytes particleModel(double frames) {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root("P", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t node = b.node("PUFF", root, qvt::Transform{});
    // With 0 the node gets no keys and its animation value is left as the builder made it. P0.QVT
    // depends on that to load with a lifetime of 0.
    if (frames > 0) {
        b.animate(node, {{0, qvt::Transform{}}, {frames, qvt::translation({0, 1, 0})}});
        b.chunk(node).animationValue = frames;
    }
    b.instance("PUFF_MESH", node, b.mesh("PUFF", sampledata::plainBox({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 0)),
               qvt::Transform{});
    return b.write();
}

// The cache is built from pointers to the renderer and the world's vfs, so it is declared after
// both: members are constructed in order and destroyed in reverse, which keeps the two alive for
// as long as the cache.
struct Fixture {
    tvx::test::SampleWorld world;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &world.vfs};

    Fixture() {
        world.archive->add("P100.QVT", particleModel(100));
        world.archive->add("P0.QVT", particleModel(0));
    }
    // "pkg\<name>" with one particle system per entry, each on a node at `at`.
    void addPackage(const std::string& name, const std::vector<qvt::ParticleData>& systems,
                    const qvt::Float3& at = {0, 0, 0}) {
        qvt::LevelBuilder b;
        const std::uint32_t root = b.root("FX", {0, 0, 0}, {0, 0, 0});
        b.packageRoot(name, "FX");
        // Each system gets a node of its own under FX, and emitters come out in the order of this
        // list, so tests can index them by position.
        for (std::size_t i = 0; i < systems.size(); ++i) {
            b.particleEntity("SYSTEM_" + std::to_string(i), b.node("AT_" + std::to_string(i), root, qvt::translation(at)),
                             systems[i]);
        }
        world.archive->add("pkg\\" + name, b.write());
    }
    std::unique_ptr<ParticleEffect> load(const std::string& name) {
        std::string error;
        auto effect = loadPackage(cache, name, error);
        // An ASSERT cannot be used in a function that returns a value, so a failed load is only
        // recorded here and a null pointer may come back. Callers check the result before they
        // dereference it.
        EXPECT_TRUE(effect) << error;
        return effect;
    }
};

// A speed of 10 in the file becomes a starting speed of 2 in the effect, the number the velocity
// checks below expect. The interval of 1 and the 100 frame model are what the timing checks count
// on, unless a test overrides them.
qvt::ParticleData system(std::uint32_t count, float tilt = 0, float turn = 0, const char* model = "P100.QVT") {
    qvt::ParticleData p;
    p.model = model;
    p.count = count;
    p.interval = 1;
    p.speed = 10;
    p.spreadTilt = tilt;
    p.spreadTurn = turn;
    return p;
}

// The product is already below the modulus, so it is the new state unchanged. An rng equal to this
// value means exactly one draw since loading, and 12345 means none.
constexpr std::uint32_t kFirstDraw = 595905495;  // 48271 x 12345 mod 2147483647

TEST(ParticleEffect, SampleSmoke) {
    Fixture f;
    const auto smoke = f.load("FX_PEELOUTSMOKE_01_PKG.PKG");
    ASSERT_TRUE(smoke);
    ASSERT_EQ(smoke->emitters.size(), 1u);
    const Emitter& e = smoke->emitters[0];
    EXPECT_EQ(e.modelName, "FX_SMOKEPUFF_01.QVT");
    EXPECT_EQ(e.poolSize, 24u);
    EXPECT_EQ(e.particles.size(), 24u);
    EXPECT_EQ(e.interval, 1.5f);
    EXPECT_EQ(e.lifetime, 45) << "the puff's animation, in frames";
    EXPECT_EQ(e.emitterMatrix[13], 0.04f);
    EXPECT_TRUE(smoke->emitting);
    EXPECT_EQ(smoke->rng, 12345u);
    ASSERT_TRUE(e.model);
    EXPECT_TRUE(e.model->scene.nodes.at(2).aligned) << "the puff faces the camera";

    // A puff every 2 frames at steps of a frame, living 45 frames.
    for (int frame = 0; frame < 60; ++frame) smoke->update(1);
    // The first update starts the clock and spawns come on updates 3, 5, up to 59. Those from
    // update 17 on are still younger than 45 at the end, which makes 22, so the pool of 24 never
    // has to reuse a living puff.
    EXPECT_EQ(smoke->liveCount(), 22u);
}

TEST(ParticleEffect, FirstDrawAndStraightUp) {
    Fixture f;
    f.addPackage("UP.PKG", {system(4, 30)}, {1, 2, 3});
    const auto effect = f.load("UP.PKG");
    ASSERT_TRUE(effect);
    // The basis is twice unit length on purpose: the checks below show that it reaches the
    // particle as given but scales neither its speed nor its offset from the emitter.
    effect->setEmitter(test::translation(10, 0, 0), {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}});
    EXPECT_EQ(effect->rng, kFirstDraw) << "one draw: tilt 30, no turn";
    const Particle& p = effect->emitters[0].particles[0];
    EXPECT_FALSE(p.dead);
    // 595905495 mod 30 - 15 = 0 degrees: along the emitter's up axis.
    EXPECT_NEAR(p.velocity[0], 0, 1e-6f);
    EXPECT_FLOAT_EQ(p.velocity[1], 10 * 0.2f);
    EXPECT_NEAR(p.velocity[2], 0, 1e-6f);
    // The package node at (1, 2, 3) has its z negated on loading and is then added to the
    // emitter's place: 10 + 1, 0 + 2, 0 - 3.
    EXPECT_EQ(p.position, (Float3{11, 2, -3}));
    EXPECT_EQ(p.basis[1], (Float3{0, 2, 0}));
    EXPECT_TRUE(effect->basisSet);
    ASSERT_TRUE(p.instance);
    EXPECT_EQ(p.instance->model, effect->emitters[0].model);

    // No spreads: no draws at all.
    f.addPackage("STILL.PKG", {system(4)});
    const auto still = f.load("STILL.PKG");
    ASSERT_TRUE(still);
    still->setEmitter(Mat4{}, kIdentityBasis);
    EXPECT_EQ(still->rng, 12345u);
    EXPECT_FLOAT_EQ(still->emitters[0].particles[0].velocity[1], 2);
}

TEST(ParticleEffect, OneSpawnPerUpdateAndTheOldestReused) {
    Fixture f;
    qvt::ParticleData slow = system(3);
    slow.interval = 2;
    f.addPackage("SLOW.PKG", {slow});
    const auto effect = f.load("SLOW.PKG");
    ASSERT_TRUE(effect);
    // The first update starts the clock; a spawn comes once more than the
    // interval has passed, at most one per update.
    std::vector<std::size_t> counts;
    for (const double dt : {1.0, 1.0, 1.0, 1.0, 50.0, 50.0}) {
        effect->update(dt);
        counts.push_back(effect->liveCount());
    }
    // Updates four, five and six spawn. A newborn also ages by the step that made it, so the one
    // from the fifth update is at 50 at once and reaches 100 in the sixth, together with the death
    // of the first. The 1 left is the sixth update's own spawn.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 0, 1, 2, 1})) << "both die at age 100";

    // A full pool gives its oldest particle, keeping the slot's instance.
    const auto pool = f.load("SLOW.PKG");
    // Stops update from spawning, while setEmitter still spawns one particle per call. Births
    // therefore fall exactly at times 1, 2, 3 and 4.
    pool->emitting = false;
    std::vector<const ModelInstance*> instances;
    for (int i = 0; i < 3; ++i) {
        pool->update(1);
        pool->setEmitter(Mat4{}, kIdentityBasis);
        instances.push_back(pool->emitters[0].particles[static_cast<std::size_t>(i)].instance.get());
    }
    EXPECT_EQ(pool->liveCount(), 3u);
    pool->update(1);
    pool->setEmitter(Mat4{}, kIdentityBasis);
    const auto& particles = pool->emitters[0].particles;
    EXPECT_EQ(particles[0].birthTime, 4) << "the oldest, born at 1, was taken";
    EXPECT_EQ(particles[0].age, 0);
    // The same pointer shows that the slot's instance is reused rather than made again, which the
    // allocation test at the end also relies on.
    EXPECT_EQ(particles[0].instance.get(), instances[0]);
    EXPECT_EQ(particles[1].birthTime, 2);
}

TEST(ParticleEffect, AnEmptyPoolBesideAFullOneCannotSpawn) {
    Fixture f;
    // The empty system has both spreads set, so if it drew at all the generator would move past
    // its first value.
    f.addPackage("PAIR.PKG", {system(0, 30, 30), system(2, 30)});
    const auto effect = f.load("PAIR.PKG");
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->emitters.size(), 2u);
    EXPECT_TRUE(effect->emitters[0].particles.empty());
    effect->setEmitter(Mat4{}, kIdentityBasis);
    EXPECT_EQ(effect->rng, kFirstDraw) << "the empty emitter drew nothing";
    EXPECT_EQ(effect->liveCount(), 1u);
    // Ten frames in all is far below the lifetime of 100, so the count is held at 2 by the size of
    // the pool and not by deaths.
    for (int i = 0; i < 5; ++i) effect->update(2);
    EXPECT_EQ(effect->liveCount(), 2u);
    ASSERT_TRUE(f.renderer.beginFrame({0, 0, 0, 1}));
    effect->draw(test::contextAt(f.renderer, {0, 0, 10}), 1);
    f.renderer.endFrame();
    EXPECT_EQ(f.renderer.frames().back().draws.size(), 2u);
    // The fourth component counts the particles drawn, the divisor for turning the summed
    // positions into an average.
    EXPECT_EQ(effect->positionSum[3], 2);
}

TEST(ParticleEffect, SpreadsOutOfRange) {
    Fixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.addPackage("ODD.PKG", {system(1, -5, nan), system(1, 1e12f)});
    const auto effect = f.load("ODD.PKG");
    ASSERT_TRUE(effect);
    effect->setEmitter(Mat4{}, kIdentityBasis);
    EXPECT_EQ(effect->rng, kFirstDraw) << "below 0 and NaN count as 0; only the huge tilt drew";
    EXPECT_FLOAT_EQ(effect->emitters[0].particles[0].velocity[1], 2) << "straight up";
    // The huge tilt is the largest 32-bit count: (r mod 4294967295) - 2147483647 degrees.
    const double a = (static_cast<double>(kFirstDraw) - 2147483647.0) * 3.14159265358979323846 / 180;
    // The draw is smaller than 4294967295, so the angle is 595905495 - 2147483647 = -1551578152
    // degrees, the same direction as -112. That gives a y of about -0.75 and a z of about 1.85. In
    // radians it is some 27 million, where a float moves in steps of 2, so the angle needs double
    // precision to match this closely.
    const Float3& v = effect->emitters[1].particles[0].velocity;
    EXPECT_NEAR(v[0], 0, 1e-6f);
    EXPECT_NEAR(v[1], 2 * std::cos(a), 1e-4);
    EXPECT_NEAR(v[2], -2 * std::sin(a), 1e-4);
}

TEST(ParticleEffect, MotionAndDrawingBetweenStates) {
    Fixture f;
    qvt::ParticleData drive = system(1);
    drive.acceleration = {0, 100, 50};
    f.addPackage("DRIVE.PKG", {drive});
    const auto effect = f.load("DRIVE.PKG");
    ASSERT_TRUE(effect);
    effect->setEmitter(test::translation(1, 2, 3), {{{1, 0, 0}, {0, 3, 0}, {0, 0, 1}}});
    // The pool has a single slot, so another spawn would overwrite the particle being measured.
    effect->emitting = false;
    effect->update(2);
    // h = 0.2; the drive is 0.01 of the file's, z negated.
    const Particle& p = effect->emitters[0].particles[0];
    EXPECT_EQ(p.prevPosition, (Float3{1, 2, 3}));
    // The drive builds up the acceleration, that changes the velocity, and the new velocity moves
    // the particle. For y: 100 x 0.01 x 0.2 = 0.2, then 2 + 0.2 x 0.2 = 2.04, then 2 + 0.2 x 2.04
    // = 2.408. Moving by the old velocity would give 2.4.
    EXPECT_FLOAT_EQ(p.accel[1], 0.2f);
    EXPECT_FLOAT_EQ(p.accel[2], -0.1f);
    EXPECT_FLOAT_EQ(p.velocity[1], 2 + 0.2f * 0.2f);
    EXPECT_FLOAT_EQ(p.velocity[2], 0.2f * -0.1f);
    EXPECT_FLOAT_EQ(p.position[1], 2 + 0.2f * (2 + 0.2f * 0.2f));
    EXPECT_EQ(p.age, 2);
    EXPECT_EQ(p.prevAge, 0);

    // Returns a copy of the matrix, so an earlier result survives the next draw, which rewrites
    // the same instance.
    const auto drawAt = [&](double fraction) {
        EXPECT_TRUE(f.renderer.beginFrame({0, 0, 0, 1}));
        effect->draw(test::contextAt(f.renderer, {0, 0, 20}), fraction);
        f.renderer.endFrame();
        return p.instance->baseMatrix;
    };
    const Mat4 before = drawAt(0);
    EXPECT_EQ((Float3{before[12], before[13], before[14]}), p.prevPosition);
    EXPECT_EQ(p.instance->time, 0);
    EXPECT_EQ(before[5], 3) << "the basis";
    EXPECT_EQ(before[15], 1);
    const Mat4 after = drawAt(1);
    EXPECT_EQ((Float3{after[12], after[13], after[14]}), p.position);
    EXPECT_EQ(p.instance->time, 2);
    // The sum starts afresh with each draw: this is the second one, yet the count is still 1.
    EXPECT_EQ(effect->positionSum, (std::array<float, 4>{p.position[0], p.position[1], p.position[2], 1}));
    drawAt(0.5);
    EXPECT_EQ(p.instance->time, 1);
    EXPECT_FLOAT_EQ(effect->positionSum[1], (p.position[1] + p.prevPosition[1]) / 2);
}

TEST(ParticleEffect, ParticlesOfAModelWithoutAnimationLiveOneUpdate) {
    Fixture f;
    f.addPackage("BLINK.PKG", {system(2, 0, 0, "P0.QVT")});
    const auto effect = f.load("BLINK.PKG");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->emitters[0].lifetime, 0);
    effect->setEmitter(Mat4{}, kIdentityBasis);
    EXPECT_EQ(effect->liveCount(), 1u);
    effect->emitting = false;
    effect->update(0.5);
    EXPECT_EQ(effect->liveCount(), 0u);
    // The particle starts upwards at speed 2, so an unchanged position shows that the lifetime
    // check comes before the motion.
    EXPECT_EQ(effect->emitters[0].particles[0].position, (Float3{0, 0, 0})) << "not moved";
}

TEST(ParticleEffect, LoadingFailures) {
    Fixture f;
    std::string error;
    EXPECT_FALSE(loadPackage(f.cache, "NOPE.PKG", error));
    EXPECT_EQ(error, "NOPE.PKG: not found");
    // The first system is sound and only the second names a missing model: one bad system fails
    // the whole package, and the error names the model, not the package.
    f.addPackage("GHOST.PKG", {system(2), system(2, 0, 0, "ghost.qvt")});
    EXPECT_FALSE(loadPackage(f.cache, "GHOST.PKG", error));
    EXPECT_EQ(error, "ghost.qvt: not found");
    f.world.archive->add("pkg\\BROKEN.PKG", {0, 1, 2, 3});
    EXPECT_FALSE(loadPackage(f.cache, "BROKEN.PKG", error));
    // Only the presence of a message is checked, as its wording belongs to the reader of the
    // format.
    EXPECT_FALSE(error.empty());
    // Found under its own name first.
    f.world.archive->add("fx\\MINE.PKG", *f.world.vfs.read("pkg/FX_PEELOUTSMOKE_01_PKG.PKG"));
    EXPECT_TRUE(loadPackage(f.cache, "fx/MINE.PKG", error));
}

TEST(ParticleEffect, UpdatingAndDrawingAllocateNothingOnceThePoolIsUsed) {
    tvx::test::SampleWorld world;
    // The recording renderer keeps its frames for inspection, which would itself add allocations
    // to the count.
    tvx::test::DiscardingRenderer renderer;
    AssetCache cache(&renderer, &world.vfs);
    std::string error;
    const auto smoke = loadPackage(cache, "FX_PEELOUTSMOKE_01_PKG.PKG", error);
    ASSERT_TRUE(smoke) << error;
    smoke->setEmitter(Mat4{}, kIdentityBasis);
    // Made once outside the lambda, so that building the context is not part of what is measured.
    const DrawContext context = test::contextAt(renderer, {0, 1, 5});
    const auto frame = [&] {
        smoke->update(1);
        smoke->draw(context, 0.5);
    };
    for (int i = 0; i < 60; ++i) frame();  // every slot has had its instance made
    const std::size_t before = tvx::test::heapAllocations();
    // 120 frames span more than two lifetimes of 45, so deaths and spawns into used slots are
    // measured too, not just motion. The counter is a running total, hence the difference.
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(tvx::test::heapAllocations() - before, 0u);
}

}  // namespace
}  // namespace tvx::scene
