/*
 * Saves and loads the self-test career as profile files within one run. Both operations take the
 * career session from the run's context and resolve the step's file name inside one temporary
 * folder, made on first need and kept in the context's state, so a later step can load what an
 * earlier one saved. Saving needs an existing career; loading sets up the session itself.
 */
#include "save/self_test_ops.h"

#include <fmt/format.h>

#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/path_text.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/self_test_ops.h"
#include "save/player_profile.h"
#include "save/whole_file.h"

namespace tvx::save {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

constexpr char kSaveDirKey[] = "save_dir";

// The save folder while the run's state holds it; removed with it.
struct SaveFolder {
    explicit SaveFolder(fs::path made) : path(std::move(made)) {}
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~SaveFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    const fs::path path;
};

std::string fileArg(const json& step) {
    return step.is_object() && step.contains("file") ? step.at("file").get<std::string>() : profileFileName(0);
}

// A name that stays inside its folder: relative, and no ".." that climbs
// above it.
bool staysInside(const fs::path& name) {
    if (name.empty() || name.has_root_name() || name.has_root_directory()) return false;
    // Normalising first judges where the name ends up: "a/../b.cfg" becomes "b.cfg" and passes,
    // "a/../../b.cfg" becomes "../b.cfg" and is refused, and "a/.." becomes ".", the folder
    // itself, also refused.
    const fs::path normal = name.lexically_normal();
    return !normal.empty() && *normal.begin() != ".." && normal != ".";
}

}  // namespace

std::optional<fs::path> saveDirFor(Context& context, std::string& error) {
    std::shared_ptr<void>& entry = context.state[kSaveDirKey];
    if (!entry) {
        std::optional<fs::path> made = core::makePrivateTempFolder("torvex-selftest-saves-", error);
        if (!made) {
            // The lookup above has already inserted an empty entry; erasing it lets a later step
            // try again. `entry` dangles from here on.
            context.state.erase(kSaveDirKey);
            return std::nullopt;
        }
        // The shared_ptr<void> remembers how to delete a SaveFolder, so dropping the state entry
        // also removes the folder.
        entry = std::make_shared<SaveFolder>(std::move(*made));
    }
    return static_cast<const SaveFolder*>(entry.get())->path;
}

std::optional<fs::path> saveFilePath(Context& context, const json& step, std::string& error) {
    const std::string file = fileArg(step);
    const fs::path name = core::pathFromUtf8(file);
    if (!staysInside(name)) {
        error = fmt::format("refused profile path '{}': it must be a relative path that stays inside the save folder",
                            file);
        return std::nullopt;
    }
    std::optional<fs::path> folder = saveDirFor(context, error);
    if (!folder) return std::nullopt;
    return *folder / name;
}

StepResult opSaveProfile(Context& context, const json& step) {
    const game::CareerSession* session = game::findCareerSession(context);
    if (!session || !session->career) return {false, "no career"};
    std::string error;
    const std::optional<fs::path> path = saveFilePath(context, step, error);
    if (!path) return {false, error};
    const Bytes bytes = serializePlayerProfile(session->career->state);
    if (!writeWholeFile(*path, bytes, error)) return {false, "cannot write " + devtools::pathText(*path)};
    return {true, fmt::format("{} bytes -> {}", bytes.size(), devtools::pathText(*path))};
}

StepResult opLoadProfile(Context& context, const json& step) {
    std::string error;
    game::CareerSession* session = game::ensureCareerSession(context, error);
    if (!session) return {false, error};
    std::optional<fs::path> path = saveFilePath(context, step, error);
    if (!path) return {false, error};
    // The save folder comes first, so a profile saved earlier in the run wins over one of the same
    // name beside the scenario. An error from exists() counts as not found.
    std::error_code ec;
    // A profile that lies next to the scenario.
    if (!fs::exists(*path, ec)) path = devtools::resolveInputPath(context, fileArg(step));
    const ReadResult read = readWholeFile(*path);
    if (!read.ok()) return {false, "cannot read " + devtools::pathText(*path)};

    // Parsed into a fresh career, so a malformed file leaves the session's old one in place.
    auto career = std::make_unique<game::Career>(session->data, session->rng);
    if (!parsePlayerProfile(read.bytes, session->data, career->state, error)) return {false, error};
    career->clampPenaltyTier();
    session->career = std::move(career);
    // A mismatch fails the step, but the loaded career stays in the session.
    if (step.is_object() && step.value("roundtrip", false) &&
        serializePlayerProfile(session->career->state) != read.bytes) {
        return {false, "re-serialised bytes differ"};
    }
    return {true, "loaded " + devtools::pathText(*path)};
}

void registerSelfTestOps() {
    game::registerSelfTestOps();
    devtools::registerOp("save_profile", opSaveProfile);
    devtools::registerOp("load_profile", opLoadProfile);
}

}  // namespace tvx::save
