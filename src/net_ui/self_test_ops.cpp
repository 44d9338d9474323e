/*
 * Drives a two-player game from scripted steps, with the other player run by a test peer in this
 * process or by a separate process. A scenario builds a raceable career first, since that step
 * also drops any peer and resets the multiplayer record; it then starts a peer, waits for
 * conditions and compares what both sides hold. The waits render a frame between polls, because
 * the game's side advances only with its frames. The peer has its own thread, so once it is
 * launched its fields are read under its mutex, while the game's record is read without one.
 */
#include "net_ui/self_test_ops.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/log.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "net_ui/lobby_screen.h"
#include "net_ui/mp_state.h"
#include "net_ui/test_peer.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_setup.h"
#include "ui/menu_system.h"

namespace tvx::net_ui {

namespace {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

StepResult fail(std::string message) { return {false, std::move(message)}; }

// The one test peer; released at exit, which stops its thread.
std::shared_ptr<Peer>& activePeer() {
    // Returned by reference so that a step can replace or clear the peer. A step that keeps its
    // own copy of the pointer keeps that peer alive until it ends.
    static std::shared_ptr<Peer> peer;
    return peer;
}

// The set-up the running race was started with, or none.
const race::RaceSetup* runningRaceSetup() {
    // The result points into the running session, so use it at once or copy it. A mode without a
    // session gives null too.
    const race::RaceMode* mode = race::currentRaceMode();
    if (mode == nullptr || !mode->session) return nullptr;
    return &mode->session->setup;
}

// A boolean counts 0 or 1, a number is truncated toward zero; any other
// type raises the JSON library's type error.
std::uint32_t seedOf(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1u : 0u;
    // Negative seeds wrap modulo 2^32: -1 becomes 4294967295. Below, 2.9 becomes 2.
    if (value.is_number_integer()) return static_cast<std::uint32_t>(value.get<std::int64_t>());
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value.get<double>())));
}

// The strict comparison keeps the first of equally cheap cars: prices 900, 700, 700 give index 1.
// An empty lot also gives 0, so the result alone does not prove that a car exists.
std::int32_t cheapestLotCar(const game::Career& career) {
    std::int32_t best = 0;
    for (std::size_t i = 1; i < career.state.lot.size(); ++i) {
        if (game::carLotPrice(career.data(), career.state.lot[i]) <
            game::carLotPrice(career.data(), career.state.lot[static_cast<std::size_t>(best)])) {
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

std::int32_t cheapestPart(const game::GameData& data, const game::CatalogSlot& slot) {
    std::int32_t best = -1;
    for (const std::int32_t part : slot.partIndices) {
        // Indices outside the catalogue are skipped. If none is left the result stays -1, which
        // makeRaceable reports as a failure.
        if (part < 0 || static_cast<std::size_t>(part) >= data.parts.size()) continue;
        // The test for best < 0 must come first: it accepts the first valid part and keeps -1 from
        // being used as an index.
        if (best < 0 || data.parts[static_cast<std::size_t>(part)].price < data.parts[static_cast<std::size_t>(best)].price) {
            best = part;
        }
    }
    return best;
}

// Every required slot with a part that has life left; empty on success,
// else the failure.
std::string makeRaceable(const game::Career& career, game::OwnedCar& car) {
    const game::GameData& data = career.data();
    for (std::size_t slot = 0; slot < data.slots.size(); ++slot) {
        if (data.slots[slot].required == 0) continue;
        // Looked up afresh for each slot, because fitting a part further down may change car.parts
        // and make an earlier index or reference stale.
        const std::int32_t fitted = car.findSlotPart(data, static_cast<std::int32_t>(slot));
        if (fitted >= 0) {
            game::PartInstance& part = car.parts[static_cast<std::size_t>(fitted)];
            const game::CatalogPart* catalog = part.catalogPart(data);
            // Only a part at exactly 0 is restored, to its catalogue maximum; a worn part with
            // life left stays as it is. Without a catalogue entry the life stays 0 and no failure
            // is returned here, so opProfile still asks isCarRaceable at the end.
            if (part.life == 0 && catalog != nullptr) part.life = catalog->maxLife;
            continue;
        }
        const std::int32_t cheapest = cheapestPart(data, data.slots[slot]);
        if (cheapest < 0) return fmt::format("no part for needed slot {}", slot);
        car.fitPart(data, game::makePartInstance(data, cheapest));
    }
    return {};
}

StepResult opProfile(Context& context, const json& step) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (menus == nullptr || menus->career == nullptr) return fail("net_profile needs the menus and a career");
    game::Career& career = *menus->career;
    const std::uint32_t seed = seedOf(step.value("seed", json(1)));
    const std::string name = step.value("name", std::string("HOSTTEST"));
    // Set before newCareer, so that draws made from this generator while the career is built start
    // from the step's seed.
    career.rng().state = seed;
    career.newCareer(name);
    // An earlier scenario's peer and game end here, which is why net_peer_start has to come after
    // net_profile.
    activePeer().reset();
    mpState()->reset();
    if (career.buyLotCar(static_cast<std::uint32_t>(cheapestLotCar(career)), "Net Car") != game::CareerStatus::ok) {
        return fail("cannot buy a car");
    }
    career.ensureCarSelected();
    game::OwnedCar* car = career.state.currentCarRecord();
    if (car == nullptr) return fail("no current car after buying");
    if (const std::string reason = makeRaceable(career, *car); !reason.empty()) return fail(reason);
    if (!career.isCarRaceable(*car)) return fail("car still not raceable");
    std::string parts;
    for (const game::PartInstance& part : car->parts) {
        // Each part brings its own leading space, so two parts read " A(5) B(7)" after the car's
        // name and colon.
        parts += fmt::format(" {}({})", game::stringFromCharField(part.name), part.life);
    }
    return {true, fmt::format("car {}:{}", game::stringFromCharField(car->name), parts)};
}

StepResult opPeerStart(Context&, const json& step) {
    // The old peer is released before the new one is made, so its thread does not run beside the
    // new one's.
    activePeer().reset();
    auto peer = std::make_shared<Peer>();
    // Any mode other than "host" makes a peer that joins.
    peer->host = step.value("mode", std::string("join")) == "host";
    peer->name = step.value("name", std::string("Peer"));
    peer->ready = step.value("ready", true);
    peer->accel = step.value("accel", 8.0);
    peer->chat = step.value("chat", std::string());
    peer->start = step.value("start", false);
    peer->search = step.value("search", false);
    activePeer() = peer;
    // Launched last: the options above are written without the mutex, which holds only while the
    // peer's thread is not running yet.
    peer->launch();
    // Success means only that the peer was launched; whether it hosts or joins is found out with
    // net_peer_wait.
    return {true, ""};
}

// `snapshotsBefore`: the peer's count of snapshots when the wait began; for
// "snapshots", `count` more must have come.
bool conditionHolds(const Peer& peer, const std::string& until, std::uint64_t snapshotsBefore, std::uint64_t count) {
    // The caller must hold the peer's mutex. With 40 snapshots at the start and a count of 3, this
    // holds from 43 on; a count of 0 holds at once.
    if (until == "snapshots") return peer.snapshots >= snapshotsBefore + count;
    if (until == "hosting") return peer.hosting;
    if (until == "joined") return peer.joined;
    if (until == "lobby") return peer.uiLobby.has_value();
    if (until == "chat") return !peer.chatLines.empty();
    if (until == "left") return peer.left;
    if (until == "finished") return peer.finished;
    // "frames" and unknown words end up here, so the wait runs its full length; opPeerWait then
    // passes "frames" and fails the others.
    return false;
}

StepResult opPeerWait(Context& context, const json& step) {
    const std::shared_ptr<Peer> peer = activePeer();
    if (!peer) return fail("no peer");
    const std::string until = step.value("until", std::string("joined"));
    const std::int64_t frames = step.value("frames", std::int64_t{600});
    // Clamped before the cast, since -1 would otherwise become a huge unsigned count that is never
    // reached.
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(step.value("count", std::int64_t{1}), 0));
    std::uint64_t before = 0;
    {
        std::lock_guard lock(peer->mutex);
        before = peer->snapshots;
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        {
            // The lock covers the check alone. Holding it through the frame and the sleep would
            // keep the peer's thread from making the progress waited for.
            std::lock_guard lock(peer->mutex);
            if (conditionHolds(*peer, until, before, count)) return {true, fmt::format("after {} frames", i)};
        }
        StepResult frame = devtools::renderFrames(context, 1);
        if (!frame.ok) return frame;
        // Gives the other side real time between frames: the default 600 frames last at least 3
        // seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (until == "frames") return {true, ""};
    std::lock_guard lock(peer->mutex);
    // One more check, for what the last frame or sleep brought. With frames set to 0 it is the
    // only check.
    if (conditionHolds(*peer, until, before, count)) return {true, fmt::format("after {} frames", frames)};
    if (until == "snapshots") {
        return fail(fmt::format("timed out waiting for snapshots: {} of {} in {} frames", peer->snapshots - before,
                                count, frames));
    }
    return fail("timed out waiting for " + until);
}

// The game's own side of a multiplayer game, for a scenario whose other
// player is another process: "peer" a peer's lobby record has arrived,
// "peer_ready" it says ready, "race" a race runs, "lobby" the lobby is shown
// and no race runs, "alone" no peer's record is there (it left, or none came),
// "text" the last frame printed `text` (what the other game sends after a
// race comes a few frames apart on each side), "chat" a line of the lobby's
// chat holds `text` (drawn or not).
bool gameConditionHolds(Context& context, const std::string& until, const std::string& text) {
    const std::shared_ptr<MpState> state = mpState();
    if (until == "peer") return state->peerLobby.has_value();
    if (until == "alone") return !state->peerLobby.has_value();
    if (until == "peer_ready") return state->peerLobby && state->peerLobby->ready;
    if (until == "race") return race::currentRaceMode() != nullptr;
    if (until == "lobby") {
        const ui::MenuSystem* menus = context.get<ui::MenuSystem>();
        // The screen id alone is not enough, as the lobby can still be the menus' current screen
        // while a race runs.
        return menus != nullptr && menus->currentId == kLobbyScreen && race::currentRaceMode() == nullptr;
    }
    if (until == "chat") {
        // The lobby's own list: it fills while no frame is drawn.
        ui::MenuSystem* menus = context.get<ui::MenuSystem>();
        // The cast gives null for a missing screen as well as for one of another type, and both
        // count as not yet.
        const auto* lobby = menus != nullptr ? dynamic_cast<const LobbyScreen*>(menus->screenFor(kLobbyScreen)) : nullptr;
        if (lobby == nullptr) return false;
        // Each entry is one wrapped line, so a text that was split across two entries is not
        // found; wait for a short piece of the message.
        return std::any_of(lobby->chatLines.begin(), lobby->chatLines.end(),
                           [&](const ChatLine& line) { return line.text.find(text) != std::string::npos; });
    }
    if (until == "text") {
        const ui::MenuSystem* menus = context.get<ui::MenuSystem>();
        if (menus == nullptr) return false;
        for (const std::string& line : menus->printedTexts) {
            if (line.find(text) != std::string::npos) return true;
        }
    }
    return false;
}

StepResult opLobbyWait(Context& context, const json& step) {
    const std::string until = step.value("until", std::string("peer"));
    // For "text" and "chat" the step must carry `text`: at() throws when it is missing, where an
    // empty default would match any line.
    const std::string text = until == "text" || until == "chat" ? step.at("text").get<std::string>() : std::string();
    const std::int64_t frames = step.value("frames", std::int64_t{600});
    for (std::int64_t i = 0; i < frames; ++i) {
        if (gameConditionHolds(context, until, text)) return {true, fmt::format("after {} frames", i)};
        StepResult frame = devtools::renderFrames(context, 1);
        if (!frame.ok) return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (gameConditionHolds(context, until, text)) return {true, fmt::format("after {} frames", frames)};
    // Unlike net_peer_wait, "frames" gets no special treatment here and ends as a timeout.
    return fail("timed out waiting for " + until);
}

StepResult opPeerExpect(Context&, const json& step) {
    const std::shared_ptr<Peer> peer = activePeer();
    if (!peer) return fail("no peer");
    // Held to the end of the step, because `ui` refers into the peer's record and the chat lines
    // and times are read as well. No frame is rendered and nothing is waited for, so a wait step
    // must come first.
    std::lock_guard lock(peer->mutex);
    if (!peer->uiLobby) return fail("peer got no lobby state");
    const net::LobbyState& ui = *peer->uiLobby;
    // A field is compared only if the step names it; the first mismatch ends the step with the
    // value the peer holds.
    if (step.contains("ui_ready") && step["ui_ready"].get<bool>() != ui.ready) {
        return fail(fmt::format("ui ready {}", ui.ready));
    }
    if (step.contains("ui_track") && step["ui_track"].get<std::int64_t>() != ui.location) {
        return fail(fmt::format("ui track {}", ui.location));
    }
    if (step.contains("ui_name") && step["ui_name"].get<std::string>() != ui.name) return fail("ui name " + ui.name);
    if (step.contains("chat")) {
        const std::string expected = step["chat"].get<std::string>();
        bool found = false;
        std::string got;
        for (const auto& [sender, text] : peer->chatLines) {
            // The whole text must match, not a part of it as in net_lobby_wait. The loop runs on
            // after a match so that a failure can list every line received.
            found = found || text == expected;
            got += fmt::format(" [{}: {}]", sender, text);
        }
        if (!found) return fail("chat not received: " + expected + "; got" + got);
    }
    if (step.contains("finished") && step["finished"].get<bool>() != peer->finished) return fail("finished");
    if (step.value("results_agree", false)) {
        // Both sides scored the same two times: what the game sent is what
        // the peer got, and the peer's time is what the game's lobby took.
        const std::shared_ptr<MpState> state = mpState();
        // The lobby keeps its times as float, so exact equality would be too strict: 12.34561 and
        // 12.34565 agree, 12.3456 and 12.3458 do not.
        const auto same = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
        if (!same(peer->uiEt, state->localTime) || !same(peer->peerEt, state->peerTime)) {
            return fail(fmt::format("results differ: peer has ui {:.4f} peer {:.4f}, the game's lobby {:.4f} and {:.4f}",
                                    peer->uiEt, peer->peerEt, state->localTime, state->peerTime));
        }
    }
    return {true, fmt::format("ui {} ready {} track {}; peer ET {:.3f} ui ET {:.3f}", ui.name, ui.ready, ui.location,
                              peer->peerEt, peer->uiEt)};
}

StepResult opRaceBind(Context& context, const json&) {
    if (race::currentRaceMode() == nullptr) return fail("no race running");
    const race::RaceSetup* running = runningRaceSetup();
    if (running == nullptr || running->kind != race::RaceKind::Network) return fail("not a multiplayer race");
    // A copy, so later steps can read the set-up after the race and its session are gone.
    context.state["race_setup"] = std::make_shared<race::RaceSetup>(*running);
    // What a peer's lobby record made of the race goes to the log.
    core::logInfo("net: race bound, opponent {}", running->opponent ? running->opponent->body : std::string("-"));
    return {true, fmt::format("track {}", running->location)};
}

StepResult opPeerStop(Context&, const json&) {
    // Succeeds without a peer too, so a scenario can end with this step in any case.
    activePeer().reset();
    return {true, ""};
}

}  // namespace

void registerSelfTestOps() {
    // Scenarios call the steps by these strings, so a renamed one must be changed there as well.
    devtools::registerOp("net_profile", opProfile);
    devtools::registerOp("net_peer_start", opPeerStart);
    devtools::registerOp("net_peer_wait", opPeerWait);
    devtools::registerOp("net_peer_expect", opPeerExpect);
    devtools::registerOp("net_race_bind", opRaceBind);
    devtools::registerOp("net_peer_stop", opPeerStop);
    devtools::registerOp("net_lobby_wait", opLobbyWait);
}

}  // namespace tvx::net_ui
