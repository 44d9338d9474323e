#pragma once
// The multiplayer self-test operations: a career fit for a network race
// ("net_profile"), the scripted test peer ("net_peer_start", "net_peer_wait",
// "net_peer_expect", "net_peer_stop") and the hand-over of a running network
// race to the race operations ("net_race_bind", which stores its set-up under
// "race_setup"); and a wait on the game's own lobby for scenarios whose other
// player is a second game process ("net_lobby_wait"). "ui" in their messages is the game under test as the peer
// sees it, "peer" the test peer. Main thread.

namespace tvx::net_ui {

void registerSelfTestOps();

}  // namespace tvx::net_ui
