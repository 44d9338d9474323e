#pragma once
// What a network race sees of the link to the other player: readiness,
// finish times and the remote car's snapshots. The network layer implements
// it; the race holds it through RaceSetup::link and never sees the sockets.

#include <cstdint>

#include "race/snapshot_buffer.h"

namespace tvx::race {

class CarSim;

class RaceLinkView {
public:
    virtual ~RaceLinkView() = default;

    // The other player has said it is ready to start.
    virtual bool remoteReady() const = 0;
    // The other player left the session (or the link has no session).
    virtual bool peerGone() const = 0;
    // Our finish time once sent (above 0; 100 after a forfeit); -1 until then.
    virtual double localFinishTime() const = 0;
    // The other player's finish time once known (above 0); -1 until then.
    virtual double remoteFinishTime() const = 0;
    // Seconds of playback since the remote car's last snapshot arrived (the
    // snapshot buffer's time since its last push); more than 90 s after our
    // finish counts as a silent peer.
    virtual double sinceLastSnapshot() const = 0;
    // This side hosts the session (false without a session).
    virtual bool isHost() const = 0;
    // The remote car's snapshots, played back behind its clock; the race reads
    // current() while the buffer is not empty and takes the event flags once
    // per step.
    virtual SnapshotBuffer& snapshots() = 0;

    // Each is sent once per race.
    virtual void sendReady() = 0;
    virtual void sendFinishTime(double seconds) = 0;
    virtual void sendForfeit() = 0;
    // Sends the local car's state, polls the session and advances the
    // playback of the remote car; once per race step.
    virtual void update(const CarSim& local, double raceClock, double timeStep, bool brakeLights = false) = 0;
};

// Whether our finish time beats the other player's: true while the remote
// time is not known (below 0) or when ours is smaller; a tie is no win.
inline bool localFinishedFirst(double localTime, double remoteTime) {
    return remoteTime < 0 || localTime < remoteTime;
}

}  // namespace tvx::race
