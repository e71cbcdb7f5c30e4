// Shapes of several 2D paths: their defaults and edits, the nearest point and edge, and
// outlines traced from sprites.

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Graphics/Polygon2D.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Copies a path into a vector so that whole paths can be compared in one check.
    std::vector<Vector2f> Points(const Polygon2D& polygon, int path)
    {
        return std::vector<Vector2f>(polygon.GetPath(path).begin(), polygon.GetPath(path).end());
    }
}

TEST(Polygon2D, DefaultsEditsAndRefusedIndices)
{
    ExpectLogged provoked1(LogType_Error, "Failed setting path. Index is out of bounds.");
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(Points(polygon, 0), (std::vector<Vector2f>{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}));

    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0);
    const Vector2f triangle[3] = {{0, 0}, {1, 0}, {0, 1}};
    // The path count is 0 here, so index 0 is already past the end, but it is accepted and the
    // path is created.
    polygon.SetPath(0, triangle, 3);
    EXPECT_EQ(polygon.GetPathCount(), 1) << "index 0 of a polygon without paths makes one";

    // Growing keeps the triangle as path 0 and adds an empty path 1. The sizes 3 and 0 checked
    // below also show that the two refused calls changed nothing.
    polygon.SetPathCount(2);
    TestLogCapture log;
    polygon.SetPath(3, triangle, 1);
    polygon.SetPath(-1, triangle, 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>(2, "Failed setting path. Index is out of bounds."));
    EXPECT_EQ(polygon.GetPath(0).size(), 3u);
    EXPECT_EQ(polygon.GetPath(1).size(), 0u);

    // Setting points directly replaces all five paths with a single one.
    polygon.SetPathCount(5);
    polygon.SetPoints(triangle, 3);
    ASSERT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(Points(polygon, 0), (std::vector<Vector2f>(triangle, triangle + 3)));

    Polygon2D copy;
    // The target starts with more paths than the source, so the copy has to drop the surplus and
    // not just overwrite path 0.
    copy.SetPathCount(4);
    copy.CopyFrom(polygon);
    ASSERT_EQ(copy.GetPathCount(), 1);
    EXPECT_EQ(Points(copy, 0), Points(polygon, 0));
    Polygon2D none;
    none.SetPathCount(0);
    copy.CopyFrom(none);
    EXPECT_EQ(copy.GetPathCount(), 0);

    polygon.Reset();
    EXPECT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetPath(0).size(), 4u);
}

TEST(Polygon2D, NearestPointAndEdgeTakeTheFirstOfEqualCandidates)
{
    Polygon2D polygon;
    // The -1 values are markers: a search that finds nothing must leave them as they are.
    int path = -1, point = -1, start = -1, end = -1;
    float distance = -1;
    // Going through 0 discards the default square; a direct change to 2 would keep it as path 0
    // and the searches would find it.
    polygon.SetPathCount(0);
    polygon.SetPathCount(2);
    EXPECT_FALSE(polygon.GetNearestPoint(Vector2f(0, 0), path, point, distance)) << "only empty paths";
    EXPECT_FALSE(polygon.GetNearestEdge(Vector2f(0, 0), path, start, end, distance, true));
    EXPECT_EQ(path, -1) << "nothing written";

    // Two paths with a point each at distance 2 from the origin.
    const Vector2f first[3] = {{2, 0}, {5, 5}, {5, 0}};
    const Vector2f second[2] = {{0, 2}, {-9, 9}};
    polygon.SetPath(0, first, 3);
    polygon.SetPath(1, second, 2);
    // (2, 0) in path 0 and (0, 2) in path 1 are equally near, and the earlier path wins.
    ASSERT_TRUE(polygon.GetNearestPoint(Vector2f(0, 0), path, point, distance));
    EXPECT_EQ(path, 0);
    EXPECT_EQ(point, 0);
    EXPECT_FLOAT_EQ(distance, 2.0f);

    // The closing edge (2, 0) -> (5, 0) of path 0 only counts when closed.
    struct Case { bool closed; Vector2f at; int path, start, end; float distance; };
    // From (4, -1) the closing edge lies straight above at distance 1, and its indices wrap from 2
    // to 0. Left open, the nearest spot is the corner (5, 0), one unit away on each axis, hence
    // the root of 2. The last case is the midpoint of (0, 2) and (-9, 9), so it lies on the edge
    // of path 1.
    const Case cases[] = {
        {true, Vector2f(4, -1), 0, 2, 0, 1.0f},
        {false, Vector2f(4, -1), 0, 1, 2, std::sqrt(2.0f)},
        {false, Vector2f(-4.5f, 5.5f), 1, 0, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(polygon.GetNearestEdge(c.at, path, start, end, distance, c.closed)) << c.closed;
        EXPECT_EQ(path, c.path) << c.closed << " " << c.at.x;
        EXPECT_EQ(start, c.start) << c.closed << " " << c.at.x;
        EXPECT_EQ(end, c.end) << c.closed << " " << c.at.x;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.closed << " " << c.at.x;
    }

    // One point: its zero-length closing edge gives the distance to it.
    const Vector2f single[1] = {{3, 4}};
    // An open path with one point has no edge at all and the search fails. Closed, the edge runs
    // from point 0 to itself, and (3, 4) is 5 from the origin.
    polygon.SetPoints(single, 1);
    EXPECT_FALSE(polygon.GetNearestEdge(Vector2f(0, 0), path, start, end, distance, false));
    ASSERT_TRUE(polygon.GetNearestEdge(Vector2f(0, 0), path, start, end, distance, true));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

namespace
{
    // Adds sprites to the texture fixture and keeps a list of them for destruction.
    class Polygon2DSpriteTest : public TextureTest
    {
    protected:
        void TearDown() override
        {
            // The sprites go before the base class tears down, since they were initialised from
            // textures made by its fixture.
            for (Sprite* sprite : m_Sprites)
                DestroySingleObject(sprite);
            TextureTest::TearDown();
        }
        // 64 pixels square at 32 pixels a unit; opaque where the rectangle says.
        Sprite& SpriteWithOpaque(const RectInt& opaque)
        {
            Texture2D& texture = NewTexture(64, 64, kTexFormatRGBA32);
            // Everything starts transparent, so a rectangle of size 0 leaves the texture without
            // an opaque pixel.
            std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
            for (int y = opaque.y; y < opaque.y + opaque.height; ++y)
                for (int x = opaque.x; x < opaque.x + opaque.width; ++x)
                    pixels[size_t(y) * 64 + x] = ColorRGBA32(255, 255, 255, 255);
            // The pixels have to be in the texture before a sprite is outlined from it.
            texture.SetPixels32(0, pixels.data(), int(pixels.size()));
            Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Sprites.push_back(sprite);
            sprite->Reset();
            // A large extrude of its own, which outlines for polygons do not use.
            sprite->Initialize(&texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 12, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
            return *sprite;
        }
        std::vector<Sprite*> m_Sprites;
    };
}

TEST_F(Polygon2DSpriteTest, GenerateFromTracesTheOpaquePixelsMovedByTheOffset)
{
    // Pixels 16 to 48 around the pivot at 32 span (16 - 32) / 32 = -0.5 to 0.5 units. The offset
    // then moves the outline's centre to (10, 20).
    Sprite& sprite = SpriteWithOpaque(RectInt(16, 16, 32, 32));
    Polygon2D polygon;
    polygon.GenerateFrom(sprite, Vector2f(10, 20), 0.25f, 200, true);
    ASSERT_EQ(polygon.GetPathCount(), 1);
    // The limit is 0.5 + 0.0625 = 0.5625 from the centre. The sprite's own extrude of 12 pixels
    // would add 0.375 and fail here.
    for (const Vector2f& p : polygon.GetPath(0))
    {
        // The square is one unit around the pivot, grown by at most the generator's pixel.
        EXPECT_LE(std::fabs(p.x - 10), 0.5f + 2.0f / 32) << p.x << "," << p.y;
        EXPECT_LE(std::fabs(p.y - 20), 0.5f + 2.0f / 32) << p.x << "," << p.y;
    }

    Sprite& clear = SpriteWithOpaque(RectInt(0, 0, 0, 0));
    // The polygon still holds the path of the first sprite, so a count of 0 shows that old paths
    // are removed even when nothing is traced.
    polygon.GenerateFrom(clear, Vector2f(0, 0), 0.25f, 200, true);
    EXPECT_EQ(polygon.GetPathCount(), 0) << "nothing opaque, no paths";
}
