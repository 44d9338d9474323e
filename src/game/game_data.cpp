/*
 * Lookups in the loaded catalogue, none of which changes it. Index lookups answer with a position
 * or -1: part names go through the map built during loading, the others scan their list and stop
 * at the first match. Row and image lookups return pointers into the catalogue, which stay valid
 * only while those tables are left alone.
 */
#include "game/game_data.h"

#include <algorithm>

#include "game/text_helpers.h"

namespace tvx::game {

namespace {

template <typename Range, typename Match>
std::int32_t indexOfFirst(const Range& range, Match match) {
    const auto it = std::find_if(range.begin(), range.end(), match);
    return it == range.end() ? -1 : static_cast<std::int32_t>(it - range.begin());
}

}  // namespace

const IniRow* DataFileTable::findRowNoCase(std::string_view key) const {
    for (const IniRow& row : rows.rows) {
        if (!row.empty() && namesEqualNoCase(row[0], key)) return &row;
    }
    return nullptr;
}

std::int32_t GameData::findPartByName(std::string_view name) const {
    const auto it = partIndexByName.find(std::string(name));
    return it == partIndexByName.end() ? -1 : it->second;
}

std::int32_t GameData::findSlot(std::string_view name) const {
    return indexOfFirst(slots, [&](const CatalogSlot& s) { return s.name == name; });
}

std::int32_t GameData::findCarNoCase(std::string_view fileName) const {
    return indexOfFirst(cars, [&](const CatalogCar& c) { return namesEqualNoCase(c.fileName, fileName); });
}

std::int32_t GameData::findTyre(std::string_view name) const {
    return indexOfFirst(tyres, [&](const std::string& t) { return t == name; });
}

bool GameData::isSpecialCar(std::int32_t index) const {
    // Accepts the -1 of a failed findCarNoCase and answers false.
    if (index < 0 || static_cast<std::size_t>(index) >= cars.size()) return false;
    const std::string& id = cars[static_cast<std::size_t>(index)].id;
    return id == "SHEBEAST" || id == "REPTO" || id == "BRAIN" || id == "ALIEN";
}

const std::vector<std::string>* GameData::entryFor(std::string_view model) const {
    // Loading stores the folder keys through the same toUpper, so the model must be converted
    // before the search.
    const auto it = paintImages.find(toUpper(model));
    return it == paintImages.end() ? nullptr : &it->second;
}

}  // namespace tvx::game
