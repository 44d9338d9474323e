/*
 * Draws frames with OpenGL into an offscreen target of the window's pixel size and copies the
 * result to the window. Between beginFrame and endFrame, scene items and sprites are queued, and
 * mode_ tells which queue is in use. A new viewport, new frame parameters, a switch of kind, a
 * destroyed texture or a changed mesh flushes it first, so queued work is drawn with what held
 * when it was queued. A scene flush fills the shadow map if needed, then draws the items.
 * prepareDraws runs the same state code on 1 x 1 targets between frames and shares the record of
 * states already drawn.
 */
#include "render/gl/gl_renderer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "render/frame_building.h"
#include "render/gl/gl_debug.h"
#include "render/gl/gl_functions.h"
#include "render/gl/gl_program.h"
#include "render/gl/gl_rules.h"
#include "render/handle_table.h"
#include "render/shaders.h"
#include "render/uniforms.h"
#include "render/viewport.h"

namespace tvx::render {

namespace gl {
namespace {

// Texture units and uniform-buffer bindings of the shaders (docs/RENDERING).
constexpr GLuint kFrameBinding = 0;
constexpr GLuint kDrawBinding = 1;
constexpr GLuint kSpriteBinding = 2;
// Units 0 to 2 hold an item's base, second and environment textures (applyItemState), so the
// shadow map takes the next one.
constexpr GLuint kShadowUnit = 3;
constexpr GLsizei kShadowSize = static_cast<GLsizei>(kShadowMapSize);
// The timer queries are used in turn. A query is started again four frames later, so its result
// has four calls of beginFrame in which to be picked up without waiting for the GPU.
constexpr int kQueries = 4;
// Shadow casters that are not alpha-tested need no fragment work: without a
// discard in the fragment stage the rasteriser tests and writes depth before
// shading, which is most of the cost of a pass over the whole map.
constexpr std::string_view kDepthOnlyFragmentShader = "#version 450\nvoid main() {}\n";

// The kind of work being queued, from which flush picks what to draw. None holds at the start of a
// frame and after a plain flush; the next draw or drawSprite then sets its own mode.
enum class QueueMode : std::int32_t { None = 0, Scene = 1, Canvas = 2 };

// A texture as its handle finds it. Size and levels are fixed at creation, so updateTexture can
// refill the same storage. plainSampler is borrowed from samplers_ and may be shared by several
// textures, so it is not deleted with the texture.
struct GlTexture {
    GLuint texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 1;
    GLuint plainSampler = 0;  // the same filtering without anisotropy; 0 for none
    std::uint64_t sampling = 0;  // samplingKey of its filters, wraps, levels and size
};

// A mesh as its handle finds it. An indexCount of 0 means the vertices are drawn in their own
// order. The vertex array refers to its buffers by name, so updateMesh can give them new storage,
// with the usage kept here, and leave the attributes alone.
struct GlMesh {
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    GLenum primitive = GL_TRIANGLES;
    GLenum usage = GL_STATIC_DRAW;
};

// Bytes of a list given new storage: an empty list gets 4 bytes and no data.
template <typename T>
void specifyBuffer(GLuint buffer, std::span<const T> data, GLenum usage) {
    if (data.empty()) {
        glNamedBufferData(buffer, 4, nullptr, usage);
    } else {
        glNamedBufferData(buffer, static_cast<GLsizeiptr>(data.size_bytes()), data.data(), usage);
    }
}

void applyBlendMode(BlendMode mode) {
    const BlendState state = blendState(mode);
    // The blend function is left as it was when blending is off, since GL does not use it then;
    // each mode that blends sets its own before enabling.
    if (!state.enabled) {
        glDisable(GL_BLEND);
        return;
    }
    glBlendFunc(state.source, state.destination);
    glEnable(GL_BLEND);
}

void setAttribute(GLuint vertexArray, GLuint location, GLint size, GLenum type, GLboolean normalised,
                  GLuint offset) {
    // Attributes all read from binding 0, where the caller attaches one interleaved buffer and its
    // stride; `offset` counts bytes from the start of a vertex. With `normalised` on, an integer
    // byte arrives in the shader as 0 to 1, so 255 becomes 1.0.
    glEnableVertexArrayAttrib(vertexArray, location);
    glVertexArrayAttribFormat(vertexArray, location, size, type, normalised, offset);
    glVertexArrayAttribBinding(vertexArray, location, 0);
}

// Owns the context and the GL objects made in it, but not the window, which must outlive it. start
// has to succeed before the renderer is used; the destructor copes with a start that stopped half
// way. start, beginFrame, prepareDraws and the destructor make the context current, and the other
// methods rely on its still being so.
class GlRenderer final : public IRenderer {
public:
    GlRenderer(SDL_Window* window, const InitOptions& options)
        : window_(window),
          vsync_(options.vsync),
          validation_(options.validation),
          msaa_(options.msaa),
          anisotropy_(options.anisotropy),
          sharpUi_(options.sharpUi) {}
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    bool start(std::string& error);

    Backend backend() const override { return Backend::OpenGL; }
    const RendererInfo& info() const override { return info_; }
    std::uint32_t createTexture(const TextureDesc& desc) override;
    void updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) override;
    void destroyTexture(std::uint32_t texture) override;
    std::uint32_t createMesh(const MeshDesc& desc) override;
    void updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                    std::span<const std::uint32_t> indices) override;
    void destroyMesh(std::uint32_t mesh) override;
    void prepareDraws(const FrameParams& params, std::span<const DrawItem> items) override;
    bool beginFrame(const Color& clear) override;
    void setViewport(const Rect& rect) override;
    void setFrameParams(const FrameParams& params) override;
    void draw(const DrawItem& item) override;
    void beginCanvas(Vec2 canvas, const Rect& target) override;
    void drawSprite(const Sprite& sprite) override;
    void endFrame() override;
    bool readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) override;
    // Nothing to do here: beginFrame compares the target with the window's pixel size and makes a
    // new one when they differ.
    void resize(std::int32_t /*width*/, std::int32_t /*height*/) override {}
    void setVsync(bool on) override;
    // The numbers of the last finished frame; those of a frame in progress stay in counting_ until
    // endFrame.
    FrameStats frameStats() const override { return published_; }
    bool deviceLost() const override { return lost_; }

private:
    bool createContext(std::string& error);
    void readLimits();
    bool buildPrograms(std::string& error);
    void createFixedObjects();
    void releaseAll();

    bool makeTarget(std::int32_t width, std::int32_t height);
    void deleteTarget();
    // Where a frame is drawn: the multisampled framebuffer when there is one, which endFrame then
    // resolves into singleFbo_, or else singleFbo_ itself.
    GLuint drawingFramebuffer() const { return msaaFbo_ != 0 ? msaaFbo_ : singleFbo_; }
    void collectGpuTimes();
    // `rect` (y from the top of the target) with its y from the bottom, as GL
    // counts it.
    Rect fromBottom(const Rect& rect) const { return {rect.x, targetHeight_ - rect.y - rect.h, rect.w, rect.h}; }
    void setViewportState(const Rect& rect);

    void flush();
    // A flush made by a resource change: the queued work is drawn, and the
    // mode (with the canvas target) stays, so later calls of the same kind go
    // on as though nothing had happened.
    void flushForResourceChange();
    void flushScene();
    // The starting state of each pass, set in one place for the frame and
    // for the preparation of draws, so that the preparation draws in the
    // states it prepares.
    void beginShadowPass(GLuint framebuffer, GLsizei size);
    void beginScenePass(GLuint framebuffer, const Rect& area);
    void beginSpritePass(GLuint framebuffer, GLsizei width, GLsizei height, const Rect& scissor);
    void flushCanvas();
    GLuint shadowProgramFor(const DrawItem& item) const;
    // Blending, depth, culling and the three textures of a scene item.
    void applyItemState(const DrawItem& item);
    void drawMesh(const DrawItem& item);

    // The preparation's 1 x 1 targets (the scene's formats and samples, and
    // the shadow map's format) and its draws into them.
    bool makePrimingTargets();
    void primeScene(std::span<const DrawItem> items, bool shadowPass);
    void primeSprites();
    // What a driver may make a variant of for one draw of an item.
    std::array<std::uint64_t, 4> primingKey(const DrawItem& item, bool shadowPass) const;
    std::uint64_t unitKey(std::uint32_t handle, std::uint8_t anisotropic) const;
    std::array<std::uint64_t, 4> spriteKey(BlendMode mode, std::uint32_t texture) const;
    // Counts a frame's draw in a state nothing has drawn in yet.
    void countState(const std::array<std::uint64_t, 4>& key);
    void bindTexture(GLuint unit, std::uint32_t handle, std::uint8_t anisotropic);
    GLuint cachedSampler(TextureWrap wrapU, TextureWrap wrapV);
    void uploadLevels(const GlTexture& slot, std::span<const std::uint8_t> pixels,
                      const std::vector<std::vector<std::uint8_t>>& chain);

    const GlTexture* liveTexture(std::uint32_t handle) const;
    const GlMesh* liveMesh(std::uint32_t handle) const;

    // 1. window (not owned)
    SDL_Window* window_ = nullptr;
    // 2. start options
    bool vsync_ = true;
    bool validation_ = false;
    // Samples per pixel, lowered by start to what the device offers. Above 1, makeTarget and
    // makePrimingTargets use multisampled storage.
    std::int32_t msaa_ = 1;
    float anisotropy_ = 1;
    bool sharpUi_ = false;
    // 3. context
    SDL_GLContext context_ = nullptr;
    bool functionsLoaded_ = false;  // every entry point was found at start-up
    // 4. info and limits
    RendererInfo info_;
    std::uint32_t maxTextureSize_ = 0;
    // Stays 1 on a device without anisotropic filtering, because readLimits then does not ask for
    // the limit.
    float deviceAnisotropy_ = 1.0f;
    // 5. programs
    GLuint sceneProgram_ = 0, shadowProgram_ = 0, depthProgram_ = 0, spriteProgram_ = 0;
    // 6. white textures: the base unit's, and the second and environment
    // units' (sampled as the scene's textures are)
    GLuint whiteTexture_ = 0;
    GLuint layerWhite_ = 0;
    // 7. uniform buffers
    GLuint frameUbo_ = 0, drawUbo_ = 0, spriteUbo_ = 0;
    // 8. uniform-buffer offset alignment
    GLint uboAlignment_ = 256;
    // 9. render target
    std::int32_t targetWidth_ = 0, targetHeight_ = 0;
    // Made for every target, multisampled or not. The colour is a texture so that readback can
    // fetch it, while depth is not read back and so is a renderbuffer. A singleFbo_ of 0 means
    // there is no target.
    GLuint singleFbo_ = 0, colorTexture_ = 0, depthBuffer_ = 0;
    // These stay 0 unless msaa_ is above 1.
    GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    // 10. shadow
    GLuint shadowFbo_ = 0, shadowMap_ = 0;
    // 11. sprites
    GLuint spriteVao_ = 0, spriteVbo_ = 0;
    // 12. GPU timing
    std::array<GLuint, kQueries> queries_{};
    // Set when a query is started and cleared once its result has been read, so a query not yet
    // used is not asked for one.
    std::array<bool, kQueries> pending_{};
    // The query the next frame will use, which is also the one used longest ago.
    std::int32_t ring_ = 0;
    // The newest GPU time read so far, or -1 until the first arrives.
    double latestGpuMs_ = -1;
    // 13. textures and samplers
    HandleTable<GlTexture> textures_;
    // Samplers by samplerKey. They outlive the textures that use them and are deleted in
    // releaseAll.
    std::map<std::uint32_t, GLuint> samplers_;
    // 14. meshes (the tables keep their own free lists)
    HandleTable<GlMesh> meshes_;
    // 16. frame state
    QueueMode mode_ = QueueMode::None;
    // True from a successful beginFrame until endFrame has flushed. Outside a frame, changes of
    // mode or of resources do not flush.
    bool inFrame_ = false;
    FrameParams params_;
    Rect viewport_;
    std::vector<DrawItem> queue_;
    // The draw blocks of one scene flush, one stride apart. As a member it keeps its memory from
    // flush to flush.
    std::vector<std::uint8_t> drawStaging_;
    Vec2 canvas_{800, 600};
    Rect canvasTarget_;
    std::vector<SpriteVertex> spriteVertices_;
    std::vector<SpriteBatch> batches_;
    FrameStats counting_;
    FrameStats published_;
    // 17. flags
    bool presented_ = false;
    // Set when the context was made with reset notification; beginFrame asks for the reset status
    // just in that case.
    bool robust_ = false;
    // Set when a reset is seen and not cleared again: beginFrame and prepareDraws then refuse for
    // the rest of this renderer's life.
    bool lost_ = false;
    // 18. the preparation of draws: its targets, and what it has drawn once
    GLuint primeFbo_ = 0, primeColor_ = 0, primeDepth_ = 0;
    GLuint primeShadowFbo_ = 0, primeShadowDepth_ = 0;
    // The states drawn in so far, whether by the preparation or by a frame, as keys from
    // primingKey and spriteKey. Entries are not removed, so a state counts as new once in the
    // renderer's life.
    std::set<std::array<std::uint64_t, 4>> primed_;
};

// ---- start-up and teardown ----

bool GlRenderer::createContext(std::string& error) {
    // The first try asks for robust access and for notice of a reset. Where that is refused, the
    // second try asks for a plain context, still with the debug flag if validation is on, and
    // robust_ stays false.
    const int debug = validation_ ? SDL_GL_CONTEXT_DEBUG_FLAG : 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug | SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    context_ = SDL_GL_CreateContext(window_);
    if (context_) {
        robust_ = true;
        return true;
    }
    // SDL keeps attributes from one call to the next, so the robust flag and the reset
    // notification both have to be overwritten before trying again.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    context_ = SDL_GL_CreateContext(window_);
    if (context_) return true;
    error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return false;
}

void GlRenderer::readLimits() {
    const auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        // glGetString may return null, from which a std::string must not be built.
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    info_.device = text(GL_RENDERER);
    info_.version = text(GL_VERSION);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A negative value would turn into a huge unsigned one, so it is raised to 0 before the cast.
    maxTextureSize_ = static_cast<std::uint32_t>(std::max(maxSize, 0));

    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Anisotropic filtering belongs to core OpenGL from 4.6 on and is an extension before that.
    // The extension list is walked when the version does not settle it, and the walk stops at the
    // first match. Both extensions use the same value for the limit asked for below.
    bool anisotropic = hasAnisotropyByVersion(major, minor);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !anisotropic; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (!name) continue;
        const std::string_view ext(name);
        anisotropic = ext == "GL_ARB_texture_filter_anisotropic" || ext == "GL_EXT_texture_filter_anisotropic";
    }
    // Without the feature this name is an invalid enum to GL, so the query is skipped.
    if (anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &deviceAnisotropy_);
    info_.maxTextureSize = maxTextureSize_;
    info_.maxAnisotropy = deviceAnisotropy_;
}

bool GlRenderer::buildPrograms(std::string& error) {
    // Each program is built even after one has failed, so the error text gathers the logs of all
    // that fail. The shadow and depth programs share a vertex shader, which puts a caster's
    // vertices in the same place whichever of them draws it.
    sceneProgram_ = buildGlProgram(sceneVertexShader, sceneFragmentShader, error);
    shadowProgram_ = buildGlProgram(shadowVertexShader, shadowFragmentShader, error);
    depthProgram_ = buildGlProgram(shadowVertexShader, kDepthOnlyFragmentShader, error);
    spriteProgram_ = buildGlProgram(spriteVertexShader, spriteFragmentShader, error);
    return sceneProgram_ != 0 && shadowProgram_ != 0 && depthProgram_ != 0 && spriteProgram_ != 0;
}

void GlRenderer::createFixedObjects() {
    static constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &whiteTexture_);
    glTextureStorage2D(whiteTexture_, 1, GL_RGBA8, 1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(whiteTexture_, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
    // One white texel looks the same through every filter. Nearest filtering
    // both ways spares llvmpipe the level-of-detail work that the default
    // filters (mipmapped minification, linear magnification) ask of every
    // lookup, and it stands in for every missing texture of every draw.
    glTextureParameteri(whiteTexture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(whiteTexture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The second and environment units read their texture only for a draw
    // that names one (and white only when that one is gone), yet llvmpipe
    // compiles a program variant for the sampling of every bound unit. There
    // a white texture sampled as the scene's textures are (trilinear,
    // repeating, power-of-two sides, more than one level) lets draws with
    // and without such a texture share a variant.
    static constexpr std::uint8_t kWhiteLevels[5 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &layerWhite_);
    glTextureStorage2D(layerWhite_, 2, GL_RGBA8, 2, 2);
    glTextureSubImage2D(layerWhite_, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kWhiteLevels);
    // Level 0 took 2 x 2 x 4 = 16 bytes, so the last 4 of the 20 are the single texel of level 1.
    glTextureSubImage2D(layerWhite_, 1, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kWhiteLevels + 16);
    glTextureParameteri(layerWhite_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTextureParameteri(layerWhite_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(layerWhite_, GL_TEXTURE_MAX_LEVEL, 1);

    glCreateBuffers(1, &frameUbo_);
    glNamedBufferData(frameUbo_, sizeof(FrameUBO), nullptr, GL_DYNAMIC_DRAW);
    // Gets no storage yet: its size depends on the number of queued items, and flushScene and
    // prepareDraws specify it as they need it.
    glCreateBuffers(1, &drawUbo_);
    glCreateBuffers(1, &spriteUbo_);
    // The storage has to exist from here on, because flushCanvas and primeSprites write to it with
    // glNamedBufferSubData, which cannot create any.
    glNamedBufferData(spriteUbo_, sizeof(SpritePC), nullptr, GL_DYNAMIC_DRAW);

    glCreateTextures(GL_TEXTURE_2D, 1, &shadowMap_);
    glTextureStorage2D(shadowMap_, 1, GL_DEPTH_COMPONENT32F, kShadowSize, kShadowSize);
    glTextureParameteri(shadowMap_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(shadowMap_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(shadowMap_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(shadowMap_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup gives the outcome of comparing a reference depth with the stored one, 1 where the
    // reference is less or equal, instead of the depth itself. With linear filtering it can be a
    // mix of the outcomes at neighbouring texels.
    glTextureParameteri(shadowMap_, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTextureParameteri(shadowMap_, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glCreateFramebuffers(1, &shadowFbo_);
    glNamedFramebufferTexture(shadowFbo_, GL_DEPTH_ATTACHMENT, shadowMap_, 0);
    // The framebuffer has no colour attachment, so writing and reading colour are both turned off.
    glNamedFramebufferDrawBuffer(shadowFbo_, GL_NONE);
    glNamedFramebufferReadBuffer(shadowFbo_, GL_NONE);

    glCreateVertexArrays(1, &spriteVao_);
    glCreateBuffers(1, &spriteVbo_);
    // The vertex array keeps the buffer's name, so the sprite vertices can be specified anew at
    // each flush without setting this up again.
    glVertexArrayVertexBuffer(spriteVao_, 0, spriteVbo_, 0, sizeof(SpriteVertex));
    setAttribute(spriteVao_, 0, 2, GL_FLOAT, GL_FALSE, offsetof(SpriteVertex, x));
    setAttribute(spriteVao_, 1, 2, GL_FLOAT, GL_FALSE, offsetof(SpriteVertex, u));
    setAttribute(spriteVao_, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(SpriteVertex, color));

    glCreateQueries(GL_TIME_ELAPSED, kQueries, queries_.data());

    // Set once for the life of the context; no pass changes these. With sRGB conversion and
    // dithering off, neither alters the colours on their way into the target.
    glFrontFace(GL_CCW);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DITHER);
}

bool GlRenderer::start(std::string& error) {
    // The order matters. GL entry points can be looked up once a context is current, and they must
    // be known to be complete before anything is created, because functionsLoaded_ is what lets
    // the destructor delete objects.
    if (!createContext(error)) return false;
    SDL_GL_MakeCurrent(window_, context_);
    const char* missing = loadGlFunctions();
    // The version check below needs this function itself, so it is tested on its own before
    // startupFailure gets to report other missing ones.
    if (!glGetIntegerv) {
        error = "OpenGL: glGetIntegerv not found";
        return false;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (const std::string failure = startupFailure(major, minor, missing); !failure.empty()) {
        error = failure;
        return false;
    }
    functionsLoaded_ = true;
    readLimits();
    if (validation_) {
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output makes the callback run inside the GL call that caused the message, so
        // a breakpoint there shows the caller.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(glDebugCallback, nullptr);
    }
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uboAlignment_);
    // More samples than the device has would leave every target incomplete
    // and every frame refused.
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // If 8 samples are asked for and the device has 4, this gives 4. The inner max keeps a
    // reported limit below 1 from lowering the count past 1.
    msaa_ = std::min(msaa_, std::max(maxSamples, 1));
    SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
    // On failure the programs that did build stay in their fields, and the destructor deletes
    // them.
    if (!buildPrograms(error)) return false;
    createFixedObjects();
    return true;
}

GlRenderer::~GlRenderer() {
    if (!context_) return;
    // Deleting objects acts on the current context, which need not be this one by now.
    SDL_GL_MakeCurrent(window_, context_);
    // Without every entry point nothing was made; destroying the context is all.
    if (functionsLoaded_) releaseAll();
    SDL_GL_DestroyContext(context_);
}

void GlRenderer::releaseAll() {
    // GL skips names of 0 in these delete calls, so objects that were not made need no test here.
    // A texture's plainSampler is left alone, since samplers_ owns it and is emptied of its GL
    // objects at the end.
    textures_.forEach([](std::uint32_t, const GlTexture& slot) { glDeleteTextures(1, &slot.texture); });
    meshes_.forEach([](std::uint32_t, const GlMesh& slot) {
        glDeleteVertexArrays(1, &slot.vertexArray);
        glDeleteBuffers(1, &slot.vertexBuffer);
        glDeleteBuffers(1, &slot.indexBuffer);
    });
    deleteTarget();
    glDeleteQueries(kQueries, queries_.data());
    const GLuint buffers[] = {frameUbo_, drawUbo_, spriteUbo_, spriteVbo_};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &spriteVao_);
    glDeleteFramebuffers(1, &shadowFbo_);
    const GLuint primingFramebuffers[] = {primeFbo_, primeShadowFbo_};
    glDeleteFramebuffers(2, primingFramebuffers);
    const GLuint primingBuffers[] = {primeColor_, primeDepth_};
    glDeleteRenderbuffers(2, primingBuffers);
    glDeleteTextures(1, &primeShadowDepth_);
    glDeleteTextures(1, &shadowMap_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteTextures(1, &layerWhite_);
    glDeleteProgram(sceneProgram_);
    glDeleteProgram(shadowProgram_);
    glDeleteProgram(depthProgram_);
    glDeleteProgram(spriteProgram_);
    for (const auto& [key, sampler] : samplers_) glDeleteSamplers(1, &sampler);
}

// ---- resources ----

const GlTexture* GlRenderer::liveTexture(std::uint32_t handle) const { return textures_.find(handle); }

const GlMesh* GlRenderer::liveMesh(std::uint32_t handle) const { return meshes_.find(handle); }

GLuint GlRenderer::cachedSampler(TextureWrap wrapU, TextureWrap wrapV) {
    // The key is made from the wraps alone because the filters are the same for all samplers made
    // here. Anisotropy is left at GL's default of 1, which is what makes these the plain samplers.
    const std::uint32_t key = samplerKey(wrapU, wrapV);
    if (const auto found = samplers_.find(key); found != samplers_.end()) return found->second;
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(glWrapMode(wrapU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(glWrapMode(wrapV)));
    samplers_.emplace(key, sampler);
    return sampler;
}

void GlRenderer::uploadLevels(const GlTexture& slot, std::span<const std::uint8_t> pixels,
                              const std::vector<std::vector<std::uint8_t>>& chain) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(slot.texture, 0, 0, 0, static_cast<GLsizei>(slot.width), static_cast<GLsizei>(slot.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The chain starts at level 1, so level n is found at chain[n - 1]. The loop ends when either
    // the texture's levels or the chain runs out; with an empty chain just the base level is
    // written.
    for (std::uint32_t level = 1; level < slot.levels && level <= chain.size(); ++level) {
        // Each level halves the one before, rounding down but not below 1: a texture of 8 x 2 has
        // levels of 4 x 1, 2 x 1 and 1 x 1.
        const auto w = static_cast<GLsizei>(std::max(1u, slot.width >> level));
        const auto h = static_cast<GLsizei>(std::max(1u, slot.height >> level));
        glTextureSubImage2D(slot.texture, static_cast<GLint>(level), 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                            chain[level - 1].data());
    }
}

std::uint32_t GlRenderer::createTexture(const TextureDesc& desc) {
    // Refuses empty sizes and pixel lists that are too short. The product is taken in 64 bits
    // because 65536 x 65536 would wrap to 0 in 32 bits and let a short list pass.
    if (desc.width == 0 || desc.height == 0 ||
        desc.pixels.size() < std::uint64_t{desc.width} * desc.height * 4) {
        return 0;
    }
    std::vector<std::vector<std::uint8_t>> chain;
    if (desc.mipmaps) chain = buildMipChain(desc.width, desc.height, desc.pixels);
    // The chain leaves out the base level: three smaller images make 4 levels, and no chain makes
    // 1.
    const auto levels = static_cast<std::uint32_t>(chain.size()) + 1;

    GlTexture slot;
    slot.width = desc.width;
    slot.height = desc.height;
    slot.levels = levels;
    glCreateTextures(GL_TEXTURE_2D, 1, &slot.texture);
    glTextureStorage2D(slot.texture, static_cast<GLsizei>(levels), GL_RGBA8, static_cast<GLsizei>(desc.width),
                       static_cast<GLsizei>(desc.height));
    uploadLevels(slot, desc.pixels, chain);

    const TextureFilters filters = textureFilters(desc.filter, levels);
    glTextureParameteri(slot.texture, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filters.min));
    glTextureParameteri(slot.texture, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filters.mag));
    glTextureParameteri(slot.texture, GL_TEXTURE_WRAP_S, static_cast<GLint>(glWrapMode(desc.wrapU)));
    glTextureParameteri(slot.texture, GL_TEXTURE_WRAP_T, static_cast<GLint>(glWrapMode(desc.wrapV)));
    glTextureParameteri(slot.texture, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    const float aniso = textureAnisotropy(filters.trilinear, deviceAnisotropy_, anisotropy_);
    // The anisotropy is set on the texture itself. A draw that does not want it binds the plain
    // sampler, whose settings take the place of the texture's, so one texture serves both kinds of
    // draw (bindTexture).
    if (aniso > 0) {
        glTextureParameterf(slot.texture, GL_TEXTURE_MAX_ANISOTROPY, aniso);
        slot.plainSampler = cachedSampler(desc.wrapU, desc.wrapV);
    }
    // Worked out once, because updateTexture changes just the pixels and none of what goes into
    // this key.
    slot.sampling = samplingKey(filters, desc.wrapU, desc.wrapV, levels, aniso > 0, desc.width, desc.height);
    if (validation_ && !desc.name.empty()) {
        glObjectLabel(GL_TEXTURE, slot.texture, static_cast<GLsizei>(desc.name.size()), desc.name.data());
    }
    return textures_.add(slot);
}

void GlRenderer::updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) {
    const GlTexture* slot = liveTexture(texture);
    // A handle that is not live or too few pixels leave the texture as it was. Extra pixels are
    // ignored.
    if (!slot || pixels.size() < std::uint64_t{slot->width} * slot->height * 4) return;
    std::vector<std::vector<std::uint8_t>> chain;
    // The smaller levels are derived from the base, so they are built again; otherwise the texture
    // would show the old image from a distance.
    if (slot->levels > 1) chain = buildMipChain(slot->width, slot->height, pixels);
    uploadLevels(*slot, pixels, chain);
}

void GlRenderer::destroyTexture(std::uint32_t texture) {
    const GlTexture* slot = liveTexture(texture);
    if (!slot) return;
    // Queued items and sprites refer to the texture by handle, and a handle that is no longer live
    // is drawn white. They are drawn first, while the texture still exists.
    if (inFrame_) flushForResourceChange();
    glDeleteTextures(1, &slot->texture);
    textures_.remove(texture);
}

std::uint32_t GlRenderer::createMesh(const MeshDesc& desc) {
    GlMesh slot;
    slot.primitive = glPrimitive(desc.topology);
    slot.usage = desc.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    slot.vertexCount = static_cast<std::uint32_t>(desc.vertices.size());
    slot.indexCount = static_cast<std::uint32_t>(desc.indices.size());
    glCreateVertexArrays(1, &slot.vertexArray);
    glCreateBuffers(1, &slot.vertexBuffer);
    glCreateBuffers(1, &slot.indexBuffer);
    specifyBuffer(slot.vertexBuffer, desc.vertices, slot.usage);
    specifyBuffer(slot.indexBuffer, desc.indices, slot.usage);

    const GLuint vao = slot.vertexArray;
    glVertexArrayVertexBuffer(vao, 0, slot.vertexBuffer, 0, sizeof(Vertex));
    // The index buffer is part of the vertex array's state, so drawMesh binds the vertex array and
    // nothing more.
    glVertexArrayElementBuffer(vao, slot.indexBuffer);
    setAttribute(vao, 0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, position));
    setAttribute(vao, 1, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, normal));
    setAttribute(vao, 2, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv0));
    setAttribute(vao, 3, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv1));
    setAttribute(vao, 4, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color));
    if (validation_ && !desc.name.empty()) {
        glObjectLabel(GL_VERTEX_ARRAY, vao, static_cast<GLsizei>(desc.name.size()), desc.name.data());
    }
    return meshes_.add(slot);
}

void GlRenderer::updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                            std::span<const std::uint32_t> indices) {
    GlMesh* found = meshes_.find(mesh);
    if (!found) return;
    // drawMesh reads the buffers and counts when the queue is flushed, not when the item is
    // queued. Without this flush, items queued earlier in the frame would show the new geometry.
    if (inFrame_) flushForResourceChange();
    GlMesh& slot = *found;
    // The buffers keep their names and get new storage, so the list may grow, shrink or become
    // empty. Passing no indices makes the mesh an unindexed one, as the counts below decide how
    // drawMesh draws it.
    specifyBuffer(slot.vertexBuffer, vertices, slot.usage);
    specifyBuffer(slot.indexBuffer, indices, slot.usage);
    slot.vertexCount = static_cast<std::uint32_t>(vertices.size());
    slot.indexCount = static_cast<std::uint32_t>(indices.size());
}

void GlRenderer::destroyMesh(std::uint32_t mesh) {
    const GlMesh* slot = liveMesh(mesh);
    if (!slot) return;
    // Items already queued in this frame still need the buffers, so they are drawn before these
    // go.
    if (inFrame_) flushForResourceChange();
    glDeleteVertexArrays(1, &slot->vertexArray);
    glDeleteBuffers(1, &slot->vertexBuffer);
    glDeleteBuffers(1, &slot->indexBuffer);
    meshes_.remove(mesh);
}

void GlRenderer::setVsync(bool on) {
    vsync_ = on;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// ---- frames ----

void GlRenderer::deleteTarget() {
    glDeleteFramebuffers(1, &singleFbo_);
    glDeleteFramebuffers(1, &msaaFbo_);
    glDeleteTextures(1, &colorTexture_);
    const GLuint renderbuffers[] = {depthBuffer_, msaaColor_, msaaDepth_};
    glDeleteRenderbuffers(3, renderbuffers);
    // With the names at 0, another deleteTarget has no effect, and beginFrame sees that it has to
    // make a target.
    singleFbo_ = msaaFbo_ = colorTexture_ = depthBuffer_ = msaaColor_ = msaaDepth_ = 0;
    targetWidth_ = targetHeight_ = 0;
}

bool GlRenderer::makeTarget(std::int32_t width, std::int32_t height) {
    // The old target goes first, as storage of another size needs new objects. With msaa_ above 1
    // a second, multisampled framebuffer is added for drawing, and the first becomes what it is
    // resolved into.
    deleteTarget();
    targetWidth_ = width;
    targetHeight_ = height;
    glCreateTextures(GL_TEXTURE_2D, 1, &colorTexture_);
    glTextureStorage2D(colorTexture_, 1, GL_RGBA8, width, height);
    glCreateRenderbuffers(1, &depthBuffer_);
    glNamedRenderbufferStorage(depthBuffer_, GL_DEPTH24_STENCIL8, width, height);
    glCreateFramebuffers(1, &singleFbo_);
    glNamedFramebufferTexture(singleFbo_, GL_COLOR_ATTACHMENT0, colorTexture_, 0);
    glNamedFramebufferRenderbuffer(singleFbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (msaa_ > 1) {
        glCreateRenderbuffers(1, &msaaColor_);
        glNamedRenderbufferStorageMultisample(msaaColor_, msaa_, GL_RGBA8, width, height);
        glCreateRenderbuffers(1, &msaaDepth_);
        glNamedRenderbufferStorageMultisample(msaaDepth_, msaa_, GL_DEPTH24_STENCIL8, width, height);
        glCreateFramebuffers(1, &msaaFbo_);
        glNamedFramebufferRenderbuffer(msaaFbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
        glNamedFramebufferRenderbuffer(msaaFbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    }
    if (glCheckNamedFramebufferStatus(drawingFramebuffer(), GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glCheckNamedFramebufferStatus(singleFbo_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Made again (and tested again) by the next beginFrame.
        deleteTarget();
        return false;
    }
    return true;
}

void GlRenderer::collectGpuTimes() {
    for (int i = 0; i < kQueries; ++i) {
        // Starts at the query used longest ago, so when several results are ready the newest is
        // stored last and stays. With ring_ at 2 the order is 2, 3, 0, 1.
        const auto entry = static_cast<std::size_t>((ring_ + i) % kQueries);
        if (!pending_[entry]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries_[entry], GL_QUERY_RESULT_AVAILABLE, &available);
        // Asking for the result of an unfinished query would make the CPU wait for the GPU, so it
        // is left for a later frame.
        if (available == 0) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries_[entry], GL_QUERY_RESULT, &nanoseconds);
        // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
        latestGpuMs_ = static_cast<double>(nanoseconds) / 1e6;
        pending_[entry] = false;
    }
}

bool GlRenderer::beginFrame(const Color& clear) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    if (lost_) return false;
    // A minimised window or one without pixels gives no size to make a target of, so the frame is
    // refused. The refusals in this method all come before inFrame_ is set.
    if (width < 1 || height < 1 || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return false;
    SDL_GL_MakeCurrent(window_, context_);
    // After a reset the context's objects cannot be relied on, so the loss is recorded for
    // deviceLost and no more frames start.
    if (robust_ && glGetGraphicsResetStatus() != GL_NO_ERROR) {
        lost_ = true;
        return false;
    }
    if ((width != targetWidth_ || height != targetHeight_ || singleFbo_ == 0) && !makeTarget(width, height)) {
        return false;
    }
    // Has to come before the query is started, because starting it discards the result it still
    // holds from four frames ago.
    collectGpuTimes();
    glBeginQuery(GL_TIME_ELAPSED, queries_[static_cast<std::size_t>(ring_)]);
    pending_[static_cast<std::size_t>(ring_)] = true;

    counting_ = FrameStats{};
    inFrame_ = true;
    mode_ = QueueMode::None;
    params_ = FrameParams{};

    glBindFramebuffer(GL_FRAMEBUFFER, drawingFramebuffer());
    // A clear obeys the scissor and the write masks, and the passes of the last frame may have
    // left these limited. They are opened up so that the whole target is cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    viewport_ = Rect{0, 0, width, height};
    return true;
}

void GlRenderer::setViewportState(const Rect& rect) {
    // With a target 600 high, a rectangle at y 0 and 200 high starts at 600 - 0 - 200 = 400 as GL
    // counts.
    const Rect area = fromBottom(rect);
    glViewport(area.x, area.y, area.w, area.h);
    glScissor(area.x, area.y, area.w, area.h);
}

void GlRenderer::setViewport(const Rect& rect) {
    // What is queued belongs to the old rectangle, which flushScene reads from viewport_, so it is
    // drawn before that changes.
    if (inFrame_) flush();
    viewport_ = rect;
    // Outside a frame there is no target to clear; the rectangle is kept.
    if (!inFrame_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, drawingFramebuffer());
    // The viewport does not limit a clear but the scissor does, so depth is cleared inside the
    // rectangle alone. Colour is kept, and a new view can be drawn over what is already there.
    glEnable(GL_SCISSOR_TEST);
    setViewportState(rect);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::setFrameParams(const FrameParams& params) {
    // flushScene reads params_ when it draws, so items queued under the old parameters go first.
    if (inFrame_) flush();
    params_ = params;
    mode_ = QueueMode::Scene;
}

void GlRenderer::draw(const DrawItem& item) {
    // Coming from sprites, these are drawn first so that the order of the calls is kept on screen.
    // The viewport and frame parameters set earlier still apply.
    if (mode_ != QueueMode::Scene) {
        if (inFrame_) flush();
        mode_ = QueueMode::Scene;
    }
    if (!liveMesh(item.mesh)) return;
    // Stored by value and drawn at the next flush, so the caller may change its own item
    // afterwards.
    queue_.push_back(item);
}

void GlRenderer::beginCanvas(Vec2 canvas, const Rect& target) {
    // flushCanvas clips with canvasTarget_, so sprites already queued have to be drawn before it
    // is replaced.
    if (inFrame_) flush();
    canvas_ = canvas;
    canvasTarget_ = target;
    mode_ = QueueMode::Canvas;
}

void GlRenderer::drawSprite(const Sprite& sprite) {
    if (mode_ != QueueMode::Canvas) {
        // Sprites drawn without a beginCanvas since the last change of mode use the last canvas
        // size, 800 x 600 at first, with fitRect placing it in the whole target.
        const Rect fitted = fitRect(canvas_, targetWidth_, targetHeight_);
        if (inFrame_) flush();
        mode_ = QueueMode::Canvas;
        canvasTarget_ = fitted;
    }
    batchSprite(spriteVertices_, batches_, sprite, canvas_, canvasTarget_);
}

void GlRenderer::flush() {
    if (mode_ == QueueMode::Scene) {
        // flushScene returns by itself when nothing is queued, while an empty canvas is sorted out
        // by the test below.
        flushScene();
    } else if (mode_ == QueueMode::Canvas && !batches_.empty()) {
        flushCanvas();
    }
    mode_ = QueueMode::None;
}

void GlRenderer::flushForResourceChange() {
    const QueueMode mode = mode_;
    flush();
    // Without this a sprite drawn next would find the mode at None, and drawSprite would replace
    // the target given to beginCanvas by a fitted one.
    mode_ = mode;
}

void GlRenderer::bindTexture(GLuint unit, std::uint32_t handle, std::uint8_t anisotropic) {
    const GlTexture* slot = liveTexture(handle);
    // A handle that is not live gets a white texture: the single-texel one on the base unit, the
    // one with two levels on the others.
    glBindTextureUnit(unit, slot ? slot->texture : unit == 0 ? whiteTexture_ : layerWhite_);
    // A sampler of 0 leaves the texture's own settings in force. That is the case when
    // `anisotropic` is 1, and also when the texture has no anisotropy, since its plainSampler is
    // then 0.
    glBindSampler(unit, anisotropic != 1 && slot ? slot->plainSampler : 0);
}

void GlRenderer::drawMesh(const DrawItem& item) {
    const GlMesh* found = liveMesh(item.mesh);
    if (!found) return;  // destroyed since it was queued (outside a frame)
    const GlMesh& slot = *found;
    glBindVertexArray(slot.vertexArray);
    const MeshRange range = meshRange(slot.indexCount, slot.vertexCount, item.firstIndex, item.indexCount);
    // A range with nothing in it is neither drawn nor counted.
    if (range.count == 0) return;
    if (slot.indexCount != 0) {
        // glDrawElements takes an offset in bytes into the index buffer, passed as a pointer:
        // first index 6 becomes 24.
        const auto offset = static_cast<std::uintptr_t>(range.first) * sizeof(std::uint32_t);
        glDrawElements(slot.primitive, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(offset));
    } else {
        glDrawArrays(slot.primitive, static_cast<GLint>(range.first), static_cast<GLsizei>(range.count));
    }
    ++counting_.drawCalls;
    counting_.triangles += trianglesOf(slot.primitive, range.count);
}

void GlRenderer::flushScene() {
    if (queue_.empty()) return;
    // Decided before the frame block is made, as the block is told whether the shadow map will
    // hold this scene.
    const bool shadowValid = needsShadowPass(params_, queue_);

    const FrameUBO frame = makeFrameUbo(params_, shadowValid);
    glNamedBufferData(frameUbo_, sizeof(frame), &frame, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUbo_);

    // GL accepts a block offset only at multiples of uboAlignment_, so the blocks lie one stride
    // apart. If the stride is 256, the block of item 3 starts at byte 768.
    const std::uint32_t stride = drawBlockStride(uboAlignment_);
    drawStaging_.assign(queue_.size() * stride, 0);
    for (std::size_t k = 0; k < queue_.size(); ++k) {
        const DrawUBO block = makeDrawUbo(queue_[k]);
        std::memcpy(drawStaging_.data() + k * stride, &block, sizeof(block));
    }
    glNamedBufferData(drawUbo_, static_cast<GLsizeiptr>(drawStaging_.size()), drawStaging_.data(), GL_STREAM_DRAW);
    // Here k is an item's place in queue_. Both passes count that way, drawOrder included, so they
    // share one upload of the blocks.
    const auto bindDrawBlock = [&](std::size_t k) {
        glBindBufferRange(GL_UNIFORM_BUFFER, kDrawBinding, drawUbo_, static_cast<GLintptr>(k * stride),
                          sizeof(DrawUBO));
    };

    if (shadowValid) {
        beginShadowPass(shadowFbo_, kShadowSize);
        // No program has the name 0, so the first caster sets its own; after that the program is
        // changed just where the kind of caster changes.
        GLuint program = 0;
        for (std::size_t k = 0; k < queue_.size(); ++k) {
            if (!castsShadow(queue_[k])) continue;
            const GLuint wanted = shadowProgramFor(queue_[k]);
            if (wanted != program) {
                glUseProgram(wanted);
                program = wanted;
            }
            bindDrawBlock(k);
            // The depth-only program has an empty fragment stage and samples nothing, so a texture
            // is bound for alpha-tested casters alone. The 1 must match what primingKey passes to
            // unitKey.
            if (wanted == shadowProgram_) bindTexture(0, queue_[k].baseTexture, 1);
            countState(primingKey(queue_[k], true));
            drawMesh(queue_[k]);
        }
    }

    // The shadow pass leaves its own framebuffer, viewport and program behind, so the scene's are
    // set after it and not before.
    beginScenePass(drawingFramebuffer(), fromBottom(viewport_));
    for (const std::uint32_t k : drawOrder(queue_)) {
        applyItemState(queue_[k]);
        bindDrawBlock(k);
        countState(primingKey(queue_[k], false));
        drawMesh(queue_[k]);
    }
    // The last item may have turned depth writes off, which would also stop later depth clears.
    glDepthMask(GL_TRUE);
    queue_.clear();
}

// The shadow pass's state: depth only, cleared, no scissor, no culling and
// no blending, drawn into `framebuffer` (size x size).
void GlRenderer::beginShadowPass(GLuint framebuffer, GLsizei size) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    // A depth clear does nothing while depth writes are off, and the scissor would limit it, so
    // both are set before clearing.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

// The scene's state: the scene program with the shadow map and depth tests,
// drawn into `framebuffer` within `area` (viewport and scissor alike, y from
// the bottom); each item sets its own blending, depth and culling
// (applyItemState).
void GlRenderer::beginScenePass(GLuint framebuffer, const Rect& area) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(area.x, area.y, area.w, area.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.w, area.h);
    glUseProgram(sceneProgram_);
    // bindTexture sets samplers on units 0 to 2 alone, so this unit has none and the comparison
    // settings of the shadow map itself apply. The preparation binds the real map too, which keeps
    // the kind of texture the same.
    glBindTextureUnit(kShadowUnit, shadowMap_);
    glEnable(GL_DEPTH_TEST);
}

GLuint GlRenderer::shadowProgramFor(const DrawItem& item) const {
    // Alpha-tested casters need a fragment stage that can discard. primingKey asks this method as
    // well, so its key names the program that really draws.
    return item.blend == BlendMode::AlphaTest ? shadowProgram_ : depthProgram_;
}

void GlRenderer::applyItemState(const DrawItem& item) {
    applyBlendMode(item.blend);
    // An item without a depth test gets a test that passes at every pixel. Disabling GL_DEPTH_TEST
    // instead would also stop depth writes, which such an item may still want.
    glDepthFunc(item.depthTest != 0 ? GL_LEQUAL : GL_ALWAYS);
    // Depth is written if the item asks for it and its blend mode allows it. primingKey works this
    // out in the same way and has to be kept in step.
    glDepthMask(item.depthWrite != 0 && writesDepth(item.blend) ? GL_TRUE : GL_FALSE);
    if (item.cull == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(item.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    bindTexture(0, item.baseTexture, item.anisotropic);
    bindTexture(1, item.secondTexture, item.anisotropic);
    bindTexture(2, item.envTexture, item.anisotropic);
}

// The sprites' state: no depth and no culling, the sprite program and its
// buffers, drawn into `framebuffer` (width x height) within `scissor`, whose
// y counts from the bottom as GL's does.
void GlRenderer::beginSpritePass(GLuint framebuffer, GLsizei width, GLsizei height, const Rect& scissor) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The viewport covers the whole target, to match the target size held in the sprite block; the
    // scissor alone keeps sprites inside the canvas.
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor.x, scissor.y, scissor.w, scissor.h);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(spriteProgram_);
    glBindVertexArray(spriteVao_);
    glBindBufferBase(GL_UNIFORM_BUFFER, kSpriteBinding, spriteUbo_);
}

void GlRenderer::flushCanvas() {
    const std::span<const SpriteVertex> vertices(spriteVertices_);
    // The vertices of all batches go up at once, and each batch then draws its own range from
    // firstVertex on.
    glNamedBufferData(spriteVbo_, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
    beginSpritePass(drawingFramebuffer(), targetWidth_, targetHeight_, fromBottom(canvasTarget_));

    // Equal to neither 0 nor 1, so the first batch uploads the block. Later ones do so when the
    // value changes: alpha-tested, alpha-tested, plain makes two uploads.
    float uploadedAlphaTest = -1;
    for (const SpriteBatch& batch : batches_) {
        const float alphaTest = batch.mode == BlendMode::AlphaTest ? 1.0f : 0.0f;
        if (alphaTest != uploadedAlphaTest) {
            const SpritePC block{{static_cast<float>(targetWidth_), static_cast<float>(targetHeight_), alphaTest,
                                  sharpUi_ ? 1.0f : 0.0f}};
            glNamedBufferSubData(spriteUbo_, 0, sizeof(block), &block);
            uploadedAlphaTest = alphaTest;
        }
        applyBlendMode(batch.mode);
        // The 0 selects the sampling without anisotropy. spriteKey passes the same 0 to unitKey,
        // so the key describes what is bound here.
        bindTexture(0, batch.texture, 0);
        countState(spriteKey(batch.mode, batch.texture));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.firstVertex), static_cast<GLsizei>(batch.vertexCount));
        ++counting_.drawCalls;
        counting_.triangles += batch.vertexCount / 3;
    }
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    spriteVertices_.clear();
    batches_.clear();
}

// ---- the preparation of draws ----

// llvmpipe compiles a program's code for the states it draws with (blending,
// depth, the formats of the targets, the samplers and the kind of every
// texture) at the first draw in each: hundreds of milliseconds apiece without
// its shader cache, seconds for the first frame of a race. So each item is
// drawn once here, with its state and textures, into 1 x 1 targets of the
// frame's formats and sample count that nothing else reads, and each state a
// draw of it would use is drawn only once.
void GlRenderer::prepareDraws(const FrameParams& params, std::span<const DrawItem> items) {
    // Refused inside a frame because it rewrites the uniform buffers, binds its own framebuffers
    // and sets counting_ back.
    if (lost_ || inFrame_ || items.empty()) return;
    SDL_GL_MakeCurrent(window_, context_);
    if (!makePrimingTargets()) return;
    const bool shadow = needsShadowPass(params, items);
    const FrameUBO frame = makeFrameUbo(params, shadow);
    glNamedBufferData(frameUbo_, sizeof(frame), &frame, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUbo_);
    // One default block serves for all items: uniform values are no part of the states being
    // prepared, and nobody looks at the pixels.
    const DrawUBO block{};
    glNamedBufferData(drawUbo_, sizeof(block), &block, GL_STREAM_DRAW);
    glBindBufferRange(GL_UNIFORM_BUFFER, kDrawBinding, drawUbo_, 0, sizeof(DrawUBO));
    // drawMesh adds its draws to counting_, and those of the preparation are not to show up in the
    // statistics.
    const FrameStats counted = counting_;
    if (shadow) primeScene(items, true);
    primeScene(items, false);
    primeSprites();
    counting_ = counted;
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

bool GlRenderer::makePrimingTargets() {
    // The targets are made once, as they do not depend on the window's size. A failure sets the
    // names to 0 below, so a nonzero one means that both framebuffers are complete.
    if (primeFbo_ != 0) return true;
    glCreateRenderbuffers(1, &primeColor_);
    glCreateRenderbuffers(1, &primeDepth_);
    // The formats and the sample count have to match those of makeTarget, and the depth texture
    // below that of the shadow map. Otherwise the states drawn here would not be the ones a frame
    // uses.
    if (msaa_ > 1) {
        glNamedRenderbufferStorageMultisample(primeColor_, msaa_, GL_RGBA8, 1, 1);
        glNamedRenderbufferStorageMultisample(primeDepth_, msaa_, GL_DEPTH24_STENCIL8, 1, 1);
    } else {
        glNamedRenderbufferStorage(primeColor_, GL_RGBA8, 1, 1);
        glNamedRenderbufferStorage(primeDepth_, GL_DEPTH24_STENCIL8, 1, 1);
    }
    glCreateFramebuffers(1, &primeFbo_);
    glNamedFramebufferRenderbuffer(primeFbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, primeColor_);
    glNamedFramebufferRenderbuffer(primeFbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, primeDepth_);
    glCreateTextures(GL_TEXTURE_2D, 1, &primeShadowDepth_);
    glTextureStorage2D(primeShadowDepth_, 1, GL_DEPTH_COMPONENT32F, 1, 1);
    glCreateFramebuffers(1, &primeShadowFbo_);
    glNamedFramebufferTexture(primeShadowFbo_, GL_DEPTH_ATTACHMENT, primeShadowDepth_, 0);
    glNamedFramebufferDrawBuffer(primeShadowFbo_, GL_NONE);
    glNamedFramebufferReadBuffer(primeShadowFbo_, GL_NONE);
    if (glCheckNamedFramebufferStatus(primeFbo_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
        glCheckNamedFramebufferStatus(primeShadowFbo_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        return true;
    }
    const GLuint framebuffers[] = {primeFbo_, primeShadowFbo_};
    glDeleteFramebuffers(2, framebuffers);
    const GLuint renderbuffers[] = {primeColor_, primeDepth_};
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(1, &primeShadowDepth_);
    primeFbo_ = primeColor_ = primeDepth_ = primeShadowFbo_ = primeShadowDepth_ = 0;
    return false;
}

std::uint64_t GlRenderer::unitKey(std::uint32_t handle, std::uint8_t anisotropic) const {
    // Two flags added to the value of samplingKey, which tell textures apart properly just as long
    // as that value leaves these bits free.
    constexpr std::uint64_t kPlainSampler = std::uint64_t{1} << 50;
    constexpr std::uint64_t kWhite = std::uint64_t{1} << 51;
    const GlTexture* slot = liveTexture(handle);
    // One flag does for both white textures, because the place of this number in the whole key
    // already tells the base unit from the others.
    if (!slot) return kWhite;
    // Repeats the choice of sampler made in bindTexture; a change there has to be made here too.
    return slot->sampling | (anisotropic != 1 && slot->plainSampler != 0 ? kPlainSampler : 0);
}

std::array<std::uint64_t, 4> GlRenderer::spriteKey(BlendMode mode, std::uint32_t texture) const {
    // The program name in the upper half keeps sprite keys apart from those of meshes. The blend
    // mode sits at bit 17 as in primingKey: a mode of value 2 adds 262144.
    return {std::uint64_t{spriteProgram_} << 32 | std::uint64_t{static_cast<std::uint8_t>(mode)} << 17,
            unitKey(texture, 0), 0, 0};
}

void GlRenderer::countState(const std::array<std::uint64_t, 4>& key) {
    // insert reports true just for a key that was not in the set, so a state used in many draws
    // and frames is counted once, in the frame that met it first.
    if (primed_.insert(key).second) ++counting_.unpreparedStates;
}

std::array<std::uint64_t, 4> GlRenderer::primingKey(const DrawItem& item, bool shadowPass) const {
    const GlMesh& mesh = *liveMesh(item.mesh);
    // The first number of a key is packed: primitive from bit 0, indexed or not at 16, blend mode
    // from 17, depth test at 20, depth write at 21, culling from 22 and the program from 32.
    // Indexed triangles give 4 + 65536 = 65540 before the rest. The blend mode has three bits, so
    // a value above 7 would run into the depth test.
    const std::uint64_t common = std::uint64_t{mesh.primitive} | std::uint64_t{mesh.indexCount != 0} << 16;
    // beginShadowPass fixes blending, depth and culling for all casters, so they are left out of
    // the key, and the texture counts just for the program that samples it.
    if (shadowPass) {
        const GLuint program = shadowProgramFor(item);
        return {common | std::uint64_t{program} << 32, program == shadowProgram_ ? unitKey(item.baseTexture, 1) : 0,
                0, 0};
    }
    const bool depthWrite = item.depthWrite != 0 && writesDepth(item.blend);
    const std::uint64_t state = std::uint64_t{static_cast<std::uint8_t>(item.blend)} << 17 |
                                std::uint64_t{item.depthTest != 0} << 20 | std::uint64_t{depthWrite} << 21 |
                                std::uint64_t{static_cast<std::uint8_t>(item.cull)} << 22 |
                                std::uint64_t{sceneProgram_} << 32;
    return {common | state, unitKey(item.baseTexture, item.anisotropic), unitKey(item.secondTexture, item.anisotropic),
            unitKey(item.envTexture, item.anisotropic)};
}

void GlRenderer::primeScene(std::span<const DrawItem> items, bool shadowPass) {
    if (shadowPass) {
        beginShadowPass(primeShadowFbo_, 1);
    } else {
        beginScenePass(primeFbo_, Rect{0, 0, 1, 1});
    }
    for (const DrawItem& item : items) {
        const GlMesh* mesh = liveMesh(item.mesh);
        // Items that a frame would not draw in this pass are passed over, and so are blend values
        // beyond Modulate.
        if (!mesh || item.blend > BlendMode::Modulate || (shadowPass && !castsShadow(item))) continue;
        // The key is entered before the draw, so among many items in one state the first is drawn
        // and the rest are skipped, as are states that an earlier call or frame has used.
        if (!primed_.insert(primingKey(item, shadowPass)).second) continue;

        if (shadowPass) {
            // Set for each item here, while the scene pass has its one program from
            // beginScenePass.
            glUseProgram(shadowProgramFor(item));
            if (shadowProgramFor(item) == shadowProgram_) bindTexture(0, item.baseTexture, 1);
        } else {
            applyItemState(item);
        }
        // The fewest elements that still draw a primitive of the mesh's kind.
        DrawItem few = item;
        few.indexCount = mesh->primitive == GL_LINES ? 2 : 3;
        drawMesh(few);
    }
}

void GlRenderer::primeSprites() {
    // The sides are 4 long against the target size of 1 x 1 in the block below, large enough to
    // cover the one pixel so that the fragment stage has work.
    const std::array<SpriteVertex, 3> triangle{{{0, 0, 0, 0, 0xFFFFFFFFu}, {4, 0, 1, 0, 0xFFFFFFFFu},
                                                {0, 4, 0, 1, 0xFFFFFFFFu}}};
    glNamedBufferData(spriteVbo_, sizeof(triangle), triangle.data(), GL_STREAM_DRAW);
    // The alpha-test value stays at 0 for all modes, though flushCanvas sends 1 for AlphaTest: it
    // is a uniform value and so no part of spriteKey.
    const SpritePC block{{1, 1, 0, sharpUi_ ? 1.0f : 0.0f}};
    glNamedBufferSubData(spriteUbo_, 0, sizeof(block), &block);
    beginSpritePass(primeFbo_, 1, 1, Rect{0, 0, 1, 1});
    // Untextured sprites (fills, the race's bars) in every blend mode.
    bindTexture(0, 0, 0);
    // Textured sprites are not prepared here, so the first one in each state is counted in
    // unpreparedStates when a frame draws it.
    for (std::uint8_t mode = 0; mode <= static_cast<std::uint8_t>(BlendMode::Modulate); ++mode) {
        if (!primed_.insert(spriteKey(static_cast<BlendMode>(mode), 0)).second) continue;
        applyBlendMode(static_cast<BlendMode>(mode));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

void GlRenderer::endFrame() {
    if (!inFrame_) return;
    flush();
    inFrame_ = false;
    // A blit obeys the scissor, which the last pass or setViewport may have left on; both copies
    // below need the whole target.
    glDisable(GL_SCISSOR_TEST);
    if (msaaFbo_ != 0) {
        // Copying from a multisampled framebuffer to a single-sampled one resolves it, and GL
        // wants equal sizes for that. Depth is left behind, as nothing uses it after the frame.
        glBlitNamedFramebuffer(msaaFbo_, singleFbo_, 0, 0, targetWidth_, targetHeight_, 0, 0, targetWidth_,
                               targetHeight_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Ended before the copy to the window, so the time covers the drawing and the resolve but not
    // the presentation.
    glEndQuery(GL_TIME_ELAPSED);
    glFlush();
    ring_ = (ring_ + 1) % kQueries;
    // Framebuffer 0 is the window. The image also stays in singleFbo_, from which readback can
    // fetch it after the swap.
    glBlitNamedFramebuffer(singleFbo_, 0, 0, 0, targetWidth_, targetHeight_, 0, 0, targetWidth_, targetHeight_,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window_);
    presented_ = true;
    // The GPU time belongs to an earlier frame than the counts beside it, since this frame's query
    // has only just ended.
    counting_.gpuMs = latestGpuMs_;
    published_ = counting_;
}

bool GlRenderer::readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) {
    // Inside a frame the target holds the frame being drawn, not the presented one.
    if (!presented_ || inFrame_) return false;
    width = targetWidth_;
    height = targetHeight_;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t size = row * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> image(size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read from the single-sampled texture, which holds the finished image with or without
    // multisampling.
    glGetTextureImage(colorTexture_, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(size), image.data());
    pixels.resize(size);
    for (std::int32_t r = 0; r < height; ++r) {
        // GL stores the bottom row first and the caller gets the top row first: with a height of
        // 600, row 0 is taken from row 599.
        std::memcpy(pixels.data() + static_cast<std::size_t>(r) * row,
                    image.data() + static_cast<std::size_t>(height - 1 - r) * row, row);
    }
    // Blending can leave other values in the target's alpha, so the fourth byte of each pixel is
    // set to opaque.
    for (std::size_t i = 3; i < size; i += 4) pixels[i] = 255;
    return true;
}

}  // namespace
}  // namespace gl

void setGlWindowAttributes(const InitOptions& options) {
    // SDL wants these attributes set before the window is created. Version 4.5 is where the calls
    // that name their object directly, such as glCreateTextures and glNamedBufferData, became part
    // of core OpenGL.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options.validation ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window just receives the finished image, while depth, stencil and samples belong to the
    // offscreen target, so its own buffers ask for none of them.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
}

std::unique_ptr<IRenderer> createGlRenderer(SDL_Window* window, const InitOptions& options, std::string& error) {
    auto renderer = std::make_unique<gl::GlRenderer>(window, options);
    // A renderer that fails to start is destroyed on return, which frees whatever start had made;
    // `error` then holds the reason.
    if (!renderer->start(error)) return nullptr;
    return renderer;
}

}  // namespace tvx::render
