/*
 * Reads, sets and steps single entries of the settings record for the menus. Each call checks the
 * record pointer and the index first, so a null record or a bad index gives an empty result or
 * false before entry() or cycle() is reached.
 */
#include "ui/retail_options.h"

#include "save/settings_blob.h"

namespace tvx::ui {

namespace {

bool isOption(std::int32_t option) {
    return option >= 1 && static_cast<std::size_t>(option) < save::SettingsBlob::kEntries;
}

}  // namespace

std::optional<std::int32_t> optionValue(const save::SettingsBlob* record, std::int32_t option) {
    if (record == nullptr || !isOption(option)) return std::nullopt;
    return record->entry(static_cast<std::size_t>(option)).value;
}

bool setOptionValue(save::SettingsBlob* record, std::int32_t option, std::int32_t value) {
    if (record == nullptr || !isOption(option)) return false;
    record->entry(static_cast<std::size_t>(option)).value = value;
    return true;
}

bool stepOption(save::SettingsBlob* record, std::int32_t option, bool backwards) {
    if (record == nullptr || !isOption(option)) return false;
    // cycle() takes a forwards flag, hence the negation.
    record->cycle(static_cast<std::size_t>(option), !backwards);
    return true;
}

}  // namespace tvx::ui
