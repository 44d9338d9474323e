// The Vulkan back end's frames and drawing: ring buffers and descriptor
// sets, pipelines, the preparation's priming draws, frame slots, renderings,
// the shadow pass, scene and sprite flushes, submission, the copy to the
// swapchain, presentation, GPU timestamps and readback.

#include "render/vk/vk_renderer_impl.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "render/frame_building.h"
#include "render/uniforms.h"
#include "render/vk/vk_barriers.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_pipeline.h"
#include "render/vk/vk_struct.h"

namespace tvx::render::vk {
namespace {

// A depth-only start of a rendering: the image is taken from whatever it held
// (its last use is ordered by srcStage) and cleared to the far plane.
struct DepthRendering {
    // Held by reference, so the struct serves for the one call it is built in and must not outlive
    // the image.
    const GpuImage& depth;
    VkExtent2D extent;
    // STORE for the shadow map, which the scene samples afterwards; DONT_CARE for the priming
    // targets, whose contents are dropped.
    VkAttachmentStoreOp store;
    // The shadow map passes the fragment shader stage, because it was last sampled there; the
    // priming targets pass the depth test stages.
    VkPipelineStageFlags2 srcStage;
    // Only the depth image is transitioned by beginDepthRendering, so a colour attachment given
    // here must already be in the layout it names.
    const VkRenderingAttachmentInfo* color = nullptr;  // one colour attachment, or none
};

// Leaves the rendering open: the caller records its draws and then calls vkCmdEndRendering itself.
// renderingActive_ is not touched, since that flag follows the main targets only, so the main
// rendering must have been ended before this is called.
void beginDepthRendering(VkCommandBuffer cmd, const DepthRendering& rendering) {
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    // An old layout of UNDEFINED lets the driver discard the previous contents, which is fine only
    // because the load operation below clears the whole image.
    transitionImage(cmd, {rendering.depth.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          rendering.srcStage, VK_ACCESS_2_NONE, tests,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                          VK_IMAGE_ASPECT_DEPTH_BIT});
    VkRenderingAttachmentInfo depth = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth.imageView = rendering.depth.view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = rendering.store;
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo info = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, rendering.extent};
    info.layerCount = 1;
    info.pDepthAttachment = &depth;
    if (rendering.color != nullptr) {
        info.colorAttachmentCount = 1;
        info.pColorAttachments = rendering.color;
    }
    vkCmdBeginRendering(cmd, &info);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames, pipelines and drawing

RingSpan VkRendererImpl::ringAlloc(std::uint64_t bytes, std::uint64_t alignment) {
    // Bump allocation from the newest buffer of the current slot. Older buffers are kept untouched
    // because commands and descriptor sets already recorded refer to them; resetSlot frees them
    // once the GPU is done. On failure the span has a null buffer, which callers must test before
    // they write through its data pointer.
    FrameSlot& slot = slots_[slotIndex_];
    // An alignment of 0 would divide by zero below, so it counts as 1.
    const std::uint64_t a = std::max<std::uint64_t>(alignment, 1);
    if (!slot.ring.empty()) {
        RingBuffer& last = slot.ring.back();
        // Rounds up to the next multiple of the alignment: with 100 bytes used and an alignment of
        // 64, (100 + 63) / 64 * 64 gives 128. The division also works for alignments that are not
        // powers of two.
        const std::uint64_t start = (last.used + a - 1) / a * a;
        if (start + bytes <= last.buffer.size) {
            last.used = start + bytes;
            return {static_cast<std::uint32_t>(slot.ring.size() - 1), last.buffer.buffer, start,
                    static_cast<std::uint8_t*>(last.buffer.allocation.mapped) + start};
        }
    }
    // The request does not fit behind what is used, so a new buffer is opened and the rest of the
    // old one stays unused until the slot comes round again.
    const std::uint64_t size = ringBufferSize(bytes, slot.ring.empty() ? 0 : slot.ring.back().buffer.size);
    RingBuffer ring;
    if (!createBuffer(size,
                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                          VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                      true, ring.buffer, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        // The frame cannot go on without memory for its uniforms and
        // vertices: it draws nothing more, and the device is reported lost
        // so that the application starts a new renderer.
        std::fprintf(stderr, "[vulkan] out of memory for frame ring (%llu bytes)\n",
                     static_cast<unsigned long long>(size));
        deviceLost_ = true;
        return {};
    }
    setObjectName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(ring.buffer.buffer), "frameRing");
    // The first span starts at offset 0, which meets every alignment, so no rounding is needed
    // here.
    ring.used = bytes;
    // Growing the vector can move its elements. That is why a span carries the buffer's index and
    // handle, and why no reference to a RingBuffer may be kept across a call of ringAlloc.
    slot.ring.push_back(ring);
    return {static_cast<std::uint32_t>(slot.ring.size() - 1), ring.buffer.buffer, 0, ring.buffer.allocation.mapped};
}

// Takes a set from the slot's pools, starting at poolCursor; pools before the cursor are full for
// this frame. Sets are not freed one by one: resetSlot resets whole pools, so a set is valid only
// until its slot is used again.
VkDescriptorSet VkRendererImpl::allocDescriptorSet(VkDescriptorSetLayout layout) {
    FrameSlot& slot = slots_[slotIndex_];
    for (;;) {
        if (slot.poolCursor == slot.descriptorPools.size()) {
            // Sized for the largest case, a pool full of draw sets: 1024 sets with one dynamic
            // uniform buffer and three images each need 1024 * 3 = 3072 image descriptors. A frame
            // set needs only one image.
            const std::array<VkDescriptorPoolSize, 2> sizes{{
                {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024},
                {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3072},
            }};
            VkDescriptorPoolCreateInfo info = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = 1024;
            info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
            info.pPoolSizes = sizes.data();
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(device_, &info, nullptr, &pool) != VK_SUCCESS) {
                // The draw that needed the set is skipped.
                std::fprintf(stderr, "[vulkan] vkCreateDescriptorPool failed\n");
                // The cursor still points past the last pool, so the next call tries to create one
                // again.
                return VK_NULL_HANDLE;
            }
            slot.descriptorPools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        info.descriptorPool = slot.descriptorPools[slot.poolCursor];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        // A failed allocation is taken as a full pool. The loop goes on to the next pool, left
        // over from an earlier frame where there is one, and creates a new one only at the end of
        // the list.
        if (vkAllocateDescriptorSets(device_, &info, &set) == VK_SUCCESS) return set;
        ++slot.poolCursor;
    }
}

// One set per ring buffer and pass is enough, since the descriptor names only the buffer and the
// dynamic offset given at bind time selects the block within it. The set is made on first use and
// kept in the RingBuffer until resetSlot clears it.
VkDescriptorSet VkRendererImpl::frameSet(std::uint32_t ringIndex, bool shadowPass) {
    RingBuffer& ring = slots_[slotIndex_].ring[ringIndex];
    // A reference to the cached field, so that the assignment below also fills the cache. A failed
    // allocation leaves it null, and the next draw tries again.
    VkDescriptorSet& set = shadowPass ? ring.shadowFrameSet : ring.sceneFrameSet;
    if (set != VK_NULL_HANDLE) return set;
    set = allocDescriptorSet(setLayout0_);
    if (set == VK_NULL_HANDLE) return set;
    // Offset 0 with the size of one block: the dynamic offset is added to this when the set is
    // bound.
    const VkDescriptorBufferInfo buffer{ring.buffer.buffer, 0, kFrameUboSize};
    // In the shadow pass the shadow map is the depth attachment being written, so it cannot be
    // sampled at the same time; the dummy image fills the binding there. The scene pass needs the
    // real map in the read-only layout, which shadowPass leaves it in.
    const VkDescriptorImageInfo image{shadowSampler_, shadowPass ? dummyShadow_.view : shadowMap_.view,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        // Binding 0 is the frame block and binding 1 the shadow map.
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &buffer;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[1].pImageInfo = &image;
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return set;
}

// Draws that share a ring buffer, three textures and the anisotropy flag share one set and differ
// only in their dynamic offset. The cache belongs to the slot and is emptied by resetSlot together
// with the pools that own the sets.
VkDescriptorSet VkRendererImpl::drawSet(std::uint32_t ringIndex, const TextureRef& base, const TextureRef& second,
                                        const TextureRef& env, std::uint8_t anisotropic) {
    FrameSlot& slot = slots_[slotIndex_];
    // The ring index is part of the key because the set names that buffer: once the ring moves to
    // a new buffer, the same textures need another set.
    const DrawSetKey key{ringIndex, base.serial, second.serial, env.serial, anisotropic};
    if (auto found = slot.drawSets.find(key); found != slot.drawSets.end()) return found->second;
    const VkDescriptorSet set = allocDescriptorSet(setLayout1_);
    // A failure is not cached, so a later draw with the same textures tries again.
    if (set == VK_NULL_HANDLE) return set;
    const VkDescriptorBufferInfo buffer{slot.ring[ringIndex].buffer.buffer, 0, kDrawUboSize};
    std::array<VkDescriptorImageInfo, 3> images{};
    const std::array<const TextureRef*, 3> refs{&base, &second, &env};
    for (std::size_t i = 0; i < refs.size(); ++i) {
        // One flag chooses the sampler for all three textures of the draw.
        images[i] = {anisotropic != 0 ? refs[i]->anisotropicSampler : refs[i]->plainSampler, refs[i]->view,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    std::array<VkWriteDescriptorSet, 4> writes{};
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // Binding 0 is the draw block, so bindings 1 to 3 take images 0 to 2: base, second,
        // environment.
        if (i > 0) writes[i].pImageInfo = &images[i - 1];
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &buffer;
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    slot.drawSets.emplace(key, set);
    return set;
}

// Creates a pipeline at its first use and returns the cached one afterwards. The map is keyed by
// the hash alone, so two keys with equal hashes share a pipeline: a field added to PipelineKey has
// to enter pipelineKeyHash too. The result can be null and callers must test it.
VkPipeline VkRendererImpl::getPipeline(const PipelineKey& key) {
    const std::uint64_t hash = pipelineKeyHash(key);
    if (auto found = pipelines_.find(hash); found != pipelines_.end()) return found->second;
    // The sample count comes from the renderer and is not part of the key, so the cached pipelines
    // hold for that one sample count.
    PipelineContext context{device_, pipelineCache_, pipelineLayout_, modules_, sampleCount_};
    const VkPipeline pipeline = createGraphicsPipeline(context, key);
    if (pipeline == VK_NULL_HANDLE) {
        std::fprintf(stderr, "[vulkan] pipeline creation failed (key %016llx)\n",
                     static_cast<unsigned long long>(hash));
    }
    // A null handle is stored as well, so a key that failed is neither tried nor reported again on
    // each draw.
    pipelines_.emplace(hash, pipeline);
    return pipeline;
}

// Fills the pipeline cache for every blend mode ahead of the first sprite. The key has to equal
// the one flushSprites builds, or the pipelines made here would not be found there.
void VkRendererImpl::makeSpritePipelines() {
    for (std::uint8_t mode = 0; mode <= static_cast<std::uint8_t>(BlendMode::Modulate); ++mode) {
        getPipeline({2, mode, 0, 0, 0, 0, options_.sharpUi ? 1u : 0u});
    }
}

// lavapipe compiles a pipeline's shaders for the states of the textures it
// samples when it first draws with them, which can take seconds on the
// first frame of a scene: so each pipeline the items need is made here and
// drawn once with each item's textures into 1 x 1 targets of the frame's
// formats and sample count, which nothing else reads.
void VkRendererImpl::prepareDraws(const FrameParams& params, std::span<const DrawItem> items) {
    // First collects the combinations not drawn before, one list per pass, then draws them all in
    // one submission of its own. Memory and descriptor sets come from the current slot, behind
    // what its last frame used, and are given back when that slot is next reset.
    if (deviceLost_ || items.empty()) return;
    // The same test and frame block that flushScene uses. The block takes part in choosing the
    // scene variant, so a different one here could prepare pipelines the frame does not use.
    const bool shadow = needsShadowPass(params, items);
    const FrameUBO frame = makeFrameUbo(params, shadow);
    std::vector<PrimingDraw> casters, scene;
    for (const DrawItem& item : items) {
        const Mesh* mesh = liveMesh(item.mesh);
        if (!mesh || item.blend > BlendMode::Modulate) continue;
        // The key stays empty here, because the same textures may go into both lists with
        // different pipelines; add fills it in.
        const PrimingDraw base{{}, {textureRef(item.baseTexture), textureRef(item.secondTexture),
                                    textureRef(item.envTexture)}, item.anisotropic};
        const auto add = [&](std::vector<PrimingDraw>& list, const PipelineKey& key) {
            // What counts as already primed: the pipeline, the three textures and the anisotropy
            // flag. primed_ is a member, so a combination is drawn once over all calls, however
            // many items share it.
            const std::array<std::uint64_t, 5> id{pipelineKeyHash(key), base.textures[0].serial,
                                                  base.textures[1].serial, base.textures[2].serial, base.anisotropic};
            // The order matters: getPipeline creates the pipeline as a side effect, and a
            // combination is marked as primed only when its pipeline exists.
            if (getPipeline(key) == VK_NULL_HANDLE || !primed_.insert(id).second) return;
            list.push_back(base);
            list.back().key = key;
        };
        // The key comes from the item's real draw block, as in recordDraw, although the priming
        // draw itself uses a default block.
        add(scene, scenePipelineKey(item, mesh->topology, makeDrawUbo(item), frame));
        if (shadow && castsShadow(item)) add(casters, shadowPipelineKey(item, mesh->topology));
    }
    // Without targets only the priming draws are dropped; the pipelines made in the loop above
    // stay cached.
    if ((casters.empty() && scene.empty()) || !createPrimingTargets()) return;

    // One triangle over the whole target: identity transforms throughout.
    FrameParams identity = params;
    // With these matrices the vertex positions below reach the rasteriser unchanged.
    identity.view = identity.proj = Mat4{};
    FrameUBO frameBlock = makeFrameUbo(identity, shadow);
    // The shadow pass projects with the light's matrix, so that one is replaced too, after
    // makeFrameUbo has filled it in.
    frameBlock.lightViewProj = Mat4{};
    const DrawUBO drawBlock = makeDrawUbo(DrawItem{});
    // The long edge from (3, -1) to (-1, 3) runs through (1, 1), so the single triangle covers the
    // whole square from -1 to 1. Its depth of 0.5 lies between the near plane and the cleared
    // value of 1.
    std::array<Vertex, 3> triangle{};
    triangle[0].position = {-1, -1, 0.5f};
    triangle[1].position = {3, -1, 0.5f};
    triangle[2].position = {-1, 3, 0.5f};
    // Dynamic uniform offsets must be multiples of this device limit.
    const VkDeviceSize alignment = properties_.limits.minUniformBufferOffsetAlignment;
    // One frame block, one draw block and one triangle serve all the priming draws; between draws
    // only the pipeline and the textures change.
    const RingSpan frameUbo = ringAlloc(kFrameUboSize, alignment);
    const RingSpan drawUbo = ringAlloc(kDrawUboSize, alignment);
    const RingSpan vertices = ringAlloc(sizeof(triangle), 16);
    if (frameUbo.buffer == VK_NULL_HANDLE || drawUbo.buffer == VK_NULL_HANDLE || vertices.buffer == VK_NULL_HANDLE) {
        return;
    }
    std::memcpy(frameUbo.data, &frameBlock, sizeof(frameBlock));
    std::memcpy(drawUbo.data, &drawBlock, sizeof(drawBlock));
    std::memcpy(vertices.data, triangle.data(), sizeof(triangle));
    // The result is not looked at, since no later step depends on these draws: if they fail, the
    // first real draw does the work instead.
    submitOnce([&](VkCommandBuffer cmd) {
        recordPriming(cmd, casters, true, frameUbo, drawUbo, vertices);
        recordPriming(cmd, scene, false, frameUbo, drawUbo, vertices);
    });
}

// Called after the preparation, when the pipeline cache holds what getPipeline has compiled so
// far.
void VkRendererImpl::finishPreparation() { pipelineCacheFile_.save(device_, pipelineCache_); }

// The shadow target is created last, so its presence means that all three exist.
bool VkRendererImpl::createPrimingTargets() {
    if (primeShadow_.image != VK_NULL_HANDLE) return true;
    const VkImageUsageFlags depth = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // Colour and depth have the renderer's sample count because scene pipelines are built for it;
    // the shadow target has one sample. A pipeline may only be used with attachments of its own
    // formats and sample count. The chain stops at the first failure.
    if (createImage(1, 1, 1, kColorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, sampleCount_,
                    VK_IMAGE_ASPECT_COLOR_BIT, primeColor_, "primeColor") &&
        createImage(1, 1, 1, kDepthFormat, depth, sampleCount_, VK_IMAGE_ASPECT_DEPTH_BIT, primeDepth_, "primeDepth") &&
        createImage(1, 1, 1, kDepthFormat, depth, 1, VK_IMAGE_ASPECT_DEPTH_BIT, primeShadow_, "primeShadow")) {
        return true;
    }
    // An incomplete set is given up as a whole. This also runs over images that were not created,
    // when an earlier one failed.
    for (GpuImage* image : {&primeColor_, &primeDepth_, &primeShadow_}) destroyImage(*image);
    return false;
}

// Records one rendering for one list. The shadow pass has depth only; the scene pass also has a
// colour attachment, which must be transitioned here because beginDepthRendering deals with the
// depth image alone. An empty list records nothing.
void VkRendererImpl::recordPriming(VkCommandBuffer cmd, std::span<const PrimingDraw> draws, bool shadowPass,
                                   const RingSpan& frameUbo, const RingSpan& drawUbo, const RingSpan& vertices) {
    if (draws.empty()) return;
    VkRenderingAttachmentInfo color = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    if (!shadowPass) {
        const VkPipelineStageFlags2 output = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        transitionImage(cmd, {primeColor_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              output, VK_ACCESS_2_NONE, output,
                              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
        color.imageView = primeColor_.view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // Neither stored nor resolved: the draws matter for the compilation they cause, not for
        // their pixels.
        color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    }
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    beginDepthRendering(cmd, {shadowPass ? primeShadow_ : primeDepth_, {1, 1}, VK_ATTACHMENT_STORE_OP_DONT_CARE, tests,
                              shadowPass ? nullptr : &color});
    setViewportScissor(cmd, {0, 0, 1, 1}, 1, 1);
    const VkDeviceSize vertexOffset = vertices.offset;
    vkCmdBindVertexBuffers(cmd, 0, 1, &vertices.buffer, &vertexOffset);
    const std::array<std::uint32_t, 2> offsets{static_cast<std::uint32_t>(frameUbo.offset),
                                               static_cast<std::uint32_t>(drawUbo.offset)};
    for (const PrimingDraw& draw : draws) {
        // Both lookups are cached, so repeated textures cost no new sets. The sets for the scene
        // list name the real shadow map, which has to be in its read-only layout by then.
        const std::array<VkDescriptorSet, 2> sets{
            frameSet(frameUbo.ring, shadowPass),
            drawSet(drawUbo.ring, draw.textures[0], draw.textures[1], draw.textures[2], draw.anisotropic)};
        if (sets[0] == VK_NULL_HANDLE || sets[1] == VK_NULL_HANDLE) continue;
        // A plain lookup: prepareDraws lists only keys whose pipeline exists.
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, getPipeline(draw.key));
        // Dynamic offsets are taken in set order: the frame block's for set 0, then the draw
        // block's for set 1.
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 2, sets.data(), 2,
                                offsets.data());
        vkCmdDraw(cmd, 3, 1, 0, 0);
    }
    vkCmdEndRendering(cmd);
}

// After a true result the GPU has finished with everything the slot owns, which readTimestamps,
// resetSlot and beginCommands rely on. A slot whose last submit failed or that was never used has
// no pending fence and returns at once.
bool VkRendererImpl::waitForSlot(FrameSlot& slot) {
    if (!slot.fencePending) return true;
    // The wait is bounded so that a hung GPU cannot block the application for good.
    const VkResult result = vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, kFenceTimeoutNs);
    if (result == VK_SUCCESS) {
        slot.fencePending = false;
        return true;
    }
    if (result == VK_TIMEOUT) {
        std::fprintf(stderr, "[vulkan] frame did not finish within %llu s; the device is treated as lost\n",
                     static_cast<unsigned long long>(kFenceTimeoutNs / 1'000'000'000ull));
    } else {
        std::fprintf(stderr, "[vulkan] waiting for a frame failed (%d); the device is treated as lost\n",
                     static_cast<int>(result));
    }
    // A timeout and an error end the same way: beginFrame refuses every later frame, because the
    // slot's resources can no longer be reused.
    deviceLost_ = true;
    return false;
}

// Works only after the slot's commands have finished. The query does not wait, so if the results
// are not available the previous GPU time stays in the statistics.
void VkRendererImpl::readTimestamps(FrameSlot& slot) {
    if (!timestamps_ || !slot.submitted || !slot.timestampsWritten) return;
    std::array<std::uint64_t, 2> values{};
    if (vkGetQueryPoolResults(device_, slot.queryPool, 0, 2, sizeof(values), values.data(), sizeof(std::uint64_t),
                              VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
        // timestampPeriod is in nanoseconds per tick, and 1e-6 turns nanoseconds into
        // milliseconds: 1,500,000 ticks of 1 ns are 1.5 ms.
        lastStats_.gpuMs =
            static_cast<double>(values[1] - values[0]) * static_cast<double>(properties_.limits.timestampPeriod) * 1e-6;
    }
    // Cleared whether or not the query succeeded, so that a pair is read at most once, be it by
    // readback or by the next use of the slot.
    slot.timestampsWritten = false;
}

// Must follow a successful waitForSlot: everything released or reset here may have been in use by
// the GPU until then.
void VkRendererImpl::resetSlot(FrameSlot& slot) {
    for (auto& release : slot.deferred) release();
    slot.deferred.clear();
    if (slot.ring.size() > 1) {
        // Only the newest buffer is kept. A frame that needed several thus leaves one behind, and
        // the slot does not collect buffers from frame to frame.
        for (std::size_t i = 0; i + 1 < slot.ring.size(); ++i) destroyBuffer(slot.ring[i].buffer);
        slot.ring.erase(slot.ring.begin(), slot.ring.end() - 1);
    }
    if (!slot.ring.empty()) {
        slot.ring.back().used = 0;
        // The pools that own these sets are reset below, which makes the handles invalid; frameSet
        // must allocate them anew.
        slot.ring.back().sceneFrameSet = VK_NULL_HANDLE;
        slot.ring.back().shadowFrameSet = VK_NULL_HANDLE;
    }
    // A reset returns all sets of a pool but keeps the pool, so a steady load creates no new
    // pools.
    for (VkDescriptorPool pool : slot.descriptorPools) vkResetDescriptorPool(device_, pool, 0);
    slot.poolCursor = 0;
    // The cached sets went with their pools, so keeping an entry would hand out a dead handle.
    slot.drawSets.clear();
}

// True means that the frame can be rendered, with or without an image to show it in;
// imageAcquired_ tells which. False is returned only when the device or the surface is lost.
bool VkRendererImpl::acquireImage(FrameSlot& slot) {
    imageAcquired_ = false;
    // A hidden window still gets its frame rendered, so that readback works, but nothing is
    // presented.
    if (windowHidden()) return true;
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    // recreate_ is set by an earlier suboptimal or out-of-date result and after a failed submit. A
    // change of size is found here by comparing with the window.
    if (recreate_ || swapchain_ == VK_NULL_HANDLE || static_cast<std::uint32_t>(width) != swapchainExtent_.width ||
        static_cast<std::uint32_t>(height) != swapchainExtent_.height) {
        createSwapchain();
    }
    if (swapchain_ == VK_NULL_HANDLE) return true;
    VkResult result =
        vkAcquireNextImageKHR(device_, swapchain_, kAcquireTimeoutNs, slot.imageAvailable, VK_NULL_HANDLE, &imageIndex_);
    // The swapchain no longer fits the surface: it is made again and tried once more, not in a
    // loop. The failed acquire did not signal the semaphore, so the second call may use it again.
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        createSwapchain();
        if (swapchain_ == VK_NULL_HANDLE) return true;
        result = vkAcquireNextImageKHR(device_, swapchain_, kAcquireTimeoutNs, slot.imageAvailable, VK_NULL_HANDLE,
                                       &imageIndex_);
    }
    switch (result) {
    case VK_SUBOPTIMAL_KHR:
        // The image was acquired and its semaphore will be signalled, so it has to be used this
        // time; the swapchain is replaced before the next acquire.
        recreate_ = true;
        imageAcquired_ = true;
        return true;
    case VK_SUCCESS: imageAcquired_ = true; return true;
    case VK_ERROR_DEVICE_LOST:
    case VK_ERROR_SURFACE_LOST_KHR: deviceLost_ = true; return false;
    // A timeout ends up here too.
    default: return true;  // rendered, not presented
    }
}

// Called last in beginFrame, when nothing can stop the frame any more. The fence is therefore
// reset only for a frame that will be submitted.
void VkRendererImpl::beginCommands(FrameSlot& slot) {
    vkResetFences(device_, 1, &slot.fence);
    // Frees the commands of the slot's previous frame at once; the pool must not be in use by the
    // GPU, which waitForSlot has made sure of.
    vkResetCommandPool(device_, slot.commandPool, 0);
    VkCommandBufferBeginInfo begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.commandBuffer, &begin);
    // Only every kTimestampInterval-th frame is measured. Between measurements the statistics keep
    // the last value.
    if (timestamps_ && frameCounter_ % kTimestampInterval == 0) {
        slot.timestampsWritten = true;
        // A query must be reset before it is written again, so this comes before the first
        // timestamp.
        vkCmdResetQueryPool(slot.commandBuffer, slot.queryPool, 0, 2);
        vkCmdWriteTimestamp2(slot.commandBuffer, VK_PIPELINE_STAGE_2_NONE, slot.queryPool, 0);
    }
    const VkCommandBuffer cmd = slot.commandBuffer;
    // The last use of this image was as a colour attachment or as the source of a copy, so both
    // stages are waited for. Its contents are discarded, which the clear of the frame's first
    // rendering makes up for.
    transitionImage(cmd, {colorTarget_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                          VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
    colorTarget_.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The multisampled image exists only when multisampling is on; without it the colour target is
    // drawn to directly.
    if (msaaColor_.image != VK_NULL_HANDLE) {
        transitionImage(cmd, {msaaColor_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_NONE,
                              VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
        msaaColor_.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    // One depth image serves all frames in flight, so this frame's depth tests wait for those of
    // the frame before.
    transitionImage(cmd, {depthTarget_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          tests, VK_ACCESS_2_NONE, tests,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                          VK_IMAGE_ASPECT_DEPTH_BIT});
    depthTarget_.layout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
}

// Returns false when there is nothing to draw into or the device is lost; no frame is active then.
// The frame counter does not advance in that case, so the next call tries the same slot again. The
// steps have a fixed order: wait for the slot, read its queries, release its resources, and only
// then record.
bool VkRendererImpl::beginFrame(const Color& clear) {
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    if (deviceLost_ || width < 1 || height < 1 || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
        return false;
    }
    // Slots are used in turn: with three slots, for example, frame 7 would use slot 7 % 3 = 1.
    slotIndex_ = static_cast<std::uint32_t>(frameCounter_ % kFrameSlots);
    FrameSlot& slot = slots_[slotIndex_];
    if (!waitForSlot(slot)) return false;
    // Has to come before beginCommands, which may reset the same queries.
    readTimestamps(slot);
    resetSlot(slot);
    if ((width != targetWidth_ || height != targetHeight_) && !createRenderTargets(width, height)) {
        // No targets to record into: skip this frame; the next one tries again.
        std::fprintf(stderr, "[vulkan] could not re-create the render targets at %dx%d; frame skipped\n", width,
                     height);
        return false;
    }
    // The last step that can fail. An acquired image has to be submitted and presented, so nothing
    // after this may abandon the frame.
    if (!acquireImage(slot)) return false;
    beginCommands(slot);

    frameActive_ = true;
    drawCalls_ = 0;
    triangles_ = 0;
    mode_ = Mode::None;
    viewport_ = {0, 0, width, height};
    clear_ = clear;
    queue_.clear();
    spriteVertices_.clear();
    batches_.clear();
    batchTextures_.clear();
    // The clear waits for the first rendering, so that a shadow pass at the start of the frame
    // does not split the main rendering.
    clearPending_ = true;
    // No scene draw has written depth since the clear, so setViewport can leave out its own.
    depthUntouched_ = true;
    return true;
}

// Opens a rendering on the main targets. With clear, colour and depth start from the clear values;
// without it, they continue from what the previous rendering of this frame stored. Use
// ensureRendering instead of calling this directly, since that keeps clearPending_ right.
void VkRendererImpl::beginRendering(bool clear) {
    VkRenderingAttachmentInfo color = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    if (msaaColor_.image != VK_NULL_HANDLE) {
        color.imageView = msaaColor_.view;
        // The samples are averaged into the colour target at the end of each rendering. If a
        // shadow pass splits the frame, a later resolve replaces the earlier one.
        color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        color.resolveImageView = colorTarget_.view;
        color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    } else {
        color.imageView = colorTarget_.view;
    }
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    // Stored even when multisampled, because a shadow pass can interrupt the frame and the next
    // rendering then loads the samples again.
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.clearValue.color = {{clear_.r, clear_.g, clear_.b, clear_.a}};
    VkRenderingAttachmentInfo depth = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth.imageView = depthTarget_.view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    // Kept for the same reason as the colour: later draws test against the depth of earlier ones.
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo info = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, {static_cast<std::uint32_t>(targetWidth_), static_cast<std::uint32_t>(targetHeight_)}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(slots_[slotIndex_].commandBuffer, &info);
    renderingActive_ = true;
}

// The first rendering of a frame clears and every later one loads. Code that records into the main
// targets calls this first, and calling it twice does no harm.
void VkRendererImpl::ensureRendering() {
    if (renderingActive_) return;
    beginRendering(clearPending_);
    clearPending_ = false;
}

void VkRendererImpl::endRendering() {
    // Does nothing when no rendering is open, as when a frame begins with a shadow pass.
    if (!renderingActive_) return;
    vkCmdEndRendering(slots_[slotIndex_].commandBuffer);
    renderingActive_ = false;
}

namespace {

// The part of the rectangle inside 0..width x 0..height; empty when outside.
VkRect2D clipped(const Rect& rect, std::int32_t width, std::int32_t height) {
    // All sums are done in 64 bits, so that x + w cannot overflow for a far-away rectangle.
    // Example: x = -10 and w = 50 in a width of 640 give x0 = 0 and x1 = 40, so 40 columns remain.
    const std::int64_t x0 = std::clamp<std::int64_t>(rect.x, 0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(rect.y, 0, height);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{rect.x} + rect.w, 0, width);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{rect.y} + rect.h, 0, height);
    // A rectangle beyond the right edge has both ends clamped to the same value and so a width of
    // 0. A negative w would put x1 before x0, which the max turns into 0 as well.
    return {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
            {static_cast<std::uint32_t>(std::max<std::int64_t>(x1 - x0, 0)),
             static_cast<std::uint32_t>(std::max<std::int64_t>(y1 - y0, 0))}};
}

}  // namespace

// The viewport keeps the unclipped rectangle, so that a picture partly outside the target is cut
// off and not squeezed. Only the scissor is clipped, since Vulkan does not allow it a negative
// offset.
void VkRendererImpl::setViewportScissor(VkCommandBuffer cmd, const Rect& rect, std::int32_t width,
                                        std::int32_t height) {
    // A viewport must have a positive size; an empty rectangle draws nothing
    // anyway through its empty scissor.
    const VkViewport viewport{static_cast<float>(rect.x), static_cast<float>(rect.y),
                              static_cast<float>(std::max(rect.w, 1)), static_cast<float>(std::max(rect.h, 1)), 0.0f,
                              1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor = clipped(rect, width, height);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

void VkRendererImpl::setViewport(const Rect& rect) {
    if (!inFrame()) return;
    // Comes before the change because flushScene reads viewport_: the draws already queued belong
    // to the old rectangle.
    flush();
    viewport_ = rect;
    const VkRect2D area = clipped(rect, targetWidth_, targetHeight_);
    // The depth clear gives each viewport a fresh depth range, as for a second view over the
    // first. It is left out while no scene flush has touched depth since the frame's clear.
    if (area.extent.width == 0 || area.extent.height == 0 || depthUntouched_) return;
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    attachment.clearValue.depthStencil = {1.0f, 0};
    const VkClearRect clearRect{area, 0, 1};
    // vkCmdClearAttachments is valid only inside a rendering.
    ensureRendering();
    vkCmdClearAttachments(slots_[slotIndex_].commandBuffer, 1, &attachment, 1, &clearRect);
}

void VkRendererImpl::setFrameParams(const FrameParams& params) {
    if (!inFrame()) return;
    // Queued draws were made under the old parameters, and flushScene reads params_, so they are
    // recorded first.
    flush();
    params_ = params;
    mode_ = Mode::Scene;
}

// Only queues the draw; commands are recorded by the next flush. Draws outside scene mode, without
// a live mesh or with an empty range are dropped without a message.
void VkRendererImpl::draw(const DrawItem& item) {
    if (!inFrame() || mode_ != Mode::Scene) return;
    Mesh* mesh = liveMesh(item.mesh);
    if (!mesh) return;
    // The range counts indices for an indexed mesh and vertices otherwise.
    const std::uint32_t total = mesh->indexCount != 0 ? mesh->indexCount : mesh->vertexCount;
    const auto range = drawRange(total, item.firstIndex, item.indexCount);
    if (!range) return;
    QueuedDraw queued;
    if (mesh->dynamic) {
        // Dynamic vertices live in the frame ring. The first draw of a frame copies them there,
        // and later draws reuse the copy while uploadFrame equals the frame counter. The next
        // frame must copy again, because its slot has another ring.
        if (mesh->uploadFrame != frameCounter_) {
            const std::uint64_t vertexBytes = mesh->vertices.size() * sizeof(Vertex);
            const std::uint64_t indexBytes = mesh->indices.size() * sizeof(std::uint32_t);
            // One span holds both arrays, the vertices first and the indices right behind them, so
            // one buffer serves both bindings.
            const RingSpan span = ringAlloc(vertexBytes + indexBytes, 16);
            if (span.buffer == VK_NULL_HANDLE) return;
            auto* bytes = static_cast<std::uint8_t*>(span.data);
            std::memcpy(bytes, mesh->vertices.data(), vertexBytes);
            if (indexBytes > 0) std::memcpy(bytes + vertexBytes, mesh->indices.data(), indexBytes);
            mesh->uploadFrame = frameCounter_;
            mesh->ringBuffer = span.buffer;
            mesh->ringVertexOffset = span.offset;
            mesh->ringIndexOffset = span.offset + vertexBytes;
        }
        queued.vertexBuffer = mesh->ringBuffer;
        queued.indexBuffer = mesh->indexCount != 0 ? mesh->ringBuffer : VK_NULL_HANDLE;
        queued.vertexOffset = mesh->ringVertexOffset;
        queued.indexOffset = mesh->ringIndexOffset;
    } else {
        if (mesh->vertexBuffer.buffer == VK_NULL_HANDLE) return;  // its last re-upload failed
        queued.vertexBuffer = mesh->vertexBuffer.buffer;
        // The offsets keep their defaults here, as a static mesh has buffers of its own.
        queued.indexBuffer = mesh->indexBuffer.buffer;
    }
    queued.indexed = mesh->indexCount != 0 ? 1 : 0;
    queued.first = range->first;
    queued.count = range->count;
    queued.topology = mesh->topology;
    queued.item = item;
    // Resolved when the draw is queued and not when it is flushed, so a flush uses the textures as
    // they were at the call.
    queued.textures = {textureRef(item.baseTexture), textureRef(item.secondTexture), textureRef(item.envTexture)};
    queue_.push_back(queued);
}

void VkRendererImpl::beginCanvas(Vec2 canvas, const Rect& target) {
    if (!inFrame()) return;
    // Whatever was queued is recorded first, as flushSprites reads canvasTarget_ for its scissor.
    flush();
    canvasSize_ = canvas;
    canvasTarget_ = target;
    mode_ = Mode::Canvas;
}

// Turns the sprite into six vertices right away, using the canvas size and target of the last
// beginCanvas. The batches hold ranges of that one vertex list.
void VkRendererImpl::drawSprite(const Sprite& sprite) {
    if (!inFrame() || mode_ != Mode::Canvas) return;
    const TextureRef texture = textureRef(sprite.texture);
    const auto first = static_cast<std::uint32_t>(spriteVertices_.size());
    appendSpriteQuad(spriteVertices_, sprite, canvasSize_, canvasTarget_);
    // A sprite joins only the last batch, so the drawing order is kept. With one blend mode and
    // textures A, A, B, A, the batches have 12, 6 and 6 vertices. batches_ and batchTextures_ grow
    // together and share their indices.
    if (!batches_.empty() && batchTextures_.back().serial == texture.serial && batches_.back().mode == sprite.mode) {
        batches_.back().vertexCount += 6;
        return;
    }
    batches_.push_back({first, 6, sprite.texture, sprite.mode});
    batchTextures_.push_back(texture);
}

// Records what is queued under the current state. It must run before that state changes, which is
// why setViewport, setFrameParams, beginCanvas and finishFrame call it. The mode itself stays as
// it is.
void VkRendererImpl::flush() {
    if (mode_ == Mode::Scene) {
        flushScene();
    } else if (mode_ == Mode::Canvas && !spriteVertices_.empty()) {
        flushSprites();
    }
    // Emptied in every case, so draws whose flush gave up for want of memory are dropped and not
    // recorded twice.
    queue_.clear();
    spriteVertices_.clear();
    batches_.clear();
    batchTextures_.clear();
}

// Continues the open rendering, so sprites land over the scene drawn before them. All batches read
// from one copy of the vertices in the ring.
void VkRendererImpl::flushSprites() {
    const VkCommandBuffer cmd = slots_[slotIndex_].commandBuffer;
    ensureRendering();
    const std::uint64_t bytes = spriteVertices_.size() * sizeof(SpriteVertex);
    const RingSpan span = ringAlloc(bytes, 16);
    if (span.buffer == VK_NULL_HANDLE) return;
    std::memcpy(span.data, spriteVertices_.data(), bytes);
    // The viewport covers the whole target, since the quads were already placed by
    // appendSpriteQuad; the scissor keeps them inside the canvas's rectangle.
    const VkViewport viewport{0, 0, static_cast<float>(targetWidth_), static_cast<float>(targetHeight_), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor = clipped(canvasTarget_, targetWidth_, targetHeight_);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    VkPipeline last = VK_NULL_HANDLE;
    for (std::size_t b = 0; b < batches_.size(); ++b) {
        const SpriteBatch& batch = batches_[b];
        const auto mode = static_cast<std::uint8_t>(batch.mode);
        const VkPipeline pipeline = getPipeline({2, mode, 0, 0, 0, 0, options_.sharpUi ? 1u : 0u});
        if (pipeline == VK_NULL_HANDLE) continue;
        // The set layout has three images, so the two a sprite has no use for are filled with
        // texture 0.
        const VkDescriptorSet set = drawSet(span.ring, batchTextures_[b], textureRef(0), textureRef(0), 0);
        if (set == VK_NULL_HANDLE) continue;
        // Tracks the bound pipeline within this flush only. It starts as null because a scene
        // flush may have bound another one.
        if (pipeline != last) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            last = pipeline;
        }
        const SpritePC pc{{static_cast<float>(targetWidth_), static_cast<float>(targetHeight_),
                           mode == 1 ? 1.0f : 0.0f, options_.sharpUi ? 1.0f : 0.0f}};
        vkCmdPushConstants(cmd, pipelineLayout_, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(pc), &pc);
        // Set 1 contains a dynamic uniform buffer, so one offset has to be given although no draw
        // block is written for sprites.
        const std::uint32_t dynamicOffset = 0;
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 1, 1, &set, 1, &dynamicOffset);
        const VkDeviceSize offset = span.offset;
        vkCmdBindVertexBuffers(cmd, 0, 1, &span.buffer, &offset);
        vkCmdDraw(cmd, batch.vertexCount, 1, batch.firstVertex, 0);
        ++drawCalls_;
        triangles_ += batch.vertexCount / 3;
    }
}

// Order of work: write the frame block, render the shadow map if the queue needs one, then draw
// the scene. With an empty queue nothing is recorded and depth still counts as untouched.
void VkRendererImpl::flushScene() {
    if (queue_.empty()) return;
    depthUntouched_ = false;
    const VkCommandBuffer cmd = slots_[slotIndex_].commandBuffer;
    // Each flush has its own frame block, because the parameters can change several times within a
    // frame and earlier commands still read the older blocks.
    const RingSpan frameUbo = ringAlloc(kFrameUboSize, properties_.limits.minUniformBufferOffsetAlignment);
    if (frameUbo.buffer == VK_NULL_HANDLE) return;
    scratch_.clear();
    for (const QueuedDraw& queued : queue_) scratch_.push_back(queued.item);
    const bool shadow = needsShadowPass(params_, scratch_);
    // Kept in a member because recordDraw chooses the scene pipeline's variant from it, so it must
    // be set before the first draw is recorded.
    flushFrame_ = makeFrameUbo(params_, shadow);
    std::memcpy(frameUbo.data, &flushFrame_, sizeof(flushFrame_));
    // Has to come before ensureRendering, since renderings cannot nest. If none is open yet, the
    // frame is not split either.
    if (shadow) shadowPass(cmd, frameUbo);

    ensureRendering();
    // Set after the shadow pass, which leaves its own viewport and scissor in the command buffer.
    setViewportScissor(cmd, viewport_, targetWidth_, targetHeight_);
    VkPipeline last = VK_NULL_HANDLE;
    // scratch_ was filled in queue order, so an index into it is also an index into queue_.
    for (std::uint32_t index : drawOrder(scratch_)) recordDraw(cmd, queue_[index], false, frameUbo, last);
}

void VkRendererImpl::shadowPass(VkCommandBuffer cmd, const RingSpan& frameUbo) {
    // The main rendering is closed if it is open; flushScene opens it again afterwards with its
    // contents loaded.
    endRendering();
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    // An earlier flush or frame may still be sampling the map, so the clear waits for the fragment
    // shader stage.
    beginDepthRendering(cmd, {shadowMap_, {kShadowMapSize, kShadowMapSize}, VK_ATTACHMENT_STORE_OP_STORE,
                              VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT});
    const auto side = static_cast<std::int32_t>(kShadowMapSize);
    setViewportScissor(cmd, {0, 0, side, side}, side, side);
    VkPipeline last = VK_NULL_HANDLE;
    for (const QueuedDraw& queued : queue_) {
        if (castsShadow(queued.item)) recordDraw(cmd, queued, true, frameUbo, last);
    }
    // Called directly and not through endRendering, because renderingActive_ does not cover this
    // rendering.
    vkCmdEndRendering(cmd);
    // Makes the depth writes visible to the scene's fragment shaders and puts the map into the
    // layout that frameSet wrote into its descriptor.
    transitionImage(cmd, {shadowMap_.image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                          VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
    // What the scene drew before this flush is loaded again by the next
    // rendering: order its stores before those loads.
    memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | tests,
                  VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | tests,
                  VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                      VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
}

// Records one queued draw for either pass. If a pipeline, ring memory or a set is missing, this
// draw alone is skipped. lastPipeline belongs to the caller and spans one pass, so that an
// unchanged pipeline is not bound again.
void VkRendererImpl::recordDraw(VkCommandBuffer cmd, const QueuedDraw& queued, bool shadowPass,
                                const RingSpan& frameUbo, VkPipeline& lastPipeline) {
    const DrawItem& item = queued.item;
    const auto topology = static_cast<std::uint8_t>(queued.topology);
    // Built before the key, because the scene variant depends on it.
    const DrawUBO ubo = makeDrawUbo(item);
    const PipelineKey key =
        shadowPass ? shadowPipelineKey(item, topology) : scenePipelineKey(item, topology, ubo, flushFrame_);
    const VkPipeline pipeline = getPipeline(key);
    if (pipeline == VK_NULL_HANDLE) return;
    // Every draw has its own block, since the GPU reads it only after the whole frame is recorded.
    // The allocation may open a new ring buffer, so the frame block and the draw block can lie in
    // different buffers; each set is looked up by its own ring index.
    const RingSpan drawUbo = ringAlloc(kDrawUboSize, properties_.limits.minUniformBufferOffsetAlignment);
    if (drawUbo.buffer == VK_NULL_HANDLE) return;
    std::memcpy(drawUbo.data, &ubo, sizeof(ubo));
    const std::array<VkDescriptorSet, 2> sets{
        frameSet(frameUbo.ring, shadowPass),
        drawSet(drawUbo.ring, queued.textures[0], queued.textures[1], queued.textures[2], item.anisotropic)};
    if (sets[0] == VK_NULL_HANDLE || sets[1] == VK_NULL_HANDLE) return;
    if (pipeline != lastPipeline) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        lastPipeline = pipeline;
    }
    const std::array<std::uint32_t, 2> offsets{static_cast<std::uint32_t>(frameUbo.offset),
                                               static_cast<std::uint32_t>(drawUbo.offset)};
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 2, sets.data(), 2,
                            offsets.data());
    // In bytes from the start of the buffer, whereas queued.first counts elements from there. The
    // indices of a dynamic mesh therefore need no base vertex.
    const VkDeviceSize vertexOffset = queued.vertexOffset;
    vkCmdBindVertexBuffers(cmd, 0, 1, &queued.vertexBuffer, &vertexOffset);
    if (queued.indexed != 0) {
        vkCmdBindIndexBuffer(cmd, queued.indexBuffer, queued.indexOffset, VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(cmd, queued.count, 1, queued.first, 0, 0);
    } else {
        vkCmdDraw(cmd, queued.count, 1, queued.first, 0);
    }
    // Shadow casters count here too, so an item that casts a shadow adds two draw calls.
    ++drawCalls_;
    triangles_ += triangleCount(topology, queued.count);
}

void VkRendererImpl::endFrame() {
    if (!inFrame()) return;
    finishFrame();
}

// On success the slot's fence will be signalled when the frame is done, and waitForSlot has to
// wait for it. Without an acquired image the submit uses no semaphores, as nobody would signal the
// first or wait for the second.
void VkRendererImpl::submitFrame(FrameSlot& slot, bool& submitted) {
    VkCommandBufferSubmitInfo cmdInfo = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cmdInfo.commandBuffer = slot.commandBuffer;
    VkSemaphoreSubmitInfo wait = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    VkSemaphoreSubmitInfo signal = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    VkSubmitInfo2 submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    if (imageAcquired_) {
        wait.semaphore = slot.imageAvailable;
        // The swapchain image is first touched by the final copy, so only the transfer stage waits
        // for it; rendering can start before the image is available.
        wait.stageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        // One semaphore per swapchain image and not per slot: presentation may hold it until that
        // image is acquired again.
        signal.semaphore = renderFinished_[imageIndex_];
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
    }
    const VkResult result = vkQueueSubmit2(graphicsQueue_, 1, &submit, slot.fence);
    slot.submitted = true;
    submitted = result == VK_SUCCESS;
    slot.fencePending = submitted;
    if (submitted) return;
    std::fprintf(stderr, "[vulkan] frame submit failed (%d)\n", static_cast<int>(result));
    if (result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
    recoverFromFailedSubmit(slot);
}

void VkRendererImpl::recoverFromFailedSubmit(FrameSlot& slot) {
    // Nothing of this frame runs: its fence will not be signalled (the next
    // use of the slot does not wait for it), its timestamps are never
    // written, and an acquired image is neither drawn nor presented. The
    // acquire's semaphore stays signalled with nobody to wait for it, so it
    // is replaced, and the swapchain is made again to get the image back.
    slot.timestampsWritten = false;
    if (!imageAcquired_) return;
    // A semaphore must not be destroyed while submitted work may still use it.
    vkDeviceWaitIdle(device_);
    vkDestroySemaphore(device_, slot.imageAvailable, nullptr);
    slot.imageAvailable = VK_NULL_HANDLE;
    VkSemaphoreCreateInfo info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    if (vkCreateSemaphore(device_, &info, nullptr, &slot.imageAvailable) != VK_SUCCESS) {
        slot.imageAvailable = VK_NULL_HANDLE;
        // The slot could not acquire an image without its semaphore, so no further frame is
        // started.
        deviceLost_ = true;
    }
    recreate_ = true;
    imageAcquired_ = false;
}

// Runs only after a successful submit with an acquired image, which signals the semaphore waited
// for here.
void VkRendererImpl::present() {
    VkPresentInfoKHR info = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &renderFinished_[imageIndex_];
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &imageIndex_;
    const VkResult result = vkQueuePresentKHR(graphicsQueue_, &info);
    // The swapchain is not replaced at once; the next acquireImage does that.
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) recreate_ = true;
    if (result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
}

// Expects the colour target in the transfer source layout, and leaves the swapchain image ready
// for presentation.
void VkRendererImpl::copyToSwapchain(VkCommandBuffer cmd) {
    const VkImage image = swapchainImages_[imageIndex_];
    const VkPipelineStageFlags2 transfer = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    // The source stage equals the one at which the submit waits for the acquire, so the layout
    // change cannot happen before the image is available. Its old contents are discarded because
    // the whole image is overwritten.
    transitionImage(cmd, {image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, transfer,
                          VK_ACCESS_2_NONE, transfer, VK_ACCESS_2_TRANSFER_WRITE_BIT});
    const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    lastPresentCopied_ =
        copiesToSwapchain(kColorFormat, targetWidth_, targetHeight_, swapchainFormat_, swapchainExtent_);
    if (lastPresentCopied_) {
        VkImageCopy copy{};
        copy.srcSubresource = layers;
        copy.dstSubresource = layers;
        copy.extent = {swapchainExtent_.width, swapchainExtent_.height, 1};
        vkCmdCopyImage(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    } else {
        // The first corner of both boxes stays at zero, so the full target is scaled to the full
        // swapchain image.
        VkImageBlit blit{};
        blit.srcSubresource = layers;
        blit.srcOffsets[1] = {targetWidth_, targetHeight_, 1};
        blit.dstSubresource = layers;
        blit.dstOffsets[1] = {static_cast<std::int32_t>(swapchainExtent_.width),
                              static_cast<std::int32_t>(swapchainExtent_.height), 1};
        vkCmdBlitImage(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    }
    // No later stage is named, because presentation waits for the semaphore that the submit
    // signals.
    transitionImage(cmd, {image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, transfer,
                          VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE});
}

void VkRendererImpl::finishFrame() {
    FrameSlot& slot = slots_[slotIndex_];
    const VkCommandBuffer cmd = slot.commandBuffer;
    // Runs while the mode is still set, since flush uses it to decide what to record.
    flush();
    mode_ = Mode::None;
    ensureRendering();  // a frame without draws is still cleared
    endRendering();
    // Done even without a swapchain image, because readback copies from this layout.
    transitionImage(cmd, {colorTarget_.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                          VK_ACCESS_2_TRANSFER_READ_BIT});
    if (imageAcquired_) copyToSwapchain(cmd);
    if (slot.timestampsWritten) {
        // Comes after the copy to the swapchain, so the measured time includes it.
        vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot.queryPool, 1);
    }
    vkEndCommandBuffer(cmd);
    bool submitted = false;
    submitFrame(slot, submitted);
    if (submitted && imageAcquired_) present();

    // A frame whose submit failed never ran: readback keeps the last one that did.
    if (submitted) {
        presented_ = true;
        colorTarget_.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    }
    frameActive_ = false;
    lastStats_.drawCalls = drawCalls_;
    lastStats_.triangles = triangles_;
    // A negative value tells that the device has no usable timestamps, as opposed to a time of
    // zero.
    if (!timestamps_) lastStats_.gpuMs = -1;
    // Advanced even after a failed submit, so the next frame goes on to the next slot.
    ++frameCounter_;
}

// Gives the last submitted frame as tightly packed red, green, blue, alpha bytes. It fails inside
// a frame and before the first submitted one, and on failure the output arguments are left
// unchanged.
bool VkRendererImpl::readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) {
    if (!presented_ || frameActive_) return false;
    // Four bytes per pixel, computed in 64 bits: 1920 x 1080 gives 8,294,400 bytes.
    const std::uint64_t bytes = std::uint64_t(targetWidth_) * std::uint64_t(targetHeight_) * 4;
    GpuBuffer staging;
    // Host-cached memory is asked for because the CPU reads this buffer, which is slow from
    // uncached memory.
    if (!createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, staging, VK_MEMORY_PROPERTY_HOST_CACHED_BIT)) {
        return false;
    }
    // Stalls until all submitted frames are done, which makes the target final and the last
    // timestamps available.
    vkQueueWaitIdle(graphicsQueue_);
    if (frameCounter_ > 0) {
        // finishFrame has already advanced the counter, so the last frame's slot is found one step
        // back. Reading its timestamps here makes the statistics match the picture returned.
        FrameSlot& last = slots_[(frameCounter_ - 1) % kFrameSlots];
        if (last.fencePending && vkGetFenceStatus(device_, last.fence) == VK_SUCCESS) last.fencePending = false;
        readTimestamps(last);
    }
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {static_cast<std::uint32_t>(targetWidth_), static_cast<std::uint32_t>(targetHeight_), 1};
        vkCmdCopyImageToBuffer(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1,
                               &region);
        // Waiting for the copy is not enough: this barrier makes its writes visible to the CPU
        // before the memcpy.
        memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_HOST_BIT,
                      VK_ACCESS_2_HOST_READ_BIT);
    });
    if (outcome != Submit::Done) {
        releaseStaging(staging, outcome);
        return false;
    }
    pixels.resize(bytes);
    std::memcpy(pixels.data(), staging.allocation.mapped, bytes);
    // The target holds blue, green, red, alpha.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // For example the bytes 10, 20, 30, 40 become 30, 20, 10, 255.
        std::swap(pixels[i], pixels[i + 2]);
        // The stored alpha is replaced, so the picture is opaque whatever blending left in that
        // channel.
        pixels[i + 3] = 255;
    }
    width = targetWidth_;
    height = targetHeight_;
    destroyBuffer(staging);
    return true;
}

}  // namespace tvx::render::vk
