// The terrain data calls as scripts make them: a new asset, region and index checks,
// tree edits that may not move a tree, detail layers, and a terrain a script paints
// that survives its stored form and shows its layers in the base map.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// These cases take no arguments. Paint, which needs two textures and returns a wrapper, is invoked
// directly instead.
std::string Case(const char* name)
{
    MonoObject* result = InvokeScriptCase("TerrainDataBindingCases", name, nullptr, 0);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// Gives an 8 by 8 texture whose mip level 0 is one colour: the 64 pixels are 8 * 8, and the count
// passed to SetPixels32 must agree with the vector. The caller destroys the texture.
Texture2D& Solid(ColorRGBA32 color)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureInitMipMap, 1);
    std::vector<ColorRGBA32> pixels(64, color);
    texture->SetPixels32(0, pixels.data(), 64);
    return *texture;
}

// Allows each channel to be off by one step, so that rounding while the base map is drawn does not
// fail the test: 30 against 29 passes, 30 against 28 does not.
bool Near(ColorRGBA32 a, ColorRGBA32 b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 && std::abs(a.a - b.a) <= 1;
}
}

TEST(TerrainDataBindings, ANewTerrainDataIsAFlat33By33Heightmap)
{
    EXPECT_EQ(Case("NewData"), "33 33 33x33 0");
}

TEST(TerrainDataBindings, RegionsOutsideTheHeightmapRaiseBeforeTheReceiverIsTested)
{
    // Both calls report the region. If the receiver were looked at first, its own exception would
    // stand in one of these places.
    EXPECT_EQ(Case("HeightsOutOfBounds"), "ArgumentException:Trying to access out-of-bounds terrain height information. | "
                                          "ArgumentException:Trying to access out-of-bounds terrain height information.");
}

TEST(TerrainDataBindings, AlphamapRegionsAndResolutionsAgree)
{
    // Its three layers have no texture: the base map made at each new resolution names them.
    ExpectLogged layer0(LogType_Error, "TerrainData is missing splat texture 0.");
    ExpectLogged layer1(LogType_Error, "TerrainData is missing splat texture 1.");
    ExpectLogged layer2(LogType_Error, "TerrainData is missing splat texture 2.");
    // The first array has no texels but still has 3 as its last dimension, one entry for each
    // layer. The closing 16 16 16 3 shows the resolution and the layer count agreeing.
    EXPECT_EQ(Case("Alphamaps"), "0x0x3 ArgumentException:Invalid argument for GetAlphaMaps 16 16 16 3");
}

TEST(TerrainDataBindings, ATreeKeepsItsPrototypeAndPositionButNotItsScale)
{
    BindingLogCapture log;
    // Both expectations are set up before the script runs, because the messages are logged during
    // its edits.
    ExpectLogged provoked1(LogType_Error, "A tree couldn't be loaded because the prefab is missing.", 2);
    ExpectLogged provoked2(LogType_Error, "Tree removed: invalid prototype 0", 1);
    // Each exception is written as its type, a colon and its message. Of the two null references
    // one names the element and the other does not, so the text tells them apart.
    EXPECT_EQ(Case("TreeEdits"), "1 ArgumentException:Cannot change the tree prototype. ArgumentException:Cannot change the tree position. 3 "
                                 "IndexOutOfRangeException:index NullReferenceException:(null) NullReferenceException:Element 0 is null 0 0");
}

TEST(TerrainDataBindings, DetailLayersClampTheirDensitiesAndPrototypesComeBackAsSet)
{
    // The 255 and the 0 are the two ends that densities are clamped to.
    EXPECT_EQ(Case("Details"), "64 64 64 255 0 7 1:1 3");
}

TEST(TerrainDataBindings, AScriptPaintedTerrainSurvivesItsStoredFormAndShowsItsLayersInTheBaseMap)
{
    Texture2D& red = Solid(ColorRGBA32(200, 30, 10, 255));
    Texture2D& blue = Solid(ColorRGBA32(20, 40, 220, 255));
    // The order decides the layers: red becomes layer 0 and blue layer 1, which the base map check
    // relies on.
    void* arguments[2] = { Scripting::ScriptingWrapperFor(&red), Scripting::ScriptingWrapperFor(&blue) };
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "A tree couldn't be loaded because the prefab is missing.", 1);
    // Paint returns the wrapper of the terrain data it made, not a string, so Case cannot be used
    // here.
    MonoObject* wrapper = InvokeScriptCase("TerrainDataBindingCases", "Paint", arguments, 2);
    ASSERT_NE(wrapper, nullptr);
    TerrainData* painted = static_cast<TerrainData*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    ASSERT_NE(painted, nullptr);

    // The base map: layer 0's colour on the left half, layer 1's on the right, once the
    // dirty map is made again as the terrain manager does before it draws.
    painted->GetSplatDatabase().RecalculateBasemapIfDirty();
    Texture2D* base = painted->GetSplatDatabase().GetBasemap();
    ASSERT_NE(base, nullptr);
    // The width is checked before the pixels are read, since the buffer and the loops below are
    // sized for 32 by 32.
    ASSERT_EQ(base->GetDataWidth(), 32);
    std::vector<ColorRGBA32> pixels(32 * 32);
    ASSERT_TRUE(base->GetPixels32(0, pixels.data(), 32 * 32));
    // A full weight of 255 followed by a shift of 8 divides by 256 and so loses a little: 200 *
    // 255 = 51000 gives 199, 30 gives 29 and 10 gives 9. Alpha goes the same way, as 255 * 255 =
    // 65025 gives 254.
    const ColorRGBA32 left((200 * 255) >> 8, (30 * 255) >> 8, (10 * 255) >> 8, 254), right((20 * 255) >> 8, (40 * 255) >> 8, (220 * 255) >> 8, 254);
    // Columns 0 to 15 belong to layer 0 and 16 to 31 to layer 1. The two columns at the seam are
    // checked as well, so a blend between the layers would fail.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_TRUE(Near(pixels[y * 32 + x], x < 16 ? left : right)) << x << ", " << y << ": " << int(pixels[y * 32 + x].r);

    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // The painted terrain is written to bytes and read into a second object. The first one stays
    // alive because everything below compares the two.
    WriteObjectToVector(*painted, &stored, 0);
    TerrainData* reloaded = static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ReadObjectFromVector(reloaded, stored, 0);

    const dynamic_array<TreeInstance>& trees = painted->GetTreeDatabase().GetInstances();
    const dynamic_array<TreeInstance>& treesBack = reloaded->GetTreeDatabase().GetInstances();
    // Both sizes are fixed at 100 before the loop, which indexes the two arrays with the same i.
    ASSERT_EQ(trees.size(), 100u);
    ASSERT_EQ(treesBack.size(), 100u);
    // The comparison is bitwise over the first 36 bytes of each tree, so even a rounding
    // difference in a float would show.
    for (size_t i = 0; i < trees.size(); ++i)
        ASSERT_EQ(std::memcmp(&trees[i], &treesBack[i], 36), 0) << i;

    const SplatDatabase& splats = painted->GetSplatDatabase();
    const SplatDatabase& splatsBack = reloaded->GetSplatDatabase();
    ASSERT_EQ(splatsBack.GetSplatPrototypes().size(), 2u);
    // Textures are compared by instance ID: the stored form must refer to the same objects, not to
    // copies with equal pixels.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(splatsBack.GetSplatPrototypes()[i].texture.GetInstanceID(), splats.GetSplatPrototypes()[i].texture.GetInstanceID());
    // One alpha texture is enough for the two layers.
    ASSERT_EQ(splatsBack.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(splatsBack.GetAlphaTextures()[0].GetInstanceID(), splats.GetAlphaTextures()[0].GetInstanceID());
    EXPECT_EQ(splatsBack.GetAlphamapResolution(), 16);
    EXPECT_EQ(splatsBack.GetBaseMapResolution(), 32);

    DetailDatabase& details = painted->GetDetailDatabase();
    DetailDatabase& detailsBack = reloaded->GetDetailDatabase();
    ASSERT_EQ(detailsBack.GetResolution(), 32);
    ASSERT_EQ(detailsBack.GetPatches().size(), details.GetPatches().size());
    for (size_t i = 0; i < details.GetPatches().size(); ++i)
    {
        const DetailPatch& a = details.GetPatches()[i];
        const DetailPatch& b = detailsBack.GetPatches()[i];
        // The sizes must match before std::equal runs, because that form reads as many elements
        // from the second range as the first one has.
        ASSERT_EQ(a.layerIndices.size(), b.layerIndices.size()) << i;
        ASSERT_EQ(a.numberOfObjects.size(), b.numberOfObjects.size()) << i;
        EXPECT_TRUE(std::equal(a.numberOfObjects.begin(), a.numberOfObjects.end(), b.numberOfObjects.begin())) << i;
    }
    // Minus one cannot be a right answer, as the expected values run from 0 to 3, so a cell that
    // GetLayer left unwritten fails. At x = 3, y = 2 the script painted 5 % 4 = 1.
    std::vector<int> densities(32 * 32, -1);
    detailsBack.GetLayer(0, 0, 32, 32, 0, densities.data());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(densities[y * 32 + x], (x + y) % 4) << x << ", " << y;

    // The two terrain datas go before the textures their layers refer to.
    DestroySingleObject(reloaded);
    DestroySingleObject(painted);
    DestroySingleObject(&red);
    DestroySingleObject(&blue);
}
