/*
 * Checks the mesh data behind a sprite: building a quad or tight mesh, replacing its points,
 * decoding the packed settings word and computing texture coordinates. Positions are stored in
 * units around the pivot, and uvTransform maps them back to pixels, which CalculateUVs divides by
 * the texture's size. A dirty flag links these steps: it stays set while there is no texture and
 * is cleared once the coordinates are computed. The last test covers the vertex channels a sprite
 * asks for, given a shader's bindings.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"

namespace
{
// Needed by the tests that create textures. GoogleTest does not allow TEST and TEST_F in one
// suite, so it has a name different from the plain SpriteRenderData tests.
class SpriteRenderDataTest : public TextureTest
{
};

// Z is compared exactly because sprite meshes are flat, while x and y come from a division and get
// float tolerance.
void ExpectVertex(const SpriteVertex& v, float x, float y)
{
    EXPECT_FLOAT_EQ(x, v.pos.x);
    EXPECT_FLOAT_EQ(y, v.pos.y);
    EXPECT_EQ(0.0f, v.pos.z);
}
}

TEST(SpriteRenderData, NewDataIsEmptyWithIdentityTransformAndDirtyUVs)
{
    SpriteRenderData rd;
    EXPECT_TRUE(rd.vertices.empty());
    EXPECT_TRUE(rd.indices.empty());
    EXPECT_EQ(0u, rd.settingsRaw);
    EXPECT_EQ(Vector4f(1, 0, 1, 0), rd.uvTransform);
    EXPECT_TRUE(rd.IsDirty());
    // Without a texture nothing is computed and the flag stays for a later try.
    rd.GenerateQuadMesh(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1.0f);
    rd.CalculateUVs(true);
    EXPECT_TRUE(rd.IsDirty());
}

TEST(SpriteRenderData, QuadAroundTheCentreAndAroundACornerPivot)
{
    SpriteRenderData rd;
    // Half of 64x32 at 100 pixels per unit is 0.32 by 0.16. The rectangle's position does not move
    // the vertices; it shows up in the transform's offsets, 10 + 32 = 42 and 20 + 16 = 36.
    rd.GenerateQuadMesh(Rectf(10, 20, 64, 32), Vector2f(0, 0), 100.0f);
    ASSERT_EQ(4u, rd.vertices.size());
    ExpectVertex(rd.vertices[0], -0.32f, 0.16f);
    ExpectVertex(rd.vertices[1], 0.32f, 0.16f);
    ExpectVertex(rd.vertices[2], -0.32f, -0.16f);
    ExpectVertex(rd.vertices[3], 0.32f, -0.16f);
    // Two triangles share the diagonal between vertices 1 and 2, the top right and bottom left
    // corners.
    const uint16_t quad[6] = { 0, 1, 2, 2, 1, 3 };
    ASSERT_EQ(6u, rd.indices.size());
    EXPECT_TRUE(std::equal(quad, quad + 6, rd.indices.begin()));
    EXPECT_EQ(Vector4f(100.0f, 42.0f, 100.0f, 36.0f), rd.uvTransform);

    // Pivot (0, 0): the offset is minus half the size.
    rd.GenerateQuadMesh(Rectf(10, 20, 64, 32), Vector2f(-32, -16), 100.0f);
    // The pivot is now the bottom left corner, so vertex 2 lands on the origin and the opposite
    // vertex 1 at the full size.
    ExpectVertex(rd.vertices[2], 0.0f, 0.0f);
    ExpectVertex(rd.vertices[1], 0.64f, 0.32f);
}

TEST(SpriteRenderData, SettingsBitsDecode)
{
    SpriteRenderData rd;
    // Bit 0 is packed, bit 1 the mode, bits 2 to 5 the rotation and bit 6 the mesh type. 0x3D is
    // 111101 in binary: packed, mode 0, rotation 15. Bits from 7 up are ignored. Rectangle packing
    // is false just for packed data in mode 0, so unpacked data reports true.
    struct Case { uint32_t raw; bool packed; int mode; unsigned rotation; int mesh; bool rectPacked; } cases[] = {
        { 0x00, false, 0, 0, 0, true },
        { 0x01, true, 0, 0, 0, false },
        { 0x03, true, 1, 0, 0, true },
        { 0x3D, true, 0, 15, 0, false },
        { 0x40, false, 0, 0, 1, true },
        { 0xFFFFFF80u, false, 0, 0, 0, true },
    };
    for (const Case& c : cases)
    {
        rd.settingsRaw = c.raw;
        EXPECT_EQ(c.packed, rd.IsPacked()) << c.raw;
        EXPECT_EQ(c.mode, int(rd.GetPackingMode())) << c.raw;
        EXPECT_EQ(c.rotation, rd.GetPackingRotation()) << c.raw;
        EXPECT_EQ(c.mesh, int(rd.GetMeshType())) << c.raw;
        EXPECT_EQ(c.rectPacked, rd.IsRectanglePacked()) << c.raw;
    }
    rd.settingsRaw = 0x3;
    // Must touch bit 6 alone: 0x3 becomes 0x43 and then goes back, with the packing bits kept.
    rd.SetMeshType(kSpriteMeshTypeTight);
    EXPECT_EQ(0x43u, rd.settingsRaw);
    rd.SetMeshType(kSpriteMeshTypeFullRect);
    EXPECT_EQ(0x3u, rd.settingsRaw);
}

TEST_F(SpriteRenderDataTest, UVsFollowTheTransformAndTheUploadedSize)
{
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    SpriteRenderData rd;
    rd.texture = &texture;
    rd.GenerateQuadMesh(Rectf(0, 0, 64, 32), Vector2f(0, 0), 100.0f);
    rd.CalculateUVs(false);
    EXPECT_FALSE(rd.IsDirty());
    EXPECT_FLOAT_EQ(0.0f, rd.vertices[2].uv.x);
    EXPECT_FLOAT_EQ(0.0f, rd.vertices[2].uv.y);
    // Vertex 1 goes back to pixel 0.32 x 100 + 32 = 64, and 64 / 256 = 0.25. In y it is 32 / 128,
    // also 0.25.
    EXPECT_FLOAT_EQ(0.25f, rd.vertices[1].uv.x);
    EXPECT_FLOAT_EQ(0.25f, rd.vertices[1].uv.y);

    // Clean UVs are left alone unless forced.
    rd.vertices[1].uv = Vector2f(9, 9);
    rd.CalculateUVs(false);
    EXPECT_EQ(Vector2f(9, 9), rd.vertices[1].uv);
    rd.SetDirty();
    rd.CalculateUVs(false);
    EXPECT_FLOAT_EQ(0.25f, rd.vertices[1].uv.x);
}

TEST_F(SpriteRenderDataTest, OverriddenPointsAreStoredAroundThePivotWithFreshUVs)
{
    Texture2D& texture = NewTexture(256, 128, kTexFormatRGBA32);
    SpriteRenderData rd;
    rd.texture = &texture;
    const Rectf rect(0, 0, 64, 32);
    rd.GenerateQuadMesh(rect, Vector2f(0, 0), 100.0f);
    // Points are given in pixels of the rectangle. (32,32) is stored as (32 - 32) / 100 = 0 and
    // (32 - 16) / 100 = 0.16.
    const Vector2f points[3] = { Vector2f(0, 0), Vector2f(64, 0), Vector2f(32, 32) };
    rd.SetVertices(points, 3, rect, Vector2f(0, 0), 100.0f);
    const uint16_t tri[3] = { 0, 2, 1 };
    rd.SetIndices(tri, 3);
    ASSERT_EQ(3u, rd.vertices.size());
    ExpectVertex(rd.vertices[0], -0.32f, -0.16f);
    ExpectVertex(rd.vertices[2], 0.0f, 0.16f);
    // No CalculateUVs call is made here, so SetVertices itself must have refreshed the
    // coordinates: 32 / 256 = 0.125 and 32 / 128 = 0.25.
    EXPECT_FLOAT_EQ(0.125f, rd.vertices[2].uv.x);
    EXPECT_FLOAT_EQ(0.25f, rd.vertices[2].uv.y);
    EXPECT_EQ(3u, rd.indices.size());
    EXPECT_EQ(2, rd.indices[1]);
}

TEST_F(SpriteRenderDataTest, FullMeshFollowsTheOpaquePixels)
{
    Texture2D& texture = NewTexture(64, 64, kTexFormatRGBA32);
    std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
    for (int y = 8; y < 40; ++y)
        for (int x = 16; x < 32; ++x)
            pixels[y * 64 + x] = ColorRGBA32(255, 0, 0, 255);
    texture.SetPixels32(0, pixels.data(), int(pixels.size()));
    SpriteRenderData rd;
    rd.texture = &texture;
    Rectf meshRect(0, 0, 0, 0);
    rd.GenerateFullMesh(Rectf(0, 0, 64, 64), Vector2f(0, 0), 1.0f, 0, &meshRect);
    ASSERT_GE(rd.vertices.size(), 3u);
    EXPECT_EQ(0u, rd.indices.size() % 3);
    // The opaque block is 16 pixels wide and one unit is one pixel, so the mesh must be wider than
    // 16 but gain less than 8 in all.
    EXPECT_LT(meshRect.width, 24.0f);
    EXPECT_GT(meshRect.width, 16.0f);
    for (const SpriteVertex& v : rd.vertices)
    {
        // The column range 16..32 around the centre 32 is -16..0, grown by a few pixels.
        EXPECT_GE(v.pos.x, -19.0f);
        EXPECT_LE(v.pos.x, 3.0f);
    }
}

TEST(SpriteRenderData, ChannelMaskAddsOnlyNormalAndTangentFromTheShader)
{
    ChannelAssigns none;
    // These three bits are requested even when the shader binds nothing.
    EXPECT_EQ(0x0Du, CalculateSpriteChannelMask(none));
    ChannelAssigns lit;
    lit.Bind(kShaderChannelNormal, kVertexCompNormal);
    lit.Bind(kShaderChannelTangent, kVertexCompTexCoord1);
    // A second texture coordinate adds nothing: 0x8F differs from 0x0D by two bits, for the normal
    // and tangent bindings.
    lit.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord2);
    EXPECT_EQ(0x8Fu, CalculateSpriteChannelMask(lit));
}
