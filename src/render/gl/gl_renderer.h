#pragma once
// The OpenGL 4.5 core-profile back end. Its class has no public name: it is
// made by createGlRenderer on a window that was created after
// setGlWindowAttributes, with SDL's OpenGL window flag.

#include <memory>
#include <string>

#include "render/renderer.h"

struct SDL_Window;

namespace tvx::render {

// Sets SDL's OpenGL attributes for the window about to be made: 4.5 core,
// debug context when validation is on, double-buffered, no depth, stencil,
// multisampling or sRGB in the window's own framebuffer (the back end draws
// into its own target).
void setGlWindowAttributes(const InitOptions& options);

// Starts the back end on the window; null with the reason in error when it
// cannot (no context, an older OpenGL, a missing entry point, a shader that
// does not build).
std::unique_ptr<IRenderer> createGlRenderer(SDL_Window* window, const InitOptions& options, std::string& error);

}  // namespace tvx::render
