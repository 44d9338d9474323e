#pragma once
// The window-and-renderer session as the self-test framework sees it. The
// application opens the window and the renderer and hands them over behind
// this interface; the framework only asks for the renderer and destroys the
// session when its run ends.

namespace tvx::render {
class IRenderer;
}

namespace tvx::devtools {

class BackendSession {
public:
    // Destroys the whole session: its renderer before its window.
    virtual ~BackendSession();

    // The session's renderer, or none when it has no working one. The pointer
    // stays valid until the session next changes its back end or dies.
    virtual render::IRenderer* renderer() = 0;

protected:
    BackendSession() = default;
    BackendSession(const BackendSession&) = default;
    BackendSession& operator=(const BackendSession&) = default;
};

}  // namespace tvx::devtools
