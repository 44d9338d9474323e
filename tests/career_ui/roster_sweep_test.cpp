// The roster sweep in process: every sample catalogue car through a fresh
// career, the garage and its model checks, with stand-ins for the race
// operations (the races themselves are driven in the display scenario).

#include "career_fixture.h"

#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "career_ui/self_test_ops.h"
#include "devtools/context.h"
#include "devtools/registry.h"
#include "game/game_data.h"
#include "models.h"
#include "qvt_writer.h"
#include "ui/self_test_ops.h"

namespace tvx::career_ui::test {
namespace {

using devtools::StepResult;
using nlohmann::json;
namespace fs = std::filesystem;

class RosterSweepTest : public CareerScreenTest {
protected:
    RosterSweepTest() {
        static const bool registered = [] {
            ui::registerSelfTestOps();
            registerGarageSelfTestOps();
            // Stand-ins for the race operations: the start is refused.
            devtools::registerOp("race_start", [](devtools::Context&, const json&) {
                return StepResult{false, "stand-in start refused"};
            });
            devtools::registerOp("race_drive", [](devtools::Context&, const json&) {
                return StepResult{false, "stand-in drive"};
            });
            return true;
        }();
        (void)registered;
        start();
        context = selfTestContext(out.path());
    }

    StepResult sweep(const json& step = json::object()) {
        try {
            return (*devtools::findOp("roster_sweep"))(context, step);
        } catch (const std::exception& e) {
            return {false, std::string("exception: ") + e.what()};
        }
    }

    tvx::test::TempDir out;
    devtools::Context context;
};

TEST_F(RosterSweepTest, EveryCarIsCheckedInTheGarageBeforeAndAfterItsUpgrade) {
    const StepResult r = sweep();
    ASSERT_FALSE(r.ok);
    const std::vector<game::CatalogCar>& cars = career->data().cars;
    const std::size_t bar = r.message.find("| ");
    ASSERT_NE(bar, std::string::npos) << r.message;
    const std::string failures = r.message.substr(0, bar), summary = r.message.substr(bar + 2);
    for (const game::CatalogCar& car : cars) {
        // The start was refused and no race ran at the dragstrip (its page
        // is a logged placeholder where the race pages are not registered);
        // the garage checks find nothing else.
        const std::regex fragments(fmt::format(
            "(^| ){}: race_start: stand-in start refused; dragstrip RACE did not start a drag strip race;"
            "( 1 log warnings/errors;)? ",
            car.fileName));
        EXPECT_TRUE(std::regex_search(failures, fragments)) << car.fileName << "\n" << failures;
        const std::regex line(fmt::format("{} {} test-track ET nan drag-strip ET nan size [0-9.]+x[0-9.]+x[0-9.]+ render FAIL; ",
                                          car.model, car.fileName));
        EXPECT_TRUE(std::regex_search(summary, line)) << car.model << "\n" << summary;
        for (const char* variant : {"stock", "top"}) {
            EXPECT_TRUE(fs::exists(out.path() / "roster" / "opengl" / fmt::format("{}_{}.png", car.model, variant)));
        }
    }
    // The last car's career is left: one car, upgraded and painted.
    ASSERT_EQ(career->state.cars.size(), 1u);
    EXPECT_EQ(career->state.cars[0].gloss, 3);
    EXPECT_EQ(std::string(career->state.name.data()), "ROSTER");
}

TEST_F(RosterSweepTest, ModelFaultsAreReportedWithTheirCar) {
    // CARB_01 loses its paint panels; CARB_02 is a wheel, far below a car's size.
    hide("Images\\CANDYCOAT_CARB_01.TGA");
    overlay->add("CARB_02.QVT", sampledata::qvt::writeQvt(sampledata::wheelChunks(false)));
    const StepResult r = sweep({{"path", "roster/{car}.png"}});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find("texture CANDYCOAT_CARB_01.TGA missing;"), std::string::npos) << r.message;
    EXPECT_TRUE(std::regex_search(r.message, std::regex(" body bounds 0\\.[0-9]{2} x [0-9.]+ x [0-9.]+;"))) << r.message;
    // Without "{variant}" the check after the upgrade writes over the first.
    EXPECT_TRUE(fs::exists(out.path() / "roster" / "CARA_01.png"));
}

TEST_F(RosterSweepTest, RefusesWithoutItsServices) {
    context.renderer = nullptr;
    EXPECT_EQ(sweep().message, "roster_sweep needs the menus, a career, a renderer and the race/ui ops");
    context.renderer = &renderer;
    EXPECT_EQ(sweep({{"seed", -1}}).message, "seed out of range");
    EXPECT_EQ(sweep({{"expect_et", {23.0}}}).message.rfind("exception: ", 0), 0u);
}

}  // namespace
}  // namespace tvx::career_ui::test
