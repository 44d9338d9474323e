/*
 * Answers renderer calls by adding to public counters, so the vertex and index data passed in is
 * measured but not kept.
 */
#include "discarding_renderer.h"

namespace tvx::test {

DiscardingRenderer::DiscardingRenderer() {
    info_.device = "discard";
    info_.version = "1";
}

std::uint32_t DiscardingRenderer::createMesh(const render::MeshDesc& desc) {
    createdVertices += desc.vertices.size();
    // Counting before returning makes the first handle 1, not 0.
    return ++meshes;
}

void DiscardingRenderer::updateMesh(std::uint32_t, std::span<const render::Vertex> vertices,
                                    std::span<const std::uint32_t>) {
    updatedVertices += vertices.size();
}

void DiscardingRenderer::draw(const render::DrawItem& item) {
    ++draws;
    indices += item.indexCount;
}

}  // namespace tvx::test
