/*
 * Records renderer calls in memory for a test to inspect afterwards. Textures and meshes live in
 * tables indexed by handle minus one; a destroyed slot is cleared and its handle goes on a free
 * list for the next create. Resource calls that take effect, and creates that fail, are noted in
 * the journal. Calls within a frame go to the last entry of the frame list, which stays current
 * from beginFrame to endFrame, and readback is answered from the clear colour that endFrame saved.
 */
#include "recording_renderer.h"

#include <algorithm>
#include <utility>

#include "render/frame_building.h"

namespace tvx::test {
namespace {

template <typename Entry>
std::uint32_t takeHandle(std::vector<Entry>& table, std::vector<std::uint32_t>& freeList) {
    // The list is used as a stack: after freeing 1 and then 3 of three handles, the next creates
    // get 3, 1 and then 4.
    if (!freeList.empty()) {
        const std::uint32_t handle = freeList.back();
        freeList.pop_back();
        return handle;
    }
    table.emplace_back();
    // The size after appending is the new slot's index plus one, so the first handle is 1.
    return static_cast<std::uint32_t>(table.size());
}

// The return type follows the table's constness, so the const accessors share this search. The
// pointer leads into a vector, and a later create that grows the table can invalidate it.
template <typename Table>
auto findLive(Table& table, std::uint32_t handle) -> decltype(&table[0]) {
    // Zero is ruled out first because handle - 1 would wrap round to a huge index.
    if (handle == 0 || handle > table.size() || !table[handle - 1].live) return nullptr;
    return &table[handle - 1];
}

template <typename Entry>
std::size_t countLive(const std::vector<Entry>& table) {
    // Destroyed slots stay in the table, so its size would count them too.
    return static_cast<std::size_t>(std::count_if(table.begin(), table.end(), [](const Entry& e) { return e.live; }));
}

}  // namespace

// Without a journal given, the recorder makes its own, so the other methods can write to it
// without a null check.
RecordingRenderer::RecordingRenderer(std::string name, std::shared_ptr<Journal> journal, render::Backend backend)
    : name_(std::move(name)), journal_(journal ? std::move(journal) : std::make_shared<Journal>()),
      backend_(backend) {
    info_.device = "recorder";
    info_.version = std::string(1, '1');  // (assigning "1" draws a false -Wrestrict from GCC 12 at -O3)
    info_.maxTextureSize = 16384;
}

RecordingRenderer::~RecordingRenderer() { journal_->push_back(name_ + ": deleted"); }

void RecordingRenderer::note(const std::string& call, std::uint32_t handle) {
    journal_->push_back(name_ + ": " + call + " " + std::to_string(handle));
}

// Gives the open frame, or counts a stray call and returns null so that the caller records
// nothing.
RecordingRenderer::Frame* RecordingRenderer::currentFrame() {
    if (inFrame()) return &frames_.back();
    ++callsOutsideFrame;
    return nullptr;
}

std::uint32_t RecordingRenderer::createTexture(const render::TextureDesc& desc) {
    const bool tooLarge = maxTextureSize != 0 && (desc.width > maxTextureSize || desc.height > maxTextureSize);
    // Needs four bytes a pixel, so a 2 by 3 texture takes at least 24. A failure is noted with
    // handle 0 and uses up no slot.
    if (desc.width == 0 || desc.height == 0 || tooLarge ||
        desc.pixels.size() < std::size_t{desc.width} * desc.height * 4) {
        note("createTexture", 0);
        return 0;
    }
    const std::uint32_t handle = takeHandle(textures_, freeTextures_);
    Texture& texture = textures_[handle - 1];
    texture.live = true;
    texture.desc = desc;
    // The span points at the caller's memory, which may be gone by the time a test looks; the
    // bytes are copied instead.
    texture.desc.pixels = {};
    texture.pixels.assign(desc.pixels.begin(), desc.pixels.end());
    note("createTexture", handle);
    return handle;
}

void RecordingRenderer::updateTexture(std::uint32_t handle, std::span<const std::uint8_t> pixels) {
    Texture* texture = findLive(textures_, handle);
    // A dead handle or too short a buffer leaves the pixels, the update count and the journal as
    // they were.
    if (!texture || pixels.size() < std::size_t{texture->desc.width} * texture->desc.height * 4) return;
    texture->pixels.assign(pixels.begin(), pixels.end());
    ++texture->updates;
    note("updateTexture", handle);
}

void RecordingRenderer::destroyTexture(std::uint32_t handle) {
    Texture* texture = findLive(textures_, handle);
    // A second destroy stops here, which keeps a handle from entering the free list twice and
    // being given to two textures.
    if (!texture) return;
    *texture = Texture{};
    freeTextures_.push_back(handle);
    note("destroyTexture", handle);
}

std::uint32_t RecordingRenderer::createMesh(const render::MeshDesc& desc) {
    if (rejectEmptyMeshes && desc.vertices.empty()) {
        note("createMesh", 0);
        return 0;
    }
    const std::uint32_t handle = takeHandle(meshes_, freeMeshes_);
    Mesh& mesh = meshes_[handle - 1];
    mesh.live = true;
    mesh.desc = desc;
    mesh.desc.vertices = {};
    mesh.desc.indices = {};
    mesh.vertices.assign(desc.vertices.begin(), desc.vertices.end());
    mesh.indices.assign(desc.indices.begin(), desc.indices.end());
    note("createMesh", handle);
    return handle;
}

void RecordingRenderer::updateMesh(std::uint32_t handle, std::span<const render::Vertex> vertices,
                                   std::span<const std::uint32_t> indices) {
    Mesh* mesh = findLive(meshes_, handle);
    if (!mesh) return;
    mesh->vertices.assign(vertices.begin(), vertices.end());
    mesh->indices.assign(indices.begin(), indices.end());
    ++mesh->updates;
    note("updateMesh", handle);
}

void RecordingRenderer::destroyMesh(std::uint32_t handle) {
    Mesh* mesh = findLive(meshes_, handle);
    if (!mesh) return;
    *mesh = Mesh{};
    freeMeshes_.push_back(handle);
    note("destroyMesh", handle);
}

bool RecordingRenderer::beginFrame(const render::Color& clear) {
    // A refused frame adds no entry to the list.
    if (lost || refuseFrames || width < 1 || height < 1) return false;
    frames_.push_back(Frame{});
    frames_.back().clear = clear;
    return true;
}

void RecordingRenderer::setViewport(const render::Rect& rect) {
    if (Frame* frame = currentFrame()) frame->viewports.push_back(rect);
}

void RecordingRenderer::setFrameParams(const render::FrameParams& params) {
    if (Frame* frame = currentFrame()) frame->params.push_back(params);
}

void RecordingRenderer::draw(const render::DrawItem& item) {
    if (Frame* frame = currentFrame()) {
        frame->draws.push_back(item);
        // Index of the latest parameters: 1 after two setFrameParams calls. It is also 0 when none
        // were set, so check that params is not empty before using it.
        frame->drawParams.push_back(frame->params.empty() ? 0 : frame->params.size() - 1);
    }
}

void RecordingRenderer::beginCanvas(render::Vec2 canvas, const render::Rect& target) {
    if (Frame* frame = currentFrame()) frame->canvases.push_back(Canvas{canvas, target});
}

void RecordingRenderer::drawSprite(const render::Sprite& sprite) {
    if (Frame* frame = currentFrame()) frame->sprites.push_back(sprite);
}

void RecordingRenderer::endFrame() {
    if (Frame* frame = currentFrame()) {
        frame->ended = true;
        presented_ = frame->clear;
    }
}

bool RecordingRenderer::readback(std::vector<std::uint8_t>& pixels, std::int32_t& outWidth,
                                 std::int32_t& outHeight) {
    // Fails before the first endFrame and while a frame is open.
    if (!presented_ || inFrame()) return false;
    const std::uint32_t packed = render::packColor(*presented_);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Writes the packed colour low byte first: 0x44332211 fills each pixel with 0x11, 0x22, 0x33,
    // 0x44.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(packed >> (8 * (i % 4)));
    outWidth = width;
    outHeight = height;
    return true;
}

void RecordingRenderer::resize(std::int32_t newWidth, std::int32_t newHeight) {
    // Later readbacks use the new size, even for a frame ended before the change.
    width = newWidth;
    height = newHeight;
}

const RecordingRenderer::Texture* RecordingRenderer::texture(std::uint32_t handle) const {
    return findLive(textures_, handle);
}

const RecordingRenderer::Mesh* RecordingRenderer::mesh(std::uint32_t handle) const {
    return findLive(meshes_, handle);
}

std::size_t RecordingRenderer::liveTextures() const { return countLive(textures_); }

std::size_t RecordingRenderer::liveMeshes() const { return countLive(meshes_); }

}  // namespace tvx::test
