/*
 * Puts stable handles and CPU copies in front of whichever back end is installed. Creates and
 * updates write the record first and the back end second, so they also work while none is
 * installed; frame and draw calls then do nothing. Draws have the caller's handles swapped for the
 * back end's on the way through. A record's backendHandle joins the two sides: setRenderer zeroes
 * it for the old back end, and the upload methods set it for the new one.
 */
#include "render/swappable_renderer.h"

#include <utility>

#include "core/process_memory.h"

namespace tvx::render {
namespace {

// The back end's handle of one of ours; 0 for none.
template <typename Record>
std::uint32_t mapHandle(const HandleTable<Record>& records, std::uint32_t handle) {
    // A dead handle and a live one whose upload was refused both map to 0, so a draw treats either
    // as "none".
    const Record* record = records.find(handle);
    return record ? record->backendHandle : 0;
}

// Four bytes per RGBA8 texel, multiplied in 64 bits: 65536 x 65536 gives 17179869184, which would
// wrap in 32.
std::uint64_t textureBytes(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t{width} * height * 4;
}

}  // namespace

// Sends no destroyTexture or destroyMesh for the single resources, unlike setRenderer; the back
// end is deleted as a whole.
SwappableRenderer::~SwappableRenderer() {
    textures_.clear();
    meshes_.clear();
    backend_.reset();
}

// OpenGL is also the answer without a back end, so it does not prove that one is installed.
Backend SwappableRenderer::backend() const { return backend_ ? backend_->backend() : Backend::OpenGL; }

// Do not hold the reference over a setRenderer call, which deletes the back end it came from.
const RendererInfo& SwappableRenderer::info() const { return backend_ ? backend_->info() : emptyInfo_; }

std::uint32_t SwappableRenderer::backendTexture(std::uint32_t handle) const { return mapHandle(textures_, handle); }

std::uint32_t SwappableRenderer::backendMesh(std::uint32_t handle) const { return mapHandle(meshes_, handle); }

// Overwrites backendHandle without destroying what it named, so callers come here only while it is
// 0. A refused create leaves it at 0, which updateTexture takes as the cue to try again.
void SwappableRenderer::uploadTextureRecord(TextureRecord& record) {
    record.desc.pixels = record.pixels;
    record.backendHandle = backend_ ? backend_->createTexture(record.desc) : 0;
}

void SwappableRenderer::uploadMeshRecord(MeshRecord& record) {
    record.desc.vertices = record.vertices;
    record.desc.indices = record.indices;
    record.backendHandle = backend_ ? backend_->createMesh(record.desc) : 0;
}

// A handle is issued even when the back end refuses the texture or none is installed; the record
// then waits with backendHandle 0.
std::uint32_t SwappableRenderer::createTexture(const TextureDesc& desc) {
    const std::uint32_t handle = textures_.add(TextureRecord{});
    TextureRecord& record = *textures_.find(handle);
    record.desc = desc;
    record.pixels.assign(desc.pixels.begin(), desc.pixels.end());
    // The copied desc still views the caller's memory, which need not outlive this call.
    record.desc.pixels = record.pixels;
    if (backend_) uploadTextureRecord(record);
    return handle;
}

void SwappableRenderer::updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) {
    TextureRecord* record = textures_.find(texture);
    if (!record) return;
    // A short update would leave a copy that no back end accepts any more.
    const std::uint64_t size = textureBytes(record->desc.width, record->desc.height);
    if (pixels.size() < size) return;
    // Surplus bytes are cut off: a 2 x 2 texture given 20 bytes keeps the first 16.
    record->pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(size));
    // The assign may have moved the vector's storage, so the span is taken again.
    record->desc.pixels = record->pixels;
    if (!backend_) return;
    if (record->backendHandle != 0) {
        backend_->updateTexture(record->backendHandle, record->pixels);
    } else {
        uploadTextureRecord(*record);  // refused before: offer it again with the new pixels
    }
}

void SwappableRenderer::destroyTexture(std::uint32_t texture) {
    TextureRecord* record = textures_.find(texture);
    if (!record) return;
    // The back end goes first, because its handle is known only to the record that remove drops.
    if (backend_ && record->backendHandle != 0) backend_->destroyTexture(record->backendHandle);
    textures_.remove(texture);
}

std::uint32_t SwappableRenderer::createMesh(const MeshDesc& desc) {
    const std::uint32_t handle = meshes_.add(MeshRecord{});
    MeshRecord& record = *meshes_.find(handle);
    record.desc = desc;
    record.vertices.assign(desc.vertices.begin(), desc.vertices.end());
    record.indices.assign(desc.indices.begin(), desc.indices.end());
    record.desc.vertices = record.vertices;
    record.desc.indices = record.indices;
    if (backend_) uploadMeshRecord(record);
    return handle;
}

// Vertex and index counts may change freely here, while topology, the dynamic flag and the name
// stay as created.
void SwappableRenderer::updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                                   std::span<const std::uint32_t> indices) {
    MeshRecord* record = meshes_.find(mesh);
    if (!record) return;
    record->vertices.assign(vertices.begin(), vertices.end());
    record->indices.assign(indices.begin(), indices.end());
    record->desc.vertices = record->vertices;
    record->desc.indices = record->indices;
    if (!backend_) return;
    if (record->backendHandle != 0) {
        backend_->updateMesh(record->backendHandle, record->vertices, record->indices);
    } else {
        uploadMeshRecord(*record);  // refused before (an empty mesh, say): offer it again
    }
}

void SwappableRenderer::destroyMesh(std::uint32_t mesh) {
    MeshRecord* record = meshes_.find(mesh);
    if (!record) return;
    if (backend_ && record->backendHandle != 0) backend_->destroyMesh(record->backendHandle);
    meshes_.remove(mesh);
}

bool SwappableRenderer::beginFrame(const Color& clear) { return backend_ && backend_->beginFrame(clear); }

void SwappableRenderer::setViewport(const Rect& rect) {
    if (backend_) backend_->setViewport(rect);
}

void SwappableRenderer::setFrameParams(const FrameParams& params) {
    if (backend_) backend_->setFrameParams(params);
}

// Works on a copy, so the caller's item keeps its stable handles. A dead second or environment
// texture becomes 0, which switches that stage off.
DrawItem SwappableRenderer::mapped(const DrawItem& item) const {
    DrawItem out = item;
    out.mesh = backendMesh(item.mesh);
    out.baseTexture = backendTexture(item.baseTexture);
    out.secondTexture = backendTexture(item.secondTexture);
    out.envTexture = backendTexture(item.envTexture);
    return out;
}

void SwappableRenderer::prepareDraws(const FrameParams& params, std::span<const DrawItem> items) {
    if (!backend_) return;
    // The member vector keeps its capacity from call to call; the span passed on is good until the
    // next prepareDraws.
    mappedItems_.clear();
    for (const DrawItem& item : items) mappedItems_.push_back(mapped(item));
    backend_->prepareDraws(params, mappedItems_);
}

void SwappableRenderer::finishPreparation() {
    if (backend_) backend_->finishPreparation();
}

void SwappableRenderer::draw(const DrawItem& item) {
    if (backend_) backend_->draw(mapped(item));
}

void SwappableRenderer::beginCanvas(Vec2 canvas, const Rect& target) {
    if (backend_) backend_->beginCanvas(canvas, target);
}

void SwappableRenderer::drawSprite(const Sprite& sprite) {
    if (!backend_) return;
    Sprite mapped = sprite;
    mapped.texture = backendTexture(sprite.texture);
    backend_->drawSprite(mapped);
}

void SwappableRenderer::endFrame() {
    if (backend_) backend_->endFrame();
}

// Without a back end the result is false and the three outputs are left untouched.
bool SwappableRenderer::readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) {
    return backend_ && backend_->readback(pixels, width, height);
}

// The size is not recorded, nor is the vsync setting below: setRenderer replays neither to a back
// end installed later.
void SwappableRenderer::resize(std::int32_t width, std::int32_t height) {
    if (backend_) backend_->resize(width, height);
}

void SwappableRenderer::setVsync(bool on) {
    if (backend_) backend_->setVsync(on);
}

FrameStats SwappableRenderer::frameStats() const { return backend_ ? backend_->frameStats() : FrameStats{}; }

bool SwappableRenderer::deviceLost() const { return backend_ && backend_->deviceLost(); }

void SwappableRenderer::setRenderer(std::unique_ptr<IRenderer> next) {
    std::unique_ptr<IRenderer> old = std::move(backend_);
    if (old) {
        // Old handles mean nothing to the next back end, so each is zeroed as it is given up; a
        // record left non-zero would be drawn with a foreign number.
        textures_.forEach([&](std::uint32_t, TextureRecord& record) {
            if (record.backendHandle != 0) old->destroyTexture(std::exchange(record.backendHandle, 0));
        });
        meshes_.forEach([&](std::uint32_t, MeshRecord& record) {
            if (record.backendHandle != 0) old->destroyMesh(std::exchange(record.backendHandle, 0));
        });
    }
    backend_ = std::move(next);
    // Deleted before the uploads start, so the old back end is gone when the new one takes its
    // copies.
    old.reset();
    if (backend_) {
        textures_.forEach([this](std::uint32_t, TextureRecord& record) { uploadTextureRecord(record); });
        meshes_.forEach([this](std::uint32_t, MeshRecord& record) { uploadMeshRecord(record); });
    }
    // The drivers' threads come and go with their back end, and what they
    // freed would stay in their allocator arenas: without this (and the
    // large-block setting the program makes at start-up) every swap left
    // several megabytes of the old back end and of the upload copies
    // resident.
    core::releaseFreedMemory();
}

// Counts capacity rather than size, so an update to a smaller mesh need not lower the figure. 1000
// vertices and 3000 indices, stored exactly, count 44000 + 12000 = 56000 bytes.
std::uint64_t SwappableRenderer::shadowBytes() const {
    std::uint64_t bytes = 0;
    textures_.forEach([&](std::uint32_t, const TextureRecord& record) { bytes += record.pixels.capacity(); });
    meshes_.forEach([&](std::uint32_t, const MeshRecord& record) {
        bytes += record.vertices.capacity() * sizeof(Vertex) + record.indices.capacity() * sizeof(std::uint32_t);
    });
    return bytes;
}

}  // namespace tvx::render
