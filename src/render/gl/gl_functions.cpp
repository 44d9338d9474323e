/*
 * One macro list expands into the slot definitions, the name table and the load calls, so the
 * three cannot drift apart. Loading overwrites each slot through a resolver, either the override
 * kept here or SDL's lookup.
 */
#include "render/gl/gl_functions.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tvx::render::gl {

#define TVX_GL_DEFINE_SLOT(type, name) type name = nullptr;
TVX_GL_FUNCTIONS(TVX_GL_DEFINE_SLOT)
#undef TVX_GL_DEFINE_SLOT

namespace {

#define TVX_GL_NAME(type, name) std::string_view{#name},
constexpr std::array kNames{TVX_GL_FUNCTIONS(TVX_GL_NAME)};
#undef TVX_GL_NAME

// Adding or removing an entry point means changing this count too.
static_assert(kNames.size() == 82);
// The first missing entry point reported is the first in this order.
static_assert(std::is_sorted(kNames.begin(), kNames.end()));

// A function-local static is built on first use, so it is ready whenever it is called.
GlResolver& resolverOverride() {
    static GlResolver resolve;
    return resolve;
}

}  // namespace

std::span<const std::string_view> glFunctionNames() { return kNames; }

const char* loadGlFunctions(const GlResolver& resolve) {
    const char* missing = nullptr;
    const auto load = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(resolve(name));
        // Only the first miss is remembered; a missing name still overwrites its slot with null,
        // leaving no pointer from an earlier load.
        if (!slot && !missing) missing = name;
    };
#define TVX_GL_LOAD(type, name) load(name, #name);
    TVX_GL_FUNCTIONS(TVX_GL_LOAD)
#undef TVX_GL_LOAD
    return missing;
}

const char* loadGlFunctions() {
    if (const GlResolver& resolve = resolverOverride()) return loadGlFunctions(resolve);
    return loadGlFunctions([](const char* name) { return reinterpret_cast<void*>(SDL_GL_GetProcAddress(name)); });
}

void setGlResolver(GlResolver resolve) { resolverOverride() = std::move(resolve); }

}  // namespace tvx::render::gl
