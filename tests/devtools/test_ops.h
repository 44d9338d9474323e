#pragma once
// Operations and sessions made up for the framework's own tests.

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "devtools/backend_session.h"
#include "devtools/scenario_runner.h"
#include "recording_renderer.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::devtools::test {

// A session around a recording renderer (640x480 frames of the clear colour).
class FakeSession : public BackendSession {
public:
    explicit FakeSession(render::Backend backend) : recorder("fake", nullptr, backend) {}
    render::IRenderer* renderer() override { return &recorder; }

    tvx::test::RecordingRenderer recorder;
};

// "test_pass" and "test_fail" answer with "say"; "test_throw" throws "what";
// "test_args" reads the integer "count"; "test_paint" makes the last frame a
// 2x2 picture of the grey "value"; "test_fail_on" fails on the back end
// named by "backend".
void registerTestOps();

// Opens fake sessions, except for the back end named in `refuse`, which
// fails with `reason` (none when empty).
BackendFactory fakeFactory(std::string refuse = {}, std::string reason = {});

// The sample game folder written below `dir` and mounted with its mod folders.
std::unique_ptr<core::Vfs> mountSampleGame(const std::filesystem::path& dir);

// Steps of the four game-data operations with expectations taken from the
// sample game's own files.
nlohmann::json sampleGameDataSteps();

// Draws one frame of the given grey.
void drawGrey(render::IRenderer& renderer, float grey);

}  // namespace tvx::devtools::test
