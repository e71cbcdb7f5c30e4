/*
 * Checks how a sprite builds its mesh, bounds and texture coordinates, and how these survive being
 * stored, loaded and reloaded. Most tests take a texture from the base fixture and a sprite from
 * NewSprite, call Initialize, and then compare the render data with values worked out from the
 * rectangle, pivot and pixels per unit. Texture coordinates are derived data: a stored sprite
 * comes back marked dirty, and AwakeFromLoad validates the mesh and fills them in. Tests that
 * damage a sprite therefore write it, read it into a second sprite and wake that one. The last
 * test works on static texture state and puts back the hook it replaces.
 */
#include <gtest/gtest.h>
#include <limits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TypeTreeOutline.h"

namespace
{
class SpriteTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The sprites go before the base fixture's own teardown, as they refer to textures
        // obtained from that fixture.
        for (Sprite* sprite : m_Sprites)
            DestroySingleObject(sprite);
        TextureTest::TearDown();
    }
    // Produces an empty sprite that has been reset and woken but has no texture or mesh yet. The
    // fixture keeps the pointer and destroys the sprite, so a test may ask for several and must
    // not delete them.
    Sprite& NewSprite()
    {
        Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        sprite->Reset();
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Sprites.push_back(sprite);
        return *sprite;
    }
    std::vector<Sprite*> m_Sprites;
};
}

TEST_F(SpriteTest, QuadSpriteCornersBoundsAndPivot)
{
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    Sprite& sprite = NewSprite();
    sprite.Initialize(&texture, Rectf(10, 20, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    // The offset is the pivot's distance from the rectangle's middle in pixels: none for a pivot
    // of 0.5, and (0 - 0.5) * 64 = -32 and (0 - 0.5) * 32 = -16 for the corner pivot further down.
    EXPECT_EQ(Vector2f(0, 0), sprite.GetOffset());
    const SpriteRenderData& rd = sprite.GetRenderData();
    ASSERT_EQ(4u, rd.vertices.size());
    EXPECT_FLOAT_EQ(-0.32f, rd.vertices[0].pos.x);
    EXPECT_FLOAT_EQ(0.16f, rd.vertices[0].pos.y);
    EXPECT_FLOAT_EQ(0.32f, rd.vertices[3].pos.x);
    EXPECT_FLOAT_EQ(-0.16f, rd.vertices[3].pos.y);
    AABB bounds = sprite.GetBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.GetCenter());
    EXPECT_FLOAT_EQ(0.32f, bounds.GetExtent().x);
    EXPECT_FLOAT_EQ(0.16f, bounds.GetExtent().y);
    // The mesh is flat, yet its bounds are expected to reach 0.1 to either side in depth.
    EXPECT_FLOAT_EQ(0.1f, bounds.GetExtent().z);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), sprite.GetPadding());
    EXPECT_EQ(Rectf(10, 20, 64, 32), rd.textureRect);

    // Initialising the same sprite again replaces the earlier result. With the pivot in the lower
    // left corner the mesh runs from 0 to 0.64 and from 0 to 0.32, which puts the centre of the
    // bounds at (0.32, 0.16).
    sprite.Initialize(&texture, Rectf(10, 20, 64, 32), Vector2f(0, 0), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Vector2f(-32, -16), sprite.GetOffset());
    EXPECT_FLOAT_EQ(0.32f, sprite.GetBounds().GetCenter().x);
    EXPECT_FLOAT_EQ(0.16f, sprite.GetBounds().GetCenter().y);
}

TEST_F(SpriteTest, OuterAndInnerUVs)
{
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    Sprite& sprite = NewSprite();
    // Without a texture there is nothing to divide by, and the full 0 to 1 range is the expected
    // answer.
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite.GetOuterUVs());
    sprite.Initialize(&texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(16, 8, 16, 8));
    // The outer edge is the rectangle over the texture size: 64 / 256 and 32 / 128 are both 0.25.
    EXPECT_EQ(Vector4f(0, 0, 0.25f, 0.25f), sprite.GetOuterUVs());
    // The border moves each edge inwards: 16 / 256 = 0.0625 on the left and (64 - 16) / 256 =
    // 0.1875 on the right, with 8 / 128 and (32 - 8) / 128 giving the same numbers vertically.
    EXPECT_EQ(Vector4f(0.0625f, 0.0625f, 0.1875f, 0.1875f), sprite.GetInnerUVs());
}

TEST_F(SpriteTest, TightRequestBelowThirtyTwoPixelsFallsBackToAQuadKeepingTheMeshTypeBit)
{
    Texture2D& texture = NewTexture(64, 64, kTexFormatRGBA32);
    std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
    // An opaque block of 10 by 20 pixels on a transparent ground, which gives a tight mesh
    // something smaller than the rectangle to follow.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 20; ++x)
            pixels[y * 64 + x] = ColorRGBA32(255, 255, 255, 255);
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    Sprite& sprite = NewSprite();
    // One side of 31 is enough for the fallback, although the other is 64. The result is the plain
    // quad over the whole rectangle, while script access is still reported as for a tight sprite.
    sprite.Initialize(&texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0));
    EXPECT_EQ(4u, sprite.GetRenderData().vertices.size());
    EXPECT_EQ(6u, sprite.GetRenderData().indices.size());
    EXPECT_TRUE(sprite.CanAccessFromScript());
    EXPECT_EQ(Rectf(0, 0, 31, 64), sprite.GetRenderData().textureRect);

    // At exactly 32 by 32 the tight path is taken. The texture rectangle no longer equals the
    // requested one, which shows that the mesh was built from the pixels.
    sprite.Initialize(&texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(sprite.CanAccessFromScript());
    EXPECT_NE(Rectf(0, 0, 32, 32), sprite.GetRenderData().textureRect);
    // The vertex count depends on the tracing, so the check asks just for the least that can form
    // a triangle.
    EXPECT_GE(sprite.GetRenderData().vertices.size(), 3u);
}

TEST_F(SpriteTest, OverrideGeometryChecksInOrder)
{
    ExpectLogged provoked1(LogType_Error, "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3,");
    ExpectLogged provoked2(LogType_Error, "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.");
    ExpectLogged provoked3(LogType_Error, "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.");
    ExpectLogged provoked4(LogType_Error, "Vertex array is too large. A sprite mesh may not have more than");
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    Sprite& sprite = NewSprite();
    sprite.Initialize(&texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0));
    // One vertex more than the 65535 allowed. The points all lie inside the rectangle, so the
    // count is the one thing wrong with them.
    std::vector<Vector2f> many(65536, Vector2f(1, 1));
    const uint16_t tri[4] = { 0, 1, 2, 3 };
    // Index 3 is the first one out of range for three vertices.
    const uint16_t bad[3] = { 0, 1, 3 };
    // Two of these points lie on the right and top edges, so the edges count as inside; the other
    // set differs by a mere 0.001 to the left.
    const Vector2f inside[3] = { Vector2f(0, 0), Vector2f(64, 0), Vector2f(32, 32) };
    const Vector2f outside[3] = { Vector2f(-0.001f, 0), Vector2f(64, 0), Vector2f(32, 32) };
    TestLogCapture log;
    EXPECT_FALSE(sprite.OverrideGeometry(many.data(), 65536, tri, 3));
    EXPECT_TRUE(sprite.OverrideGeometry(many.data(), 65535, tri, 3));
    // These indices are out of range as well, but the message expected is the one about the
    // multiple of 3, which pins the count check ahead of the range check.
    EXPECT_FALSE(sprite.OverrideGeometry(inside, 3, bad, 4));
    EXPECT_FALSE(sprite.OverrideGeometry(inside, 3, bad, 3));
    EXPECT_FALSE(sprite.OverrideGeometry(outside, 3, tri, 3));
    EXPECT_TRUE(sprite.OverrideGeometry(inside, 3, tri, 3));
    const std::vector<std::string> expected = {
        "Vertex array is too large. A sprite mesh may not have more than 65535 vertices.",
        "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.",
        "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3.",
        "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 32.000000).",
    };
    // Comparing the complete list also proves that the two accepted calls logged nothing.
    EXPECT_EQ(expected, log.Messages());
    ASSERT_EQ(3u, sprite.GetRenderData().vertices.size());
    // Vertex 1 was given at x = 64 in a texture 256 wide, hence 64 / 256 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, sprite.GetRenderData().vertices[1].uv.x);
}

TEST_F(SpriteTest, StoredSpriteRoundTripsAndGetsUVsOnLoad)
{
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    Sprite& source = NewSprite();
    // The border's four parts differ and the extrude is not zero, so swapped or skipped fields
    // would show up in the copy.
    source.Initialize(&texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 2, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
    const TextureBytes bytes = Write(source);
    Sprite& copy = NewSprite();
    Read(copy, bytes);
    // Reading brings back positions and indices but no texture coordinates. The dirty mark says
    // they are still owed, and AwakeFromLoad settles it.
    EXPECT_TRUE(copy.GetRenderData().IsDirty());
    copy.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(copy.GetRenderData().IsDirty());
    EXPECT_EQ(Rectf(0, 0, 64, 32), copy.GetRect());
    EXPECT_EQ(Vector4f(1, 2, 3, 4), copy.GetBorder());
    EXPECT_EQ(2u, copy.GetExtrude());
    ASSERT_EQ(4u, copy.GetRenderData().vertices.size());
    EXPECT_FLOAT_EQ(0.25f, copy.GetRenderData().vertices[1].uv.x);
    EXPECT_EQ(6u, copy.GetRenderData().indices.size());
    // After a reload the coordinates wait for the next unforced calculation.
    Sprite::ReloadAll();
    EXPECT_TRUE(copy.GetRenderData().IsDirty());
}

TEST_F(SpriteTest, StoredMeshIndexingPastItsVerticesOrOutsideItsTextureIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Sprite '' has a rectangle outside its texture; its mesh is dropped.");
    ExpectLogged provoked2(LogType_Error, "Sprite '' has triangle indices beyond its 4 vertices; its mesh is dropped.");
    Texture2D& texture = NewTexture(64, 32, kTexFormatRGBA32);
    // Comparisons with NaN are false, so a bounds test that merely asks whether a value is too
    // large would let one through. It is tried both as a position and as a size.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A case has a single fault: either index 4 with a good rectangle, or a bad rectangle with 3,
    // the value the last index has anyway. The width of 65 is one pixel more than the texture has.
    struct Case { Rectf rect; uint16_t index; } cases[] = { { Rectf(0, 0, 64, 32), 4 }, { Rectf(0, 0, 65, 32), 3 }, { Rectf(nan, 0, 64, 32), 3 },
                                                            { Rectf(0, 0, 64, nan), 3 } };
    for (const Case& c : cases)
    {
        Sprite& source = NewSprite();
        source.Initialize(&texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
        // The damage is done to the render data after Initialize, because Initialize would build a
        // valid mesh again.
        source.GetRenderData().indices[5] = c.index;
        source.GetRenderData().textureRect = c.rect;
        const TextureBytes bytes = Write(source);
        Sprite& copy = NewSprite();
        Read(copy, bytes);
        // The capture starts after the read, so the one message counted below has to come from
        // AwakeFromLoad.
        TestLogCapture log;
        copy.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(copy.GetRenderData().vertices.empty());
        EXPECT_TRUE(copy.GetRenderData().indices.empty());
        EXPECT_EQ(1u, log.Messages().size());
    }
}

TEST_F(SpriteTest, StoredLayoutNamesItsFieldsInOrder)
{
    Sprite& sprite = NewSprite();
    TypeTree tree;
    GenerateTypeTree(sprite, tree, 0);
    const std::string outline = TypeTreeOutline(tree);
    const char* kInOrder[] = { "  m_Name string", "  m_Rect Rectf", "  m_Offset Vector2f 0x200000", "  m_Border Vector4f 0x200000",
                               "  m_PixelsToUnits float", "  m_Extrude unsigned int", "  m_RD SpriteRenderData",
                               "    texture PPtr<Texture2D>", "    vertices vector", "        data SpriteVertex",
                               "          pos Vector3f 0x200000", "    indices vector", "        data UInt16",
                               "    textureRect Rectf", "    textureRectOffset Vector2f 0x200000", "    settingsRaw unsigned int",
                               "    uvTransform Vector4f 0x200000" };
    // Searching from the previous match is what checks the order, since a field stored too early
    // is no longer found. After a miss the position stays put, so the remaining names are still
    // looked for.
    size_t at = 0;
    for (const char* node : kInOrder)
    {
        const size_t found = outline.find(node, at);
        EXPECT_NE(std::string::npos, found) << node << "\n" << outline;
        if (found != std::string::npos)
            at = found;
    }
    // The coordinate must not be part of the stored vertex, as it is recalculated on load.
    EXPECT_EQ(std::string::npos, outline.find(" uv Vector2f")) << outline;
}

TEST_F(SpriteTest, OutlineIsTracedAroundThePivotInUnits)
{
    Texture2D& texture = NewTexture(64, 64, kTexFormatRGBA32);
    std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    Sprite& sprite = NewSprite();
    sprite.Initialize(&texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    // The list starts with two paths in it, so finding it empty afterwards shows that old contents
    // are cleared even when nothing is traced.
    SpriteOutlinePaths paths(2);
    sprite.GenerateOutline(0.25f, 200, true, paths, 0);
    EXPECT_TRUE(paths.empty());

    // The block spans pixels 16 to 47, which is 16 pixels to either side of the centre at 32. At
    // 32 pixels per unit that is half a unit.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            pixels[y * 64 + x] = ColorRGBA32(0, 0, 0, 255);
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    sprite.GenerateOutline(0.25f, 200, true, paths, -1);
    ASSERT_EQ(1u, paths.size());
    // Two pixels of growth and half a pixel of tolerance make 2.5 / 32 = 0.078, so no coordinate
    // may be further out than about 0.578.
    for (const Vector2f& p : paths[0])
    {
        // The 32-pixel block around the centre is ±0.5 units, grown and pushed by a pixel each.
        EXPECT_LE(std::fabs(p.x), 0.5f + 2.5f / 32.0f);
        EXPECT_LE(std::fabs(p.y), 0.5f + 2.5f / 32.0f);
    }
}

namespace
{
    // A vertex as files of the first version stored it.
    struct StoredFirstVersionVertex
    {
        Vector3f pos;
        Vector2f uv;
        // Reports the same type name as the real vertex, so the tree generated from this struct
        // describes a SpriteVertex and not some unrelated type.
        static const char* GetTypeString() { return "SpriteVertex"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the generated tree, where the reader of the current vertex can
            // tell the old layout by it.
            transfer.SetVersion(1);
            transfer.Transfer(pos, "pos");
            transfer.Transfer(uv, "uv");
        }
    };
}

TEST(SpriteVertexStoredForm, FirstVersionVerticesKeepTheirTextureCoordinates)
{
    StoredFirstVersionVertex old{Vector3f(1, 2, 3), Vector2f(0.25f, 0.75f)};
    TypeTree tree(kMemTypeTree);
    GenerateTree(old, tree);
    const Bytes data = WriteStream<false>(old);
    // The nines stand for a coordinate that has not been read: here they must be overwritten,
    // while in the second half they must survive.
    SpriteVertex vertex{Vector3f(0, 0, 0), Vector2f(9, 9)};
    ASSERT_TRUE(SafeRead(vertex, tree, data));
    EXPECT_EQ(vertex.pos, Vector3f(1, 2, 3));
    EXPECT_EQ(vertex.uv, Vector2f(0.25f, 0.75f));

    // The current form holds the position only; the coordinate is left to be derived.
    SpriteVertex current{Vector3f(4, 5, 6), Vector2f(0.5f, 0.5f)};
    TypeTree currentTree(kMemTypeTree);
    GenerateTree(current, currentTree);
    const Bytes currentData = WriteStream<false>(current);
    // Three floats of 4 bytes each; a stored coordinate would make it 20.
    EXPECT_EQ(currentData.size(), 12u);
    SpriteVertex read{Vector3f(0, 0, 0), Vector2f(9, 9)};
    ASSERT_TRUE(SafeRead(read, currentTree, currentData));
    EXPECT_EQ(read.pos, Vector3f(4, 5, 6));
    EXPECT_EQ(read.uv, Vector2f(9, 9));
}

namespace
{
    // The hook is a plain function pointer and can carry no state of its own, so its calls are
    // collected in this list. The test empties it before each step it measures.
    std::vector<std::pair<bool, bool>> s_ProceduralReloads;
    void RecordProceduralReload(bool unload, bool load) { s_ProceduralReloads.push_back({ unload, load }); }
}

TEST_F(SpriteTest, AQualityLevelsTextureLimitAndADeviceReloadReachSpritesAndProceduralMaterials)
{
    Texture2D& texture = NewTexture(64, 64, kTexFormatRGBA32, kTextureInitMipMap);
    Sprite& sprite = NewSprite();
    sprite.Initialize(&texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    // The hook is static, so the one found here is kept and set again at the end for whatever runs
    // afterwards.
    const Texture::ReloadAllHook substance = Texture::GetReloadAllHook();
    Texture::SetReloadAllHook(&RecordProceduralReload);
    struct Case { const char* what; void (*run)(); std::pair<bool, bool> reload; };
    // The order matters, because setting the limit it already has does nothing: the first case
    // moves it to 1 and the second to 2. The lambdas capture nothing, which lets them convert to
    // the function pointer in Case.
    const Case kCases[] = {
        { "a new master texture limit", [] { Texture::SetMasterTextureLimit(1, true); }, { true, true } },
        { "a new limit without the texture reload", [] { Texture::SetMasterTextureLimit(2, false); }, { true, true } },
        { "the device's resource reload", [] { Texture::ReloadAll(true, true, false, true); }, { true, true } },
        { "the device's clean-up", [] { Texture::ReloadAll(true, false, true, false); }, { true, false } },
    };
    for (const Case& c : kCases)
    {
        s_ProceduralReloads.clear();
        // A forced calculation clears the dirty mark left by the previous case; without it the
        // check after the run would pass on old state.
        sprite.GetRenderData().CalculateUVs(true);
        ASSERT_FALSE(sprite.GetRenderData().IsDirty()) << c.what;
        c.run();
        EXPECT_TRUE(sprite.GetRenderData().IsDirty()) << c.what;
        // Exactly one call is expected, so a limit change that also reloads the textures must not
        // notify the hook twice.
        ASSERT_EQ(s_ProceduralReloads.size(), 1u) << c.what;
        EXPECT_EQ(s_ProceduralReloads[0], c.reload) << c.what;
    }
    s_ProceduralReloads.clear();
    // The second case left the limit at 2, so this call returns without reaching the hook even
    // though it asks for a reload.
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_TRUE(s_ProceduralReloads.empty()) << "the same limit changes nothing";
    Texture::SetReloadAllHook(substance);
    // The limit is static too and is set to 0 for later tests. The recorder has been taken out by
    // then, so this change is not recorded.
    Texture::SetMasterTextureLimit(0, false);
}
