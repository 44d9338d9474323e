/*
 * Builds each set-up tab from a fixed image table and turns clicks, keys and typed text into a
 * search for games or an attempt to host or join one. A search, sent to a typed address or as a
 * delayed broadcast, fills the host list in the shared MpState; proceed then joins the selected
 * entry, so a join needs an earlier search. An attempt ends in enterLobby or endGame, except a
 * join with no host to pick, which leaves the screen as it is. The broadcast is timed in update,
 * while the typed address is read during drawing.
 */
#include "net_ui/setup_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/log.h"
#include "net/net_session.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"

namespace tvx::net_ui {

namespace {

constexpr std::int32_t kEscapeSound = 8;
constexpr std::int32_t kPopupX = 212, kPopupY = 194;
constexpr const char* kBackground = "menu\\multiset\\multiset_background.jpg";
constexpr const char* kMapStems[3] = {"menu\\multiset\\multiset_host", "menu\\multiset\\multiset_internet",
                                      "menu\\multiset\\multiset_network"};

// Hit-map regions (the top byte of a pick key) of the tabs and of each
// mode's own switch.
constexpr std::uint32_t kHostTab = 255, kInternetTab = 252, kNetworkTab = 248, kSwitchRegion = 244;

// One table row. A zero pickKey makes a state image, which is drawn by its position among the
// state images; any other value makes a rollover, which onClick finds again by that key.
struct Image {
    const char* file;  // below menu\multiset\ unless it names a folder
    std::int32_t ref;
    std::uint32_t pickKey;  // 0 for a state image
    bool blend;
};

constexpr Image kHostImages[] = {
    {"multiset_box_check.jpg", 0, 0, true},       {"multiset_host.jpg", 1, 0, false},
    {"multiset_joinnet_grey.jpg", 3, 0, false},   {"multiset_joinlan_grey.jpg", 4, 0, false},
    {"multiset_notify_gamespy.jpg", 7, 0, false}, {"multiset_host_text.jpg", 8, 0, false},
    {"multiset_box_check.jpg", 7, 0, true},       {"multiset_back_roll.jpg", 9, 0xF0000000u, false},
    {"multiset_next_roll.jpg", 10, 0xEC000000u, false},
};
constexpr Image kInternetImages[] = {
    {"multiset_box_check.jpg", 2, 0, true},         {"multiset_host_grey.jpg", 1, 0, false},
    {"multiset_joinnet.jpg", 3, 0, false},          {"multiset_joinlan_grey.jpg", 4, 0, false},
    {"multiset_enter_ip_window.jpg", 7, 0, false},  {"multiset_enter_ip.jpg", 6, 0, false},
    {"multiset_ipaddress_text.jpg", 8, 0, false},   {"multiset_back_roll.jpg", 9, 0xF0000000u, false},
    {"multiset_next_roll.jpg", 10, 0xEC000000u, false},
};
constexpr Image kNetworkImages[] = {
    {"multiset_box_check.jpg", 5, 0, true},
    {"multiset_host_grey.jpg", 1, 0, false},
    {"multiset_joinnet_grey.jpg", 3, 0, false},
    {"multiset_joinlan.jpg", 4, 0, false},
    {"multiset_getsessions_box_unchecked.JPG", 6, 0, false},
    {"multiset_getsessions.JPG", 7, 0, false},
    {"multiset_getsessions_window.jpg", 10, 0, false},
    {"multiset_getsessions_leftarrow.jpg", 8, 0, false},
    {"multiset_getsessions_rtarrow.jpg", 9, 0, false},
    {"multiset_getsessions_text.jpg", 11, 0, false},
    {"multiset_getsessions_box_checked.JPG", 6, 0, true},
    {"menu\\main\\main_multi_popup.jpg", 0, 0, false},
    {"multiset_getsessions_leftarrow_roll.jpg", 8, 0xF0000000u, false},
    {"multiset_getsessions_rtarrow_roll.jpg", 9, 0xEC000000u, false},
    {"multiset_back_roll.jpg", 12, 0xE8000000u, false},
    {"multiset_next_roll.jpg", 13, 0xE4000000u, false},
};

// The last state image drawn at its place each frame, by mode.
constexpr std::int32_t kLastPlainImage[3] = {5, 6, 9};
// Positions among the state images of the mode's table, counted from 0: the notify tick is the
// seventh row of kHostImages. Adding or moving a row means adjusting these and kLastPlainImage.
constexpr std::int32_t kNotifyTick = 6;          // mode 0
constexpr std::int32_t kSearchedTick = 10;       // mode 2
constexpr std::int32_t kWaitPopup = 11;          // mode 2
// From here on the numbers are ids of rectangles in the reference map, not image positions.
constexpr std::int32_t kAddressRef = 7;          // mode 1: the typed address
constexpr std::int32_t kHostNameRef = 8;         // modes 0 and 1
constexpr std::int32_t kStatusRef = 9;           // modes 0 and 1
constexpr std::int32_t kSessionsWindowRef = 10;  // mode 2

std::string imagePath(const char* file) {
    const std::string name(file);
    return name.find('\\') == std::string::npos ? "menu\\multiset\\" + name : name;
}

// At least 7 characters with exactly three dots after the first one.
bool looksLikeAddress(const std::string& text) {
    if (text.size() < 7) return false;
    return std::count(text.begin() + 1, text.end(), '.') == 3;
}

// The sine's argument grows by 10 per unit of menu time, so the caret is on for about 0.31 and
// then off for as long.
bool caretShown(double time) { return std::sin(time * 1000.0 * 0.01) > 0; }

// Converts before adding, so that a negative offset cannot wrap round: 50 with -92 gives -42.
std::int32_t at(std::uint32_t coordinate, std::int32_t offset) { return static_cast<std::int32_t>(coordinate) + offset; }

}  // namespace

// The base class is built before the members, so the map names come from the parameter and not
// from mode, which has no value yet. screenMode indexes kMapStems unchecked and must be 0, 1 or 2.
SetupScreen::SetupScreen(ui::MenuSystem& menus, std::int32_t screenId, std::int32_t screenMode,
                         std::shared_ptr<MpState> mp)
    : Screen(menus, screenId, kBackground, std::string(kMapStems[screenMode]) + "_hit.tga",
             std::string(kMapStems[screenMode]) + "_ref.tga"),
      mode(screenMode),
      state(std::move(mp)) {}

void SetupScreen::enter() {
    loadRefMap();
    core::logDebug("MultiState value: {}", mode);
    addImages();
}

void SetupScreen::addImages() {
    std::span<const Image> images = kHostImages;
    if (mode == 1) images = kInternetImages;
    if (mode == 2) images = kNetworkImages;
    for (const Image& image : images) {
        if (image.pickKey == 0) {
            addStateImage(imagePath(image.file), image.ref, 0, 0, image.blend);
        } else {
            // The table's keys have the top bit set and turn negative here; onClick casts back to
            // unsigned before it reads the region.
            addRollover(imagePath(image.file), image.ref, static_cast<std::int32_t>(image.pickKey), 0, 0, image.blend);
        }
    }
}

void SetupScreen::drawOptionStates() {
    for (std::int32_t i = 0; i <= kLastPlainImage[mode]; ++i) drawRefImage(i);
    if (mode == 0 && state->notify) drawRefImage(kNotifyTick);
    if (mode == 2 && searchPending) drawRollover(kWaitPopup, kPopupX, kPopupY);
    Screen::drawOptionStates();
}

void SetupScreen::update() {
    ui::KeyState& keys = menus.keys;
    if (keys.consume(ui::kDikEscape)) {
        menus.ensureSound(kEscapeSound);
        endGame();
        return;
    }
    // Comes before the Enter test, so an Enter in the same frame already acts on the fresh host
    // list.
    searchWhenDue();
    if (!keys.pressed(ui::kDikReturn) && !keys.pressed(ui::kDikNumpadEnter)) return;
    // In mode 1 the press is left for typeAddress, which takes it to start the search. If it were
    // consumed here, a typed address would never be submitted.
    if (mode != 1) {
        keys.consume(ui::kDikReturn);
        keys.consume(ui::kDikNumpadEnter);
    }
    proceed(state->isHost);
}

void SetupScreen::onClick(std::int32_t pickKey) {
    const std::int32_t index = findRollover(pickKey);
    if (index >= 0) {
        // The same ref means different buttons by mode: 9 is back and 10 is next in modes 0 and 1,
        // while in mode 2 8 and 9 are the arrows, 12 is back and 13 is next.
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        const std::size_t count = state->hosts.size();
        if (mode != 2) {
            if (ref == 9) endGame();
            if (ref == 10) proceed(mode == 0);
        } else if (ref == 8 && count >= 2) {
            // Both arrows wrap round. With three hosts, left goes 0, 2, 1, 0 and right goes from 2
            // to 3 % 3 = 0; the count test also rules out a remainder by zero.
            state->selectedHost = state->selectedHost <= 0 ? static_cast<std::int32_t>(count) - 1 : state->selectedHost - 1;
        } else if (ref == 9 && count >= 2) {
            state->selectedHost = static_cast<std::int32_t>((static_cast<std::size_t>(state->selectedHost) + 1) % count);
        } else if (ref == 12) {
            endGame();
        } else if (ref == 13) {
            proceed(false);
        }
        return;
    }
    core::logDebug("0x{:x}", static_cast<std::uint32_t>(pickKey));
    // The unsigned cast keeps the shift from copying the sign bit: 0xF4000000 gives 244, the
    // switch region.
    const std::uint32_t region = static_cast<std::uint32_t>(pickKey) >> 24;
    if (region == kHostTab && mode != 0) {
        menus.gotoScreen(kHostScreen);
    } else if (region == kInternetTab && mode != 1) {
        menus.gotoScreen(kInternetScreen);
    } else if (region == kNetworkTab && mode != 2) {
        menus.gotoScreen(kNetworkScreen);
    } else if (region == kSwitchRegion && mode == 0) {
        state->notify = !state->notify;
        menus.saveSettings();
    } else if (region == kSwitchRegion && mode == 2) {
        searchPending = true;
        // The search blocks the frame, so the delay leaves time for the wait popup to be drawn
        // first. Another click before it runs starts the delay again.
        searchDelay = kSearchDelay;
    }
}

void SetupScreen::typeAddress() {
    ui::KeyState& keys = menus.keys;
    while (const std::optional<ui::KeyPress> press = keys.takeTyped()) {
        const char c = ui::dikToChar(press->code);  // none for Space
        if (press->code == ui::kDikBackspace) {
            if (!ipText.empty()) ipText.pop_back();
        } else if (c != 0 && ipText.size() < kMaxAddressLength) {
            ipText += c;
        }
    }
    // Both keys are consumed even when both are down. A plain || of the two calls would skip the
    // second and leave its press for a later frame.
    const bool enter = keys.consume(ui::kDikReturn);
    if (!(keys.consume(ui::kDikNumpadEnter) || enter)) return;
    // Set in advance and left standing if either check below fails. It is cleared before
    // searchHosts, which may put its own message there.
    status = "Invalid IP Address";
    if (!looksLikeAddress(ipText) || !state->lanDiscovery().sendQuery(ipText, kGamePort)) return;
    const std::string address = ipText;
    ipText.clear();
    status.clear();
    searchHosts(address);
}

// The search asked for runs once its delay is over, whether or not the
// frames are drawn.
void SetupScreen::searchWhenDue() {
    if (!searchPending) return;
    searchDelay -= menus.dt;
    if (searchDelay > 0) return;
    status.clear();
    // Makes a following Enter join the found host, since update passes isHost to proceed.
    state->isHost = false;
    searchHosts("255.255.255.255");
    state->searched = true;
    searchPending = false;
}

void SetupScreen::drawOverlay(std::int32_t) {
    if (mode == 1) typeAddress();
    if (mode == 2 && state->searched) drawRefImage(kSearchedTick);
    if (mode == 1) {
        const ui::RefRect& r = refRect(kAddressRef);
        drawText(0, at(r.left, 8), at(r.top, 4), caretShown(menus.time) ? ipText + "|" : ipText);
    }
    const bool window = mode == 2;
    const ui::RefRect& place = refRect(window ? kSessionsWindowRef : kHostNameRef);
    const std::int32_t x = window ? at(place.left, 4) : at(place.left, -92);
    const std::int32_t y = window ? at(place.top, 4) : at(place.top, -24);
    // A negative index becomes a huge unsigned one, so the single comparison with the size below
    // rejects it too.
    const auto selected = static_cast<std::size_t>(state->selectedHost);
    if (!state->hosts.empty() && selected < state->hosts.size()) drawText(0, x, y, state->hosts[selected].gameName);
    if (!status.empty()) {
        const std::int32_t statusX = window ? x : at(refRect(kStatusRef).left, -92);
        drawText(0, statusX, y, status);
    }
}

void SetupScreen::searchHosts(const std::string& address) {
    state->hosts = state->lanDiscovery().search(address, kGamePort, kSearchTimeoutMs);
    // The old index could lie beyond the end of the new list. The status is only ever set here, so
    // callers clear it before the search.
    state->selectedHost = 0;
    if (state->hosts.empty()) status = "No Session Found";
}

void SetupScreen::proceed(bool host) {
    // The score is cleared ahead of all checks, so even a join that finds no host to pick resets
    // it.
    state->localWins = 0;
    state->peerWins = 0;
    state->noResults = 0;
    if (!state->session) state->session = std::make_shared<net::NetSession>();
    net::NetSession& session = *state->session;
    const std::string name = playerName(menus);
    if (host) {
        state->isHost = true;
        // What an earlier game left queued (a failed join's error, say) must
        // not reach this one's lobby.
        session.close();
        session.events.clear();
        if (!session.host(name, kGamePort)) return endGame();
        core::logInfo("GAMESPY: {}", state->notify ? "Notified." : "Not Notified.");
        return enterLobby();
    }
    const auto selected = static_cast<std::size_t>(state->selectedHost);
    if (state->hosts.empty() || selected >= state->hosts.size()) return;
    const net::LanHost target = state->hosts[selected];
    session.close();
    session.events.clear();
    if (!session.connect(target.address, target.port, name)) return endGame();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto limit = std::chrono::duration<double>(kJoinWaitSeconds);
    // The menu does not run meanwhile, so the loop has to poll the session itself for the
    // handshake to advance. It ends early once the session stops being a client. No events are
    // taken here; what polling queues is left for the lobby.
    while (Clock::now() - start < limit && session.role == net::NetRole::Client && !session.isConnected()) {
        session.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (session.isConnected()) return enterLobby();
    endGame();
}

void SetupScreen::enterLobby() {
    // The state outlives a single game, so the last opponent's record, the ready flags and the
    // outcome are cleared before the lobby opens.
    state->peerLobby.reset();
    state->racing = false;
    state->ready = false;
    state->peerReady = false;
    state->outcome = 0;
    menus.gotoScreen(kLobbyScreen);
}

void SetupScreen::endGame() {
    state->reset();
    menus.gotoScreen(kMainMenu);
}

std::unique_ptr<ui::Screen> makeSetupScreen(ui::MenuSystem& menus, std::int32_t mode, std::shared_ptr<MpState> state) {
    // Relies on the three screen ids being consecutive in mode order: 22 + 2 gives 24, the local
    // network screen.
    return std::make_unique<SetupScreen>(menus, kHostScreen + mode, mode, std::move(state));
}

}  // namespace tvx::net_ui
