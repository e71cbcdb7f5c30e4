// The decisions of the deferred paths that need no device: which layers get stencil
// bits, what a light's stencil mask covers, the order and geometry of light draws and
// how a light volume meets the camera's planes.

#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderingUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    // ORs one bit per listed layer, so a repeated layer changes nothing and an empty list gives 0.
    // Bits({5, 9}) is 32 + 512 = 544. The unsigned 1u keeps the shift defined for layer 31; a
    // layer must lie in 0 to 31.
    uint32_t Bits(std::initializer_list<int> layers)
    {
        uint32_t mask = 0;
        for (int layer : layers)
            mask |= 1u << layer;
        return mask;
    }
}

TEST(DeferredLightingLayers, TheFourLowestExcludedLayersGetBitsThreeToZeroAndTheRestNone)
{
    // Each pair in indices is a layer and the stencil bit expected for it; a layer not listed is
    // expected to have none. The count is of excluded layers, not of bits handed out, so the case
    // "six" has four pairs and a count of 6.
    struct Case { const char* name; uint32_t excluded; std::vector<std::pair<int, int>> indices; int count; };
    const Case kCases[] = {
        {"no layer excluded", 0, {}, 0},
        {"one", Bits({8}), {{8, 3}}, 1},
        {"six", Bits({2, 5, 7, 9, 20, 31}), {{2, 3}, {5, 2}, {7, 1}, {9, 0}}, 6},
    };
    for (const Case& c : kCases)
    {
        LightingLayers layers;
        layers.Fill(c.excluded);
        EXPECT_EQ(layers.layerMask, c.excluded) << c.name;
        EXPECT_EQ(layers.lightingLayerCount, c.count) << c.name;
        // Walks all 32 slots, not just the listed ones, so an index given to a layer that was not
        // excluded fails too.
        for (int layer = 0; layer < 32; ++layer)
        {
            // A layer without a bit holds -1. In the case "six", layers 2, 5, 7 and 9 use up bits
            // 3 to 0, so 20 and 31 stay at -1 although they are excluded.
            int expected = -1;
            for (const auto& entry : c.indices)
                if (entry.first == layer)
                    expected = entry.second;
            EXPECT_EQ(layers.lightingLayerIndex[layer], expected) << c.name << ", layer " << layer;
        }
    }
}

TEST(DeferredLightingLayers, ALightsMaskCoversTheBitsOfTheLayersItLeavesOut)
{
    LightTestScene scene;
    Light& all = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    Light& notFive = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    notFive.SetCullingMask(~Bits({5}));
    Light& none = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    // The empty mask must add nothing to CalculateLightingLayers, which still gives layer 5 alone,
    // while LightMask has to give this light every bit in use.
    none.SetCullingMask(0);

    // A light whose mask is empty lights every layer as far as the table goes.
    EXPECT_EQ(CalculateLightingLayers(), Bits({5}));
    LightingLayers layers;
    // Filled by hand with one layer more than the lights call for: 5 takes bit 3 and 9 takes bit
    // 2. The second bit tells a light leaving out one layer (8) from one leaving out all of them
    // (8 + 4 = 12).
    layers.Fill(Bits({5, 9}));
    EXPECT_EQ(LightMask(all, layers), 0u);
    EXPECT_EQ(LightMask(notFive, layers), 1u << 3) << "layer 5 has bit 3";
    EXPECT_EQ(LightMask(none, layers), (1u << 3) | (1u << 2)) << "every layer that has a bit";
}

TEST(DeferredLightDraws, OnScreenLightsComeInListOrderAndTheMainLightLast)
{
    // The expected order holds positions in the light list. When hasMain is set, position 0 is the
    // main light: three visible lights give 1, 2, 0.
    struct Case { const char* name; bool hasMain; std::vector<bool> visible; std::vector<int> order; };
    const Case kCases[] = {
        {"main light first in the list is drawn last", true, {true, true, true}, {1, 2, 0}},
        {"an off-screen main light is still drawn", true, {false, true}, {1, 0}},
        {"off-screen lights are skipped", false, {true, false, true}, {0, 2}},
        {"no light", false, {}, {}},
    };
    LightTestScene scene;
    Light& light = scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    for (const Case& c : kCases)
    {
        ActiveLights lights;
        lights.hasMainLight = c.hasMain;
        for (bool visible : c.visible)
        {
            // All entries share one Light, since the cases differ only in visibility and the main
            // light flag; the rest of the entry is zeroed.
            ActiveLight active{};
            active.light = &light;
            active.visible = visible;
            lights.lights.push_back(active);
        }
        EXPECT_EQ(DeferredLightDrawOrder(lights), c.order) << c.name;
    }
}

TEST(DeferredLightDraws, AVolumeCrossingOnlyTheNearPlaneDrawsItsFarSideBehindTheSurface)
{
    struct Case { const char* name; int type; bool nearPlane, farPlane; int cull, depth; };
    const Case kCases[] = {
        {"point crossing the near plane", kLightPoint, true, false, kCullFront, kFuncGreater},
        {"spot crossing the near plane", kLightSpot, true, false, kCullFront, kFuncGreater},
        {"point crossing both planes", kLightPoint, true, true, kCullBack, kFuncLEqual},
        {"point inside the view", kLightPoint, false, false, kCullBack, kFuncLEqual},
        {"point crossing the far plane", kLightPoint, false, true, kCullBack, kFuncLEqual},
        {"directional", kLightDirectional, true, false, kCullBack, kFuncLEqual},
    };
    for (const Case& c : kCases)
    {
        // Where the near plane cuts a volume, its front faces may be clipped away, so the back
        // faces are drawn and pass where the surface lies in front of them. That needs an
        // unclipped far side, hence the usual state when the far plane is crossed as well. A
        // directional light keeps the usual state even with the near plane flag set.
        const DeferredLightRasterChoice choice = ChooseDeferredLightRaster(c.type, c.nearPlane, c.farPlane);
        EXPECT_EQ(choice.cullMode, c.cull) << c.name;
        EXPECT_EQ(choice.depthFunc, c.depth) << c.name;
    }
}

TEST(DeferredLightDraws, APointLightOverAQuarterOfTheViewHighTakesTheFineSphere)
{
    struct Case { const char* name; LightType type; float height; bool asQuad; int geometry; };
    const Case kCases[] = {
        {"point 0.25 high", kLightPoint, 0.25f, false, kLightGeometryCoarseSphere},
        {"point 0.26 high", kLightPoint, 0.26f, false, kLightGeometryFineSphere},
        {"spot", kLightSpot, 0.9f, false, kLightGeometryPyramid},
        {"directional", kLightDirectional, 1.0f, false, kLightGeometryQuad},
        {"point asked as a quad", kLightPoint, 0.1f, true, kLightGeometryQuad},
    };
    LightTestScene scene;
    for (const Case& c : kCases)
    {
        Light& light = scene.AddLight(c.type, Vector3f(0, 0, 0));
        ActiveLight active{};
        active.light = &light;
        // Only the height varies. The width stays at 0.3, above a quarter of the view, so the 0.25
        // high point light also shows that width does not bring in the fine sphere.
        active.screenRect = Rectf(0.1f, 0.1f, 0.3f, c.height);
        EXPECT_EQ(ChooseLightGeometry(active, c.asQuad), c.geometry) << c.name;
    }
}
