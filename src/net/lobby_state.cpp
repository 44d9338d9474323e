/*
 * Turns a lobby record into message bytes and back. Both directions walk the fields in the same
 * order with no tags between them, so any change to one must be made in the other. The decoder
 * reads everything first and judges the result once at the end.
 */
#include "net/lobby_state.h"

#include <array>
#include <cmath>

namespace tvx::net {
namespace {

// The tuning factors in their wire order (Tuning: TuningFactors, const or not).
template <typename Tuning>
auto tuningFields(Tuning& t) {
    // Encoder, decoder and finiteCar share this list, so moving an entry changes the message
    // format. The pointers lead into t, which must outlive them.
    return std::array{&t.spd, &t.hp, &t.gl, &t.gh, &t.wt, &t.st, &t.cl};
}

void putFlag(Bytes& out, bool flag) { putU8(out, flag ? 1 : 0); }

void readFlag(WireReader& in, bool& flag) {
    // Any byte other than 0 counts as true; a failed read leaves the flag alone.
    std::uint8_t byte = 0;
    if (in.u8(byte)) flag = byte != 0;
}

void readU16Into(WireReader& in, std::uint32_t& out) {
    std::uint16_t narrow = 0;
    if (in.u16(narrow)) out = narrow;
}

bool finiteCar(const race::RaceCar& car) {
    bool finite = std::isfinite(car.rating);
    for (const float c : car.color) finite = finite && std::isfinite(c);
    for (const float* factor : tuningFields(car.tuning)) finite = finite && std::isfinite(*factor);
    return finite;
}

}  // namespace

Bytes encodeLobbyState(const LobbyState& state) {
    const race::RaceCar& car = state.car;
    Bytes out;
    putString(out, state.name, kNameCap);
    putFlag(out, state.ready);
    // Only the low 16 bits travel, so 65537 would arrive as 1; gloss keeps its low 8 bits, so 300
    // would arrive as 44.
    putU16(out, static_cast<std::uint16_t>(state.location));
    putFlag(out, state.isHost);
    putFlag(out, state.notify);
    putFlag(out, state.racing);
    putString(out, car.body, kTextCap);
    for (const float c : car.color) putF32(out, c);
    putU8(out, static_cast<std::uint8_t>(car.gloss));
    putString(out, car.decal, kTextCap);
    putString(out, car.wheels, kTextCap);
    for (const float* factor : tuningFields(car.tuning)) putF32(out, *factor);
    putF32(out, car.rating);
    putU16(out, static_cast<std::uint16_t>(car.nitro));
    putU16(out, static_cast<std::uint16_t>(state.respectLevel));
    putU16(out, static_cast<std::uint16_t>(state.respect));
    return out;
}

std::optional<LobbyState> decodeLobbyState(ByteView payload) {
    LobbyState state;
    race::RaceCar& car = state.car;
    WireReader in(payload);
    std::uint16_t location = 0;
    std::uint8_t gloss = 0;
    std::uint32_t nitro = 0;
    // No read is checked by itself; in.finished() below answers for them all.
    in.string(state.name, kNameCap);
    readFlag(in, state.ready);
    in.u16(location);
    readFlag(in, state.isHost);
    readFlag(in, state.notify);
    readFlag(in, state.racing);
    in.string(car.body, kTextCap);
    for (float& c : car.color) in.f32(c);
    in.u8(gloss);
    in.string(car.decal, kTextCap);
    in.string(car.wheels, kTextCap);
    for (float* factor : tuningFields(car.tuning)) in.f32(*factor);
    in.f32(car.rating);
    readU16Into(in, nitro);
    readU16Into(in, state.respectLevel);
    readU16Into(in, state.respect);
    // The location was read as unsigned, so the upper limit is the only one to test.
    if (!in.finished() || location > kMaxLobbyLocation || !finiteCar(car)) return std::nullopt;
    state.location = location;
    car.gloss = gloss;
    car.nitro = static_cast<std::int32_t>(nitro);
    return state;
}

}  // namespace tvx::net
