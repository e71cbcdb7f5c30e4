/*
 * Checks how opaque pixels become a sprite's outline and triangle mesh, first step by step and
 * then through GenerateSpriteOutline. MakeShape turns pixels into a grown mask and traces signed
 * paths, '+' for outer outlines and '-' for holes; Decompose then triangulates those paths. The
 * step tests feed raw pixel arrays to the generator, while the SpriteOutlineTest cases upload the
 * same kind of image to a texture and check units, pivot, limits and failures. Small geometry
 * helpers measure area and coverage, so the tests compare shapes and not exact vertex lists.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// An image of transparent pixels with opaque rectangles punched in or out.
struct AlphaImage
{
    // Pixels are stored row by row without padding, at y * width + x. Both MakeShape and
    // SetPixels32 are handed this buffer directly. The product is computed as size_t.
    AlphaImage(int w, int h) : width(w), height(h), pixels(size_t(w) * h, ColorRGBA32(0, 0, 0, 0)) {}
    // Overwrites whatever was there, so a later call with alpha 0 cuts a hole into an earlier
    // block. The rectangle must lie inside the image, as nothing is clipped here.
    void Fill(int x0, int y0, int w, int h, uint8_t alpha)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                pixels[size_t(y) * width + x] = ColorRGBA32(255, 255, 255, alpha);
    }
    int width, height;
    std::vector<ColorRGBA32> pixels;
};

// Adds one for each path whose sign matches: '+' counts outer outlines, '-' counts holes.
int CountSign(const SpriteMeshGenerator& g, int sign)
{
    int n = 0;
    for (int i = 0; i < g.GetPathCount(); ++i)
        n += g.GetPath(i).sign == sign;
    return n;
}

// The result is signed: positive for counter-clockwise corners with y pointing up, negative for
// clockwise. (0,0), (2,0), (0,2) gives 0.5 x 2 x 2 = 2. Callers that want plain size take the
// absolute value.
float TriangleArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Splits each triangle at p and compares the three parts with the whole: they add up to it when p
// is inside or on an edge and exceed it outside. For (0,0), (4,0), (0,4) with area 8, the point
// (1,1) gives 4 + 2 + 2 = 8, while (4,4) gives 8 + 8 + 8 = 24. Winding does not matter because
// absolute areas are used.
bool Covered(const dynamic_array<Vector2f>& points, const dynamic_array<int>& indices, const Vector2f& p)
{
    // Written as t + 2 < size so that an empty list or an incomplete last triple is never read;
    // size() - 2 would wrap around for an empty one.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Vector2f a = points[indices[t]], b = points[indices[t + 1]], c = points[indices[t + 2]];
        const float total = std::fabs(TriangleArea(a, b, c));
        const float parts = std::fabs(TriangleArea(p, b, c)) + std::fabs(TriangleArea(a, p, c)) + std::fabs(TriangleArea(a, b, p));
        // The tolerance scales with the triangle, so rounding on large triangles does not count as
        // a miss. Triangles without area cover nothing.
        if (total > 0.0f && std::fabs(parts - total) < 1e-3f * total)
            return true;
    }
    return false;
}

class SpriteOutlineTest : public TextureTest
{
protected:
    // Uploads the image to level 0 of an RGBA32 texture of equal size, so texture coordinates and
    // image coordinates agree.
    Texture2D& MakeTexture(const AlphaImage& image)
    {
        Texture2D& texture = NewTexture(image.width, image.height, kTexFormatRGBA32);
        texture.SetPixels32(0, image.pixels.data(), int(image.pixels.size()));
        return texture;
    }
};
}

TEST(SpriteMeshGenerator, ContoursUnderFourSquarePixelsAreDroppedAndFourIsKept)
{
    // Without growth a w x h block traces to a corner outline of area w x h.
    struct Case { int w, h; int paths; } cases[] = { { 1, 1, 0 }, { 1, 3, 0 }, { 2, 2, 1 }, { 1, 4, 1 }, { 5, 3, 1 } };
    for (const Case& c : cases)
    {
        AlphaImage image(12, 12);
        image.Fill(3, 3, c.w, c.h, 255);
        SpriteMeshGenerator g;
        // Growth is 0 here, so the block's own area decides: 1x3 has area 3 and is dropped, while
        // 2x2 and 1x4 have exactly 4 and are kept.
        g.MakeShape(image.pixels.data(), 12, 12, 0.0f, 0, true, 0, 1.0f, 1);
        EXPECT_EQ(c.paths, g.GetPathCount()) << c.w << "x" << c.h;
    }
}

TEST(SpriteMeshGenerator, SinglePixelGrowsToACrossTracedAsOneCounterClockwiseOutline)
{
    AlphaImage image(9, 9);
    image.Fill(4, 4, 1, 1, 255);
    SpriteMeshGenerator::mask m;
    m.build(image.pixels.data(), 9, 9, 0, 1);
    // The mask stores pixel corners, not pixels, and 9 pixels in a row have 10 corners.
    EXPECT_EQ(10, m.width);
    // The cross of 5 pixels has 2 + 4 + 4 + 2 corners.
    int corners = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            corners += m.get(x, y);
    EXPECT_EQ(12, corners);

    SpriteMeshGenerator g;
    g.MakeShape(image.pixels.data(), 9, 9, 0.0f, 0, true, 1, 1.0f, 1);
    ASSERT_EQ(1, g.GetPathCount());
    EXPECT_EQ('+', g.GetPath(0).sign);
    // Diagonal steps through the corners cut the cross to an octagon of 9 - 4 x 0.5.
    EXPECT_FLOAT_EQ(7.0f, g.GetPath(0).area);
    // Counter-clockwise: positive signed area.
    const SpriteMeshGenerator::vertices& v = g.GetPath(0).m;
    float signedArea = 0.0f;
    // Shoelace sum over the closed outline; the modulo joins the last vertex to the first. It
    // yields twice the area, but only the sign is needed.
    for (size_t i = 0; i < v.size(); ++i)
        signedArea += v[i].p.x * v[(i + 1) % v.size()].p.y - v[i].p.y * v[(i + 1) % v.size()].p.x;
    EXPECT_GT(signedArea, 0.0f);
}

TEST(SpriteMeshGenerator, AlphaToleranceIsStrictlyExceeded)
{
    AlphaImage image(8, 8);
    // Alpha 1 passes a tolerance of 0, since 1 > 0, but not a tolerance of 1, so the second shape
    // is empty. Reusing the generator also shows that the first path does not linger.
    image.Fill(2, 2, 3, 3, 1);
    SpriteMeshGenerator g;
    g.MakeShape(image.pixels.data(), 8, 8, 0.0f, 0, true, 1, 1.0f, 1);
    EXPECT_EQ(1, g.GetPathCount());
    g.MakeShape(image.pixels.data(), 8, 8, 0.0f, 1, true, 1, 1.0f, 1);
    EXPECT_EQ(0, g.GetPathCount());
}

TEST(SpriteMeshGenerator, BlocksThreeColumnsApartJoinAndFourApartStaySeparate)
{
    // The left block covers columns 4 to 9, or 3 to 10 once grown, with corners 3 to 11. At gap 3
    // the right block's corners start at 12, next to 11, and the two join. At gap 4 they start at
    // 13, corner column 12 stays clear, and two outlines remain.
    struct Case { int gap; int outer; } cases[] = { { 3, 1 }, { 4, 2 } };
    for (const Case& c : cases)
    {
        AlphaImage image(30, 12);
        image.Fill(4, 3, 6, 6, 255);
        image.Fill(10 + c.gap, 3, 6, 6, 255);
        SpriteMeshGenerator g;
        g.MakeShape(image.pixels.data(), 30, 12, 0.0f, 0, true, 1, 1.0f, 1);
        EXPECT_EQ(c.outer, CountSign(g, '+')) << "gap " << c.gap;
    }
}

TEST(SpriteMeshGenerator, HolesFollowDetectionAndDetail)
{
    // A 24 x 24 ring around a 10 x 10 hole: after growth the hole is far smaller than
    // a quarter of the region.
    AlphaImage image(24, 24);
    image.Fill(0, 0, 24, 24, 255);
    // Growth eats one pixel from each side of the hole, leaving 8 x 8 = 64 pixels, while a quarter
    // of the 576-pixel region is 144.
    image.Fill(7, 7, 10, 10, 0);
    struct Case { float detail; bool holes; int outer, inner; } cases[] = {
        { -1.0f, true, 1, 0 },  // automatic: small holes dropped
        { 0.5f, false, 1, 0 },  // detection off
        { 0.5f, true, 1, 1 },   // explicit detail keeps any hole
    };
    for (const Case& c : cases)
    {
        SpriteMeshGenerator g;
        g.MakeShape(image.pixels.data(), 24, 24, c.detail, 0, c.holes, 1, 1.0f, 1);
        EXPECT_EQ(c.outer, CountSign(g, '+')) << c.detail << " " << c.holes;
        EXPECT_EQ(c.inner, CountSign(g, '-')) << c.detail << " " << c.holes;
    }
}

TEST(SpriteMeshGenerator, HoleRunsClockwiseAndStaysUncoveredByTheMesh)
{
    AlphaImage image(40, 40);
    image.Fill(2, 2, 36, 36, 255);
    image.Fill(12, 12, 16, 16, 0);
    SpriteMeshGenerator g;
    // The explicit detail of 0.5 matters: it keeps the hole that the automatic setting could drop.
    g.MakeShape(image.pixels.data(), 40, 40, 0.5f, 0, true, 1, 1.0f, 1);
    ASSERT_EQ(1, CountSign(g, '-'));
    for (int i = 0; i < g.GetPathCount(); ++i)
    {
        const SpriteMeshGenerator::vertices& v = g.GetPath(i).m;
        float twiceArea = 0.0f;
        for (size_t k = 0; k < v.size(); ++k)
            twiceArea += v[k].p.x * v[(k + 1) % v.size()].p.y - v[k].p.y * v[(k + 1) % v.size()].p.x;
        // Compares two truths, so one line covers both directions: a '+' path must have positive
        // area and any other path must not.
        EXPECT_EQ(g.GetPath(i).sign == '+', twiceArea > 0.0f) << i;
    }
    dynamic_array<Vector2f> points;
    dynamic_array<int> indices;
    g.Decompose(points, indices);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(0u, indices.size() % 3);
    // Every opaque pixel centre is covered, the hole's centre is not.
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 38; ++x)
        {
            const bool opaque = image.pixels[size_t(y) * 40 + x].a != 0;
            // Transparent pixels are skipped because the grown outline may rightly cover some of
            // them next to an edge.
            if (opaque)
            {
                EXPECT_TRUE(Covered(points, indices, Vector2f(x + 0.5f, y + 0.5f))) << x << "," << y;
            }
        }
    // The hole spans 12 to 28 on both axes, so (20,20) is its middle, far from the band that
    // growth may cover.
    EXPECT_FALSE(Covered(points, indices, Vector2f(20.0f, 20.0f)));
    for (size_t i = 0; i < points.size(); ++i)
    {
        // A value equal to its own floor is whole: the mesh points must sit on pixel corners.
        EXPECT_EQ(std::floor(points[i].x), points[i].x);
        EXPECT_EQ(std::floor(points[i].y), points[i].y);
    }
}

TEST(SpriteMeshGenerator, SimplificationRemovesTheCheapestVertexAndKeepsFourOrMore)
{
    AlphaImage image(32, 32);
    // Together with the next block this forms an L whose arms share a 6x6 corner. Its inner corner
    // gives the outline more than four vertices, so there is something to remove.
    image.Fill(4, 4, 20, 6, 255);
    image.Fill(4, 4, 6, 20, 255);
    SpriteMeshGenerator g;
    g.MakeShape(image.pixels.data(), 32, 32, 0.0f, 0, true, 1, 1.0f, 1);
    ASSERT_EQ(1, g.GetPathCount());
    // A hole's copy is never clipped, so the counts show the removals alone.
    SpriteMeshGenerator::path p = g.GetPath(0);
    p.sign = '-';
    const int n = int(p.saved.size());
    ASSERT_GE(n, 5);
    // simplify() builds m from saved. Even at strength 0 it removes one vertex, and at strength 1
    // it still has to stop at four.
    p.simplify(0.0f, 1);
    EXPECT_EQ(n - 1, int(p.m.size()));
    p.simplify(1.0f, 1);
    EXPECT_GE(int(p.m.size()), 4);
    EXPECT_LT(int(p.m.size()), n);

    // With four vertices the floor is already reached, so full strength must leave the square
    // intact.
    SpriteMeshGenerator::path square;
    for (Vector2f q : { Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4) })
    {
        SpriteMeshGenerator::vertex v = {};
        v.p = q;
        square.saved.push_back(v);
    }
    square.simplify(1.0f, 1);
    EXPECT_EQ(4u, square.m.size());
}

TEST(SpriteMeshGenerator, ProcessVerticesDropsCollinearPoints)
{
    SpriteMeshGenerator::vertices v;
    // (2,0) lies on the side from (0,0) to (4,0), which crosses the end of the list, and (4,2)
    // lies halfway up the right side. Both go, so the list now starts at (4,0) and ends at (0,0).
    for (Vector2f q : { Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 2), Vector2f(4, 4), Vector2f(0, 4), Vector2f(0, 0) })
    {
        SpriteMeshGenerator::vertex x = {};
        x.p = q;
        v.push_back(x);
    }
    SpriteMeshGenerator::ProcessVertices(v);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(Vector2f(4, 0), v[0].p);
    EXPECT_EQ(Vector2f(0, 0), v[3].p);
}

TEST(SpriteMeshGenerator, PixelBoundsOfARectangle)
{
    // Bounds round outwards: -0.5 becomes -1 and 9.5 becomes 10. The rectangle ending at 64.7
    // rounds to 65, one pixel over, which is cut to 64 without being reported as outside; 66 is
    // cut too but reported. A negative minimum is reported and handed back uncut.
    struct Case { Rectf rect; bool outside; int minX, maxX; } cases[] = {
        { Rectf(-0.5f, 0, 10, 10), true, -1, 10 },
        { Rectf(60.2f, 0, 4.5f, 10), false, 60, 64 },
        { Rectf(0, 0, 66, 10), true, 0, 64 },
        { Rectf(0, 0, 64, 64), false, 0, 64 },
    };
    for (const Case& c : cases)
    {
        int minX, minY, maxX, maxY;
        EXPECT_EQ(c.outside, GetSpriteMeshRectPixelBounds(64, 64, c.rect, minX, minY, maxX, maxY)) << c.rect.x;
        EXPECT_EQ(c.minX, minX);
        EXPECT_EQ(c.maxX, maxX);
    }
}

TEST(SpriteMeshGenerator, AABBCornersInTheCentrePlane)
{
    // The arguments are centre and extent. X and y run over 1 ± 0.5 and 2 ± 1, while z stays at
    // the centre's 3 and the extent of 7 plays no part.
    AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 7));
    Vector3f v[4];
    GetAABBVerticesForSprite(box, v);
    EXPECT_EQ(Vector3f(0.5f, 1, 3), v[0]);
    EXPECT_EQ(Vector3f(1.5f, 1, 3), v[1]);
    EXPECT_EQ(Vector3f(0.5f, 3, 3), v[2]);
    EXPECT_EQ(Vector3f(1.5f, 3, 3), v[3]);
}

TEST_F(SpriteOutlineTest, TransparentRegionGivesNoPathsAndTheWholeRegionAsRect)
{
    AlphaImage image(16, 8);
    Texture2D& texture = MakeTexture(image);
    // The large extrude once filled an empty mask completely.
    for (unsigned extrude : { 0u, 40u })
    {
        // The outputs start with recognisable contents: the outlines must be emptied and the
        // rectangle replaced by the full region, while the vertex and index lists must keep their
        // three entries.
        SpriteOutlinePaths outlines(1);
        dynamic_array<SpriteVertex> vertices(3);
        dynamic_array<uint16_t> indices(3);
        Rectf meshRect(9, 9, 9, 9);
        GenerateSpriteOutline(&texture, 100.0f, Rectf(0, 0, 16, 8), Vector2f(0, 0), -1.0f, 0, true, extrude, 1, &outlines,
                              &vertices, &indices, &meshRect, nullptr);
        EXPECT_TRUE(outlines.empty());
        EXPECT_EQ(3u, vertices.size());
        EXPECT_EQ(3u, indices.size());
        EXPECT_EQ(Rectf(0, 0, 16, 8), meshRect);
    }
}

TEST_F(SpriteOutlineTest, ExtrudeGrowsByAtMostThirtyTwoPixels)
{
    AlphaImage image(90, 90);
    // Placed near the middle so that growth of 32 reaches from 13 to 77 and is not cut off by the
    // 90-pixel texture.
    image.Fill(45, 45, 1, 1, 255);
    Texture2D& texture = MakeTexture(image);
    // Each pixel of growth widens the outline by two; the growth stops at 32.
    auto widthFor = [&](unsigned extrude) {
        Rectf meshRect;
        GenerateSpriteOutline(&texture, 1.0f, Rectf(0, 0, 90, 90), Vector2f(0, 0), -1.0f, 0, true, extrude, 1, nullptr, nullptr,
                              nullptr, &meshRect, nullptr);
        return meshRect.width;
    };
    const float base = widthFor(1);
    EXPECT_GT(base, 4.0f);
    // An extrude of 0 is raised to 1, so both give the same width.
    EXPECT_FLOAT_EQ(base, widthFor(0));
    // From 1 to 31 are 30 steps of two pixels, hence 60; 32 adds one more step, and 40 gives the
    // same as 32.
    EXPECT_NEAR(base + 60.0f, widthFor(31), 0.05f);
    EXPECT_NEAR(base + 62.0f, widthFor(32), 0.05f);
    EXPECT_FLOAT_EQ(widthFor(32), widthFor(40));
}

TEST_F(SpriteOutlineTest, MeshIsTheReversedTriangulationMappedAroundThePivotAndRepeatable)
{
    AlphaImage image(64, 32);
    image.Fill(8, 4, 40, 20, 255);
    image.Fill(20, 10, 8, 6, 0);
    Texture2D& texture = MakeTexture(image);
    const Rectf rect(0, 0, 64, 32);

    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Vector4f uv;
    GenerateSpriteOutline(&texture, 100.0f, rect, Vector2f(0, 0), -1.0f, 0, true, 0, 1, nullptr, &vertices, &indices, nullptr, &uv);
    ASSERT_FALSE(indices.empty());
    // The transform holds scale and offset for x, then for y. The offsets are the rectangle's
    // centre, 64 / 2 and 32 / 2, so pixel = position x 100 + offset.
    EXPECT_EQ(Vector4f(100.0f, 32.0f, 100.0f, 16.0f), uv);

    // The same pipeline by hand over the same region.
    SpriteMeshGenerator g;
    // Growth is 1 here although the call above passed 0, because GenerateSpriteOutline grows by at
    // least one pixel.
    g.MakeShape(image.pixels.data(), 64, 32, -1.0f, 0, true, 1, 1.0f, 1);
    dynamic_array<Vector2f> points;
    dynamic_array<int> raw;
    g.Decompose(points, raw);
    ASSERT_EQ(raw.size(), indices.size());
    ASSERT_EQ(points.size(), vertices.size());
    // The whole index list is reversed, which flips the winding of each triangle as well as their
    // order: 0 1 2 3 4 5 would become 5 4 3 2 1 0. The vertices keep their order.
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(raw[raw.size() - 1 - i], indices[i]);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ((points[i].x - 32.0f) / 100.0f, vertices[i].pos.x);
        EXPECT_FLOAT_EQ((points[i].y - 16.0f) / 100.0f, vertices[i].pos.y);
        EXPECT_EQ(0.0f, vertices[i].pos.z);
    }

    // Covers what is opaque; the same output every run.
    float area = 0.0f;
    for (size_t t = 0; t < indices.size(); t += 3)
        area += std::fabs(TriangleArea(points[indices[t]], points[indices[t + 1]], points[indices[t + 2]]));
    // The lower limit is the block less its hole, 800 - 48 = 752. The upper one allows two extra
    // pixels on each side, 44 x 24 = 1056, and would also catch triangles that overlap heavily.
    EXPECT_GE(area, 40.0f * 20.0f - 8.0f * 6.0f);
    EXPECT_LE(area, 44.0f * 24.0f);
    dynamic_array<SpriteVertex> again;
    dynamic_array<uint16_t> againIndices;
    GenerateSpriteOutline(&texture, 100.0f, rect, Vector2f(0, 0), -1.0f, 0, true, 0, 1, nullptr, &again, &againIndices, nullptr, nullptr);
    ASSERT_EQ(indices.size(), againIndices.size());
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), againIndices.begin()));
}

TEST_F(SpriteOutlineTest, OutlinesAreInUnitsAroundThePivot)
{
    AlphaImage image(20, 20);
    image.Fill(5, 5, 10, 10, 255);
    Texture2D& texture = MakeTexture(image);
    SpriteOutlinePaths outlines;
    // At 10 pixels per unit around the centre (10,10) the block from 5 to 15 spans -0.5 to 0.5.
    // Two pixels of widening per side give 0.7; the limit of 0.71 leaves room for rounding.
    GenerateSpriteOutline(&texture, 10.0f, Rectf(0, 0, 20, 20), Vector2f(0, 0), 0.5f, 0, true, 0, 1, &outlines, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_EQ(1u, outlines.size());
    // Grown by one and pushed out by one around the centre: within 0.7 units, beyond the block's 0.5.
    for (const Vector2f& p : outlines[0])
    {
        EXPECT_LE(std::fabs(p.x), 0.71f);
        EXPECT_LE(std::fabs(p.y), 0.71f);
        // The larger coordinate decides whether a point is outside a centred square, so no outline
        // vertex may cut into the block.
        EXPECT_GE(std::max(std::fabs(p.x), std::fabs(p.y)), 0.5f);
    }
}

TEST_F(SpriteOutlineTest, RectangleBeyondTheTextureAndUnreadableTexture)
{
    ExpectLogged provoked1(LogType_Error, "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the");
    AlphaImage image(16, 16);
    image.Fill(2, 2, 12, 12, 255);
    Texture2D& texture = MakeTexture(image);
    // One pixel past the right edge is tolerated, so a width of 17 on a 16-pixel texture still
    // gives output. A width of 18 or a negative start gives none.
    struct Case { Rectf rect; bool output; } cases[] = { { Rectf(0, 0, 17, 16), true }, { Rectf(0, 0, 18, 16), false }, { Rectf(-1, 0, 8, 8), false } };
    for (const Case& c : cases)
    {
        SpriteOutlinePaths outlines;
        // The -5 values are a marker: if they survive, the rectangle was rejected before any
        // output was written.
        Rectf meshRect(-5, -5, -5, -5);
        GenerateSpriteOutline(&texture, 1.0f, c.rect, Vector2f(0, 0), -1.0f, 0, true, 0, 1, &outlines, nullptr, nullptr, &meshRect, nullptr);
        EXPECT_EQ(c.output, !outlines.empty()) << c.rect.width;
        EXPECT_EQ(c.output, meshRect.x != -5.0f) << c.rect.width;
    }

    TestLogCapture log;
    // A texture made without a size has no pixels to read. The error is logged once and the two
    // outlines already in the list are left alone.
    Texture2D& empty = NewTexture();
    SpriteOutlinePaths outlines(2);
    GenerateSpriteOutline(&empty, 1.0f, Rectf(0, 0, 0, 0), Vector2f(0, 0), -1.0f, 0, true, 0, 1, &outlines, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(2u, outlines.size());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?",
              log.Messages()[0]);
    // A null texture returns quietly, so the message count stays at 1.
    GenerateSpriteOutline(PPtr<Texture2D>(), 1.0f, Rectf(0, 0, 4, 4), Vector2f(0, 0), -1.0f, 0, true, 0, 1, &outlines, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, log.Messages().size());
}
