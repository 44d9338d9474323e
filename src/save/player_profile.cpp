/*
 * Converts a career to and from its flat binary form, and does the same for the small record of
 * profile count and current slot. Reading moves a Cursor over the bytes and writing appends to a
 * buffer, with one function per kind of record. These functions form pairs that must name the same
 * members in the same order, because the data carries no tags. A field is as wide as the C++ type
 * of its member, so changing a type changes the file format. Single reads do not report running
 * out of data: the Cursor remembers it and parsePlayerProfile turns it into an error.
 */
#include "save/player_profile.h"

#include <array>
#include <bit>
#include <fmt/format.h>
#include <type_traits>

#include "core/little_endian.h"
#include "game/career_records.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::save {

namespace {

using game::CalendarEvent;
using game::CareerState;
using game::GameData;
using game::OwnedCar;
using game::PartInstance;

// One-byte types are left out, so a char member does not compile as a number; text has its own
// functions.
template <class T>
constexpr bool kNumber = std::is_arithmetic_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// The bits pass unchanged through an unsigned integer of the same size, so floats and negative
// numbers need no path of their own.
template <class T>
T decode(const std::uint8_t* p) {
    static_assert(kNumber<T>);
    if constexpr (sizeof(T) == 2) {
        return std::bit_cast<T>(core::readLe16(p));
    } else if constexpr (sizeof(T) == 4) {
        return std::bit_cast<T>(core::readLe32(p));
    } else {
        return std::bit_cast<T>(core::readLe64(p));
    }
}

template <class T>
void encode(Bytes& out, T v) {
    static_assert(kNumber<T>);
    if constexpr (sizeof(T) == 2) {
        core::appendLe16(out, std::bit_cast<std::uint16_t>(v));
    } else if constexpr (sizeof(T) == 4) {
        core::appendLe32(out, std::bit_cast<std::uint32_t>(v));
    } else {
        core::appendLe64(out, std::bit_cast<std::uint64_t>(v));
    }
}

// Reads fields front to back. A field that does not fit whole is zeroed, and
// from then on every read fails the same way.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }

    template <class T>
    void number(T& v) {
        const std::uint8_t* p = take(sizeof(T));
        v = p ? decode<T>(p) : T{};
    }
    template <class T, std::size_t N>
    void numbers(std::array<T, N>& a) {
        // The array is taken as one piece: if the data ends inside it, all its elements become
        // zero, not just the missing ones.
        const std::uint8_t* p = take(sizeof(T) * N);
        for (std::size_t i = 0; i < N; ++i) a[i] = p ? decode<T>(p + i * sizeof(T)) : T{};
    }
    template <std::size_t N>
    void text(std::array<char, N>& field) {
        const std::uint8_t* p = take(N);
        for (std::size_t i = 0; i < N; ++i) field[i] = p ? static_cast<char>(p[i]) : '\0';
    }

private:
    const std::uint8_t* take(std::size_t n) {
        // Comparing with the bytes left cannot wrap around, since pos_ never exceeds the size.
        if (ok_ && bytes_.size() - pos_ >= n) {
            const std::uint8_t* p = bytes_.data() + pos_;
            pos_ += n;
            return p;
        }
        ok_ = false;
        // Going to the end lets the header check in parsePlayerProfile notice a short file: 300
        // bytes leave the position at 300, not 540.
        pos_ = bytes_.size();
        return nullptr;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

template <class T, std::size_t N>
void encodeAll(Bytes& out, const std::array<T, N>& a) {
    for (const T& v : a) encode(out, v);
}

template <std::size_t N>
void encodeText(Bytes& out, const std::array<char, N>& field) {
    for (char c : field) out.push_back(static_cast<std::uint8_t>(c));
}

// A count read as int32 and compared as unsigned: a negative count reads
// until the data runs out.
std::uint32_t readCount(Cursor& in) {
    std::int32_t count = 0;
    in.number(count);
    return static_cast<std::uint32_t>(count);
}

void readProfilePart(Cursor& in, const GameData& data, PartInstance& part) {
    in.text(part.name);
    in.number(part.life);
    in.number(part.reserved);
    // The index is not in the file and writePart does not store it: a part is identified by its
    // name, looked up anew on each load.
    part.index = data.findPartByName(game::stringFromCharField(part.name));
}

void readProfileCar(Cursor& in, const GameData& data, OwnedCar& car) {
    // Cars of the lot are filled in place, in objects that may already hold a car.
    car.reset();
    in.number(car.gencar);
    in.text(car.ini);
    in.text(car.name);
    in.number(car.hoursWorked);
    in.number(car.reserved1);
    in.number(car.bestEt);
    in.number(car.bestMph);
    in.numbers(car.rgb);
    in.number(car.gloss);
    in.number(car.reserved2);
    in.number(car.reserved3);
    in.number(car.reserved4);
    in.numbers(car.tweaks);
    in.number(car.decal);
    in.text(car.decalName);
    in.number(car.baseValue);
    const std::uint32_t count = readCount(in);
    // Testing ok() before each part bounds the loop by the data and not by the count: a count of
    // -1 becomes 4294967295, yet the loop stops after the first part that does not fit.
    for (std::uint32_t read = 0; in.ok() && read < count; ++read) {
        PartInstance part;
        readProfilePart(in, data, part);
        car.fitPart(data, part);
    }
}

// Nine fields share the 28 bytes of a record, so they are not all equally wide; writeEvent must
// follow the same order.
void readEvent(Cursor& in, CalendarEvent& e) {
    in.number(e.week);
    in.number(e.title);
    in.number(e.reserved1);
    in.number(e.reserved2);
    in.number(e.registered);
    in.number(e.reserved3);
    in.number(e.bracket);
    in.number(e.place);
    in.number(e.reserved4);
}

void readHeader(Cursor& in, CareerState& s) {
    in.text(s.name);
    in.number(s.respectLevel);
    in.number(s.money);
    in.number(s.earnedRespect);
    in.number(s.bestEt);
    in.numbers(s.racerWins);
    in.number(s.raceWins);
    in.number(s.raceLosses);
    in.number(s.penaltyTier);
    in.number(s.currentCar);
    in.number(s.hours);
    in.numbers(s.placeCounts);
    in.number(s.lifetimeEarnings);
    in.text(s.coversDir);
    in.number(s.covers);
    in.number(s.mapTier);
    in.numbers(s.firstTimeFlags);
}

void writePart(Bytes& out, const PartInstance& part) {
    encodeText(out, part.name);
    encode(out, part.life);
    encode(out, part.reserved);
}

void writeProfileCar(Bytes& out, const OwnedCar& car) {
    encode(out, car.gencar);
    encodeText(out, car.ini);
    encodeText(out, car.name);
    encode(out, car.hoursWorked);
    encode(out, car.reserved1);
    encode(out, car.bestEt);
    encode(out, car.bestMph);
    encodeAll(out, car.rgb);
    encode(out, car.gloss);
    encode(out, car.reserved2);
    encode(out, car.reserved3);
    encode(out, car.reserved4);
    encodeAll(out, car.tweaks);
    encode(out, car.decal);
    encodeText(out, car.decalName);
    encode(out, car.baseValue);
    encode(out, static_cast<std::int32_t>(car.parts.size()));
    for (const PartInstance& part : car.parts) writePart(out, part);
}

void writeEvent(Bytes& out, const CalendarEvent& e) {
    encode(out, e.week);
    encode(out, e.title);
    encode(out, e.reserved1);
    encode(out, e.reserved2);
    encode(out, e.registered);
    encode(out, e.reserved3);
    encode(out, e.bracket);
    encode(out, e.place);
    encode(out, e.reserved4);
}

void writeHeader(Bytes& out, const CareerState& s) {
    encodeText(out, s.name);
    encode(out, s.respectLevel);
    encode(out, s.money);
    encode(out, s.earnedRespect);
    encode(out, s.bestEt);
    encodeAll(out, s.racerWins);
    encode(out, s.raceWins);
    encode(out, s.raceLosses);
    encode(out, s.penaltyTier);
    encode(out, s.currentCar);
    encode(out, s.hours);
    encodeAll(out, s.placeCounts);
    encode(out, s.lifetimeEarnings);
    encodeText(out, s.coversDir);
    encode(out, s.covers);
    encode(out, s.mapTier);
    encodeAll(out, s.firstTimeFlags);
}

// Stands in for the used parts a career lacks, because the file has no count for them and needs
// exactly kUsedPartRecords.
PartInstance usedPartFiller() {
    PartInstance filler;
    game::copyToCharField(filler.name, "NONE");
    return filler;
}

// Used only to reserve the buffer, so a wrong sum would cost a reallocation and not change the
// bytes written. The 12 bytes are the three int32 counts of cars, shelf parts and events. An owned
// car with three parts adds 308 + 3 * 92 = 584.
std::size_t profileSize(const CareerState& s) {
    std::size_t size = kProfileHeaderSize + 12 + kPartRecordSize * (s.shelf.size() + kUsedPartRecords) +
                       kEventRecordSize * s.events.size() + 96;
    for (const OwnedCar& car : s.cars) size += kCarRecordSize + kPartRecordSize * car.parts.size();
    for (const OwnedCar& car : s.lot) size += kCarRecordSize + kPartRecordSize * car.parts.size();
    return size;
}

}  // namespace

std::string profileFileName(std::uint32_t slot) { return fmt::format("PlayerProfile{:02}.cfg", slot); }

bool parsePlayerProfile(std::span<const std::uint8_t> bytes, const GameData& data, CareerState& out,
                        std::string& error) {
    Cursor in(bytes);
    readHeader(in, out);
    // Passes only if every header field fit and their widths add up to 540, so a header member
    // whose type changed size is caught here too.
    if (in.position() != kProfileHeaderSize) {
        error = "header layout mismatch";
        return false;
    }
    out.cars.clear();
    const std::uint32_t cars = readCount(in);
    for (std::uint32_t read = 0; in.ok() && read < cars; ++read) {
        out.cars.emplace_back();
        readProfileCar(in, data, out.cars.back());
    }
    out.shelf.clear();
    const std::uint32_t parts = readCount(in);
    for (std::uint32_t read = 0; in.ok() && read < parts; ++read) {
        readProfilePart(in, data, out.shelf.emplace_back());
    }
    out.events.clear();
    const std::uint32_t events = readCount(in);
    for (std::uint32_t read = 0; in.ok() && read < events; ++read) readEvent(in, out.events.emplace_back());
    // The file holds no count for the lot: the number of cars already in out.lot decides how many
    // records are read, and the writer stores as many as it finds. If the two differ, everything
    // behind the lot shifts.
    for (OwnedCar& car : out.lot) readProfileCar(in, data, car);
    // Always 15 records, so a career saved with 4 used parts comes back with those 4 and 11 named
    // "NONE".
    out.usedParts.assign(kUsedPartRecords, PartInstance{});
    for (PartInstance& part : out.usedParts) readProfilePart(in, data, part);
    in.numbers(out.lotSold);
    in.numbers(out.usedPartSold);
    in.numbers(out.lotImage);
    // A failed Cursor stays failed, so this one test covers all reads above. When the data ends
    // among the cars, the later steps still run, on zero counts and zeroed records.
    if (!in.ok()) {
        error = "profile file truncated";
        return false;
    }
    return true;
}

Bytes serializePlayerProfile(const CareerState& s) {
    Bytes out;
    out.reserve(profileSize(s));
    writeHeader(out, s);
    encode(out, static_cast<std::int32_t>(s.cars.size()));
    for (const OwnedCar& car : s.cars) writeProfileCar(out, car);
    encode(out, static_cast<std::int32_t>(s.shelf.size()));
    for (const PartInstance& part : s.shelf) writePart(out, part);
    encode(out, static_cast<std::int32_t>(s.events.size()));
    for (const CalendarEvent& e : s.events) writeEvent(out, e);
    for (const OwnedCar& car : s.lot) writeProfileCar(out, car);
    const PartInstance filler = usedPartFiller();
    for (std::size_t i = 0; i < kUsedPartRecords; ++i) writePart(out, i < s.usedParts.size() ? s.usedParts[i] : filler);
    encodeAll(out, s.lotSold);
    encodeAll(out, s.usedPartSold);
    encodeAll(out, s.lotImage);
    return out;
}

Bytes masterRecordBytes(std::int32_t count, std::int32_t current) {
    Bytes out;
    encode(out, count);
    encode(out, current);
    return out;
}

void readMasterRecord(std::span<const std::uint8_t> bytes, std::int32_t& count, std::int32_t& current) {
    if (bytes.size() >= 8) {
        count = decode<std::int32_t>(bytes.data());
        current = decode<std::int32_t>(bytes.data() + 4);
    }
    // A count of 3 with current 7 gives 2, and a count of 0 with current 5 gives 0. The count
    // itself is passed on as read, even when negative; ProfileManager::open raises it to 0.
    if (current >= count) current = count > 0 ? count - 1 : 0;
    if (current < 0) current = 0;
}

}  // namespace tvx::save
