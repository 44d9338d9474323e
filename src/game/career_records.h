#pragma once
// The records of a career: its random generator, the status every career
// operation answers, one physical part, one car, one calendar event, the
// persistent state a player profile stores byte for byte, and the result
// block of a finished race. Fixed-width text fields are NUL-padded byte
// arrays; one that is completely filled has no terminator.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tvx::game {

struct CatalogPart;
struct GameData;

// The generator every career rule draws from; the order of the draws is part
// of the behaviour (careers are replayed from a seed).
struct CareerRng {
    std::uint32_t state = 1;
    std::uint64_t draws = 0;  // diagnostic only

    // One step: a value 0..32767.
    std::uint32_t draw() {
        state = state * 214013u + 2531011u;
        ++draws;
        return (state >> 16) & 0x7fffu;
    }
};

enum class CareerStatus : std::int32_t {
    ok = 0,
    no_money = 1,
    no_car = 2,
    bad_index = 3,
    already_sold = 4,
    not_allowed = 5,
    need_custom_paint = 6,
    no_event = 7,
};

// "ok", "no_money", ..., "no_event"; "?" for any other value.
std::string_view careerStatusName(CareerStatus status);

// One physical part: on a car, on the shelf, in the used-part lot or offered
// as a street prize.
struct PartInstance {
    std::int32_t index = -1;  // catalogue part; -1 or out of range for none
    std::array<char, 80> name{};
    std::uint32_t life = 0;  // 1 .. the part's maximum life; 0 = broken
    std::uint64_t reserved = 0;

    // The catalogue part, or null for an index outside the catalogue.
    const CatalogPart* catalogPart(const GameData& data) const;
};

// A car of the player or of the used-car lot.
struct OwnedCar {
    std::uint32_t gencar = 0;  // catalogue car; 0 for cars made by name
    std::array<char, 40> ini{};  // the catalogue car's file name
    std::array<char, 20> name{};
    std::uint32_t hoursWorked = 0;
    std::int32_t reserved1 = 0;
    double bestEt = 0;  // seconds; 100 for a car that never raced
    double bestMph = 0;
    std::array<float, 3> rgb{};
    std::uint16_t gloss = 0;  // 0 factory paint, 1..3 the paints; 2 or more is custom
    std::uint16_t reserved2 = 0;
    std::int32_t reserved3 = 0;
    std::int32_t reserved4 = 0;  // the last-minute screen's keep-tweaks switch
    std::array<double, 3> tweaks{};  // 0..1, read by the wear rule
    std::int32_t decal = 0;          // 1 with a decal
    std::array<char, 160> decalName{};  // "NONE" without a decal
    std::int32_t baseValue = 0;  // the bare car without parts
    std::vector<PartInstance> parts;  // installed, at most one a slot
    double wearMark = 0;   // not stored in a profile
    double wearCarry = 0;  // not stored in a profile

    // Every field zero, the parts gone, the name "Default Car Name".
    void reset();
    // Position in `parts` of the first part of a catalogue slot (parts
    // without a catalogue part are skipped), or -1.
    std::int32_t findSlotPart(const GameData& data, std::int32_t slot) const;
    // Appends the part; one with a catalogue part first replaces the first
    // installed part of its slot.
    void fitPart(const GameData& data, const PartInstance& part);
};

// One race event of the calendar, laid out as the profile stores it.
struct CalendarEvent {
    std::uint32_t week = 0;
    std::uint16_t title = 0;  // 0 the championship tour, 1..13 the others
    std::uint16_t reserved1 = 0;
    std::int32_t reserved2 = 100;
    std::uint32_t registered = 0;  // 1 once the fee is paid
    std::int32_t reserved3 = 0;
    std::uint32_t bracket = 0;  // ET bracket 0..4 registered in
    std::uint16_t place = 0;    // finishing place, 0 while not raced
    std::uint16_t reserved4 = 0;
};
static_assert(sizeof(CalendarEvent) == 28);

// Everything a player profile stores, in the profile's field order.
struct CareerState {
    CareerState();

    std::array<char, 40> name{};
    std::int32_t respectLevel = 0;
    std::int32_t money = 0;  // may go negative
    std::int32_t earnedRespect = 0;
    float bestEt = 0;
    std::array<std::int32_t, 50> racerWins{};  // by catalogue racer
    std::int32_t raceWins = 0;
    std::int32_t raceLosses = 0;
    std::int32_t penaltyTier = 0;  // selects the fine of a street-race collision
    std::int32_t currentCar = -1;  // into cars; -1 for none
    std::uint32_t hours = 0;       // the calendar: 36 hours a week
    std::array<std::int32_t, 3> placeCounts{};  // first, second and third places
    std::int32_t lifetimeEarnings = 0;
    std::array<char, 40> coversDir{};
    std::int32_t covers = 0;  // at most 10
    std::uint32_t mapTier = 0;  // 0..4
    std::array<std::uint32_t, 50> firstTimeFlags{};  // menu hints already shown
    std::vector<OwnedCar> cars;
    std::vector<PartInstance> shelf;
    std::vector<CalendarEvent> events;  // strictly increasing weeks
    std::array<OwnedCar, 6> lot;        // the used-car lot
    std::vector<PartInstance> usedParts;  // the used-part lot
    std::array<std::uint32_t, 6> lotSold{};
    std::array<std::uint32_t, 15> usedPartSold{};
    std::array<std::uint16_t, 6> lotImage{};  // advert picture 0..16 of each lot car

    // The current car, or null without cars or with a negative index; an
    // index past the end becomes 0. (The field currentCar holds the index.)
    OwnedCar* currentCarRecord();
    // The same, but an index past the end is left as it is.
    const OwnedCar* findCurrentCar() const;
    // The respect of the current car's parts, truncated once at the end.
    std::int32_t carRespect(const GameData& data) const;
    std::int32_t totalRespect(const GameData& data) const;
};

// The result block of a finished race, as the race hands it to the career.
struct RaceOutcome {
    std::int32_t result = 0;  // 1 win, 2 lose, 3 collision, 4 foul, 5 breakdown, 0 none
    double et = 0;            // the player's elapsed time
    double oppEt = 0;
    double topSpeed = 0;
};

// A part of the catalogue at full life; for an index outside the catalogue
// an instance with index -1, no name and life 0.
PartInstance makePartInstance(const GameData& data, std::int32_t index);

// Counters are signed 32-bit and wrap as two's complement: a profile may
// bring any value, and its sums must not overflow.
inline std::int32_t addWrapped(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(a + b)));
}

}  // namespace tvx::game
