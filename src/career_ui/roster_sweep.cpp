/*
 * Runs each catalogue car through the same self test and reports which ones fail. For each car it
 * starts a new career, draws and inspects the stock car, drives a test track race and a drag strip
 * race, then fits the dearest parts and inspects the car again. The steps add their findings as
 * text to one string in SweptCar, so a failed step does not stop the later ones, and an empty
 * string at the end means the car passed. The races run through ops found by name, and the work is
 * done on the menus' own career, whose content is replaced for each car.
 */
#include "career_ui/self_test_ops.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "career_ui/car_stage.h"
#include "career_ui/screen_flow.h"
#include "core/image.h"
#include "core/log.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "race/race_builders.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_setup.h"
#include "race/self_test_ops.h"
#include "scene/asset_cache.h"
#include "scene/car_model.h"
#include "scene/model.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

constexpr std::int32_t kRosterMoney = 1000000;
constexpr std::int32_t kDragstripLocation = 5;
constexpr std::int32_t kDragstripRaceButton = 14;
// Marks a race that gave no time; the report line prints it as "nan".
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
const std::array<float, 3> kRosterPaint{0.15f, 0.35f, 0.85f};

// A running total, so it tells something only as the difference between two readings; rosterSweep
// takes one before and one after each car.
std::uint64_t problemLogCount() {
    return core::logMessageCount(core::LogLevel::Warn) + core::logMessageCount(core::LogLevel::Error);
}

// Keeps the first two numbers of the window, such as 23.0 and 23.6. A window with fewer than two
// entries, or with entries that are not numbers, throws here.
json etWindow(const json& window) { return json::array({window.at(0).get<double>(), window.at(1).get<double>()}); }

// What one car of the sweep works on.
struct SweptCar {
    // The references are not owned: the menus, the career, its catalogue and the path template
    // must all outlive this object.
    Context& context;
    ui::MenuSystem& menus;
    game::Career& career;
    const game::CatalogCar& catalogCar;
    const std::string& pathTemplate;
    // Each finding starts with a space and ends with a semicolon, so they can be joined without
    // more work.
    std::string problems;
    // Overwritten by each model inspection, so the report shows the size of the upgraded car when
    // its model loads.
    std::array<float, 3> size{0.0f, 0.0f, 0.0f};

    // Looks the car up again on each call, so no reference is held while the career changes its
    // list. It throws when the list is empty; startCareer puts exactly one car there.
    game::OwnedCar& current() { return career.state.cars.at(0); }
    void checkCar(std::string_view variant, bool extras);
    std::string modelProblems(const race::RaceCar& raceCar, bool extras);
};

// The decals, the paint, the rims, the parts, the textures, the triangles
// and the body's size of the loaded car.
std::string inspectModel(scene::AssetCache& cache, scene::CarModel& model, const race::RaceCar& raceCar,
                         bool extras, std::array<float, 3>& size) {
    std::string problems;
    // Stays -1 when the car wears no decal or when none of the model's decals match.
    std::int32_t decal = -1;
    for (std::size_t i = 0; i < model.decals.size(); ++i) {
        // Every decal of the model is loaded, not only the one the car wears, so that a broken
        // file is found for each of them.
        if (cache.texture(model.decals[i]) == 0) problems += " decal " + model.decals[i] + " unreadable;";
        // Only the file names are compared, without regard to case, because the folder part of the
        // two paths may differ.
        if (!raceCar.decal.empty() && game::namesEqualNoCase(fileNameOf(raceCar.decal), fileNameOf(model.decals[i]))) {
            decal = static_cast<std::int32_t>(i);
        }
    }
    if (!raceCar.decal.empty() && decal < 0) problems += " decal " + raceCar.decal + " not in paintshop;";
    model.applyPaint({raceCar.color[0], raceCar.color[1], raceCar.color[2], raceCar.gloss, decal});
    // A texture of its own is expected on the body when gloss is 0 or a decal was found; other
    // paint is not checked here.
    if ((raceCar.gloss == 0 || decal >= 0) && model.body && model.body->textureOverride == 0) {
        problems += " paint texture missing;";
    }
    if (!model.setPart(scene::CarPartKind::Rims, raceCar.wheels)) problems += " rims " + raceCar.wheels + " missing;";
    // The least number of model instances: 6 for the stock check and 10 with the extras. The
    // results of the two setPart calls below are not read, so a part that fails to appear shows up
    // in this count.
    std::size_t expected = 6;
    if (extras) {
        model.setPart(scene::CarPartKind::DiskBrakes, "on");
        model.setPart(scene::CarPartKind::TailpipeFlames, "on");
        expected = 10;
    }
    const std::vector<scene::ModelInstance*> instances = model.instances();
    if (instances.size() < expected) {
        problems += fmt::format(" {} model instances, expected >= {};", instances.size(), expected);
    }
    for (const scene::ModelInstance* instance : instances) {
        const scene::Model& shared = *instance->model;
        std::uint64_t triangles = 0;
        for (const scene::RenderMesh& mesh : shared.meshes) {
            for (const scene::Submesh& range : mesh.submeshes) {
                // A material range whose texture did not load (glowing
                // parts have materials without textures).
                if (range.materialIndex >= 0 && range.textureIndex >= 0 && range.texture == 0) {
                    const auto index = static_cast<std::size_t>(range.textureIndex);
                    // The texture index may lie beyond the scene's list; the report then leaves
                    // the name empty.
                    const std::string texture = index < shared.scene.textures.size() ? shared.scene.textures[index].name : "";
                    problems += " " + shared.name + ": texture " + texture + " missing;";
                }
                // Three indices make one triangle. The sum runs over all meshes of the instance,
                // so one empty range does not fail it.
                triangles += range.indexCount / 3;
            }
        }
        if (shared.meshes.empty() || triangles == 0) problems += " " + shared.name + ": no triangles;";
    }
    // The box starts inside out. Without a body each side comes to about -2e30, which the range
    // test below reports.
    scene::Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    if (model.body) model.body->bounds(lo, hi);
    size = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    for (const float s : size) {
        // Each side must be from 1 to 5. The test for finite values is needed because NaN would
        // pass both comparisons.
        if (!std::isfinite(s) || s < 1.0f || s > 5.0f) {
            problems += fmt::format(" body bounds {:.2f} x {:.2f} x {:.2f};", size[0], size[1], size[2]);
            // The message already names all three sides, so one is enough.
            break;
        }
    }
    return problems;
}

std::string SweptCar::modelProblems(const race::RaceCar& raceCar, bool extras) {
    scene::AssetCache cache(context.renderer, menus.vfs);
    std::string error;
    std::unique_ptr<scene::CarModel> model = scene::loadCarModel(cache, raceCar.body, error);
    // When loading fails, size keeps the value of the earlier check, or zeros if there was none.
    if (!model) return " " + error + ";";
    std::string problems = inspectModel(cache, *model, raceCar, extras, size);
    model.reset();  // before the cache lets its models and textures go
    return problems;
}

void SweptCar::checkCar(std::string_view variant, bool extras) {
    const race::RaceCar raceCar = race::raceCarFromCareerCar(career, current());
    // Shows whether the file name stored in the owned car leads back to the catalogue car it was
    // made from.
    if (!game::namesEqualNoCase(raceCar.body, catalogCar.model)) {
        problems += fmt::format(" {} resolves to {};", catalogCar.fileName, raceCar.body);
    }
    menus.gotoScreen(kGarageScreen);
    // The garage has to be drawn before the picture is saved, since the picture is the context's
    // last frame. If drawing fails, the screenshot and the model checks are both skipped.
    if (StepResult shown = devtools::renderFrames(context, 2); !shown.ok) {
        problems += " " + shown.message + ";";
        return;
    }
    // With the default template and the stock variant this gives "roster/", the backend, "/", the
    // model and "_stock.png".
    std::string text = replaceFirst(pathTemplate, "{backend}", context.backend);
    text = replaceFirst(std::move(text), "{car}", catalogCar.model);
    text = replaceFirst(std::move(text), "{variant}", variant);
    const std::filesystem::path path = devtools::resolveOutputPath(context, text);
    // A bare file name has no parent folder, and creating an empty path would be an error.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const core::Image frame{context.lastWidth, context.lastHeight, context.lastFrame};
    // A failed screenshot is noted, and the model is still inspected.
    if (std::string error; !core::writePng(path, frame, error)) problems += " screenshot: " + error + ";";
    problems += modelProblems(raceCar, extras);
}

// A fresh "ROSTER" career that owns only the catalogue car, stock parts at
// full life.
void startCareer(game::Career& career, std::uint32_t seed, std::size_t index) {
    const game::CatalogCar& catalogCar = career.data().cars[index];
    // Set before newCareer so that each car starts from the same random state, however many
    // numbers the car before it used up.
    career.rng().state = seed;
    career.newCareer("ROSTER");
    career.state.money = kRosterMoney;
    game::OwnedCar car{};
    car.reset();
    career.resetCar(car);
    career.randomizeCarParts(car, 1);
    for (game::PartInstance& part : car.parts) {
        // Brings each part to its full life. A part that has no catalogue entry is left as it is.
        if (const game::CatalogPart* catalogPart = part.catalogPart(career.data())) part.life = catalogPart->maxLife;
    }
    car.gencar = static_cast<std::uint32_t>(index);
    // Both names are cut to the size of their fields before they are copied.
    game::copyToCharField(car.ini, catalogCar.fileName.substr(0, car.ini.size()));
    game::copyToCharField(car.name, catalogCar.model.substr(0, car.name.size()));
    car.bestEt = 100.0;
    // The list holds just this car, so index 0 is right for currentCar as well as for
    // SweptCar::current().
    career.state.cars.assign(1, car);
    career.state.currentCar = 0;
}

// The most expensive candidate of every slot but the two body slots kept
// stock, and a paint job with the car's first paint-shop decal.
void upgrade(SweptCar& swept) {
    game::Career& career = swept.career;
    const game::GameData& data = career.data();
    for (const game::CatalogSlot& slot : data.slots) {
        // An empty slot must be skipped because front() below needs at least one candidate.
        if (slot.name == "BODY_00" || slot.name == "BODY_04" || slot.partIndices.empty()) continue;
        std::int32_t best = slot.partIndices.front();
        for (const std::int32_t part : slot.partIndices) {
            // Only a higher price replaces the choice, so the first of equals stays: with 100, 300
            // and 300 the second part is fitted.
            if (data.parts[static_cast<std::size_t>(part)].price > data.parts[static_cast<std::size_t>(best)].price) {
                best = part;
            }
        }
        career.fitPart(swept.current(), game::makePartInstance(data, best));
    }
    const std::vector<std::string>* entries = data.entryFor(swept.catalogCar.model);
    // A model without decal entries still gets the paint job, only without a decal.
    const bool withDecal = entries && !entries->empty();
    const std::string decal = withDecal ? "Paintshop\\" + swept.catalogCar.model + "\\" + entries->front() : "";
    if (career.paintCar(3, withDecal, decal, kRosterPaint) != game::CareerStatus::ok) {
        swept.problems += " paint job refused;";
    }
}

struct SweepOps {
    // These stay null when no op of that name is registered. rosterSweep tests all three before
    // any race function calls through them.
    const devtools::OpFunction* raceStart = nullptr;
    const devtools::OpFunction* raceDrive = nullptr;
    const devtools::OpFunction* uiClick = nullptr;
};

struct SweepArgs {
    std::uint32_t seed = 7;
    json trackWindow, dragWindow;
    std::string pathTemplate;
};

std::string shotPath(const SweepArgs& args, const std::string& car, std::string_view variant) {
    // Leaves {backend} in the path that goes to race_drive, while checkCar fills it in itself.
    return replaceFirst(replaceFirst(args.pathTemplate, "{car}", car), "{variant}", variant);
}

double testTrackRace(SweptCar& swept, const SweepOps& ops, const SweepArgs& args) {
    // Races the career's current car with the sweep's seed, the same one for each car.
    const StepResult started =
        (*ops.raceStart)(swept.context, json{{"type", "testtrack"}, {"current_car", true}, {"seed", args.seed}});
    if (!started.ok) {
        swept.problems += " race_start: " + started.message + ";";
        return kNoTime;
    }
    const json drive{{"policy", "timed"},
                     {"golden", true},
                     {"expect_state", 1},
                     {"expect_screen", 12},
                     {"expect_et", args.trackWindow},
                     {"shot", {{"et", 3.0}, {"path", shotPath(args, swept.catalogCar.model, "race")}}}};
    const StepResult driven = (*ops.raceDrive)(swept.context, drive);
    if (!driven.ok) {
        swept.problems += " race: " + driven.message + ";";
        return kNoTime;
    }
    // Read only after a successful drive, so that the result of an earlier race is not taken for
    // this one.
    return race::lastRaceResult().playerEt;
}

double dragstripRace(SweptCar& swept, const SweepOps& ops, const SweepArgs& args) {
    game::Career& career = swept.career;
    // Comes first because the week looked up next is worked out from the career's clock.
    career.skipToRaceDay();
    const std::int32_t event =
        career.findEventByWeek(static_cast<std::int32_t>(game::splitCalendarHours(career.state.hours).week));
    // enterEvent is called only when an event was found, since a negative number would not name
    // one.
    if (event < 0 || career.enterEvent(event, 0) != game::CareerStatus::ok) {
        swept.problems += " no drag event to register;";
        return kNoTime;
    }
    // Goes through the real screen and its button and not through race_start, so the path a player
    // takes is tested too.
    enterDragstripEvent(swept.menus, 0);
    const StepResult clicked = (*ops.uiClick)(swept.context, json{{"button", kDragstripRaceButton}});
    const race::RaceMode* mode = race::currentRaceMode();
    // A click that worked does not prove that a race began, so the running race and its location
    // are tested as well. The order of the tests keeps null pointers from being used.
    if (!clicked.ok || !mode || !mode->session || mode->session->setup.location != kDragstripLocation) {
        swept.problems += " dragstrip RACE did not start a drag strip race;";
        return kNoTime;
    }
    // race_start was not used for this race, so its setup is put into the context here, before
    // race_drive runs.
    race::storeRaceSetup(swept.context, mode->session->setup);
    const json drive{{"policy", "timed"},
                     {"golden", true},
                     {"expect_screen", 14},
                     {"expect_et", args.dragWindow},
                     {"shot", {{"et", 3.0}, {"path", shotPath(args, swept.catalogCar.model, "drag")}}}};
    const StepResult driven = (*ops.raceDrive)(swept.context, drive);
    if (!driven.ok) {
        swept.problems += " drag race: " + driven.message + ";";
        return kNoTime;
    }
    return race::lastRaceResult().playerEt;
}

}  // namespace

std::string replaceFirst(std::string text, std::string_view placeholder, std::string_view value) {
    const std::size_t at = text.find(placeholder);
    // Replaces one occurrence only: "a_{car}.png" with "x" gives "a_x.png". Without the
    // placeholder the text comes back unchanged.
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

StepResult rosterSweep(Context& context, const json& step) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    const SweepOps ops{devtools::findOp("race_start"), devtools::findOp("race_drive"), devtools::findOp("ui_click")};
    // Everything used below is tested here once, so the helpers can use these pointers without
    // checks of their own.
    if (!menus || !menus->career || !menus->vfs || !context.renderer || !ops.raceStart || !ops.raceDrive ||
        !ops.uiClick) {
        return {false, "roster_sweep needs the menus, a career, a renderer and the race/ui ops"};
    }
    SweepArgs args;
    args.seed = step.contains("seed") ? uint32Arg(step.at("seed"), "seed") : 7;
    args.trackWindow = etWindow(step.contains("expect_et") ? step.at("expect_et") : json::array({23.0, 23.6}));
    args.pathTemplate = step.contains("path") ? step.at("path").get<std::string>()
                                              : std::string("roster/{backend}/{car}_{variant}.png");
    args.dragWindow = etWindow(step.contains("expect_drag_et") ? step.at("expect_drag_et") : json::array({23.0, 23.5}));
    game::Career& career = *menus->career;
    const std::size_t carCount = career.data().cars.size();
    // An empty catalogue counts as a failure; otherwise the sweep would pass without having tested
    // a car.
    if (carCount == 0) return {false, "no cars in cfg/cars"};

    std::string summary, failures;
    for (std::size_t i = 0; i < carCount; ++i) {
        // Taken before startCareer, so that warnings from setting up the career count against this
        // car too.
        const std::uint64_t logged = problemLogCount();
        startCareer(career, args.seed, i);
        SweptCar swept{context, *menus, career, career.data().cars[i], args.pathTemplate, {}, {}};
        if (!career.isCarRaceable(swept.current())) swept.problems += " stock car not raceable;";
        swept.checkCar("stock", false);
        const double trackEt = testTrackRace(swept, ops, args);
        const double dragEt = dragstripRace(swept, ops, args);
        // Comes after both races, because one pair of time windows serves all cars and is meant
        // for stock parts.
        upgrade(swept);
        swept.checkCar("top", true);
        // Even one warning or error logged since the start of this car makes it fail, whichever
        // step caused it.
        if (const std::uint64_t n = problemLogCount() - logged; n != 0) {
            swept.problems += fmt::format(" {} log warnings/errors;", n);
        }
        const std::string line = fmt::format(
            "{} {} test-track ET {:.3f} drag-strip ET {:.3f} size {:.2f}x{:.2f}x{:.2f} render {}",
            swept.catalogCar.model, swept.catalogCar.fileName, trackEt, dragEt, swept.size[0], swept.size[1],
            swept.size[2], swept.problems.empty() ? "ok" : "FAIL");
        if (core::logLevel() <= core::LogLevel::Info) core::logInfo("roster: {}{}", line, swept.problems);
        summary += line + "; ";
        if (!swept.problems.empty()) failures += swept.catalogCar.fileName + ":" + swept.problems + " ";
    }
    if (failures.empty()) return {true, fmt::format("{} cars: {}", carCount, summary)};
    // The failures come first, then the line of each car, including those that passed.
    return {false, failures + "| " + summary};
}

}  // namespace tvx::career_ui
