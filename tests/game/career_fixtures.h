#pragma once
// Small catalogues built in code for the career's rules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>

#include "game/career.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "temp_dir.h"

namespace tvx::game::fixtures {

// Appends a slot and returns its index.
inline std::int32_t addSlot(GameData& d, const std::string& name, SlotKind kind, bool required) {
    CatalogSlot s;
    s.name = name;
    s.kind = kind;
    s.required = required ? 1 : 0;
    d.slots.push_back(s);
    return static_cast<std::int32_t>(d.slots.size() - 1);
}

// Appends a part to a slot and returns its index.
inline std::int32_t addPart(GameData& d, std::int32_t slot, const std::string& name, std::uint32_t maxLife = 10,
                            std::int32_t price = 100, std::int32_t value = 100, double respect = 0) {
    CatalogPart p;
    p.name = name;
    p.slotIndex = slot;
    p.slotName = d.slots[static_cast<std::size_t>(slot)].name;
    p.maxLife = maxLife;
    p.price = price;
    p.value = value;
    p.respect = respect;
    d.parts.push_back(p);
    const auto index = static_cast<std::int32_t>(d.parts.size() - 1);
    d.slots[static_cast<std::size_t>(slot)].partIndices.push_back(index);
    d.partIndexByName.emplace(name, index);
    return index;
}

inline void addCar(GameData& d, const std::string& fileName, const std::string& id = "CARX") {
    CatalogCar c;
    c.fileName = fileName;
    c.id = id;
    c.model = "CARA_01";
    d.cars.push_back(c);
}

// `count` street racers worth `before` until beaten ten times, then `after`.
inline void addRacers(GameData& d, int count, std::int32_t before = 300, std::int32_t after = 600) {
    for (int i = 0; i < count; ++i) {
        CatalogRacer r;
        r.valueBefore10Wins = before;
        r.valueAfter10Wins = after;
        d.racers.push_back(r);
    }
}

// `count` cars; the first `special` of them are special cars.
inline GameData carsCatalogue(int count, int special) {
    static const char* ids[] = {"SHEBEAST", "REPTO", "BRAIN", "ALIEN"};
    GameData d;
    for (int i = 0; i < count; ++i) {
        addCar(d, "Car" + std::to_string(i) + ".ini", i < special ? ids[i % 4] : "CAR" + std::to_string(i));
    }
    return d;
}

// A body slot of that name, then ENGINE_00 and CHASSIS_00 (both required),
// each with one part of that maximum life, or none when `withParts` is false.
inline void addOneSlotPerKind(GameData& d, const std::string& bodySlot, bool bodyRequired, std::uint32_t maxLife,
                              bool withParts = true) {
    const std::int32_t slots[] = {addSlot(d, bodySlot, SlotKind::Body, bodyRequired),
                                  addSlot(d, "ENGINE_00", SlotKind::Engine, true),
                                  addSlot(d, "CHASSIS_00", SlotKind::Chassis, true)};
    if (!withParts) return;
    for (std::int32_t s : slots) addPart(d, s, d.slots[static_cast<std::size_t>(s)].name + "_P", maxLife);
}

inline PartInstance partWithLife(const GameData& d, std::int32_t index, std::uint32_t life) {
    PartInstance p = makePartInstance(d, index);
    p.life = life;
    return p;
}

inline std::string text(std::span<const char> field) { return stringFromCharField(field); }

// Compares a text with a file below golden/; TVX_UPDATE_GOLDEN=1 rewrites it.
inline void expectGolden(const std::string& name, const std::string& actual) {
    const std::filesystem::path file = std::filesystem::path(TVX_GAME_TEST_DATA) / "golden" / name;
    if (std::getenv("TVX_UPDATE_GOLDEN")) test::writeFile(file, actual);
    EXPECT_EQ(actual, test::readFile(file)) << "golden/" << name << " (TVX_UPDATE_GOLDEN=1 rewrites it)";
}

}  // namespace tvx::game::fixtures
