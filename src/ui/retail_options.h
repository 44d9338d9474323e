#pragma once
// The options of the retail settings record as the menus use them: entries 1
// to 47 (entry 0 is no option); other indices are refused here, never passed
// to the record's accessor, which throws for them.

#include <cstdint>
#include <optional>

namespace tvx::save {
class SettingsBlob;
}

namespace tvx::ui {

// The value of entry 1..47; none without a record or for another index.
std::optional<std::int32_t> optionValue(const save::SettingsBlob* record, std::int32_t option);
// Sets entry 1..47; false (nothing set) without a record or for another
// index.
bool setOptionValue(save::SettingsBlob* record, std::int32_t option, std::int32_t value);
// One step forwards ((v + 1) mod n) or backwards (v - 1, or n - 1 from 0); an
// entry with no choices stays as it is and counts as handled. False without
// a record or for an index outside 1..47.
bool stepOption(save::SettingsBlob* record, std::int32_t option, bool backwards);

}  // namespace tvx::ui
