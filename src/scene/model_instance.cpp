/*
 * Places, animates and draws one instance of a shared model. Setting the time only marks the node
 * matrices as stale; the next draw or query recomputes them, and the draw calls also upload
 * deformed vertices for animated meshes. For each node, drawing combines the base, node and
 * placement matrices, picks a level of detail and turns each submesh into one or two draw items.
 * Hidden flags are resolved by walking up the parents, whereas detail flags are written down to
 * the descendants. Attached instances are drawn last, with their base matrix set from the node
 * that carries them.
 */
#include "scene/model_instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/ascii.h"
#include "render/renderer.h"

namespace tvx::scene {

namespace {

using assets::QvtNode;
using render::BlendMode;
using render::CullMode;
using render::DrawItem;

// The longest parent chain followed; deeper nodes (or cycles) stop there.
constexpr std::size_t kMaxDepth = 256;
// Opaque surfaces go out alpha-tested at this reference (bits 0x3b008081),
// so that only fully transparent texels are discarded.
constexpr float kOpaqueAlphaRef = 0.5f / 255.0f;

float length3(const Float3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

// Distance from the camera of a point, in view space.
float viewDistance(const Mat4& view, const Float3& point) { return length3(transformPoint(view, point)); }

// The length of a column is the scale along that axis.
float columnLength(const Mat4& m, int c) { return length3({m[4 * c], m[4 * c + 1], m[4 * c + 2]}); }

// The upper 3x3 of m becomes the transpose of the view's, each column keeping
// m's length, so the node faces the camera at its own scale.
void faceCamera(Mat4& m, const Mat4& view) {
    // Taken before the loop overwrites the columns they are measured from.
    const float lengths[3] = {columnLength(m, 0), columnLength(m, 1), columnLength(m, 2)};
    for (int c = 0; c < 3; ++c) {
        // For a view without scale the transpose is the inverse of its rotation, so the two cancel
        // when the node is viewed. The translation in elements 12 to 14 is left alone.
        for (int r = 0; r < 3; ++r) m[4 * c + r] = view[4 * r + c] * lengths[c];
    }
}

}  // namespace

// Animated meshes get a dynamic copy for each instance, since instances of one model can be at
// different times. Other meshes keep 0 here and are drawn from the model's shared handle. The flag
// lists get one entry per node, which drawNode and skipped index without a size check.
ModelInstance::ModelInstance(std::shared_ptr<Model> m) : model(std::move(m)) {
    if (!model) return;
    nodeHidden.assign(model->scene.nodes.size(), 0);
    nodeDetail.assign(model->scene.nodes.size(), 0);
    animMeshes.assign(model->meshes.size(), 0);
    if (!model->renderer) return;
    for (std::size_t i = 0; i < model->meshes.size(); ++i) {
        const RenderMesh& mesh = model->meshes[i];
        if (!mesh.animated) continue;
        render::MeshDesc desc;
        desc.vertices = mesh.vertices;
        desc.indices = mesh.indices;
        desc.topology = render::Topology::Triangles;
        desc.dynamic = true;
        desc.name = model->name + ":anim";
        animMeshes[i] = model->renderer->createMesh(desc);
    }
}

// Runs before the members are released, so the model, and through it the renderer pointer, can
// still be used here.
ModelInstance::~ModelInstance() {
    if (!model || !model->renderer) return;
    for (const std::uint32_t handle : animMeshes) {
        if (handle != 0) model->renderer->destroyMesh(handle);
    }
}

// Returns the time actually stored. With looping on and a length of 30, 65 becomes 5, -5 becomes
// 25 and 30 becomes 0. Without looping the value is kept as given, and the mesh and opacity
// sampling below hold their first or last key outside the range.
double ModelInstance::setTime(double t) {
    const double length = model ? model->animationLength : 0;
    if (looping && length > 0) {
        t = std::fmod(t, length);
        // fmod keeps the sign of its first argument, so a negative time needs one length added.
        if (t < 0) t += length;
    }
    // An unchanged time keeps the computed matrices, so setting the same time again costs nothing.
    if (t != time || std::isnan(t) || std::isnan(time)) matricesValid = false;
    time = t;
    return t;
}

// Needs a model. The first node in scene order wins when names repeat.
std::int32_t ModelInstance::findNode(std::string_view name) const {
    const auto& nodes = model->scene.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (core::equalsNoCase(nodes[i].name, name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A node counts as under itself. The step limit ends the walk when parents form a cycle, and an
// index outside the list ends it as a root.
bool ModelInstance::under(std::int32_t node, std::int32_t ancestor) const {
    const auto& nodes = model->scene.nodes;
    std::int32_t at = node;
    for (std::size_t step = 0; step <= kMaxDepth; ++step) {
        if (at < 0 || static_cast<std::size_t>(at) >= nodes.size()) return false;
        if (at == ancestor) return true;
        at = nodes[static_cast<std::size_t>(at)].parent;
    }
    return false;
}

// True when the node or an ancestor within the step limit is hidden. Since the flags are not
// copied down, showing a parent again leaves the children's own flags as they were.
bool ModelInstance::skipped(std::int32_t node) const {
    const auto& nodes = model->scene.nodes;
    std::int32_t at = node;
    for (std::size_t step = 0; step <= kMaxDepth; ++step) {
        if (at < 0 || static_cast<std::size_t>(at) >= nodes.size()) return false;
        if (nodeHidden[static_cast<std::size_t>(at)] != 0) return true;
        at = nodes[static_cast<std::size_t>(at)].parent;
    }
    return false;
}

// Writes the value to the node and everything below it, so drawing reads a single entry. Each call
// tests all nodes, which suits occasional changes more than use in every frame.
void ModelInstance::markDetailSubtree(std::int32_t node, std::uint8_t value) {
    for (std::size_t i = 0; i < nodeDetail.size(); ++i) {
        if (under(static_cast<std::int32_t>(i), node)) nodeDetail[i] = value;
    }
}

// An index outside the list is ignored, so the -1 of findNode can be passed straight in.
void ModelInstance::setNodeHidden(std::int32_t node, std::uint8_t value) {
    if (node >= 0 && static_cast<std::size_t>(node) < nodeHidden.size()) nodeHidden[static_cast<std::size_t>(node)] = value;
}

// Detaching first keeps a child to one attachment per parent. The pointer is not owned, so the
// child has to be detached before it is destroyed. Attachments must not form a loop, because draw
// calls itself on each child.
void ModelInstance::attach(std::int32_t node, ModelInstance* child, const Mat4& offset) {
    detach(child);
    attachments.push_back({node, child, offset});
}

void ModelInstance::detach(ModelInstance* child) {
    std::erase_if(attachments, [child](const Attachment& a) { return a.child == child; });
}

// Does nothing when the child is not attached here.
void ModelInstance::setAttachmentMatrix(ModelInstance* child, const Mat4& offset) {
    for (Attachment& a : attachments) {
        if (a.child == child) a.offset = offset;
    }
}

// Computes each node's matrix from its parents without recursion and without relying on parents
// coming first in the list. For a root 2, its child 1 and grandchild 0, the first pass collects
// the chain 0, 1, 2 and computes it backwards as 2, 1, 0; nodes 1 and 2 are then skipped as done.
void ModelInstance::updateMatrices() {
    if (matricesValid || !model) return;
    const auto& nodes = model->scene.nodes;
    const std::size_t count = nodes.size();
    worldMatrices.assign(count, Mat4{});
    done_.assign(count, 0);
    // A parent index outside the list is treated as no parent.
    const auto parentOf = [&](std::int32_t n) {
        const std::int32_t p = nodes[static_cast<std::size_t>(n)].parent;
        return p >= 0 && static_cast<std::size_t>(p) < count ? p : -1;
    };
    std::array<std::int32_t, kMaxDepth + 1> chain{};
    for (std::size_t i = 0; i < count; ++i) {
        if (done_[i]) continue;
        // Up from the node to a computed ancestor, a root or the step limit.
        std::size_t length = 0;
        for (auto at = static_cast<std::int32_t>(i);;) {
            chain[length++] = at;
            const std::int32_t p = parentOf(at);
            // The length test is what ends a cycle, as none of its nodes is done yet while the
            // chain is collected.
            if (p < 0 || done_[static_cast<std::size_t>(p)] || length == chain.size()) break;
            at = p;
        }
        // Then down again; the top of a chain cut at the limit is a root.
        for (std::size_t k = length; k-- > 0;) {
            const auto n = static_cast<std::size_t>(chain[k]);
            const Mat4 local = assets::sampleMatrixTrack(nodes[n], time);
            const std::int32_t p = parentOf(chain[k]);
            // Below the top of the chain the parent is the entry just computed. At the top it can
            // be used only if the climb stopped at a node that was already done; otherwise its
            // matrix has not been filled.
            const bool hasParent = p >= 0 && (k + 1 < length || done_[static_cast<std::size_t>(p)]);
            worldMatrices[n] = hasParent ? mat4Multiply(worldMatrices[static_cast<std::size_t>(p)], local) : local;
            done_[n] = 1;
        }
    }
    // Converted only once all nodes are done, because each child is multiplied by its parent's
    // matrix in game space.
    for (Mat4& m : worldMatrices) m = convertGameMatrix(m, false);
    matricesValid = true;
}

// Blends the two keys around the current time and uploads the result for each animated mesh. It
// does nothing while the time is the one last handled.
void ModelInstance::updateAnimatedMeshes() {
    if (!model || time == lastAnimTime) return;
    lastAnimTime = time;
    for (std::size_t i = 0; i < animMeshes.size(); ++i) {
        if (animMeshes[i] == 0) continue;
        const RenderMesh& mesh = model->meshes[i];
        const assets::QvtMesh& source = model->scene.meshes[i];
        const auto& keys = source.keys;
        if (keys.empty()) continue;
        // Starts on the last key with no blend, which is already the answer for a time at or past
        // the end.
        std::size_t a = keys.size() - 1, b = a;
        float blend = 0;
        if (time <= keys.front().time) {
            a = b = 0;
        } else if (!(time >= keys.back().time)) {
            // The time is past the first key here, so a later key is never the first one and b - 1
            // is valid. The negated test lets a NaN time in as well; it finds no later key and
            // stays on the last.
            const auto later = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.time > time; });
            if (later != keys.end()) {
                b = static_cast<std::size_t>(later - keys.begin());
                a = b - 1;
                // The lower bound on the divisor guards against two keys that are almost at the
                // same time.
                blend = static_cast<float>((time - keys[a].time) / std::max(1e-9, keys[b].time - keys[a].time));
            }
        }
        // A key may lack positions or texture coordinates; the mesh's own then take their place,
        // separately for each key.
        const auto& posA = keys[a].positions.empty() ? source.vertexLoc : keys[a].positions;
        const auto& posB = keys[b].positions.empty() ? source.vertexLoc : keys[b].positions;
        const auto& uvA = keys[a].texCoords.empty() ? source.texCoords : keys[a].texCoords;
        const auto& uvB = keys[b].texCoords.empty() ? source.texCoords : keys[b].texCoords;
        const auto mix = [blend](float x, float y) { return x + (y - x) * blend; };
        // Starting from the built vertices supplies the normals and colours, which are not
        // animated; only positions and texture coordinates are replaced below.
        animVertices_.assign(mesh.vertices.begin(), mesh.vertices.end());
        for (std::size_t j = 0; j < animVertices_.size(); ++j) {
            const VertexSource& from = mesh.sources[j];
            const assets::Float3& p = posA[from.position];
            const assets::Float3& q = posB[from.position];
            // Key positions are in game space, so z is negated here just as it was when the mesh
            // was built.
            animVertices_[j].position = {mix(p[0], q[0]), mix(p[1], q[1]), -mix(p[2], q[2])};
            if (from.uv >= 0) {
                const assets::Float2& s = uvA[static_cast<std::size_t>(from.uv)];
                const assets::Float2& t = uvB[static_cast<std::size_t>(from.uv)];
                animVertices_[j].uv0 = {mix(s[0], t[0]), mix(s[1], t[1])};
                animVertices_[j].uv1 = animVertices_[j].uv0;
            }
        }
        model->renderer->updateMesh(animMeshes[i], animVertices_, mesh.indices);
    }
}

// Brings the matrices up to date first, so it can be called right after setTime. The node's own
// mesh placement is not included, and an unknown node gives the base matrix.
Mat4 ModelInstance::nodeWorldMatrix(std::int32_t node) {
    updateMatrices();
    if (node < 0 || static_cast<std::size_t>(node) >= worldMatrices.size()) return baseMatrix;
    return mat4Multiply(baseMatrix, worldMatrices[static_cast<std::size_t>(node)]);
}

// Grows the box passed in instead of starting a new one, so the caller sets it up first and can
// gather several instances in it. Hidden nodes count, attached instances do not.
void ModelInstance::bounds(Float3& min, Float3& max) {
    if (!model) return;
    updateMatrices();
    const auto& nodes = model->scene.nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const std::int32_t mesh = nodes[n].mesh;
        if (mesh < 0 || static_cast<std::size_t>(mesh) >= model->meshes.size()) continue;
        const RenderMesh& rm = model->meshes[static_cast<std::size_t>(mesh)];
        const Mat4 w = n < worldMatrices.size() ? mat4Multiply(baseMatrix, worldMatrices[n]) : baseMatrix;
        const Float3 c = transformPoint(w, rm.center);
        for (std::size_t a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], c[a] - rm.radius);
            max[a] = std::max(max[a], c[a] + rm.radius);
        }
    }
}

// Picks the mesh to draw, either forced by the context or by distance from the camera. Falls back
// to the mesh itself when it has no other levels or the chosen index is not valid.
std::int32_t ModelInstance::selectLod(const DrawContext& context, std::int32_t mesh, const Mat4& m) const {
    const auto& lods = model->scene.meshes[static_cast<std::size_t>(mesh)].lodMeshes;
    if (lods[0] < 0) return mesh;
    // Counts the levels up to the first gap, so an entry behind a missing one is not reached by
    // distance.
    const int levels = lods[1] < 0 ? 1 : lods[2] < 0 ? 2 : lods[3] < 0 ? 3 : 4;
    std::int32_t chosen = mesh;
    if (context.lod > 0) {
        // A setting of 1 to 4 picks entry 0 to 3, and larger settings count as 4.
        const std::int32_t forced = lods[static_cast<std::size_t>(std::min(context.lod, 4) - 1)];
        chosen = forced >= 0 ? forced : mesh;
    } else {
        const float d = viewDistance(context.view, translationOf(m));
        const float r = model->meshes[static_cast<std::size_t>(mesh)].radius;
        float thresholds[4];
        for (int k = 0; k < 4; ++k) {
            if (r > 10) {
                // Large meshes switch close to their own surface: a radius of 20 gives 22, 24, 26
                // and 28, so a distance of 25 picks entry 1.
                thresholds[k] = (1.1f + 0.1f * static_cast<float>(k)) * r;
            } else {
                // Small meshes switch much farther out in proportion, with the radius capped at
                // 1.8. A radius of 1 gives 160, 240, 320 and 400, and a radius of 5 gives 288,
                // 432, 576 and 720.
                const float reduced = r > 0.1f ? std::min(r, 1.8f) : r;
                thresholds[k] = (static_cast<float>(16 + 8 * k) * reduced) * 10;
            }
        }
        for (int k = 0; k < levels; ++k) {
            // The thresholds rise with k, so the last one passed decides and the loop must not
            // stop at the first.
            if (d > thresholds[k]) chosen = lods[static_cast<std::size_t>(k)];
        }
    }
    return chosen >= 0 && static_cast<std::size_t>(chosen) < model->meshes.size() ? chosen : mesh;
}

// Interpolates linearly between the keys around the current time and holds the first and last
// outside them. Keys of 1 at time 0 and 0 at time 10 give 0.75 at time 2.5. The binary search
// needs the keys sorted by time. An unknown material is fully opaque.
float ModelInstance::opacity(std::int32_t material) const {
    const auto& materials = model->scene.materials;
    if (material < 0 || static_cast<std::size_t>(material) >= materials.size()) return 1.0f;
    const assets::QvtMaterial& m = materials[static_cast<std::size_t>(material)];
    const auto& keys = m.keys;
    if (keys.empty()) return static_cast<float>(m.opacity);
    if (time <= keys.front().time) return static_cast<float>(keys.front().opacity);
    const auto later =
        std::upper_bound(keys.begin(), keys.end(), time, [](double t, const auto& k) { return t < k.time; });
    if (time >= keys.back().time || later == keys.end()) return static_cast<float>(keys.back().opacity);
    // Valid because the time is past the first key, so at least one key lies before `later`.
    const auto& a = *(later - 1);
    const auto& b = *later;
    const double w = b.time == a.time ? 0.0 : (time - a.time) / (b.time - a.time);
    return static_cast<float>(a.opacity + (b.opacity - a.opacity) * w);
}

// The items go out in the order they were built: the surface first, then the highlight that is
// added on top of it.
void ModelInstance::sendSubmesh(const DrawContext& context, const RenderMesh& mesh, const Submesh& s,
                                std::uint32_t handle, const Mat4& m, bool billboard, bool detail) {
    std::array<DrawItem, 2> items;
    const std::size_t count = submeshItems(context, mesh, s, handle, m, billboard, detail, items);
    for (std::size_t i = 0; i < count; ++i) context.renderer->draw(items[i]);
}

// Fills one or two items and returns how many; entries of `out` beyond that are not to be used.
// Drawing nothing itself, it serves both sendSubmesh and forms, so both get the same render state
// for a surface.
std::size_t ModelInstance::submeshItems(const DrawContext& context, const RenderMesh& mesh, const Submesh& s,
                                        std::uint32_t handle, const Mat4& m, bool billboard, bool detail,
                                        std::array<DrawItem, 2>& out) const {
    DrawItem& item = out[0];
    item = DrawItem{};
    item.mesh = handle;
    item.firstIndex = s.firstIndex;
    item.indexCount = s.indexCount;
    item.color = {1, 1, 1, 1};
    item.specular = {0, 0, 0, 16};
    item.envAmount = 0;
    item.envMode = render::kEnvSphereMap;
    item.alphaRef = kOpaqueAlphaRef;
    // Apart from 0, the submesh's blend number is cast directly, so it must keep the same
    // numbering as BlendMode. The cull number below depends on CullMode in the same way.
    item.blend = s.blend == 0 ? BlendMode::AlphaTest : static_cast<BlendMode>(s.blend);
    item.cull = billboard ? CullMode::None : static_cast<CullMode>(s.cull);
    item.depthTest = s.depthTest;
    item.depthWrite = s.depthWrite;
    item.fog = s.fog;
    item.lit = 1;
    item.decalBlend = 0;
    item.vertexColorLit = 0;
    // Vertex colours already hold baked light, so such a mesh is normally drawn unlit. With the
    // detail flag it is lit and its vertex colours are handled by a separate mode.
    if (mesh.hasVertexColors && detail) {
        item.vertexColorLit = 1;
    } else if (mesh.hasVertexColors) {
        item.lit = 0;
    }
    item.mipFilter = detail ? render::kMipNone : render::kMipPoint;
    item.mipBias = -2.0f;
    item.minMipLevel = context.minMip;
    item.anisotropic = context.anisotropic ? 1 : 0;
    item.model = m;
    // Sorting uses the centre of the submesh, not that of the mesh, so parts of one mesh can be
    // ordered separately.
    const Float3 centre = transformPoint(m, s.center);
    item.sortDistance = length3({centre[0] - context.cameraPos[0], centre[1] - context.cameraPos[1],
                                 centre[2] - context.cameraPos[2]});
    const float alpha = opacity(s.materialIndex);
    // The kind decides which slot the texture goes to: the base, the environment or the second
    // texture.
    switch (s.kind) {
    case SurfaceKind::Plain:
        item.baseTexture = s.textured ? s.texture : 0;
        item.color.a = alpha;
        break;
    case SurfaceKind::ChromeEffect:
        item.envTexture = s.textured ? s.texture : 0;
        item.envAmount = 1;
        item.envMode = render::kEnvReflectionLerp;
        item.lit = 0;
        item.vertexColorLit = 0;
        item.color.a = alpha;
        break;
    case SurfaceKind::CandyCoat: {
        // An override replaces the texture only on surfaces whose shader word asks for one. The
        // instance's tint supplies the colour.
        item.secondTexture = s.textured ? (textureOverride != 0 ? textureOverride : s.texture) : 0;
        item.decalBlend = 1;
        item.color = {tint[0], tint[1], tint[2], alpha};
        const SpecularSettings* specular = context.specular;
        // The reflection needs both a texture and some gloss; otherwise the amount stays at the 0
        // set above.
        if (specular && specular->texture != 0 && gloss > 0) {
            item.envTexture = specular->texture;
            item.envMode = render::kEnvReflectionLerp;
            item.envAmount = gloss;
        }
        break;
    }
    }
    // Only coated surfaces without baked colours get the highlight pass, and only if its power and
    // colour are not zero. Everything else ends with one item.
    if (s.kind != SurfaceKind::CandyCoat || mesh.hasVertexColors) return 1;
    const SpecularSettings* specular = context.specular;
    if (!specular || specular->power <= 0 || length3(specular->color) == 0) return 1;
    DrawItem& shine = out[1];
    // Copying keeps the range, matrix, culling, fog and sort distance equal to the surface's. The
    // assignments below must follow it or they would be overwritten.
    shine = item;
    shine.baseTexture = shine.secondTexture = shine.envTexture = 0;
    // Black adds nothing under additive blending, which leaves the highlight as the only
    // contribution.
    shine.color = {0, 0, 0, 1};
    shine.specular = {specular->color[0] * context.specularScale[0], specular->color[1] * context.specularScale[1],
                      specular->color[2] * context.specularScale[2], specular->power};
    shine.envAmount = 0;
    shine.envMode = render::kEnvSphereMap;
    shine.alphaRef = 0.5f;
    shine.blend = BlendMode::Additive;
    shine.depthTest = 1;
    // The surface has already written its depth where that is enabled; the highlight only tests
    // against it.
    shine.depthWrite = 0;
    shine.lit = 1;
    shine.decalBlend = 0;
    shine.vertexColorLit = 0;
    shine.mipFilter = render::kMipLinear;
    shine.mipBias = 0;
    shine.minMipLevel = 0;
    shine.anisotropic = 1;
    return 2;
}

// Collects the kinds of items this instance can produce, without drawing and with an identity
// matrix. A negative `only` or `except` turns that filter off; otherwise each names a subtree to
// keep or to leave out. Hidden flags are not consulted, so nodes that may be shown later are
// covered too.
void ModelInstance::forms(const DrawContext& context, std::vector<DrawItem>& out, std::int32_t only,
                          std::int32_t except) const {
    if (!model) return;
    const auto& nodes = model->scene.nodes;
    // A mesh placed at many nodes gives the same items at each.
    std::vector<std::uint8_t> seen(model->meshes.size() * 4, 0);
    std::array<DrawItem, 2> items;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto node = static_cast<std::int32_t>(n);
        if ((only >= 0 && !under(node, only)) || (except >= 0 && under(node, except))) continue;
        const std::int32_t first = nodes[n].mesh;
        if (first < 0 || static_cast<std::size_t>(first) >= model->meshes.size()) continue;
        const bool detail = n < nodeDetail.size() && nodeDetail[n] != 0;
        const auto& lods = model->scene.meshes[static_cast<std::size_t>(first)].lodMeshes;
        // Includes the other levels of detail, since drawNode may choose any of them as the
        // distance changes.
        for (const std::int32_t k : {first, lods[0], lods[1], lods[2], lods[3]}) {
            if (k < 0 || static_cast<std::size_t>(k) >= model->meshes.size()) continue;
            // Four slots per mesh, because detail and alignment both change the items. Mesh 3 with
            // detail and without alignment uses slot 3 x 4 + 2 = 14.
            const std::size_t variant = static_cast<std::size_t>(k) * 4 + (detail ? 2 : 0) + (nodes[n].aligned ? 1 : 0);
            if (std::exchange(seen[variant], 1) != 0) continue;
            const RenderMesh& mesh = model->meshes[static_cast<std::size_t>(k)];
            if (mesh.handle == 0) continue;
            for (const Submesh& s : mesh.submeshes) {
                if (s.indexCount == 0) continue;
                const std::size_t count = submeshItems(context, mesh, s, mesh.handle, Mat4{}, nodes[n].aligned, detail, items);
                out.insert(out.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
            }
        }
    }
}

// Draws one node's mesh without looking at the hidden flags, which are the caller's concern. It
// refreshes the matrices but not the animated vertices; draw and drawSubtree do that beforehand.
void ModelInstance::drawNode(const DrawContext& context, std::int32_t node) {
    if (!model) return;
    updateMatrices();
    const auto& nodes = model->scene.nodes;
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return;
    const QvtNode& n = nodes[static_cast<std::size_t>(node)];
    if (n.mesh < 0 || static_cast<std::size_t>(n.mesh) >= model->meshes.size()) return;
    const Mat4 placement = convertGameMatrix(n.instanceMatrix, false);
    // Applied from right to left: placement of the mesh in its node, node in the model, model in
    // the world.
    Mat4 m = mat4Multiply(mat4Multiply(baseMatrix, worldMatrices[static_cast<std::size_t>(node)]), placement);
    // Comes after the full product, since a parent's rotation applied later would turn the node
    // away from the camera again.
    if (n.aligned) faceCamera(m, context.view);
    const double clipFar = model->scene.meshes[static_cast<std::size_t>(n.mesh)].clipFarOverride;
    // The limit has a margin of 30 percent: an override of 100 drops the node beyond 130. Zero or
    // less means no limit.
    if (clipFar > 0 && viewDistance(context.view, translationOf(m)) > 1.3 * clipFar) return;
    const auto k = static_cast<std::size_t>(selectLod(context, n.mesh, m));
    const RenderMesh& mesh = model->meshes[k];
    // The instance's deformed copy is preferred, and the shared mesh serves when there is none.
    const std::uint32_t handle = animMeshes[k] != 0 ? animMeshes[k] : mesh.handle;
    if (handle == 0) return;
    const bool detail = nodeDetail[static_cast<std::size_t>(node)] != 0;
    for (const Submesh& s : mesh.submeshes) {
        if (s.indexCount > 0) sendSubmesh(context, mesh, s, handle, m, n.aligned, detail);
    }
}

// Draws the visible nodes in scene order, then the attachments. Hiding the instance hides its
// attachments as well.
void ModelInstance::draw(const DrawContext& context) {
    if (hidden || !model) return;
    updateMatrices();
    updateAnimatedMeshes();
    // With no node hidden, which is checked once, the walk up the parents can be skipped for every
    // node.
    const bool anyHidden = std::any_of(nodeHidden.begin(), nodeHidden.end(), [](std::uint8_t h) { return h != 0; });
    const auto count = static_cast<std::int32_t>(model->scene.nodes.size());
    for (std::int32_t n = 0; n < count; ++n) {
        if (!anyHidden || !skipped(n)) drawNode(context, n);
    }
    for (const Attachment& a : attachments) {
        const bool valid = a.node >= 0 && a.node < count;
        // An attachment disappears together with its node. One whose node index is not valid hangs
        // from the base matrix and is not affected by node flags.
        if (valid && anyHidden && skipped(a.node)) continue;
        const Mat4 parent =
            valid ? mat4Multiply(baseMatrix, worldMatrices[static_cast<std::size_t>(a.node)]) : baseMatrix;
        if (!a.child) continue;
        // Overwrites the child's base matrix at each draw, so a position set on an attached child
        // directly does not last; use setAttachmentMatrix.
        a.child->baseMatrix = mat4Multiply(parent, a.offset);
        a.child->draw(context);
    }
}

// Draws the node and its descendants even if they or the whole instance are hidden, and leaves out
// attachments.
void ModelInstance::drawSubtree(const DrawContext& context, std::int32_t node) {
    if (!model) return;
    updateMatrices();
    updateAnimatedMeshes();
    const auto count = static_cast<std::int32_t>(model->scene.nodes.size());
    for (std::int32_t n = 0; n < count; ++n) {
        if (under(n, node)) drawNode(context, n);
    }
}

}  // namespace tvx::scene
