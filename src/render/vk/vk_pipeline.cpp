/*
 * Turns a PipelineKey into a Vulkan pipeline. Small helpers translate the key's numbers into
 * vertex layout, topology, culling and blending, and createGraphicsPipeline gathers their results
 * in local structs that point at one another until vkCreateGraphicsPipelines reads them all. The
 * pass number decides the most: shader modules, vertex stride, specialisation constants, sample
 * count and whether there is a colour attachment. Viewport and scissor stay dynamic, so a pipeline
 * does not depend on the size of its target.
 */
#include "render/vk/vk_pipeline.h"

#include "render/vk/vk_struct.h"

#include <vector>

namespace tvx::render::vk {
namespace {

// The binding and its attributes travel together because the create info points into both; the
// object must outlive the vkCreateGraphicsPipelines call.
struct VertexLayout {
    VkVertexInputBindingDescription binding{};
    std::vector<VkVertexInputAttributeDescription> attributes;
};

// Passes 0 and 1 read the same 44-byte vertex (12 + 12 + 8 + 8 + 4), pass 2 one of 20 bytes (8 + 8
// + 4). Each attribute is location, binding, format and byte offset; a change to the vertex
// structure must change stride and offsets together.
VertexLayout vertexLayout(std::uint8_t pass) {
    VertexLayout layout;
    layout.binding = {0, pass == 2 ? 20u : 44u, VK_VERTEX_INPUT_RATE_VERTEX};
    switch (pass) {
    case 1:
        // Same stride and offsets as the default case, so both passes can draw from one vertex
        // buffer; locations 1 and 3 are left out and the others keep their numbers.
        layout.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                             {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},
                             {4, 0, VK_FORMAT_R8G8B8A8_UNORM, 40}};
        break;
    case 2:
        // Location 2 holds four normalised bytes here, not two floats as in the other passes.
        layout.attributes = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                             {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
                             {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16}};
        break;
    default:
        layout.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                             {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                             {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},
                             {3, 0, VK_FORMAT_R32G32_SFLOAT, 32},
                             {4, 0, VK_FORMAT_R8G8B8A8_UNORM, 40}};
        break;
    }
    return layout;
}

VkPrimitiveTopology topology(std::uint8_t value) {
    switch (value) {
    case 2: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case 1: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Which side counts as back follows from the counter-clockwise front face set in
// createGraphicsPipeline. Values other than 1 and 2 draw both sides.
VkCullModeFlags cullMode(std::uint8_t value) {
    switch (value) {
    case 1: return VK_CULL_MODE_BACK_BIT;
    case 2: return VK_CULL_MODE_FRONT_BIT;
    default: return VK_CULL_MODE_NONE;
    }
}

// Values 0, 1 and unknown ones leave blending off and overwrite the target. The write mask is set
// in every case, since a mask of zero would discard all colour output.
VkPipelineColorBlendAttachmentState blendState(std::uint8_t blend) {
    VkPipelineColorBlendAttachmentState state{};
    state.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    const auto factors = [&](VkBlendFactor source, VkBlendFactor destination) {
        state.blendEnable = VK_TRUE;
        state.srcColorBlendFactor = state.srcAlphaBlendFactor = source;
        state.dstColorBlendFactor = state.dstAlphaBlendFactor = destination;
        state.colorBlendOp = state.alphaBlendOp = VK_BLEND_OP_ADD;
    };
    switch (blend) {
    // With source 0.8, source alpha 0.25 and destination 0.4 this gives 0.25 * 0.8 + 0.75 * 0.4 =
    // 0.5.
    case 2: factors(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA); break;
    // The destination is kept whole: the same inputs give 0.25 * 0.8 + 0.4 = 0.6.
    case 3: factors(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE); break;
    // Multiplies the two: source 0.5 over destination 0.4 gives 0.2.
    case 4: factors(VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ZERO); break;
    default: break;
    }
    return state;
}

}  // namespace

// key.pass must be 0, 1 or 2, as it indexes the six modules. The caller owns the returned
// pipeline.
VkPipeline createGraphicsPipeline(const PipelineContext& context, const PipelineKey& key) {
    const bool shadow = key.pass == 1;
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (std::size_t i = 0; i < 2; ++i) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = context.modules[2u * key.pass + i];
        stages[i].pName = "main";
    }
    // The scene and sprite fragment stages are specialised for the switches
    // of what they draw.
    const std::array<std::int32_t, kSceneConstantCount> constants =
        key.pass == 0 ? sceneConstants(key.variant) : spriteConstants(key);
    // Both constant functions return an array of the scene's size; for sprites just the first
    // kSpriteConstantCount entries are described to the driver.
    const std::size_t count = key.pass == 0 ? kSceneConstantCount : kSpriteConstantCount;
    std::array<VkSpecializationMapEntry, kSceneConstantCount> entries{};
    for (std::uint32_t i = 0; i < count; ++i) {
        // Constant id i sits at byte 4 * i, so id 3 is read from offset 12.
        entries[i] = {i, static_cast<std::uint32_t>(i * sizeof(std::int32_t)), sizeof(std::int32_t)};
    }
    VkSpecializationInfo specialization{};
    specialization.mapEntryCount = static_cast<std::uint32_t>(count);
    specialization.pMapEntries = entries.data();
    specialization.dataSize = count * sizeof(std::int32_t);
    specialization.pData = constants.data();
    if (key.pass != 1) stages[1].pSpecializationInfo = &specialization;

    const VertexLayout layout = vertexLayout(key.pass);
    VkPipelineVertexInputStateCreateInfo vertexInput = vkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &layout.binding;
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(layout.attributes.size());
    vertexInput.pVertexAttributeDescriptions = layout.attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly = vkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = topology(key.topology);

    // Only the counts are fixed here; the rectangles are dynamic state and must be set in the
    // command buffer before a draw.
    VkPipelineViewportStateCreateInfo viewport = vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster = vkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = cullMode(key.cull);
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample = vkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // The sample count has to equal that of the attachments; the shadow map has one sample
    // whatever the scene uses.
    multisample.rasterizationSamples =
        static_cast<VkSampleCountFlagBits>(shadow ? 1 : context.sampleCount);

    VkPipelineDepthStencilStateCreateInfo depth = vkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Vulkan writes no depth while the depth test is disabled. The test therefore stays on, and a
    // key without depthTest compares with ALWAYS, so that depthWrite still works by itself.
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = key.depthWrite != 0 ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = key.depthTest != 0 ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_ALWAYS;

    const VkPipelineColorBlendAttachmentState attachment = blendState(key.blend);
    VkPipelineColorBlendStateCreateInfo blend = vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // This count must agree with colorAttachmentCount below: none for the shadow pass, one
    // otherwise.
    blend.attachmentCount = shadow ? 0 : 1;
    blend.pAttachments = shadow ? nullptr : &attachment;

    const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic = vkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    const VkFormat colorFormat = kColorFormat;
    VkPipelineRenderingCreateInfo rendering = vkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = shadow ? 0 : 1;
    rendering.pColorAttachmentFormats = shadow ? nullptr : &colorFormat;
    rendering.depthAttachmentFormat = kDepthFormat;
    rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info = vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // With dynamic rendering there is no render pass object; the attachment formats reach the
    // driver through this chain instead.
    info.pNext = &rendering;
    // A shadow caster that is not alpha-tested has no fragment stage: depth is
    // tested and written before any shading, over the whole map.
    info.stageCount = shadow && key.blend != 1 ? 1u : static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = context.layout;

    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(context.device, context.cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

}  // namespace tvx::render::vk
