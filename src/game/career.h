#pragma once
// The career in play: the rules that act on a CareerState over a read-only
// catalogue, drawing from the career's generator, plus the race the career is
// preparing. It never owns the catalogue or the generator; both outlive it.
// Indices into the state's lists are checked by every rule. Main thread only.

#include <array>
#include <cstdint>
#include <string_view>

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
