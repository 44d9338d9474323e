// The retail profile files: the master record, the profile layout at its
// boundaries (539, 540 and 3876 bytes), counts that run past the data, part
// names resolved against the catalogue, and the sample save set read and
// written back byte for byte.

#include <gtest/gtest.h>

#include "core/little_endian.h"
#include "game/career_records.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "sample_catalogue.h"
#include "save/player_profile.h"
#include "save_fixtures.h"

namespace tvx::save {
namespace {

using fixtures::saveFile;
using game::CareerState;
using game::GameData;
using game::stringFromCharField;

// Two slots with two parts each; the first body part is named "NONE".
const GameData& smallCatalogue() {
    static const GameData data = [] {
        // Built once on first use and then shared, so the tests see the same part numbers.
        GameData d;
        for (const char* slot : {"BODY_00", "ENGINE_00"}) {
            game::CatalogSlot s;
            s.name = slot;
            d.slots.push_back(s);
        }
        const std::pair<const char*, int> parts[] = {{"NONE", 0}, {"B_Hood", 0}, {"E_Block_A", 1}, {"E_Block_B", 1}};
        for (const auto& [name, slot] : parts) {
            game::CatalogPart p;
            p.name = name;
            p.slotIndex = slot;
            p.maxLife = 10;
            d.parts.push_back(p);
            // The part is already in the list, so its index is the size less one: NONE is 0,
            // B_Hood 1, E_Block_A 2 and E_Block_B 3.
            d.partIndexByName.emplace(name, static_cast<std::int32_t>(d.parts.size() - 1));
        }
        return d;
    }();
    return data;
}

// Sets only name and life. The index stays at its default, so an index checked after a load comes
// from the reader's name lookup.
game::PartInstance named(const char* name, std::uint32_t life) {
    game::PartInstance p;
    game::copyToCharField(p.name, name);
    p.life = life;
    return p;
}

// Two digits are the minimum width, not a limit: 7 is padded to 07, while 123 keeps its three
// digits.
TEST(ProfileFiles, SlotFileNames) {
    EXPECT_EQ(profileFileName(0), "PlayerProfile00.cfg");
    EXPECT_EQ(profileFileName(7), "PlayerProfile07.cfg");
    EXPECT_EQ(profileFileName(123), "PlayerProfile123.cfg");
}

// The slot is held between 0 and count - 1, so 7 of 3 becomes 2 and -4 becomes 0. The count itself
// is not clamped: -3 stays -3, and the slot then ends at 0.
TEST(ProfileFiles, MasterRecordReadsEightBytesAndClampsTheSlot) {
    struct Case {
        Bytes bytes;
        std::int32_t count, current;
    } cases[] = {
        {masterRecordBytes(3, 7), 3, 2},
        {masterRecordBytes(0, 0), 0, 0},
        {masterRecordBytes(2, -4), 2, 0},
        {[] { Bytes b = masterRecordBytes(4, 1); b.resize(12, 9); return b; }(), 4, 1},
        {Bytes{5, 0, 0, 0, 2}, 6, 5},  // too short: the earlier 6 and 5 stay
        {masterRecordBytes(-3, 2), -3, 0},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so the short record shows that the reader leaves both values
        // alone when it has too few bytes.
        std::int32_t count = 6, current = 5;
        readMasterRecord(c.bytes, count, current);
        EXPECT_EQ(count, c.count) << c.bytes.size() << " bytes";
        EXPECT_EQ(current, c.current) << c.bytes.size() << " bytes";
    }
    // Two little-endian 32-bit integers, the count first and the current slot after it.
    EXPECT_EQ(masterRecordBytes(3, 1), (Bytes{3, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(ProfileFiles, TheSmallestProfileAndTheHeaderBoundaries) {
    CareerState fresh;
    const Bytes smallest = serializePlayerProfile(fresh);
    ASSERT_EQ(smallest.size(), 540u + 12 + 6 * 308 + 15 * 92 + 96);  // 3876
    // Offset 2400 is where the 15 records of 92 bytes begin, each with its name in the first 80
    // bytes. An unused part is written with the name NONE, not as zeros.
    EXPECT_EQ(stringFromCharField(std::span(reinterpret_cast<const char*>(smallest.data()) + 540 + 12 + 6 * 308, 80)),
              "NONE");

    CareerState state;
    std::string error;
    ASSERT_TRUE(parsePlayerProfile(smallest, smallCatalogue(), state, error)) << error;
    EXPECT_TRUE(state.cars.empty());
    // Fatal, like the parse check above, because the code below relies on the loaded lists.
    ASSERT_EQ(state.usedParts.size(), 15u);
    for (const game::PartInstance& p : state.usedParts) {
        EXPECT_EQ(p.index, 0) << "NONE is part 0 of this catalogue";
        EXPECT_EQ(p.life, 0u);
    }
    EXPECT_EQ(stringFromCharField(state.lot[5].name), "Default Car Name");

    // 540 bytes: the header fits, the car count does not; 539: not even the header.
    const struct {
        std::size_t size;
        const char* error;
    } cuts[] = {{540, "profile file truncated"}, {539, "header layout mismatch"}};
    for (const auto& cut : cuts) {
        CareerState s;
        // A marker in the old state shows when the reader starts to change it. At 539 bytes the
        // header is refused first and the shelf part survives; at 540 the header is accepted and
        // the shelf is emptied before the missing car count is noticed.
        s.shelf.push_back(named("kept", 1));
        const Bytes head(smallest.begin(), smallest.begin() + static_cast<std::ptrdiff_t>(cut.size));
        EXPECT_FALSE(parsePlayerProfile(head, smallCatalogue(), s, error));
        EXPECT_EQ(error, cut.error);
        EXPECT_EQ(s.shelf.size(), cut.size == 539 ? 1u : 0u) << cut.size;
    }

    Bytes longer = smallest;
    longer.insert(longer.end(), 33, 0xEE);
    EXPECT_TRUE(parsePlayerProfile(longer, smallCatalogue(), state, error)) << "bytes after the lot images are ignored";
}

TEST(ProfileFiles, ACountPastTheDataReadsUntilItRunsOut) {
    CareerState s;
    s.cars.resize(2);
    for (game::OwnedCar& car : s.cars) {
        car.reset();
        car.baseValue = 1000;
    }
    const Bytes full = serializePlayerProfile(s);
    // Keeps the header, the four-byte car count and two whole car records of 308 bytes, 1160 bytes
    // in all, so the data ends exactly where a third car would start.
    Bytes cut(full.begin(), full.begin() + 540 + 4 + 2 * 308);
    // The count is not taken as zero cars. Two cars are read in full, the third read finds no data
    // and ends the loop, which leaves three entries in the list.
    cut[540] = cut[541] = cut[542] = cut[543] = 0xFF;  // car count -1
    CareerState loaded;
    std::string error;
    EXPECT_FALSE(parsePlayerProfile(cut, smallCatalogue(), loaded, error));
    EXPECT_EQ(error, "profile file truncated");
    ASSERT_EQ(loaded.cars.size(), 3u);
    EXPECT_EQ(loaded.cars[1].baseValue, 1000);
    EXPECT_EQ(stringFromCharField(loaded.cars[2].name), "") << "the third car is all zero";
    // The lot is blank too, whereas a complete fresh profile gives its lot cars the name Default
    // Car Name.
    EXPECT_EQ(stringFromCharField(loaded.lot[0].name), "");
    // The used parts keep their fixed number of entries even when the file ends before them, so
    // code that indexes them still finds all 15.
    EXPECT_EQ(loaded.usedParts.size(), 15u);
}

TEST(ProfileFiles, PartsResolveByExactNameAndTheLastOfASlotWins) {
    CareerState s;
    game::OwnedCar car;
    car.reset();
    // E_Block_A and E_Block_B share slot 1, so the later one removes the earlier and goes to the
    // end: four parts are written, and NONE, X_Unknown and E_Block_B come back. X_Unknown has no
    // catalogue slot and so displaces nothing.
    car.parts = {named("E_Block_A", 3), named("NONE", 1), named("X_Unknown", 2), named("E_Block_B", 4)};
    s.cars.push_back(car);
    s.shelf = {named("e_block_a", 5)};
    const Bytes bytes = serializePlayerProfile(s);
    CareerState loaded;
    std::string error;
    ASSERT_TRUE(parsePlayerProfile(bytes, smallCatalogue(), loaded, error)) << error;
    const std::vector<game::PartInstance>& parts = loaded.cars[0].parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(stringFromCharField(parts[0].name), "NONE");
    EXPECT_EQ(parts[0].index, 0) << "a catalogue part named NONE keeps its index";
    EXPECT_EQ(parts[1].index, -1);
    EXPECT_EQ(stringFromCharField(parts[2].name), "E_Block_B");
    EXPECT_EQ(parts[2].life, 4u);
    EXPECT_EQ(loaded.shelf[0].index, -1) << "names are exact";
    // Writing back is therefore not an exact copy when a car lists two parts for one slot.
    EXPECT_NE(serializePlayerProfile(loaded), bytes) << "the replaced part is gone";
}

TEST(ProfileFiles, EverySampleProfileReadsAndWritesBackByteForByte) {
    const GameData& data = test::sampleCatalogue();
    for (const char* name : {"playerprofile00.cfg", "PlayerProfile01.CFG", "PLAYERPROFILE02.cfg"}) {
        CareerState s;
        std::string error;
        ASSERT_TRUE(parsePlayerProfile(saveFile(name), data, s, error)) << name << ": " << error;
        // This also covers names the catalogue lacks: they must be kept as read, or the rewritten
        // file would differ.
        EXPECT_EQ(serializePlayerProfile(s), saveFile(name)) << name;
        for (const auto& car : s.lot) {
            for (const auto& part : car.parts) EXPECT_GE(part.index, 0) << name << ": " << part.name.data();
        }
        for (const auto& part : s.usedParts) EXPECT_GE(part.index, 0) << name << ": " << part.name.data();
    }
    CareerState mid;
    std::string error;
    ASSERT_TRUE(parsePlayerProfile(saveFile("PlayerProfile01.CFG"), data, mid, error));
    EXPECT_EQ(stringFromCharField(mid.name).size(), 40u);
    ASSERT_EQ(mid.cars.size(), 2u);
    // Counts the parts whose name lookup gave a negative index. Unlike the small catalogue, the
    // sample one has no part named NONE, so that name is unresolved here.
    int unresolved = 0;
    for (const auto& part : mid.cars[1].parts) unresolved += part.index < 0;
    for (const auto& part : mid.shelf) unresolved += part.index < 0;
    EXPECT_EQ(unresolved, 2) << "the NONE shelf part and the unknown sprayer";
    // The reserved fields hold distinctive values in the sample, which shows that the reader
    // stores them in the right place instead of dropping them.
    EXPECT_EQ(mid.cars[1].parts.back().reserved, 0x1122334455667788ull);
    EXPECT_EQ(mid.cars[1].reserved3, -9);
    EXPECT_EQ(mid.events[1].reserved4, 6);
}

}  // namespace
}  // namespace tvx::save
