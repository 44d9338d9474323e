// The Vulkan back end's memory and resources: images and buffers on the
// sub-allocator, one-time submissions and staging, samplers, textures and
// their mipmaps, meshes, and the releases deferred until a frame slot is free.

#include "render/vk/vk_renderer_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "render/frame_building.h"
#include "render/vk/vk_barriers.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_struct.h"

namespace tvx::render::vk {

// ---------------------------------------------------------------------------
// Memory, images, buffers, uploads, samplers, textures and meshes

bool VkRendererImpl::createImage(std::int32_t width, std::int32_t height, std::uint32_t mipLevels, VkFormat format,
                                 VkImageUsageFlags usage, std::int32_t samples, VkImageAspectFlags aspect,
                                 GpuImage& out, const char* name) {
    // The reset drops whatever `out` held without freeing it, so callers must pass an image that
    // owns nothing. The image is then built in a fixed order: handle, memory, binding, view. A
    // failure after the handle exists goes through destroyImage, which copes with a half-built
    // image.
    out = GpuImage{};
    VkImageCreateInfo info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.samples = static_cast<VkSampleCountFlagBits>(samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device_, &info, nullptr, &out.image) != VK_SUCCESS) {
        out = GpuImage{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device_, out.image, &requirements);
    bool ok = allocator_.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false, out.allocation) &&
              vkBindImageMemory(device_, out.image, out.allocation.memory, out.allocation.offset) == VK_SUCCESS;
    if (ok) {
        VkImageViewCreateInfo viewInfo = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = out.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        viewInfo.subresourceRange = {aspect, 0, mipLevels, 0, 1};
        ok = vkCreateImageView(device_, &viewInfo, nullptr, &out.view) == VK_SUCCESS;
        // Vulkan leaves the output handle undefined when creation fails, and destroyImage destroys
        // a view that is not null, so the handle is put back to null first.
        if (!ok) out.view = VK_NULL_HANDLE;
    }
    if (!ok) {
        destroyImage(out);
        return false;
    }
    out.layout = VK_IMAGE_LAYOUT_UNDEFINED;
    setObjectName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(out.image), name);
    return true;
}

bool VkRendererImpl::createBuffer(std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible, GpuBuffer& out,
                                  VkMemoryPropertyFlags preferred) {
    // As in createImage, `out` is overwritten without being freed, so a buffer that is still owned
    // must be released or handed to releaseLater before it is passed here.
    out = GpuBuffer{};
    VkBufferCreateInfo info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Vulkan does not allow a buffer of size zero, so a request for 0 bytes becomes 4. The raised
    // value is also what ends up in `out.size`.
    info.size = std::max<std::uint64_t>(size, 4);
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device_, &info, nullptr, &out.buffer) != VK_SUCCESS) {
        out = GpuBuffer{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, out.buffer, &requirements);
    // Host-visible buffers must be coherent as well, because the uploads below write through the
    // mapped pointer with memcpy and never flush. `preferred` counts for host-visible buffers
    // only; the others already require device-local memory.
    const VkMemoryPropertyFlags required =
        hostVisible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                    : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const bool ok =
        allocator_.allocate(requirements, required, hostVisible ? preferred : 0, true, out.allocation) &&
        vkBindBufferMemory(device_, out.buffer, out.allocation.memory, out.allocation.offset) == VK_SUCCESS;
    if (!ok) {
        destroyBuffer(out);
        return false;
    }
    out.size = info.size;
    return true;
}

// The view goes before its image and the image before the memory it is bound to. Null handles are
// skipped, so createImage can use this to undo a partial build. The caller must know that the GPU
// no longer uses the image; otherwise the call belongs in deferRelease.
void VkRendererImpl::destroyImage(GpuImage& image) {
    if (image.view != VK_NULL_HANDLE) vkDestroyImageView(device_, image.view, nullptr);
    if (image.image != VK_NULL_HANDLE) vkDestroyImage(device_, image.image, nullptr);
    allocator_.free(image.allocation);
    image = GpuImage{};
}

void VkRendererImpl::destroyBuffer(GpuBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, buffer.buffer, nullptr);
    allocator_.free(buffer.allocation);
    buffer = GpuBuffer{};
}

// Pending means the copy may still be reading the staging buffer, so its release is deferred.
// After Done the GPU has finished with it, and after Failed the commands never ran, so it can go
// at once.
void VkRendererImpl::releaseStaging(GpuBuffer& staging, Submit outcome) {
    if (outcome == Submit::Pending) {
        releaseLater(staging);
    } else {
        destroyBuffer(staging);
    }
}

// Records one command buffer through the callback, submits it and blocks until the fence signals,
// so on Done the caller may free whatever the commands read. Failed means the work was not
// submitted. Pending means it was submitted but not seen to finish, so the resources it uses must
// stay alive.
Submit VkRendererImpl::submitOnce(const std::function<void(VkCommandBuffer)>& record) {
    // This check also protects the shared fence: after a Pending outcome the fence is never reset
    // and may still be in use, and `deviceLost_` keeps later uploads from submitting with it.
    if (deviceLost_) return Submit::Failed;
    VkCommandBufferAllocateInfo allocInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocInfo.commandPool = uploadPool_;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device_, &allocInfo, &cmd) != VK_SUCCESS) {
        std::fprintf(stderr, "[vulkan] could not allocate an upload command buffer\n");
        return Submit::Failed;
    }
    VkCommandBufferBeginInfo begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);

    VkCommandBufferSubmitInfo cmdInfo = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cmdInfo.commandBuffer = cmd;
    VkSubmitInfo2 submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    const VkResult submitted = vkQueueSubmit2(graphicsQueue_, 1, &submit, uploadFence_);
    if (submitted != VK_SUCCESS) {
        std::fprintf(stderr, "[vulkan] upload submit failed (%d)\n", static_cast<int>(submitted));
        if (submitted == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
        // A refused submission leaves the command buffer unused by the GPU, so unlike in the
        // Pending case below it can be freed straight away.
        vkFreeCommandBuffers(device_, uploadPool_, 1, &cmd);
        return Submit::Failed;
    }
    // A timeout is not VK_SUCCESS either, so a GPU that is merely too slow takes the same path as
    // a lost device.
    const VkResult waited = vkWaitForFences(device_, 1, &uploadFence_, VK_TRUE, kFenceTimeoutNs);
    if (waited != VK_SUCCESS) {
        // The command buffer may still run: keep it (its pool goes at
        // destruction) and stop using the device.
        std::fprintf(stderr, "[vulkan] upload did not finish (%d); the device is treated as lost\n",
                     static_cast<int>(waited));
        deviceLost_ = true;
        return Submit::Pending;
    }
    // Every upload uses this one fence, and a fence must be unsignaled when it is submitted, so it
    // is reset here for the next call.
    vkResetFences(device_, 1, &uploadFence_);
    vkFreeCommandBuffers(device_, uploadPool_, 1, &cmd);
    return Submit::Done;
}

// Samplers are shared: requests with the same key get the same handle, which the cache owns. That
// is why destroying a texture leaves its samplers alone.
VkSampler VkRendererImpl::getSampler(const SamplerRequest& request) {
    const std::uint32_t key = samplerKey(request);
    if (auto found = samplers_.find(key); found != samplers_.end()) return found->second;
    const VkSamplerCreateInfo info =
        samplerCreateInfo(request, anisotropySupported_ ? maxAnisotropy_ : 0.0f, options_.anisotropy);
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(device_, &info, nullptr, &sampler) != VK_SUCCESS) sampler = VK_NULL_HANDLE;
    samplers_.emplace(key, sampler);
    return sampler;
}

// Packs all mip levels into one staging buffer and copies them with a single command. `level0`
// must hold exactly the base level, since its size sets where level 1 starts. With four-byte
// pixels, a 4x2 texture puts level 0 at offset 0 (32 bytes), the 2x1 level at 32 (8 bytes) and the
// 1x1 level at 40 (4 bytes), 44 bytes in all.
bool VkRendererImpl::uploadTexture(Texture& texture, std::span<const std::uint8_t> level0, bool build) {
    std::vector<std::vector<std::uint8_t>> chain;
    if (build) chain = buildMipChain(texture.width, texture.height, level0);
    std::uint64_t total = level0.size();
    for (const auto& level : chain) total += level.size();

    GpuBuffer staging;
    if (!createBuffer(total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, staging, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return false;
    }
    std::vector<VkBufferImageCopy> regions;
    std::uint64_t offset = 0;
    std::uint32_t w = texture.width, h = texture.height;
    for (std::uint32_t i = 0; i < texture.mipLevels; ++i) {
        std::span<const std::uint8_t> bytes = level0;
        if (i > 0) {
            // The chain starts at level 1, so level i is found at chain[i - 1]. The loop ends
            // early rather than read past a chain shorter than the level count.
            if (i - 1 >= chain.size()) break;
            bytes = chain[i - 1];
        }
        std::memcpy(static_cast<std::uint8_t*>(staging.allocation.mapped) + offset, bytes.data(), bytes.size());
        VkBufferImageCopy region{};
        region.bufferOffset = offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        region.imageExtent = {w, h, 1};
        regions.push_back(region);
        offset += bytes.size();
        // Vulkan halves each mip extent rounding down, but never below 1, and the copy regions
        // must agree: 5x1 is followed by 2x1 and then 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        // Starting from UNDEFINED discards the old pixels, which is fine because each region
        // covers its whole level. Waiting on all commands matters for updateTexture: work
        // submitted earlier to this queue may still be sampling the image. Those are reads, so
        // there is no earlier write access to name.
        transitionImage(cmd, {texture.image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, texture.mipLevels});
        vkCmdCopyBufferToImage(cmd, staging.buffer, texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<std::uint32_t>(regions.size()), regions.data());
        // Makes the copied pixels visible to fragment shaders and moves all levels to the layout
        // they are sampled in. Draws submitted to this queue afterwards need no barrier of their
        // own for the upload.
        transitionImage(cmd, {texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, texture.mipLevels});
    });
    releaseStaging(staging, outcome);
    if (outcome != Submit::Done) return false;
    texture.image.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

std::uint32_t VkRendererImpl::createTexture(const TextureDesc& desc) {
    // Computed in 64 bits because 32 would wrap: 32768 x 32768 x 4 is 4294967296, which would
    // become 0 and let an empty pixel span pass the size check.
    const std::uint64_t bytes = std::uint64_t{desc.width} * desc.height * 4;
    // Handle 0 reports failure to the caller. Too few pixels are refused, while surplus ones are
    // accepted and cut off by first(bytes) at the upload.
    if (desc.width == 0 || desc.height == 0 || desc.pixels.size() < bytes ||
        std::max(desc.width, desc.height) > maxTextureSize_) {
        return 0;
    }
    Texture texture;
    texture.width = desc.width;
    texture.height = desc.height;
    texture.mipLevels = mipLevelCount(desc.width, desc.height, desc.mipmaps);
    if (!createImage(static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height),
                     texture.mipLevels, kTextureFormat, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1,
                     VK_IMAGE_ASPECT_COLOR_BIT, texture.image, desc.name.c_str())) {
        return 0;
    }
    SamplerRequest request{static_cast<std::uint8_t>(desc.filter), static_cast<std::uint8_t>(desc.wrapU),
                           static_cast<std::uint8_t>(desc.wrapV), texture.mipLevels > 1, true};
    // Each texture carries both samplers, which differ only in the anisotropic flag, so a draw can
    // pick either one later without a cache lookup.
    texture.anisotropicSampler = getSampler(request);
    request.anisotropic = false;
    texture.plainSampler = getSampler(request);
    // A handle can be reused after destroyTexture but a serial is not, so the serial tells apart
    // two textures that had the same handle in turn.
    texture.serial = ++textureSerial_;
    if (!uploadTexture(texture, desc.pixels.first(bytes), texture.mipLevels > 1)) {
        // A texture that never got its pixels would be sampled in an
        // undefined layout: it is not handed out.
        if (deviceLost_) {
            // The upload may have ended as Pending, with the GPU still writing the image, so its
            // destruction is deferred. The closure keeps its own copy of the handles because the
            // local texture is gone once this function returns.
            deferRelease([this, image = texture.image]() mutable { destroyImage(image); });
        } else {
            destroyImage(texture.image);
        }
        return 0;
    }
    return textures_.add(std::move(texture));
}

Texture* VkRendererImpl::liveTexture(std::uint32_t handle) { return textures_.find(handle); }

Mesh* VkRendererImpl::liveMesh(std::uint32_t handle) { return meshes_.find(handle); }

// A dead or unknown handle falls back to the white texture, so a draw still has something to
// sample. The result is empty only when the white texture does not exist either.
TextureRef VkRendererImpl::textureRef(std::uint32_t handle) {
    const Texture* texture = liveTexture(handle);
    if (!texture) texture = liveTexture(whiteTexture_);
    if (!texture) return {};
    return {texture->serial, texture->image.view, texture->anisotropicSampler, texture->plainSampler};
}

// Replaces the pixels in place and rebuilds the mipmaps; a dead handle or too few pixels changes
// nothing. Image, view and serial stay the same, so draws already queued but not yet flushed will
// sample the new pixels.
void VkRendererImpl::updateTexture(std::uint32_t handle, std::span<const std::uint8_t> pixels) {
    Texture* texture = liveTexture(handle);
    if (!texture) return;
    const std::uint64_t bytes = std::uint64_t{texture->width} * texture->height * 4;
    if (pixels.size() < bytes) return;
    uploadTexture(*texture, pixels.first(bytes), texture->mipLevels > 1);
}

// The release joins the list of the current frame slot, so it waits at least until that slot comes
// round again. Closures should hold copies of handles, not pointers to records that may be removed
// before then.
void VkRendererImpl::deferRelease(std::function<void()> release) {
    slots_[slotIndex_].deferred.push_back(std::move(release));
}

// Ownership moves into the closure, and the caller's record is cleared at once so that it can be
// refilled or dropped without a double free. An empty buffer queues nothing.
void VkRendererImpl::releaseLater(GpuBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE || buffer.allocation.memory != VK_NULL_HANDLE) {
        deferRelease([this, held = buffer]() mutable { destroyBuffer(held); });
    }
    buffer = GpuBuffer{};
}

void VkRendererImpl::destroyTexture(std::uint32_t handle) {
    Texture* texture = liveTexture(handle);
    if (!texture || handle == whiteTexture_) return;
    // Queued draws hold the view (TextureRef), so the release waits for the
    // slot to come round again, after the GPU finished this frame.
    deferRelease([this, image = texture->image]() mutable { destroyImage(image); });
    textures_.remove(handle);
}

// Sizes come from the counts in `mesh`, not from the spans, so the caller must set both counts
// from these same spans first or the memcpy reads out of bounds. On false the mesh may already own
// one or both buffers, and the caller has to release them.
bool VkRendererImpl::uploadMeshStatic(Mesh& mesh, std::span<const Vertex> vertices,
                                      std::span<const std::uint32_t> indices) {
    const std::uint64_t vertexBytes = std::uint64_t{mesh.vertexCount} * sizeof(Vertex);
    const std::uint64_t indexBytes = std::uint64_t{mesh.indexCount} * sizeof(std::uint32_t);
    if (!createBuffer(vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false,
                      mesh.vertexBuffer, 0)) {
        return false;
    }
    // Without indices no index buffer is made, and the zero index count means the mesh is drawn
    // without indices.
    if (indexBytes > 0 && !createBuffer(indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                        false, mesh.indexBuffer, 0)) {
        return false;
    }
    GpuBuffer staging;
    // One staging buffer holds the vertices followed by the indices. With 960 vertex bytes and 6
    // indices it is 984 bytes long, and the index copy reads 24 bytes from offset 960 into offset
    // 0 of the index buffer.
    if (!createBuffer(vertexBytes + indexBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, staging,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return false;
    }
    auto* mapped = static_cast<std::uint8_t*>(staging.allocation.mapped);
    std::memcpy(mapped, vertices.data(), vertexBytes);
    if (indexBytes > 0) std::memcpy(mapped + vertexBytes, indices.data(), indexBytes);
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        const VkBufferCopy vertexCopy{0, 0, vertexBytes};
        vkCmdCopyBuffer(cmd, staging.buffer, mesh.vertexBuffer.buffer, 1, &vertexCopy);
        if (indexBytes > 0) {
            const VkBufferCopy indexCopy{vertexBytes, 0, indexBytes};
            vkCmdCopyBuffer(cmd, staging.buffer, mesh.indexBuffer.buffer, 1, &indexCopy);
        }
        // One global barrier covers both buffers, so draws submitted later to this queue see the
        // copied vertices and indices.
        memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                      VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT,
                      VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT);
    });
    releaseStaging(staging, outcome);
    return outcome == Submit::Done;
}

std::uint32_t VkRendererImpl::createMesh(const MeshDesc& desc) {
    if (desc.vertices.empty()) return 0;
    Mesh mesh;
    mesh.vertexCount = static_cast<std::uint32_t>(desc.vertices.size());
    mesh.indexCount = static_cast<std::uint32_t>(desc.indices.size());
    mesh.topology = static_cast<std::uint8_t>(desc.topology);
    mesh.dynamic = desc.dynamic;
    // A dynamic mesh only keeps copies in main memory here and gets no buffers of its own; a
    // static one is uploaded before its handle is given out.
    if (mesh.dynamic) {
        mesh.vertices.assign(desc.vertices.begin(), desc.vertices.end());
        mesh.indices.assign(desc.indices.begin(), desc.indices.end());
    } else if (!uploadMeshStatic(mesh, desc.vertices, desc.indices)) {
        if (deviceLost_) {
            // After a lost device the copy may still be running, so the buffers wait; otherwise no
            // submitted work uses them and they are destroyed directly.
            releaseLater(mesh.vertexBuffer);
            releaseLater(mesh.indexBuffer);
        } else {
            destroyBuffer(mesh.vertexBuffer);
            destroyBuffer(mesh.indexBuffer);
        }
        return 0;
    }
    return meshes_.add(std::move(mesh));
}

void VkRendererImpl::updateMesh(std::uint32_t handle, std::span<const Vertex> vertices,
                                std::span<const std::uint32_t> indices) {
    Mesh* mesh = liveMesh(handle);
    if (!mesh) return;
    // No vertices replace the arrays too: the mesh then draws nothing (an
    // ignored update would keep drawing the old geometry).
    if (vertices.empty()) indices = {};
    mesh->vertexCount = static_cast<std::uint32_t>(vertices.size());
    mesh->indexCount = static_cast<std::uint32_t>(indices.size());
    if (mesh->dynamic) {
        mesh->vertices.assign(vertices.begin(), vertices.end());
        mesh->indices.assign(indices.begin(), indices.end());
        // Marks the new arrays as not uploaded in any frame, so a ring copy made earlier in this
        // frame does not pass for current.
        mesh->uploadFrame = ~0ull;
        return;
    }
    // Queued draws hold the raw VkBuffer handles, so the old buffers must outlive this frame. They
    // also have to be handed over before the upload, because createBuffer overwrites the records
    // without freeing them.
    releaseLater(mesh->vertexBuffer);
    releaseLater(mesh->indexBuffer);
    if (vertices.empty()) return;
    if (!uploadMeshStatic(*mesh, vertices, indices)) {
        // Drawn as nothing until a later update succeeds.
        releaseLater(mesh->vertexBuffer);
        releaseLater(mesh->indexBuffer);
    }
}

void VkRendererImpl::destroyMesh(std::uint32_t handle) {
    Mesh* mesh = liveMesh(handle);
    if (!mesh) return;
    // Both calls come before the removal, which ends the life of the record `mesh` points to. For
    // a dynamic mesh they queue nothing, as its buffers are empty.
    releaseLater(mesh->vertexBuffer);
    releaseLater(mesh->indexBuffer);
    meshes_.remove(handle);
}

}  // namespace tvx::render::vk
