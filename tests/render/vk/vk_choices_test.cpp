/*
 * Checks the decisions behind a Vulkan renderer as plain functions: hand-filled descriptions of
 * devices, surfaces, samplers and draws go in, and the chosen index, mode, size or key is
 * compared. No Vulkan instance or device is created, so the cases can describe hardware the
 * machine does not have. Device and surface cases start from a helper's valid description and
 * alter one property or a few. The scene cases run a longer path, from a draw item and its frame
 * through their uniform blocks to a packed variant and back to the constants.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/frame_building.h"
#include "render/vk/vk_choices.h"

namespace tvx::render::vk {
namespace {

// A candidate that meets every requirement tested here. Tests then take away one property at a
// time, so a rejection can be traced to that property.
DeviceCandidate device(VkPhysicalDeviceType type, std::vector<QueueFamilyCandidate> families) {
    DeviceCandidate candidate;
    candidate.apiVersion = VK_API_VERSION_1_3;
    candidate.dynamicRendering = true;
    candidate.synchronization2 = true;
    candidate.type = type;
    candidate.timestampComputeAndGraphics = true;
    candidate.families = std::move(families);
    return candidate;
}

// The flags stand for graphics and presentation support, and the number is the count of valid
// timestamp bits. With 64 bits, timestamps depend on the device limit alone.
const QueueFamilyCandidate kGraphicsPresent{true, true, 64};
const QueueFamilyCandidate kGraphicsOnly{true, false, 64};
const QueueFamilyCandidate kPresentOnly{false, true, 64};

// The result is an index into the list, or -1 for an empty one. With a CPU device followed by two
// equal discrete ones the answer is 1, so a later device must score strictly higher to win. A CPU
// device is still accepted when it is the only one.
TEST(VkDeviceChoice, PrefersDiscreteThenIntegratedAndKeepsTheFirstOfEqualScore) {
    const auto integrated = device(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {kGraphicsPresent});
    const auto discrete = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphicsPresent});
    const auto cpu = device(VK_PHYSICAL_DEVICE_TYPE_CPU, {kGraphicsPresent});
    EXPECT_EQ(chooseDevice(std::vector{integrated, discrete}).device, 1);
    EXPECT_EQ(chooseDevice(std::vector{discrete, integrated}).device, 0);
    EXPECT_EQ(chooseDevice(std::vector{cpu, discrete, discrete}).device, 1);
    EXPECT_EQ(chooseDevice(std::vector{cpu}).device, 0);
    EXPECT_EQ(chooseDevice(std::vector<DeviceCandidate>{}).device, -1);
}

TEST(VkDeviceChoice, SkipsDevicesWithoutTheVersionFeaturesOrAPresentingGraphicsFamily) {
    auto old = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphicsPresent});
    old.apiVersion = VK_API_VERSION_1_2;
    auto noSync2 = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphicsPresent});
    noSync2.synchronization2 = false;
    auto noDynamic = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphicsPresent});
    noDynamic.dynamicRendering = false;
    // Graphics and presentation are both there, but in different families. One family has to do
    // both, so the device is skipped.
    const auto splitQueues = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphicsOnly, kPresentOnly});
    // The least preferred type in last place, so it can win only if all four discrete devices were
    // rejected. Families 0 and 1 each lack one ability, and 2 and 3 both qualify, so 2 must be
    // chosen.
    const auto later = device(VK_PHYSICAL_DEVICE_TYPE_CPU, {kGraphicsOnly, kPresentOnly, kGraphicsPresent, kGraphicsPresent});
    const DeviceChoice choice = chooseDevice(std::vector{old, noSync2, noDynamic, splitQueues, later});
    EXPECT_EQ(choice.device, 4);
    EXPECT_EQ(choice.family, 2u) << "the first graphics family that presents";
    EXPECT_TRUE(choice.timestamps);
}

// Either condition alone turns timestamps off: a family with 0 valid bits on a capable device, or
// a 64-bit family on a device without the limit.
TEST(VkDeviceChoice, TimestampsNeedValidBitsAndTheDeviceLimit) {
    auto noBits = device(VK_PHYSICAL_DEVICE_TYPE_CPU, {{true, true, 0}});
    EXPECT_FALSE(chooseDevice(std::vector{noBits}).timestamps);
    auto noLimit = device(VK_PHYSICAL_DEVICE_TYPE_CPU, {kGraphicsPresent});
    noLimit.timestampComputeAndGraphics = false;
    EXPECT_FALSE(chooseDevice(std::vector{noLimit}).timestamps);
}

TEST(VkChoices, VersionTextDecodesTheVulkanLayout) {
    EXPECT_EQ(versionText(VK_MAKE_VERSION(0, 0, 1)), "0.0.1");
    EXPECT_EQ(versionText(VK_MAKE_VERSION(22, 3, 6)), "22.3.6");
    // The largest values for 7, 10 and 12 bits. With every bit of each field set, a wrong shift or
    // mask would let one part spill into another.
    EXPECT_EQ(versionText(VK_MAKE_VERSION(127, 1023, 4095)), "127.1023.4095");
}

// Vulkan's sample count flags have the same value as the count they stand for. A request of 6
// falls to 4 and one of 3 to 2; 0 and -5 give 1. Gaps in the mask are stepped over, so 16 with
// only 1 and 8 on offer gives 8.
TEST(VkChoices, SampleCountIsTheLargestOfferedPowerOfTwoNotAboveTheRequest) {
    const VkSampleCountFlags upTo4 = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
    const struct {
        std::int32_t requested;
        VkSampleCountFlags mask;
        std::int32_t expected;
    } cases[] = {
        {8, upTo4, 4}, {6, upTo4, 4},  {4, upTo4, 4},  {3, upTo4, 2},
        {1, upTo4, 1}, {0, upTo4, 1},  {-5, upTo4, 1}, {8, VK_SAMPLE_COUNT_1_BIT, 1},
        {1000, VK_SAMPLE_COUNT_64_BIT | VK_SAMPLE_COUNT_1_BIT, 64},
        {16, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_8_BIT, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseSampleCount(c.requested, c.mask), c.expected) << c.requested << " of " << c.mask;
    }
}

// Passing 0 for maxImages means no upper limit, as Vulkan defines it.
VkSurfaceCapabilitiesKHR capabilities(std::uint32_t minImages, std::uint32_t maxImages) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = minImages;
    caps.maxImageCount = maxImages;
    // The special value by which a surface leaves its size to the swapchain, so the window size is
    // used unless a test sets a real extent.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {16, 16};
    // Width and height have different maximums, so clamping one against the other's limit would
    // show.
    caps.maxImageExtent = {4096, 2048};
    caps.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    caps.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    return caps;
}

// A minimum of 2 gives 3, unless the maximum is 2. A minimum of 3 gives 4, while a minimum of 1
// would give 2 and is raised to 3. The maximum is applied last and may undo the lower bound of
// three.
TEST(VkSwapchainChoices, ImageCountIsOneMoreThanTheMinimumAndAtLeastThreeWithinTheMaximum) {
    EXPECT_EQ(chooseImageCount(capabilities(2, 0)), 3u);
    EXPECT_EQ(chooseImageCount(capabilities(2, 2)), 2u);
    EXPECT_EQ(chooseImageCount(capabilities(3, 8)), 4u);
    EXPECT_EQ(chooseImageCount(capabilities(1, 0)), 3u);
}

TEST(VkSwapchainChoices, ExtentFollowsTheSurfaceOrTheClampedWindow) {
    auto caps = capabilities(2, 0);
    EXPECT_EQ(chooseExtent(caps, 800, 600).width, 800u);
    EXPECT_EQ(chooseExtent(caps, 0, 600).width, 16u) << "raised to 1, then to the minimum";
    EXPECT_EQ(chooseExtent(caps, 9000, 9000).height, 2048u);
    // A zero extent is passed on as it is and not raised to the 16-pixel minimum, so a caller can
    // tell that there is nothing to present to.
    caps.currentExtent = {0, 0};  // minimised
    EXPECT_EQ(chooseExtent(caps, 800, 600).width, 0u);
    caps.currentExtent = {640, 480};
    EXPECT_EQ(chooseExtent(caps, 800, 600).height, 480u);
}

// FIFO is the one mode Vulkan requires of every surface that can present, so it serves both for
// vsync and as the last resort without it. With vsync off, mailbox goes before immediate.
TEST(VkSwapchainChoices, PresentModeFollowsVsyncAndWhatTheSurfaceOffers) {
    const std::vector<VkPresentModeKHR> all{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR,
                                            VK_PRESENT_MODE_MAILBOX_KHR};
    const std::vector<VkPresentModeKHR> fifoImmediate{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    const std::vector<VkPresentModeKHR> fifo{VK_PRESENT_MODE_FIFO_KHR};
    EXPECT_EQ(choosePresentMode(true, all), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(choosePresentMode(false, all), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(choosePresentMode(false, fifoImmediate), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(choosePresentMode(false, fifo), VK_PRESENT_MODE_FIFO_KHR);
}

// An image copy moves texels without conversion or scaling, so format, width and height must all
// match; each false row differs from the first in just one of them.
TEST(VkSwapchainChoices, FramesAreCopiedOnlyIntoImagesOfTheTargetsFormatAndSize) {
    struct Case {
        VkFormat swapchainFormat;
        VkExtent2D extent;
        bool copied;
    };
    const Case cases[] = {
        {VK_FORMAT_B8G8R8A8_UNORM, {800, 600}, true},
        {VK_FORMAT_R8G8B8A8_UNORM, {800, 600}, false},  // a copy would swap red and blue
        {VK_FORMAT_B8G8R8A8_SRGB, {800, 600}, false},   // a copy would skip the encoding
        {VK_FORMAT_B8G8R8A8_UNORM, {801, 600}, false},  // scaled
        {VK_FORMAT_B8G8R8A8_UNORM, {800, 599}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copiesToSwapchain(VK_FORMAT_B8G8R8A8_UNORM, 800, 600, c.swapchainFormat, c.extent), c.copied)
            << c.swapchainFormat << " " << c.extent.width << "x" << c.extent.height;
    }
}

TEST(VkSwapchainChoices, SurfaceFormatTransformAndAlpha) {
    const std::vector<VkSurfaceFormatKHR> formats{{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                                  {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(chooseSurfaceFormat(formats).format, VK_FORMAT_B8G8R8A8_UNORM);
    // Only the sRGB entry is left in view, so the preferred UNORM format is missing and the first
    // format is taken. An empty list gives VK_FORMAT_UNDEFINED.
    EXPECT_EQ(chooseSurfaceFormat(std::span(formats).first(1)).format, VK_FORMAT_B8G8R8A8_SRGB) << "the first";
    EXPECT_EQ(chooseSurfaceFormat({}).format, VK_FORMAT_UNDEFINED);

    auto caps = capabilities(2, 0);
    // With identity no longer supported, the surface's current transform is the fallback.
    caps.supportedTransforms = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    caps.currentTransform = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    EXPECT_EQ(chooseTransform(caps), VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR);
    // Opaque is not offered here, so one of the two remaining modes has to be picked, and
    // post-multiplied goes before inherit.
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    EXPECT_EQ(chooseCompositeAlpha(caps), VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR);
}

TEST(VkSamplers, MipmapsAreSampledOnlyWhenTrilinearAndAnisotropyIsCapped) {
    // A mipmapped texture that is not trilinear is held to level 0; a texture
    // of one level keeps an open LOD range (it has no other level to sample).
    const struct {
        // 0 is nearest, 1 is linear and 2 is trilinear.
        std::uint8_t filter;
        bool mipmapped;
        float maxLod;
        VkSamplerMipmapMode mipmapMode;
        VkFilter magnification;
    } cases[] = {
        {0, true, 0.0f, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FILTER_NEAREST},
        {1, true, 0.0f, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FILTER_LINEAR},
        {0, false, VK_LOD_CLAMP_NONE, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FILTER_NEAREST},
        {2, false, VK_LOD_CLAMP_NONE, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FILTER_LINEAR},
        {2, true, VK_LOD_CLAMP_NONE, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_FILTER_LINEAR},
    };
    for (const auto& c : cases) {
        // The key holds filter, wrap U, wrap V, mipmapped and anisotropic. The two numbers after
        // it are the device's anisotropy limit and the user's option. The last flag is false here,
        // so anisotropy stays off although both numbers would allow it.
        const auto info = samplerCreateInfo({c.filter, 0, 0, c.mipmapped, false}, 16, 8);
        EXPECT_EQ(info.maxLod, c.maxLod) << int(c.filter) << " " << c.mipmapped;
        EXPECT_EQ(info.minLod, 0.0f);
        EXPECT_EQ(info.magFilter, c.magnification);
        EXPECT_EQ(info.mipmapMode, c.mipmapMode);
        EXPECT_FALSE(info.anisotropyEnable);
    }
    // The smaller of device limit and option wins: 16 and 8 give 8, 4 and 8 give 4. It also takes
    // a trilinear filter, and a result above 1.
    EXPECT_EQ(samplerCreateInfo({2, 0, 0, true, true}, 16, 8).maxAnisotropy, 8.0f);
    EXPECT_EQ(samplerCreateInfo({2, 0, 0, true, true}, 4, 8).maxAnisotropy, 4.0f);
    EXPECT_FALSE(samplerCreateInfo({2, 0, 0, true, true}, 16, 1).anisotropyEnable) << "option 1: none";
    EXPECT_FALSE(samplerCreateInfo({2, 0, 0, true, true}, 0, 8).anisotropyEnable) << "device without it";
    EXPECT_FALSE(samplerCreateInfo({1, 0, 0, true, true}, 16, 8).anisotropyEnable);

    // Wrap 1 clamps, 2 mirrors and 0 repeats. U and V get different values so that exchanging them
    // would fail. The 7 below is outside the known values and is treated as mirrored.
    const auto wraps = samplerCreateInfo({1, 1, 2, false, false}, 0, 1);
    EXPECT_EQ(wraps.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(wraps.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(wraps.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(samplerCreateInfo({1, 7, 0, false, false}, 0, 1).addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
}

TEST(VkKeys, SamplerAndPipelineKeysPackTheirParts) {
    // One hex digit per part, lowest first: filter 2, wrap U 1, wrap V 2, and a top digit of 3
    // because both flags are set.
    EXPECT_EQ(samplerKey({2, 1, 2, true, true}), 0x3212u);
    EXPECT_EQ(samplerKey({0, 0, 0, false, false}), 0u);
    // The first three parts take a hex digit each from the bottom. The fourth and fifth are bits
    // 12 and 13, so both set give the 3 in 0x3001, and the sixth is bit 16.
    EXPECT_EQ(pipelineKeyHash({0, 2, 1, 1, 0, 1}), 0x11120u);
    EXPECT_EQ(pipelineKeyHash({1, 0, 0, 1, 1, 0}), 0x3001u);
    EXPECT_EQ(pipelineKeyHash({2, 3, 0, 0, 0, 0}), 0x32u);
    // The seventh part fills the upper 32 bits and leaves the lower half equal to the first case,
    // so pipelines that differ only in that part get different keys.
    EXPECT_EQ(pipelineKeyHash({0, 2, 1, 1, 0, 1, 0x4021}), 0x0000402100011120ull);
}

// The constants a scene pipeline is specialised with, from the blocks the
// draw and its frame fill: the switches the fragment stage tests, and 0 for
// the ones that cannot change what it draws.
TEST(VkKeys, SceneVariantsFollowTheSwitchesThatChangeThePicture) {
    using Constants = std::array<std::int32_t, kSceneConstantCount>;
    //                 lit fog blend 2nd decal env recv mip prelit lerp strength shadow
    const Constants litOpaque{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        // Each row changes a default item, a default frame and the flag for a valid shadow map;
        // whatever it leaves alone keeps its default, which gives litOpaque.
        std::function<void(DrawItem&, FrameParams&, bool&)> change;
        Constants expected;
    } cases[] = {
        {"lit opaque", [](DrawItem&, FrameParams&, bool&) {}, litOpaque},
        {"valid shadow map", [](DrawItem&, FrameParams&, bool& shadow) { shadow = true; },
         {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"fog on a fogged item",
         [](DrawItem& d, FrameParams& f, bool&) {
             // Fog needs both the item's flag and a fog range in the frame. The two rows after
             // this one supply just one of them and must end up with the plain variant.
             d.fog = 1;
             f.fogStart = 10;
             f.fogEnd = 40;
         },
         {1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"fogged item, fog off", [](DrawItem& d, FrameParams&, bool&) { d.fog = 1; }, litOpaque},
        {"fog on, item not fogged",
         [](DrawItem&, FrameParams& f, bool&) {
             f.fogStart = 10;
             f.fogEnd = 40;
         },
         litOpaque},
        {"decal without a second texture", [](DrawItem& d, FrameParams&, bool&) { d.decalBlend = 1; }, litOpaque},
        {"decal second texture",
         [](DrawItem& d, FrameParams&, bool&) {
             // The decal switch counts only together with a second texture; the row above sets it
             // without one and gets 0.
             d.secondTexture = 5;
             d.decalBlend = 1;
         },
         {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"lerp without an environment map", [](DrawItem& d, FrameParams&, bool&) { d.envMode = kEnvReflectionLerp; },
         litOpaque},
        {"lerped environment map",
         [](DrawItem& d, FrameParams&, bool&) {
             // The same dependence for the environment map: the lerp constant is set only when
             // there is a map to blend in.
             d.envTexture = 3;
             d.envMode = kEnvReflectionLerp;
         },
         {1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0}},
        {"pre-lit and lit", [](DrawItem& d, FrameParams&, bool&) { d.vertexColorLit = 1; },
         {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {"pre-lit, unlit, shadow strength, valid map",
         [](DrawItem& d, FrameParams& f, bool& shadow) {
             // The pre-lit constant stays 0 because vertex colours marked as lit matter only to a
             // lit item. A tint alpha of 0.5 sets the strength constant.
             d.lit = 0;
             d.vertexColorLit = 1;
             f.tint[3] = 0.5f;
             shadow = true;
         },
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1}},
        {"additive: no shadow, no strength",
         [](DrawItem& d, FrameParams& f, bool& shadow) {
             // Additive draws receive no shadow, so the valid map and the strength of 0.5 are both
             // dropped. This keeps settings without effect from creating further pipelines.
             d.lit = 0;
             d.blend = BlendMode::Additive;
             f.tint[3] = 0.5f;
             shadow = true;
         },
         {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"alpha test", [](DrawItem& d, FrameParams&, bool&) { d.blend = BlendMode::AlphaTest; },
         {1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"point mip filter", [](DrawItem& d, FrameParams&, bool&) { d.mipFilter = kMipPoint; },
         {1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {"mip filter none", [](DrawItem& d, FrameParams&, bool&) { d.mipFilter = kMipNone; },
         {1, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0}},
        {"unknown mip filter samples the minimum level", [](DrawItem& d, FrameParams&, bool&) { d.mipFilter = 9; },
         {1, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0}},
    };
    using Sprite = std::array<std::int32_t, kSceneConstantCount>;
    // Only the first two constants are written out; aggregate initialisation sets the rest to 0.
    // The first follows the key's last part, the sharp filter, and the second is 1 only for the
    // alpha-tested blend mode.
    EXPECT_EQ(spriteConstants({2, 1, 0, 0, 0, 0, 0}), (Sprite{0, 1}));  // alpha-tested batch
    EXPECT_EQ(spriteConstants({2, 2, 0, 0, 0, 0, 1}), (Sprite{1, 0}));  // blended, sharp filter
    for (const auto& c : cases) {
        DrawItem item;
        FrameParams frame;
        bool shadow = false;
        c.change(item, frame, shadow);
        // The variant is derived from the uniform blocks and not from the item, so the constants
        // agree with the data the shader reads. Unpacking it again also tests the packing.
        const std::uint32_t variant = sceneVariant(makeDrawUbo(item), makeFrameUbo(frame, shadow));
        EXPECT_EQ(sceneConstants(variant), c.expected) << c.name;
    }
}

// A small request gets 8 MiB at first and twice the previous size later. A request larger than
// that is met in full, so 40 MiB after a buffer of 8 gives 40 and not 16.
TEST(VkFrameRing, FirstBufferIsEightMebibytesAndEachNewOneAtLeastDoubles) {
    constexpr std::uint64_t MiB = 1ull << 20;
    EXPECT_EQ(ringBufferSize(1360, 0), 8 * MiB);
    EXPECT_EQ(ringBufferSize(9 * MiB, 0), 9 * MiB);
    EXPECT_EQ(ringBufferSize(1360, 8 * MiB), 16 * MiB);
    EXPECT_EQ(ringBufferSize(40 * MiB, 8 * MiB), 40 * MiB);
}

TEST(VkDraws, MipLevelsRangesAndTriangles) {
    // The larger side decides the number of levels, halving and rounding down until it reaches 1:
    // 1024 takes ten halvings, so 11 levels, although the 16 is used up earlier.
    EXPECT_EQ(mipLevelCount(5, 3, true), 3u);  // 5x3, 2x1, 1x1
    EXPECT_EQ(mipLevelCount(1, 1, true), 1u);
    EXPECT_EQ(mipLevelCount(1024, 16, true), 11u);
    EXPECT_EQ(mipLevelCount(1024, 16, false), 1u);

    // A count of 0 means everything from the first index on, so 12 and 10 give 2. A count that
    // runs past the end is cut to what is left, and a start at or beyond the end gives no range.
    const struct {
        std::uint32_t total, first, count;
        std::uint32_t expected;  // 0: nothing drawn
    } ranges[] = {{12, 10, 0, 2}, {12, 10, 5, 2}, {12, 0, 0, 12}, {12, 3, 6, 6}, {12, 12, 0, 0}, {12, 40, 3, 0}};
    for (const auto& r : ranges) {
        const auto range = drawRange(r.total, r.first, r.count);
        EXPECT_EQ(range ? range->count : 0u, r.expected) << r.first << "+" << r.count;
    }
    // Topology 0 is a list, with 6 / 3 triangles, and 1 is a strip, with 6 - 2. A strip of one
    // index must give 0, where an unsigned subtraction would wrap around. Topology 2 yields no
    // triangles.
    EXPECT_EQ(triangleCount(0, 6), 2u);
    EXPECT_EQ(triangleCount(9, 6), 2u) << "unknown topologies draw as lists";
    EXPECT_EQ(triangleCount(1, 6), 4u);
    EXPECT_EQ(triangleCount(1, 1), 0u);
    EXPECT_EQ(triangleCount(2, 6), 0u);
}

}  // namespace
}  // namespace tvx::render::vk
