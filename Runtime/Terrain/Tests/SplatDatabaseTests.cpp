// The splat database: alphamaps per four layers, resolution clamps that reset the
// weights, the base map and specular/metallic map blended from layer textures
// (missing ones white, smoothness into alpha, weights saturating), computed on a
// loading thread and uploaded on the main thread.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Terrain/LoadingThreadTextures.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The texture is produced with full mip storage, but SetPixels32 writes only level 0, which is
    // also the level Pixels reads back. It is handed to objects.Keep, so callers hold a reference
    // without owning it.
    Texture2D& SolidTexture(TerrainTestObjects& objects, ColorRGBA32 color, TextureFormat format = kTexFormatRGBA32, int side = 8)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->InitTexture(side, side, format, kTextureInitMipMap, 1);
        std::vector<ColorRGBA32> pixels(size_t(side) * side, color);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        objects.Keep(texture);
        return *texture;
    }

    // Reads level 0 into a buffer sized from the texture's data width and height. A failed read is
    // recorded as a test failure, yet the function still returns, so the caller's own checks run
    // as well.
    std::vector<ColorRGBA32> Pixels(Texture2D& texture)
    {
        std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth()) * texture.GetDataHeight());
        EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), int(pixels.size())));
        return pixels;
    }

    // A null texture is a valid argument and stands for a layer whose texture is missing. In
    // specularMetallic, x, y and z hold the specular colour and w holds the metallic value.
    SplatPrototype Layer(Texture2D* texture, float smoothness = 0, Vector4f specularMetallic = Vector4f(0, 0, 0, 0))
    {
        SplatPrototype layer;
        layer.texture = texture;
        layer.tileSize = Vector2f(32, 32);
        layer.smoothness = smoothness;
        layer.specularMetallic = specularMetallic;
        return layer;
    }

    dynamic_array<SplatPrototype> Layers(std::initializer_list<SplatPrototype> layers)
    {
        dynamic_array<SplatPrototype> list(kMemTempAlloc);
        for (const SplatPrototype& layer : layers)
            list.push_back(layer);
        return list;
    }

    // The tolerance is in byte steps and applies to each channel separately. The byte channels are
    // promoted to int before the subtraction, so 254 against 255 gives -1 and does not wrap round.
    bool SameColor(ColorRGBA32 a, ColorRGBA32 b, int tolerance)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
               std::abs(a.a - b.a) <= tolerance;
    }

    // A small terrain whose maps are cheap: alphamaps 16, base map 32.
    SplatDatabase& SmallSplats(TerrainData& data)
    {
        SplatDatabase& splats = data.GetSplatDatabase();
        splats.Init(16, 32);
        return splats;
    }

    // One layer of a solid red texture, made consistent.
    Texture2D& AddRedLayer(TerrainTestObjects& objects, SplatDatabase& splats)
    {
        Texture2D& red = SolidTexture(objects, ColorRGBA32(255, 0, 0, 255));
        // The layer goes straight into the prototype array instead of through SetSplatPrototypes,
        // so CheckConsistency has to follow to bring the rest of the database in line with it. The
        // tests that use this helper leave the maps to AwakeFromLoadThreaded.
        splats.GetSplatPrototypes().push_back(Layer(&red));
        splats.CheckConsistency();
        return red;
    }
}

TEST(SplatDatabase, NoLayersGiveAnOpaqueWhiteBaseMapAndATransparentBlackSpecularMap)
{
    TerrainTestObjects objects;
    SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
    splats.RecalculateBasemap(false);
    Texture2D* base = splats.GetBasemap();
    Texture2D* specular = splats.GetSpecularMetallicMap();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(specular, nullptr);
    EXPECT_EQ(base->GetHideFlags(), 61);
    EXPECT_EQ(base->GetDataWidth(), 32);
    // The specular map is a quarter of the base map's side: 32 / 4 = 8, which is below the
    // alphamap's 16 and so is not capped.
    EXPECT_EQ(specular->GetDataWidth(), 8);
    for (ColorRGBA32 texel : Pixels(*base))
        ASSERT_TRUE(SameColor(texel, ColorRGBA32(255, 255, 255, 255), 0));
    for (ColorRGBA32 texel : Pixels(*specular))
        ASSERT_TRUE(SameColor(texel, ColorRGBA32(0, 0, 0, 0), 0));
}

TEST(SplatDatabase, EveryFourLayersShareOneAlphamapAndFewerLayersDestroyTheRest)
{
    TerrainTestObjects objects;
    SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
    Texture2D& red = SolidTexture(objects, ColorRGBA32(255, 0, 0, 255));
    dynamic_array<SplatPrototype> five(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
        five.push_back(Layer(&red));
    splats.SetSplatPrototypes(five);
    // Layer i lives in alphamap i / 4, channel i % 4, so layers 0 to 3 fill map 0 and layer 4
    // opens map 1 in its red channel. The names count from 0, which makes the second one
    // "SplatAlpha 1".
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    EXPECT_EQ(std::string(splats.GetAlphaTexture(1)->GetName()), "SplatAlpha 1");

    // The second map's green, blue and alpha carry no layer: a write leaves them 0.
    const std::vector<float> weights = { 0.5f, 0.5f, 0.5f, 0.5f, 1.0f };
    splats.SetAlphamaps(3, 4, 1, 1, weights.data());
    const ColorRGBAf second = splats.GetAlphaTexture(1)->GetPixel(0, 3, 4);
    EXPECT_FLOAT_EQ(second.r, 1.0f);
    EXPECT_FLOAT_EQ(second.g, 0.0f);
    EXPECT_FLOAT_EQ(second.b, 0.0f);
    EXPECT_FLOAT_EQ(second.a, 0.0f);
    std::vector<float> back(5);
    splats.GetAlphamaps(3, 4, 1, 1, back.data());
    // 0.5 × 255 is 127.5, which no byte can hold, so layer 0 may come back one step off. The
    // weight of 1 survives the round trip exactly.
    EXPECT_NEAR(back[0], 0.5f, 1.0f / 255) << "layers read back from their channels";
    EXPECT_NEAR(back[4], 1.0f, 1e-6f);

    dynamic_array<SplatPrototype> nine(kMemTempAlloc);
    for (int i = 0; i < 9; ++i)
        nine.push_back(Layer(&red));
    splats.SetSplatPrototypes(nine);
    ASSERT_EQ(splats.GetAlphaTextureCount(), 3);
    // The IDs are noted before the layer count shrinks, because pointers to the destroyed maps
    // could not be used afterwards. Looking up the ID of a destroyed object gives null.
    const int secondID = splats.GetAlphaTextures()[1].GetInstanceID(), thirdID = splats.GetAlphaTextures()[2].GetInstanceID();
    splats.SetSplatPrototypes(Layers({ Layer(&red), Layer(&red), Layer(&red), Layer(&red) }));
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
    EXPECT_EQ(Object::IDToPointer(thirdID), nullptr);
}

TEST(SplatDatabase, ResolutionsAreClampedAndANewAlphamapResolutionResetsTheWeights)
{
    struct Case { int requested, stored; };
    // 10 is raised to the minimum of 16 and 5000 is lowered to the maximum of 2048. 100 is kept as
    // it is, so sizes are not rounded to a power of two.
    const Case kCases[] = { { 10, 16 }, { 5000, 2048 }, { 100, 100 } };
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
        Texture2D& red = SolidTexture(objects, ColorRGBA32(255, 0, 0, 255));
        splats.SetSplatPrototypes(Layers({ Layer(&red), Layer(&red) }));
        // One texel is moved entirely to layer 1 first, otherwise the reset could not be told from
        // the default weights. In the first case 10 is clamped to the 16 the map already has, and
        // the weights are still expected to reset.
        const float painted[2] = { 0.0f, 1.0f };
        splats.SetAlphamaps(0, 0, 1, 1, painted);
        splats.SetAlphamapResolution(c.requested);
        EXPECT_EQ(splats.GetAlphamapResolution(), c.stored) << c.requested;
        EXPECT_EQ(splats.GetAlphaTexture(0)->GetDataWidth(), c.stored);
        float weights[2];
        splats.GetAlphamaps(0, 0, 1, 1, weights);
        EXPECT_FLOAT_EQ(weights[0], 1.0f) << "layer 0 covers the terrain again";
        EXPECT_FLOAT_EQ(weights[1], 0.0f);
    }

    struct SpecularCase { int base, alphamap, specular; };
    // The specular side is the smaller of a quarter of the base map and the alphamap side. 100 / 4
    // = 25 stays under 512, while 2048 / 4 = 512 is cut down to the alphamap's 256.
    const SpecularCase kSpecular[] = { { 100, 512, 25 }, { 2048, 256, 256 } };
    for (const SpecularCase& c : kSpecular)
    {
        TerrainTestObjects objects;
        SplatDatabase& splats = objects.NewTerrainData().GetSplatDatabase();
        // The base map starts at 16, a size neither case asks for, so SetBaseMapResolution has a
        // real change to make. Both maps can be read straight after it, with no separate
        // recalculation.
        splats.Init(c.alphamap, 16);
        splats.SetBaseMapResolution(c.base);
        EXPECT_EQ(splats.GetBasemap()->GetDataWidth(), c.base);
        EXPECT_EQ(splats.GetSpecularMetallicMap()->GetDataWidth(), c.specular) << c.base << " over " << c.alphamap;
    }
}

TEST(SplatDatabase, AMissingLayerTexturePaintsWhiteWhereItsWeightIs)
{
    // The expected error is declared before anything can provoke it. The capture further down then
    // checks that SetSplatPrototypes is the call that logs it.
    ExpectLogged provoked1(LogType_Error, "TerrainData is missing splat texture 0.");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    SplatDatabase& splats = SmallSplats(data);
    Texture2D& blue = SolidTexture(objects, ColorRGBA32(0, 0, 255, 255));
    TestLogCapture log;
    splats.SetSplatPrototypes(Layers({ Layer(nullptr), Layer(&blue) }));
    const std::vector<std::string> messages = log.Messages();
    // The message is searched for among all the captured ones, so the test does not depend on how
    // often it is logged or on what else is logged beside it.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "TerrainData is missing splat texture 0."), messages.end());
    // Layer 0 (missing) has all the weight: white, as near as the byte blend of 255 gives.
    for (ColorRGBA32 texel : Pixels(*splats.GetBasemap()))
        ASSERT_TRUE(SameColor(texel, ColorRGBA32(255, 255, 255, 255), 1));
}

TEST(SplatDatabase, SmoothnessFillsTheAlphaOfTexturesWithoutOneClampedFirst)
{
    struct Case { float smoothness; int alpha; };
    // The smoothness is clamped to 0..1 and then scaled and truncated: 0.5 × 255 = 127.5 becomes
    // 127, 2 counts as 1 and gives 255, and -1 counts as 0.
    const Case kCases[] = { { 0.5f, 127 }, { 2.0f, 255 }, { -1.0f, 0 } };
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
        // RGB24 has no alpha channel, so the smoothness is used in its place. The 255 in the fill
        // colour must not show up in the base map's alpha.
        Texture2D& grey = SolidTexture(objects, ColorRGBA32(128, 128, 128, 255), kTexFormatRGB24);
        splats.SetSplatPrototypes(Layers({ Layer(&grey, c.smoothness) }));
        // Weight 255 takes each byte through (c × 255) >> 8.
        const int expected = (c.alpha * 255) >> 8;
        for (ColorRGBA32 texel : Pixels(*splats.GetBasemap()))
            ASSERT_EQ(int(texel.a), expected) << c.smoothness;
    }
}

// Each white layer at full weight adds (255 × 255) >> 8 = 254, so two of them reach 508, more than
// a byte holds. The result must stop at 255; a carry would spill into the neighbouring channel.
// Tolerance 0 matters here, because a single layer alone would give 254.
TEST(SplatDatabase, WeightsSummingPastOneSaturateInsteadOfCarryingIntoTheNextChannel)
{
    TerrainTestObjects objects;
    SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
    Texture2D& white = SolidTexture(objects, ColorRGBA32(255, 255, 255, 255));
    splats.SetSplatPrototypes(Layers({ Layer(&white), Layer(&white) }));
    std::vector<float> full(16 * 16 * 2, 1.0f);
    splats.SetAlphamaps(0, 0, 16, 16, full.data());
    // SetAlphamaps only marks the base map dirty, so without this call the texels checked below
    // would still be those from SetSplatPrototypes.
    splats.RecalculateBasemapIfDirty();
    for (ColorRGBA32 texel : Pixels(*splats.GetBasemap()))
        ASSERT_TRUE(SameColor(texel, ColorRGBA32(255, 255, 255, 255), 0)) << int(texel.r) << " " << int(texel.g);
}

// Half red, half black sRGB layers: a gamma project sums the bytes (half of 255), a
// linear one sums in linear space and takes the sum back to gamma (sqrt(1/2) of 255).
TEST(SplatDatabase, SRGBLayersBlendInTheProjectsColourSpace)
{
    TerrainTestObjects objects;
    PlayerSettings* player = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    player->Reset();
    objects.Keep(player);
    // The active colour space is read from the player settings in this manager slot, so the object
    // has to be in place before GetActiveColorSpace is asked. The slot is emptied at the end of
    // the test because the settings object belongs to objects.
    SetManagerPtrInContext(kPlayerSettingsSlot, player);
    // The graphics caps are global, so a full copy is taken here and put back after the loop. sRGB
    // support is switched on so that the linear case can become the active colour space, which the
    // assertion in the loop confirms.
    const GraphicsCaps caps = gGraphicsCaps;
    gGraphicsCaps.hasSRGBReadWrite = true;
    struct Case { ColorSpace colorSpace; int red; };
    const Case kCases[] = { { kGammaColorSpace, 127 }, { kLinearColorSpace, 180 } };
    for (const Case& c : kCases)
    {
        player->SetDesiredColorSpace(c.colorSpace);
        ASSERT_EQ(GetActiveColorSpace(), int(c.colorSpace));
        SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
        Texture2D& red = SolidTexture(objects, ColorRGBA32(255, 0, 0, 255));
        Texture2D& black = SolidTexture(objects, ColorRGBA32(0, 0, 0, 255));
        // The textures must be marked as sRGB before they become layers, since SetSplatPrototypes
        // already blends a base map from them.
        red.SetStoredColorSpace(kTexColorSpaceSRGB);
        black.SetStoredColorSpace(kTexColorSpaceSRGB);
        splats.SetSplatPrototypes(Layers({ Layer(&red), Layer(&black) }));
        std::vector<float> half(16 * 16 * 2, 0.5f);
        splats.SetAlphamaps(0, 0, 16, 16, half.data());
        splats.RecalculateBasemapIfDirty();
        for (ColorRGBA32 texel : Pixels(*splats.GetBasemap()))
            ASSERT_TRUE(SameColor(texel, ColorRGBA32(uint8_t(c.red), 0, 0, texel.a), 2)) << int(c.colorSpace) << ": " << int(texel.r);
    }
    gGraphicsCaps = caps;
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
}

TEST(SplatDatabase, AWriteMarksTheBaseMapDirtyAndOnlyTheDirtyRecalculationShowsIt)
{
    TerrainTestObjects objects;
    SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
    Texture2D& red = SolidTexture(objects, ColorRGBA32(255, 0, 0, 255));
    Texture2D& green = SolidTexture(objects, ColorRGBA32(0, 255, 0, 255));
    splats.SetSplatPrototypes(Layers({ Layer(&red), Layer(&green) }));
    ASSERT_FALSE(splats.IsBaseMapDirty());
    std::vector<float> greenEverywhere(16 * 16 * 2);
    // Weights are interleaved by layer, so index 2t + 1 is layer 1 at texel t. The layer 0 entries
    // keep the zeros the vector was created with.
    for (size_t t = 0; t < 16 * 16; ++t)
        greenEverywhere[2 * t + 1] = 1.0f;
    splats.SetAlphamaps(0, 0, 16, 16, greenEverywhere.data());
    EXPECT_TRUE(splats.IsBaseMapDirty());
    // The base map is stale on purpose at this point. It shows 254 and not 255 because a full
    // weight takes each byte through (255 × 255) >> 8.
    EXPECT_TRUE(SameColor(Pixels(*splats.GetBasemap())[0], ColorRGBA32(254, 0, 0, 254), 1)) << "still red";
    splats.RecalculateBasemapIfDirty();
    EXPECT_FALSE(splats.IsBaseMapDirty());
    EXPECT_TRUE(SameColor(Pixels(*splats.GetBasemap())[0], ColorRGBA32(0, 254, 0, 254), 1)) << "green now";
}

TEST(SplatDatabase, TheSpecularMapBlendsTheLayersMetallicOrSpecularValues)
{
    TerrainTestObjects objects;
    SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
    Texture2D& white = SolidTexture(objects, ColorRGBA32(255, 255, 255, 255));
    splats.SetSplatPrototypes(Layers({ Layer(&white, 0, Vector4f(1, 0.5f, 0, 0.2f)) }));
    // The metallic value is rounded to a byte and then weighted: 0.2 gives 51, and (51 × 255) >> 8
    // = 50. In metallic mode that one number fills red, green and blue.
    const int metallic = (int(0.2f * 255 + 0.5f) * 255) >> 8;
    EXPECT_TRUE(SameColor(Pixels(*splats.GetSpecularMetallicMap())[0], ColorRGBA32(metallic, metallic, metallic, 254), 0));
    // Metallic mode is the starting state. Leaving it changes what the specular map stores, so the
    // base map becomes dirty and both maps are made again by the next recalculation.
    splats.SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(splats.IsBaseMapDirty());
    splats.RecalculateBasemapIfDirty();
    // Now the specular colour (1, 0.5, 0) is stored instead: 1 gives 254, 0.5 rounds to 128 and is
    // weighted to 127, and 0 stays 0.
    EXPECT_TRUE(SameColor(Pixels(*splats.GetSpecularMetallicMap())[0], ColorRGBA32(254, (128 * 255) >> 8, 0, 254), 0));
}

TEST(SplatDatabase, TheLoadingThreadComputesTheMapsAndTheMainThreadGivesThemIdentities)
{
    // A clash between the two threads depends on timing, so the whole sequence is repeated with
    // fresh objects in each round.
    for (int round = 0; round < 20; ++round)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        SplatDatabase& splats = SmallSplats(data);
        AddRedLayer(objects, splats);
        // Other objects made meanwhile on the main thread contend for the same ID map.
        std::thread loader([&] { data.AwakeFromLoadThreaded(); });
        for (int i = 0; i < 50; ++i)
            SolidTexture(objects, ColorRGBA32(1, 2, 3, 4), kTexFormatRGBA32, 4);
        // The join comes before any look at the database, so the main thread never reads the maps
        // while they are being computed.
        loader.join();
        ASSERT_TRUE(splats.DidCreateOnLoadingThread());
        EXPECT_EQ(splats.GetSpecularMetallicMap(), nullptr) << "no identity before the main thread's awake";
        // This is the second half of the load: it takes over the maps the loader left behind,
        // clears the created-on-loading-thread flag and makes them available through the getters.
        data.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_FALSE(splats.DidCreateOnLoadingThread());
        Texture2D* base = splats.GetBasemap();
        ASSERT_NE(base, nullptr);
        EXPECT_NE(base->GetInstanceID(), 0);
        EXPECT_EQ(base->GetHideFlags(), 61);
        EXPECT_EQ(base->GetWrapMode(), 1);
        EXPECT_TRUE(SameColor(Pixels(*base)[5], ColorRGBA32(254, 0, 0, 254), 1));
    }
}

namespace
{
    // The loading thread waits after its first texture lookup until let go.
    std::atomic<int> s_Lookups{0};
    std::atomic<bool> s_LetGo{true};
    // fetch_add returns the old count, so only the first lookup sees 0 and waits here, and later
    // ones pass straight through. The raised counter also tells the main thread that the first
    // texture has been found.
    void WaitAfterFirstLookup()
    {
        if (s_Lookups.fetch_add(1) == 0)
            while (!s_LetGo.load())
                std::this_thread::yield();
    }
}

// A splat texture the running scene already uses, which a script rewrites or destroys
// while the loading thread is held just after finding it: the base map still blends the
// pixels the loading thread found.
TEST(SplatDatabase, TheLoadingThreadBlendsALayerAsItFoundItWhateverTheSceneDoesMeanwhile)
{
    struct Case { const char* what; bool destroy; };
    const Case kCases[] = { { "rewritten", false }, { "destroyed", true } };
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        SplatDatabase& splats = SmallSplats(data);
        Texture2D& red = AddRedLayer(objects, splats);
        // The counter and the flag are set before the hook is installed, and the hook before the
        // thread starts, so the loader's first lookup is certain to be held.
        s_Lookups = 0;
        s_LetGo = false;
        LoadingThreadTextures::s_AfterLookupForTests = &WaitAfterFirstLookup;
        std::thread loader([&] { data.AwakeFromLoadThreaded(); });
        // The scene change must not happen until the loader has found the texture. Changing it
        // earlier would test an ordinary load of a blue or missing layer.
        while (s_Lookups.load() == 0)
            std::this_thread::yield();
        if (c.destroy)
            objects.Destroy(&red);
        else
        {
            // 64 pixels cover the whole 8 × 8 texture, so any use of the rewritten data would show
            // as blue in the base map.
            std::vector<ColorRGBA32> blue(64, ColorRGBA32(0, 0, 255, 255));
            red.SetPixels32(0, blue.data(), int(blue.size()));
        }
        // The loader has to be released before the join, or both threads would wait for each
        // other. The hook is removed only after the join, when no lookup can still be calling it.
        s_LetGo = true;
        loader.join();
        LoadingThreadTextures::s_AfterLookupForTests = nullptr;
        ASSERT_TRUE(splats.DidCreateOnLoadingThread()) << c.what;
        data.AwakeFromLoad(kDefaultAwakeFromLoad);
        Texture2D* base = splats.GetBasemap();
        ASSERT_NE(base, nullptr) << c.what;
        for (ColorRGBA32 texel : Pixels(*base))
            ASSERT_TRUE(SameColor(texel, ColorRGBA32(254, 0, 0, 254), 1)) << c.what;
    }
}

TEST(SplatDatabase, ABaseMapThatCannotBeMadeIsReportedAndStaysDirty)
{
    ExpectLogged provoked1(LogType_Error, "Unable to create base map");
    TerrainTestObjects objects;
    SplatDatabase& splats = objects.NewTerrainData().GetSplatDatabase();
    // A base map side of 0 is what makes the creation fail. The alphamap size is an ordinary one,
    // so the single logged message comes from the base map.
    splats.Init(16, 0);
    TestLogCapture log;
    splats.RecalculateBasemap(false);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Unable to create base map" });
    EXPECT_TRUE(splats.IsBaseMapDirty());
    EXPECT_EQ(splats.GetBasemap(), nullptr);
}

// Alphamaps the terrain data made at run time are its own: they go with it, one terrain
// data after another (a game that makes terrains keeps nothing of the gone ones).
TEST(SplatDatabase, RunTimeAlphamapsGoWithTheirTerrainData)
{
    // The IDs are kept outside the inner scope so that they outlive the terrain data. When that
    // scope closes, TerrainTestObjects is destroyed and the lookups below must find nothing.
    std::vector<int> alphamaps;
    {
        TerrainTestObjects objects;
        SplatDatabase& splats = SmallSplats(objects.NewTerrainData());
        Texture2D& white = SolidTexture(objects, ColorRGBA32(255, 255, 255, 255));
        splats.SetSplatPrototypes(Layers({Layer(&white), Layer(&white), Layer(&white), Layer(&white), Layer(&white)}));
        ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
        for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        {
            ASSERT_NE(splats.GetAlphaTexture(i), nullptr);
            // The maps are not persistent, meaning they are not backed by a file, so their terrain
            // data is what has to end their life.
            EXPECT_FALSE(splats.GetAlphaTexture(i)->IsPersistent());
            alphamaps.push_back(splats.GetAlphaTexture(i)->GetInstanceID());
        }
    }
    for (int id : alphamaps)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "alphamap " << id;
}
