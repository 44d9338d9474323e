#pragma once
// The OpenGL entry points the back end calls, resolved by name through SDL at
// every start-up. The slots are process-wide and shared by every renderer;
// the back end calls OpenGL through them only. Types and enumerators come
// from the system's Khronos header (declared there without prototypes).

#include <GL/glcorearb.h>

#include <functional>
#include <span>
#include <string_view>

namespace tvx::render::gl {

// Every entry point, in the order they are resolved (ASCII order of the names).
#define TVX_GL_FUNCTIONS(X) \
    X(PFNGLATTACHSHADERPROC, glAttachShader) \
    X(PFNGLBEGINQUERYPROC, glBeginQuery) \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase) \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange) \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    X(PFNGLBINDSAMPLERPROC, glBindSampler) \
    X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit) \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
    X(PFNGLBLENDFUNCPROC, glBlendFunc) \
    X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer) \
    X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus) \
    X(PFNGLCLEARPROC, glClear) \
    X(PFNGLCLEARCOLORPROC, glClearColor) \
    X(PFNGLCLEARDEPTHPROC, glClearDepth) \
    X(PFNGLCOLORMASKPROC, glColorMask) \
    X(PFNGLCOMPILESHADERPROC, glCompileShader) \
    X(PFNGLCREATEBUFFERSPROC, glCreateBuffers) \
    X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    X(PFNGLCREATEQUERIESPROC, glCreateQueries) \
    X(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers) \
    X(PFNGLCREATESAMPLERSPROC, glCreateSamplers) \
    X(PFNGLCREATESHADERPROC, glCreateShader) \
    X(PFNGLCREATETEXTURESPROC, glCreateTextures) \
    X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays) \
    X(PFNGLCULLFACEPROC, glCullFace) \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers) \
    X(PFNGLDELETESHADERPROC, glDeleteShader) \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures) \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc) \
    X(PFNGLDEPTHMASKPROC, glDepthMask) \
    X(PFNGLDISABLEPROC, glDisable) \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays) \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements) \
    X(PFNGLENABLEPROC, glEnable) \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib) \
    X(PFNGLENDQUERYPROC, glEndQuery) \
    X(PFNGLFLUSHPROC, glFlush) \
    X(PFNGLFRONTFACEPROC, glFrontFace) \
    X(PFNGLGETFLOATVPROC, glGetFloatv) \
    X(PFNGLGETGRAPHICSRESETSTATUSPROC, glGetGraphicsResetStatus) \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv) \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v) \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    X(PFNGLGETSTRINGPROC, glGetString) \
    X(PFNGLGETSTRINGIPROC, glGetStringi) \
    X(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData) \
    X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData) \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, glNamedFramebufferDrawBuffer) \
    X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer) \
    X(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer) \
    X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture) \
    X(PFNGLNAMEDRENDERBUFFERSTORAGEPROC, glNamedRenderbufferStorage) \
    X(PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC, glNamedRenderbufferStorageMultisample) \
    X(PFNGLOBJECTLABELPROC, glObjectLabel) \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei) \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri) \
    X(PFNGLSCISSORPROC, glScissor) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) \
    X(PFNGLTEXTUREPARAMETERFPROC, glTextureParameterf) \
    X(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri) \
    X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D) \
    X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D) \
    X(PFNGLUSEPROGRAMPROC, glUseProgram) \
    X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding) \
    X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat) \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer) \
    X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer) \
    X(PFNGLVIEWPORTPROC, glViewport)

#define TVX_GL_DECLARE_SLOT(type, name) extern type name;
TVX_GL_FUNCTIONS(TVX_GL_DECLARE_SLOT)
#undef TVX_GL_DECLARE_SLOT

// The names in resolution order.
std::span<const std::string_view> glFunctionNames();

using GlResolver = std::function<void*(const char* name)>;

// Resolves every entry point in list order (a context must be current),
// storing null for a name that is not found; every name is tried, also after
// a miss. Returns the first missing name, or null. The resolver is
// SDL_GL_GetProcAddress unless one was set.
const char* loadGlFunctions();
// The same with the given resolver.
const char* loadGlFunctions(const GlResolver& resolve);
// Replaces the resolver of every later loadGlFunctions() (tests stand in for
// a driver that lacks something); an empty function restores SDL's.
void setGlResolver(GlResolver resolve);

}  // namespace tvx::render::gl
