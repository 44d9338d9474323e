#pragma once
// What the menu runtime and the screen base do with the retail settings
// record: read an option's value, step an option, write the record.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tvx::save {
class SettingsBlob;
}

namespace tvx::ui {

// The value of entry 1..47; none without a record or for another index.
std::optional<std::int32_t> optionValue(const save::SettingsBlob* record, std::int32_t option);
// One step forwards ((v + 1) mod n) or backwards (v - 1, or n - 1 from 0); an
// entry with no choices stays as it is and counts as handled. False without
// a record or for an index outside 1..47.
bool stepOption(save::SettingsBlob* record, std::int32_t option, bool backwards);
bool saveOptions(const save::SettingsBlob& record, const std::filesystem::path& file);

}  // namespace tvx::ui
