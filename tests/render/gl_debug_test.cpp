/*
 * Feeds made-up driver messages to the GL debug callback and checks which are counted, which are
 * logged and at what priority. SDL's log output is routed into a local vector for the run, and the
 * former output function is put back at the end.
 */
#include "render/gl/gl_debug.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::render::gl {
namespace {

struct Logged {
    int category;
    SDL_LogPriority priority;
    std::string text;
};

// The user pointer is the vector registered with SDL; the text is copied into a string because the
// message belongs to the caller.
void capture(void* user, int category, SDL_LogPriority priority, const char* message) {
    static_cast<std::vector<Logged>*>(user)->push_back({category, priority, message});
}

TEST(GlDebugCallback, CountsErrorsAndUndefinedOrDeprecatedBehaviour) {
    SDL_LogOutputFunction previous = nullptr;
    void* previousUser = nullptr;
    SDL_GetLogOutputFunction(&previous, &previousUser);
    std::vector<Logged> logged;
    SDL_SetLogOutputFunction(capture, &logged);
    // Lets messages of every priority through, so a missing entry means the callback itself logged
    // nothing.
    SDL_SetLogPriority(SDL_LOG_CATEGORY_RENDER, SDL_LOG_PRIORITY_VERBOSE);

    struct Row {
        GLenum type, severity;
        bool counted, logged;
        SDL_LogPriority priority;
    };
    // Counting and logging are separate: a performance warning is logged but not counted, and an
    // error of mere notification severity is neither.
    const Row rows[] = {
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, true, true, SDL_LOG_PRIORITY_ERROR},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_SEVERITY_MEDIUM, true, true, SDL_LOG_PRIORITY_WARN},
        {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_LOW, true, true, SDL_LOG_PRIORITY_WARN},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, false, true, SDL_LOG_PRIORITY_WARN},
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_NOTIFICATION, false, false, SDL_LOG_PRIORITY_WARN},
    };
    for (const Row& row : rows) {
        logged.clear();
        // The count runs on across messages, so only the difference is compared.
        const std::int32_t before = validationMessageCount();
        glDebugCallback(GL_DEBUG_SOURCE_API, row.type, 1, row.severity, -1, "something happened", nullptr);
        EXPECT_EQ(validationMessageCount() - before, row.counted ? 1 : 0) << std::hex << row.type;
        ASSERT_EQ(logged.size(), row.logged ? 1u : 0u);
        if (!row.logged) continue;
        EXPECT_EQ(logged[0].category, SDL_LOG_CATEGORY_RENDER);
        EXPECT_EQ(logged[0].priority, row.priority);
        EXPECT_EQ(logged[0].text, "GL: something happened");
    }
    SDL_SetLogOutputFunction(previous, previousUser);
    SDL_ResetLogPriorities();
}

}  // namespace
}  // namespace tvx::render::gl
