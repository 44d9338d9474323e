#pragma once
// The career in play: the rules that act on a CareerState over a read-only
// catalogue, drawing from the career's generator, plus the race the career is
// preparing. It never owns the catalogue or the generator; both outlive it.
// Indices into the state's lists are checked by every rule. Main thread only.

#include <array>
#include <cstdint>
#include <string_view>

#include "game/career_opponents.h"
#include "game/career_records.h"

namespace tvx::game {

struct GameData;

class Career {
public:
    Career(const GameData& data, CareerRng& rng) : data_(&data), rng_(&rng) {}

    const GameData& data() const { return *data_; }
    CareerRng& rng() const { return *rng_; }

    CareerState state;

    // The race being prepared (read by the race set-up builders and the race
    // result). pendingKind uses the race kinds: 0 none, 2 street race, 5 a
    // race that leaves the career untouched, 6 an event's qualifying heat,
    // 7 a later heat.
    std::int32_t pendingKind = 0;
    std::int32_t eventBracket = 0;  // 0..4
    std::int32_t eventStage = 0;    // heats run, 0..3, or 4 when the ladder is over
    std::array<std::uint32_t, 4> stageWon{};
    std::array<double, 4> stageEt{};
    std::array<double, 4> opponentEt{};  // element 0 always 0
    std::int32_t streetRacer = -1;       // catalogue racer, -1 for none
    std::int32_t streetStake = 0;
    std::int32_t streetDelta = 0;  // money change of the last street race
    std::uint8_t pinkSlip = 0;
    std::uint8_t prizeOffered = 0;
    PartInstance prizePart;

    // Replaces the career with the start of a new one for a player name
    // (career_new.cpp): money, an empty garage, fresh lots, the first event,
    // the covers folder, and the extras of a few names. The pending race is
    // left as it is.
    void newCareer(std::string_view playerName);

    // Cars and money.
    void nextCar();
    void previousCar();
    void ensureCarSelected();
    // Every required slot holds a part with life left (false without slots).
    bool isCarRaceable(const OwnedCar& car) const;
    // A positive amount also counts as earnings.
    void addMoney(std::int32_t amount);
    bool addCover();
    std::int32_t updateRespectLevel();
    void clampPenaltyTier();
    void fitPart(OwnedCar& car, const PartInstance& part) const { car.fitPart(*data_, part); }

    // The calendar (career_calendar.cpp). Crossing into a new week runs the
    // weekly refresh once and one scheduling step per week crossed. The hour
    // counter stops at its largest value.
    void advanceHours(std::uint32_t amount);
    void normalizeEvents();
    void scheduleNextEvent();
    std::int32_t findEventByWeek(std::int32_t week) const;
    bool raceDayStatus() const;
    // To hour 28 of the next event week that has not begun; false when that
    // time has passed.
    bool skipToRaceDay();
    CareerStatus enterEvent(std::int32_t event, std::uint32_t bracket);
    void setupEventRace(std::int32_t bracket);
    void recordStageResult(const RaceOutcome& outcome);
    // Stores the place and pays its prize, then 8 hours pass; the place.
    std::int32_t applyEventResult(std::int32_t event);

    // The shops, the workshop, the paint shop and wear (career_shops.cpp).
    // Each answers a bad request with its status and changes nothing; money
    // is compared signed, so with a negative balance nothing can be paid.
    // A new part of the catalogue onto the shelf; no hours pass.
    CareerStatus buyPart(std::int32_t part);
    // Used part i onto the shelf with its life; the lot entry stays, sold.
    CareerStatus buyUsedPart(std::int32_t i);
    // Pays the part's resale price for its life (not counted as earnings).
    CareerStatus sellShelfPart(std::int32_t i);
    // A copy of lot car i joins the garage under the name (at most 20
    // characters; empty gives "Default Car Name"); the selection stays. A
    // negative lot price costs nothing.
    CareerStatus buyLotCar(std::uint32_t i, std::string_view name);
    // Pays the current car's value (not counted as earnings); the selection
    // moves down when the last car went.
    CareerStatus sellCurrentCar();
    // Takes the current car out of the garage without paying for it (a lost
    // pink-slip race); nothing without a valid current car.
    void removeCurrentCar();
    // Fits shelf part i to the current car: its work hours pass and count on
    // the car, and the part it replaces goes to the end of the shelf.
    CareerStatus installShelfPart(std::int32_t i);
    // The current car's part of a slot to the shelf; never BODY_00 or BODY_04.
    CareerStatus uninstallPart(std::int32_t slot);
    // Paint 1..3 (the parts B_Paint_00..02), with or without the decal part
    // B_Decal_00: both prices are paid, both work hours pass, both parts are
    // fitted.
    CareerStatus paintCar(std::int32_t paint, bool withDecal, std::string_view decalName,
                          const std::array<float, 3>& rgb);
    // Called with a race's elapsed time (or the race clock): once the car
    // has run a second or more beyond the last mark, one wear step. Cars
    // without a recorded time (best time above 90) never wear. True when a
    // part broke.
    bool wearCar(OwnedCar& car, double t);
    // Wears at most one part: a draw per engine and chassis slot until one
    // is hit, then a draw for the life it loses. True when the part broke.
    bool wearStep(OwnedCar& car);

    // Street races and race results (career_opponents.cpp).
    // The racer's stake: its first value while beaten fewer than 10 times,
    // else its second; 0 for a racer outside the catalogue or the win counters.
    std::int32_t racerValue(std::int32_t racer) const;
    // A random part for a street prize, its life capped by the limit (0 for
    // none); the part index, or -1 with `part` untouched when no part
    // qualifies.
    std::int32_t randomRacerPart(std::int32_t limit, PartInstance& part);
    // Books a race against the racer of a roster slot: the stake is paid
    // unless for pink slips, and 2 hours pass.
    CareerStatus startStreetRace(const StreetRoster& roster, std::uint32_t slot, bool pinkSlip);
    // Applies a finished race by the pending kind: best times, the street
    // race's money and respect, or the event ladder's heat.
    void recordRaceTimes(const RaceOutcome& outcome);
    void applyStreetResult(const RaceOutcome& outcome);
    // False for a negative amount; true when the map tier rose.
    bool addEarnedRespect(std::int32_t amount);
    // The player's best time becomes et when lower; true when it did.
    bool updatePlayerBestEt(float et);

    // The weekly lots and random fitting (career_lots.cpp).
    void refreshLots();
    // A random slot of the kind other than BODY_00 and BODY_04, or -1 when
    // the catalogue has none that a draw can reach (then nothing is drawn).
    std::int32_t randomSlotOfKind(std::uint16_t kind);
    std::int32_t randomSlotPart(std::int32_t slot, std::int32_t choices);
    void randomizeCarParts(OwnedCar& car, std::int32_t choices);
    void fitStockParts(OwnedCar& car) { randomizeCarParts(car, 1); }
    void randomizeLook(OwnedCar& car);
    void resetCar(OwnedCar& car);

private:
    // The map tier rises with the total respect and never falls; true when it rose.
    bool raiseMapTier();
    // One scheduling step; false when it changed nothing and drew nothing.
    bool scheduleStep();
    void passWeeks(std::uint32_t oldHours);
    std::int32_t pickCandidate(std::int32_t slot, std::int32_t choices);
    std::uint32_t lifeDraw(std::uint32_t maxLife);
    std::int32_t usedPartCandidate(std::uint16_t kind);
    std::uint32_t carDraw();

    const GameData* data_;
    CareerRng* rng_;
};

// Appends a new stock car of that display name and car file to the garage
// and selects it.
void addSpecialCar(Career& career, std::string_view displayName, std::string_view iniName);

}  // namespace tvx::game
