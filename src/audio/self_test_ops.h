#pragma once
// The self-test operation "audio_play": the whole sound path end to end,
// without the game running. It decodes one sound of the game data, plays it
// on a mixer and an audio device of its own, waits, and checks that the
// device pulled frames and the voice advanced.

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::audio {

// Registers "audio_play".
void registerSelfTestOps();

devtools::StepResult opAudioPlay(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::audio
