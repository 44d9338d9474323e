// The race view's particle effects, skid marks and cameras.

#include <algorithm>
#include <cmath>

#include "assets/qvt_scene.h"
#include "core/log.h"
#include "race/race_view.h"
#include "race/view_math.h"
#include "scene/asset_cache.h"
#include "scene/model.h"

namespace tvx::race {

namespace {

using scene::Camera;

constexpr float kFov = 0.87266463f;       // 50 degrees
constexpr float kOrbitFov = 1.134464f;    // 65 degrees
constexpr float kNear = 0.05f, kFar = 10000;
constexpr Float3 kUp{0, 1, 0};
constexpr double kDegrees = 3.14159265358979323846 / 180;

using namespace view_math;

// The interpolation runs in double and each component is narrowed to float only at the end.
Float3 lerp3(const Float3& a, const Float3& b, double alpha) {
    return {static_cast<float>(lerp(a[0], b[0], alpha)), static_cast<float>(lerp(a[1], b[1], alpha)),
            static_cast<float>(lerp(a[2], b[2], alpha))};
}
// Replaces only the lens of a copy, so position and orientation stay the caller's. Every return of
// camera() goes through here, which keeps the clip range the same whichever camera is chosen.
Camera lensed(Camera c, float fov) {
    c.fovY = fov;
    c.near = kNear;
    c.far = kFar;
    return c;
}

constexpr std::array<const char*, 4> kTireNodes{"TIRE_FRONT_LEFT", "TIRE_FRONT_RIGHT", "TIRE_BACK_LEFT",
                                                "TIRE_BACK_RIGHT"};

}  // namespace

// ---- loading --------------------------------------------------------------

void RaceView::loadEffects() {
    for (std::size_t i = 0; i < kRaceEffectCount; ++i) {
        std::string reason;
        // A package that fails to load leaves a null entry and the race goes on without that
        // effect; emitEffect tests for it.
        effects[i] = scene::loadPackage(*cache, kRaceEffectPackages[i], reason);
        if (!effects[i]) {
            core::logWarn("race: effect {}: {}", kRaceEffectPackages[i], reason);
            continue;
        }
        effects[i]->emitting = false;
        // Every particle's instance is made now, so that a race frame never
        // allocates one or its first matrices.
        for (scene::Emitter& emitter : effects[i]->emitters) {
            for (scene::Particle& particle : emitter.particles) {
                if (!emitter.model) continue;
                particle.instance = std::make_unique<scene::ModelInstance>(emitter.model);
                warmInstance(*particle.instance);
            }
        }
    }
}

// A missing model or node is passed over silently and leaves that entry at zero, which camera()
// takes as a camera at the car's origin.
void RaceView::loadCarCameras() {
    const std::shared_ptr<scene::Model> model = scene::loadModel(*cache, "Car_Cam.qvt");
    if (!model) return;
    const auto& nodes = model->scene.nodes;
    for (std::size_t n = 0; n < carCameras.size(); ++n) {
        const std::string name = "CAR_CAM_0" + std::to_string(n + 1);
        const assets::QvtNode* node = assets::findNode(nodes, name);
        if (!node) continue;
        // findNode gives a pointer into the node array, so its distance from the start is the
        // index nodeWorldMatrix wants.
        const Mat4 m = assets::nodeWorldMatrix(nodes, static_cast<std::int32_t>(node - nodes.data()));
        const Float3 t = column(m, 3);
        const double L = std::sqrt(static_cast<double>(t[0]) * t[0] + static_cast<double>(t[1]) * t[1] +
                                   static_cast<double>(t[2]) * t[2]);
        // Written as a negation so that a NaN length is rejected along with zero, before the
        // divisions below.
        if (!(L > 0)) continue;
        carCameras[n].distance = L;
        // The direction is split because camera() turns the z share with the car but leaves x and
        // y on the world axes. A node at (0, 3, 4) gives distance 5, forward 0.8 and offset (0,
        // 0.6, 0); with the car's Z axis at (0, 0, 1) the camera then sits at (0, 3, -4) from the
        // car.
        carCameras[n].forward = t[2] / L;
        carCameras[n].offset = {static_cast<float>(t[0] / L), static_cast<float>(t[1] / L), 0};
    }
}

void RaceView::loadSkidMarks() {
    std::string reason;
    const std::shared_ptr<scene::Model> model = scene::loadModel(*cache, "FX_Skidmark.QVT", &reason);
    if (!model) {
        core::logWarn("race: FX_Skidmark.QVT: {}", reason);
        return;
    }
    // A mark's lifetime is the length of the model's animation.
    skidLifetime = model->animationLength;
    skidInstance = std::make_unique<scene::ModelInstance>(model);
    warmInstance(*skidInstance);
    // The whole pool is made here with every mark free. When the model is missing the pool stays
    // empty, and laySkidMarks then lays nothing.
    skidMarks.assign(kSkidMarkCount, SkidMark{});
}

// ---- effects ---------------------------------------------------------------

void RaceView::triggerEffects(CarSlot& slot, std::uint32_t events, bool nitro, bool wheelie, bool burnout, bool blown,
                              double dt) {
    if ((events & static_cast<std::uint32_t>(CarEvent::ShiftedUp)) != 0) {
        for (const char* tyre : kTireNodes) emitEffect(RaceEffect::PeelOutSmoke, slot, tyre, 1.0);
    }
    // Adds dt to the slot's one timer and fires at both nodes once the period is reached. The
    // timer restarts from 0 without the remainder: at dt 0.02 and period 0.05 the third call fires
    // at 0.06. Time gathered under one effect counts for the next, so 0.5 s built up in a wheelie
    // makes nitro smoke fire at once.
    const auto periodic = [&](double period, RaceEffect effect, const char* a, const char* b) {
        if (slot.effectTimer + dt >= period) {
            slot.effectTimer = 0;
            emitEffect(effect, slot, a, 1.0);
            emitEffect(effect, slot, b, 1.0);
        } else {
            slot.effectTimer += dt;
        }
    };
    // At most one of the three runs in a tick, nitro before wheelie before burnout.
    if (nitro) {
        periodic(0.05, RaceEffect::TailPipeSmoke, "BOOST_NODE_01", "BOOST_NODE_02");
    } else if (wheelie) {
        periodic(0.6, RaceEffect::PeelOutSmoke, "TIRE_BACK_LEFT", "TIRE_BACK_RIGHT");
    } else if (burnout) {
        periodic(0.05, RaceEffect::PeelOutSmoke, "TIRE_BACK_LEFT", "TIRE_BACK_RIGHT");
    }
    if (blown) {
        if (slot.effectTimer + dt >= 0.1) {
            slot.effectTimer = 0;
            // The empty node name puts the smoke at the car's origin instead of at a part.
            emitEffect(RaceEffect::BlackSmoke, slot, "", 1.0);
        } else {
            slot.effectTimer += dt;
        }
    }
}

void RaceView::emitEffect(RaceEffect effect, CarSlot& slot, std::string_view node, double alpha) {
    scene::ParticleEffect* fx = effects[static_cast<std::size_t>(effect)].get();
    if (!fx || !slot.car) return;
    scene::ModelInstance& body = *slot.car->body;
    const Mat4 m = carMatrix(slot, alpha);
    // The body must stand at this pose before a node is looked up, or the node's matrix would
    // belong to wherever the body was last placed. The base matrix is not put back afterwards.
    body.baseMatrix = m;
    Float3 point = column(m, 3);
    if (!node.empty()) {
        const std::int32_t n = body.findNode(node);
        // An unknown node emits nothing rather than falling back to the car's origin.
        if (n < 0) return;
        point = column(body.nodeWorldMatrix(n), 3);
    }
    Mat4 at;
    // Elements 12 to 14 are the translation. The emitter's matrix carries only the point; the
    // car's axes go to setEmitter separately.
    at[12] = point[0], at[13] = point[1], at[14] = point[2];
    fx->setEmitter(at, {column(m, 0), column(m, 1), column(m, 2)});
}

// ---- skid marks ------------------------------------------------------------

SkidMark& RaceView::newSkidMark() {
    // Takes the first free mark, or else the one with the greatest age, the earlier one on a tie.
    // The pool must not be empty, and the caller must set the age to 0 or more, otherwise the next
    // call hands out the same mark again.
    for (SkidMark& mark : skidMarks) {
        if (mark.age < 0) return mark;
    }
    auto oldest = skidMarks.begin();
    for (auto it = skidMarks.begin(); it != skidMarks.end(); ++it) {
        if (it->age > oldest->age) oldest = it;
    }
    return *oldest;
}

void RaceView::laySkidMarks(CarSlot& slot, bool skidding) {
    if (skidding && !skidMarks.empty() && slot.car) {
        scene::ModelInstance& body = *slot.car->body;
        const Mat4 m = carMatrix(slot, 1.0);
        body.baseMatrix = m;
        const Float3 ax = normalised(column(m, 0)), ay = normalised(column(m, 1)), az = normalised(column(m, 2));
        for (std::size_t tyre = 0; tyre < 2; ++tyre) {
            const std::int32_t node = body.findNode(tyre == 0 ? "TIRE_BACK_LEFT" : "TIRE_BACK_RIGHT");
            if (node < 0) continue;
            const Float3 p = column(body.nodeWorldMatrix(node), 3);
            Float3& last = slot.lastSkidPoint[tyre];
            // The first tick of a skid only notes where the tyre is, so no trail is drawn from the
            // end of the previous skid.
            if (!slot.wasSkidding) last = p;
            // Walks from the last mark towards the tyre in steps of 0.1, laying a mark at each. A
            // tyre 0.35 further on gets marks at 0.1, 0.2 and 0.3; the remaining 0.05 waits for
            // the next tick, so spacing does not depend on speed.
            for (float gap = length(sub(p, last)); gap > 0.1f; gap = length(sub(p, last))) {
                last = add(last, scale(sub(p, last), 0.1f / gap));
                SkidMark& mark = newSkidMark();
                // The height is fixed just above y = 0; the tyre's own height is not used for the
                // mark.
                mark.position = {last[0], 0.025f, last[2]};
                mark.axisX = ax;
                mark.axisY = ay;
                mark.axisZ = az;
                mark.age = 0;
            }
        }
    }
    // Noted even when nothing could be laid, because the next call tells the start of a skid by
    // it.
    slot.wasSkidding = skidding;
}

// ---- reset and cameras -----------------------------------------------------

void RaceView::reset(bool trackside) {
    tracksideCameras = trackside;
    for (CarSlot& slot : cars) {
        slot.pose = CarPose{};
        // The start marker's height holds unless the slot follows the ground, in which case
        // followGround works on the pose next.
        slot.pose.height = slot.start[13];
        if (slot.followGround) followGround(slot, slot.pose);
        // Both poses must agree, or the next frame would interpolate the car from its old place to
        // the start.
        slot.prevPose = slot.pose;
        slot.effectTimer = 0;
        slot.wasSkidding = false;
    }
    for (SkidMark& mark : skidMarks) mark.age = -1;
    const Mat4 m = carMatrix(cars[0], 1.0);
    // Behind the car, since it drives towards -Z of its matrix. This needs the poses reset above.
    eye = add(add(column(m, 3), scale(normalised(column(m, 2)), 3.1f)), Float3{0, 0.75f, 0});
    prevEye = startEye = prevStartEye = eye;
    target = prevTarget = column(m, 3);
    prevRoll = roll;
    startCamActive = false;
    clock = prevClock = 0;
    // A trackside reset keeps the chosen mode, which camera() still uses when no trackside camera
    // is near enough.
    if (!trackside) cameraMode = 0;
}

void RaceView::cycleCamera() {
    // Together with the next line the modes run 0, 1, 2, 0: chase, then the two car-mounted
    // cameras.
    cameraMode = (cameraMode + 1) % 5;
    if (cameraMode >= 3) cameraMode = 0;
}

void RaceView::stepCamera(const RaceSession& session, double dt) {
    // The last tick's values are saved before anything moves, as camera() draws between the two.
    prevEye = eye;
    prevRoll = roll;
    prevTarget = target;
    const Mat4 m = carMatrix(cars[0], 1.0);
    Float3 T = column(m, 3);
    if (cars[1].visible) {
        const Float3 d = sub(column(carMatrix(cars[1], 1.0), 3), T);
        const float L = length(d);
        // Shifts the aim halfway to the other car, by 2.5 at most: cars 4 apart give a shift of 2,
        // cars 20 apart one of 2.5.
        if (L > 0) T = add(T, scale(d, std::min(L, 5.0f) * 0.5f / L));
    }
    const Float3 Zn = normalised(column(m, 2));
    const Float3 h{eye[0] - T[0], 0, eye[2] - T[2]};
    const float hl = length(h);
    // With the eye straight above the aim there is no horizontal direction, so the car's Z axis,
    // which points backwards, is used.
    const Float3 dir = hl > 1e-6f ? scale(h, 1 / hl) : Zn;
    // Positive when the eye is in front of the car; the wanted place is then mirrored through the
    // aim, so the camera ends up behind.
    const float ahead = -(dir[0] * Zn[0] + dir[1] * Zn[1] + dir[2] * Zn[2]);
    Float3 desired = ahead > 0 ? sub(T, scale(dir, 5)) : add(T, scale(dir, 5));
    desired[1] = T[1] + 0.6f;
    const Float3 toward = sub(desired, eye);
    const float distance = length(toward);
    // Moves at most 2 units a tick and lands exactly when closer than that.
    if (distance > 0) eye = add(eye, scale(toward, std::min(distance, 2.0f) / distance));
    target = T;
    const Float3 look = sub(T, eye);
    const float lookLength = length(look);
    double goal = 0;
    if (lookLength > 0) {
        const Float3 w = scale(look, 1 / lookLength);
        // Proportional to the sine between the view and the car's axis, so it is 0 when looking
        // straight along the car and reaches the limit of 0.2 from a sine of 0.04.
        goal = std::clamp(5.0 * (w[2] * Zn[0] - w[0] * Zn[2]), -0.2, 0.2);
    }
    // The dead band is wider than the 0.01 step, so the roll settles instead of swinging about its
    // goal; from 0 towards 0.2 it rests near 0.19.
    if (goal > roll + 0.015) {
        roll += 0.01;
    } else if (goal < roll - 0.015) {
        roll -= 0.01;
    }
    prevStartEye = startEye;
    prevClock = clock;
    clock = session.flyoverTime;
    if (session.flyover) {
        if (session.over) {
            startCamActive = false;
        } else {
            if (const auto at = loadedLevel->nodeMatrixAt("STARTCAM", session.flyoverTime)) startEye = column(at->world, 3);
            // Stays set after the fly-over, which is what starts the glide to the chase position
            // below.
            startCamActive = true;
        }
    } else if (session.over || session.lights.green || !startCamActive) {
        startCamActive = false;
    } else {
        const Float3 d = sub(eye, startEye);
        const float D = length(d);
        if (D > dt) {
            // Covers the larger of 1 and D units a second, fast at first and slowing as it nears.
            // The floor of 1 lets it finish: once D is no more than dt, one step would reach the
            // eye and the glide ends.
            startEye = add(startEye, scale(d, static_cast<float>(std::max(1.0f, D) * dt) / D));
        } else {
            startCamActive = false;
        }
    }
}

// The orbit comes first, then the trackside or path cameras, then the car-mounted ones. A branch
// that finds no camera falls through, and the chase camera at the end always gives a picture.
Camera RaceView::camera(const RaceSession& session, double alpha) {
    const Float3 car0 = column(carMatrix(cars[0], alpha), 3);
    if (orbitActive) {
        const Float3 at = column(cars[0].start, 3);
        const double dy = orbitYaw - prevOrbitYaw;
        // Takes the short way round: from 350 to 10 degrees the difference of -340 becomes 20.
        const double yaw = (prevOrbitYaw + (dy - 360 * std::round(dy / 360)) * alpha) * kDegrees;
        const double pitch = lerp(prevOrbitPitch, orbitPitch, alpha) * kDegrees;
        // A sphere of radius 1.65 about the start point. Pitch is measured from straight up, so 90
        // degrees is level with the point, and yaw 0 lies on the -Z side.
        const Float3 from{static_cast<float>(at[0] + 1.65 * std::sin(yaw) * std::sin(pitch)),
                          static_cast<float>(at[1] + 1.65 * std::cos(pitch)),
                          static_cast<float>(at[2] - 1.65 * std::cos(yaw) * std::sin(pitch))};
        return lensed(Camera::lookAt(from, at, kUp), kOrbitFov);
    }
    if (tracksideCameras) {
        const std::vector<Camera> cameras = loadedLevel->cameras();
        const Camera* nearest = nullptr;
        // Only cameras closer than 1000 count; beyond that the selected car or chase camera is
        // used.
        float best = 1000;
        for (const Camera& c : cameras) {
            const float d = length(sub(column(c.world, 3), car0));
            if (d < best) {
                best = d;
                nearest = &c;
            }
        }
        if (nearest) return lensed(Camera::lookAt(column(nearest->world, 3), car0, kUp), kFov);
    } else if (session.outcome != RaceOutcome::Collision && session.outcome != RaceOutcome::Foul) {
        // Sampling the path at the interpolated clock keeps its motion smooth between ticks.
        const double t = lerp(prevClock, clock, alpha);
        const Float3 aim = lerp3(prevTarget, target, alpha);
        if (session.over || session.flyover) {
            if (const auto at = loadedLevel->nodeMatrixAt(session.over ? "ENDCAM" : "STARTCAM", t)) {
                return lensed(Camera::lookAt(column(at->world, 3), aim, kUp), kFov);
            }
        } else if (!session.lights.green && startCamActive) {
            return lensed(Camera::lookAt(lerp3(prevStartEye, startEye, alpha), aim, kUp), kFov);
        }
    }
    if (cameraMode == 1 || cameraMode == 2) {
        const CarCamera& c = carCameras[static_cast<std::size_t>(cameraMode - 1)];
        Mat4 m = carMatrix(cars[0], alpha);
        const Float3 Zn = normalised(column(m, 2));
        const Float3 v = sub(c.offset, scale(Zn, static_cast<float>(c.forward)));
        const float vl = length(v);
        // A camera that was not loaded gives a zero vector and stays at the car's origin, avoiding
        // a division by zero.
        if (vl > 0) {
            const Float3 at = add(column(m, 3), scale(v, static_cast<float>(c.distance) / vl));
            m[12] = at[0], m[13] = at[1], m[14] = at[2];
        }
        return lensed(Camera::fromMatrix(m), kFov);
    }
    Camera chase = Camera::lookAt(lerp3(prevEye, eye, alpha), lerp3(prevTarget, target, alpha), kUp);
    const auto r = static_cast<float>(lerp(prevRoll, roll, alpha));
    const float cr = std::cos(r), sr = std::sin(r);
    const Float3 X = column(chase.world, 0), Y = column(chase.world, 1);
    // Turns the right and up axes about the line of sight; both are computed from copies before
    // either is written back.
    const Float3 X2 = add(scale(X, cr), scale(Y, sr)), Y2 = sub(scale(Y, cr), scale(X, sr));
    for (int i = 0; i < 3; ++i) {
        chase.world[i] = X2[static_cast<std::size_t>(i)];
        chase.world[4 + i] = Y2[static_cast<std::size_t>(i)];
    }
    return lensed(chase, kFov);
}

}  // namespace tvx::race
