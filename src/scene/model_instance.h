#pragma once
// One drawable use of a shared model: its placement, animation time, hidden
// and detail subtrees, attached child instances (wheels, lights, plate on a
// car body), paint, and its own copies of the model's vertex-animated meshes.
// Node matrices of the scene are in the retail left-handed frame; the
// instance converts them with S x M x S, S = diag(1, 1, -1, 1).

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/types.h"
#include "scene/camera.h"
#include "scene/draw_context.h"
#include "scene/mat4.h"
#include "scene/model.h"

namespace tvx::scene {

class ModelInstance;

struct Attachment {
    std::int32_t node = -1;            // negative: the instance itself
    ModelInstance* child = nullptr;    // not owned
    Mat4 offset;
};

class ModelInstance {
public:
    // Creates a dynamic renderer mesh for every animated render mesh.
    explicit ModelInstance(std::shared_ptr<Model> model);
    // Destroys the dynamic meshes, then drops its share of the model.
    ~ModelInstance();
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    // Looping wraps by the model's animation length; returns the time stored.
    double setTime(double t);
    // The first node whose name matches ignoring ASCII case; -1 for none.
    std::int32_t findNode(std::string_view name) const;
    // Sets the detail flag of the node and everything below it.
    void markDetailSubtree(std::int32_t node, std::uint8_t value);
    // Ignored for an index outside the nodes.
    void setNodeHidden(std::int32_t node, std::uint8_t value);
    // The child drawn with this instance at the node (negative: at the
    // instance's own placement), moved by the offset; replaces any earlier
    // attachment of that child.
    void attach(std::int32_t node, ModelInstance* child, const Mat4& offset);
    void detach(ModelInstance* child);
    void setAttachmentMatrix(ModelInstance* child, const Mat4& offset);
    // baseMatrix x the node's world matrix; baseMatrix for an index outside
    // the nodes.
    Mat4 nodeWorldMatrix(std::int32_t node);
    // Grows the box by the bounding sphere of every node's mesh.
    void bounds(Float3& min, Float3& max);

    // The visible nodes, then the attached children.
    void draw(const DrawContext& context);
    // Only the nodes under `node` (itself included), hidden flags and
    // attachments not consulted.
    void drawSubtree(const DrawContext& context, std::int32_t node);

    // Every draw item the instance can send, under the identity placement:
    // each node of a mesh at each of the mesh's detail levels, hidden or
    // not, without the attachments; only the nodes under `only` when it is
    // 0 or more, none under `except`. What a loading screen has the renderer
    // make ready.
    void forms(const DrawContext& context, std::vector<render::DrawItem>& out, std::int32_t only = -1,
               std::int32_t except = -1) const;

    void updateMatrices();
    void updateAnimatedMeshes();
    // The render mesh to draw for mesh `mesh` under the model matrix.
    std::int32_t selectLod(const DrawContext& context, std::int32_t mesh, const Mat4& model) const;
    void drawNode(const DrawContext& context, std::int32_t node);

    Float3 tint{1, 1, 1};            // paint colour of candy-coat surfaces
    float gloss = 0;                 // their environment-reflection amount
    std::uint32_t textureOverride = 0;  // their texture instead of their own, 0 for none
    std::shared_ptr<Model> model;
    double time = 0;                 // key-time units (frames)
    bool looping = false;
    bool hidden = false;
    Mat4 baseMatrix;
    std::vector<std::uint8_t> nodeHidden;
    std::vector<std::uint8_t> nodeDetail;
    std::vector<Mat4> worldMatrices;  // renderer frame, without baseMatrix
    bool matricesValid = false;
    std::vector<Attachment> attachments;
    std::vector<std::uint32_t> animMeshes;  // per render mesh, 0 where not animated
    double lastAnimTime = -1;

private:
    bool skipped(std::int32_t node) const;
    bool under(std::int32_t node, std::int32_t ancestor) const;
    float opacity(std::int32_t material) const;
    // The submesh's item and, on glossy paint, its highlight; their count.
    std::size_t submeshItems(const DrawContext& context, const RenderMesh& mesh, const Submesh& submesh,
                             std::uint32_t handle, const Mat4& m, bool billboard, bool detail,
                             std::array<render::DrawItem, 2>& out) const;
    void sendSubmesh(const DrawContext& context, const RenderMesh& mesh, const Submesh& submesh,
                     std::uint32_t handle, const Mat4& m, bool billboard, bool detail);

    // Scratch space reused by every frame, so that drawing allocates nothing.
    std::vector<std::uint8_t> done_;
    std::vector<render::Vertex> animVertices_;
};

}  // namespace tvx::scene
