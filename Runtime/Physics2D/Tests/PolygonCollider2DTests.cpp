// Polygon colliders: outlines split into convex pieces the solver accepts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include <random>
#include <box2d/box2d.h>
#include "Runtime/Geometry/PolygonTessellator.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Shoelace sum over the corners, with the modulo closing the outline from the last corner back
    // to the first. The result is signed, positive for counter-clockwise corners. For the unit
    // square (0,0), (1,0), (1,1), (0,1) the cross products are 0, 1, 1, 0, so the area is 1.
    float PolygonArea(const b2PolygonShape& shape)
    {
        float area = 0.0f;
        for (int i = 0; i < shape.m_count; ++i)
            area += b2Cross(shape.m_vertices[i], shape.m_vertices[(i + 1) % shape.m_count]);
        return 0.5f * area;
    }

    // GoogleTest builds a new instance for each test, so no collider or setting carries over from
    // one test to the next. Within a test the world is shared, and objects made in a loop stay in
    // it side by side.
    class PolygonCollider2DTest : public ::testing::Test
    {
    protected:
        // The collider gets an object of its own and no Rigidbody2D. Tests that need a body build
        // the object themselves and add the body before the collider.
        PolygonCollider2D& Make(const Vector3f& position = Vector3f::zero)
        {
            return m_World.Add<PolygonCollider2D>(m_World.MakeObject(position));
        }
        // Replaces the outlines and rebuilds the fixtures. The count has to be set first, because
        // SetPath refuses an index beyond the existing paths, and the refresh comes last so that
        // the pieces are made from the complete set. An empty list leaves zero paths and still
        // refreshes, which the "no path" case relies on.
        static void SetPaths(PolygonCollider2D& collider, const std::vector<std::vector<Vector2f> >& paths)
        {
            collider.GetPoly().SetPathCount(static_cast<int>(paths.size()));
            int index = 0;
            for (const std::vector<Vector2f>& path : paths)
                collider.GetPoly().SetPath(index++, path.data(), static_cast<int>(path.size()));
            collider.RefreshPoly();
        }
        // The pieces' summed area; every piece must be one the solver accepts.
        static float CheckedArea(const PolygonCollider2D& collider)
        {
            // The areas are signed, so a piece wound clockwise would lower the sum and show up in
            // the comparison. With no fixtures the result is 0. The cast below assumes that the
            // collider creates polygon shapes and nothing else.
            float area = 0.0f;
            for (int i = 0; i < collider.GetFixtureCount(); ++i)
            {
                const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(collider.GetFixture(i)->GetShape());
                // EXPECT rather than ASSERT: the fatal form needs a function returning void, and
                // this way the remaining pieces are still checked after a failure.
                EXPECT_TRUE(PolygonCollider2D::ValidatePolygonShape(shape.m_vertices, shape.m_count)) << "piece " << i;
                // Box2D stores polygon vertices in a fixed array, by default of 8.
                EXPECT_LE(shape.m_count, 8);
                area += PolygonArea(shape);
            }
            return area;
        }

        Physics2DTestWorld m_World;
    };

    TEST_F(PolygonCollider2DTest, PrimitivesStartStraightUpAndRunClockwise)
    {
        PolygonCollider2D& collider = Make();
        // Four sides, a radius of 1 along both axes, centred on the origin. The last argument asks
        // for the fixtures to be rebuilt, so no RefreshPoly call follows.
        collider.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0), true);
        ASSERT_EQ(collider.GetPoly().GetPathCount(), 1);
        const Polygon2D::TPath& path = collider.GetPoly().GetPath(0);
        // Point i lies at (sin a, cos a) with a = i * 90 degrees, which starts at the top and goes
        // through right, bottom and left.
        const Vector2f expected[] = { {0, 1}, {1, 0}, {0, -1}, {-1, 0} };
        ASSERT_EQ(path.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(path[i].x, expected[i].x, 1e-6f) << i;
            EXPECT_NEAR(path[i].y, expected[i].y, 1e-6f) << i;
        }
        EXPECT_EQ(collider.GetFixtureCount(), 1) << "rebuilt on request";
        // A diamond whose diagonals are both 2 long covers 2 * 2 / 2 = 2. The outline runs
        // clockwise, yet the piece has to come out with a positive area.
        EXPECT_NEAR(CheckedArea(collider), 2.0f, 1e-4f);

        // Different radii and a centre off the origin show that both are applied per axis: the
        // first point is at y = 5 + 1 = 6, the second, 120 degrees on, at x = 5 + 2 * sin(120) =
        // 6.73. Only the path is checked here, since no rebuild is asked for.
        collider.CreatePrimitive(3, Vector2f(2, 1), Vector2f(5, 5), false);
        EXPECT_NEAR(collider.GetPoly().GetPath(0)[0].y, 6.0f, 1e-6f);
        EXPECT_NEAR(collider.GetPoly().GetPath(0)[1].x, 5.0f + 2.0f * std::sin(2.0943951f), 1e-5f);
        // Zero sides leave path 0 in place but empty, so it can still be read by index.
        collider.CreatePrimitive(0, Vector2f(1, 1), Vector2f(0, 0), false);
        EXPECT_EQ(collider.GetPoly().GetPath(0).size(), 0u);
    }

    TEST_F(PolygonCollider2DTest, TheDefaultPentagonIsOneFixture)
    {
        PolygonCollider2D& collider = Make();
        ASSERT_EQ(collider.GetPoly().GetPathCount(), 1);
        EXPECT_EQ(collider.GetPoly().GetPath(0).size(), 5u);
        EXPECT_EQ(collider.GetFixtureCount(), 1);
        EXPECT_EQ(collider.GetCreationError(), Collider2D::kCreationSucceeded);
        // A regular pentagon of radius 1 covers 5 / 2 * sin(72 degrees), about 2.378.
        EXPECT_NEAR(CheckedArea(collider), 2.5f * std::sin(2.0f * 3.14159265f / 5.0f) * 2.0f / 2.0f, 1e-3f);
    }

    TEST_F(PolygonCollider2DTest, OutlinesBecomeValidPiecesCoveringTheirArea)
    {
        // An area of 0 means that the sum is not compared. The piece count is a lower bound,
        // because an outline can be split in more than one valid way. The two probe points are in
        // world space, which equals the path's space here as the object sits at the origin.
        struct Case { const char* name; std::vector<std::vector<Vector2f> > paths; float area; int minimumPieces; Vector2f inside, outside; };
        // Regions count as filled by the even-odd rule, whatever the winding. The hole runs the
        // same way round as its square and still gives 16 - 4 = 12. The overlapping squares lose
        // their shared unit from both, 4 + 4 - 2 = 6. The star winds twice around its centre, so
        // the centre is empty and five separate tips remain.
        const Case kCases[] = {
            { "square with a hole", { { {-2, -2}, {2, -2}, {2, 2}, {-2, 2} }, { {-1, -1}, {1, -1}, {1, 1}, {-1, 1} } }, 12.0f, 4, {1.5f, 0.0f}, {0.0f, 0.0f} },
            { "L shape", { { {0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2} } }, 3.0f, 2, {0.5f, 1.5f}, {1.5f, 1.5f} },
            { "clockwise square", { { {0, 0}, {0, 1}, {1, 1}, {1, 0} } }, 1.0f, 1, {0.5f, 0.5f}, {1.5f, 0.5f} },
            { "two overlapping squares drop their overlap", { { {0, 0}, {2, 0}, {2, 2}, {0, 2} }, { {1, 1}, {3, 1}, {3, 3}, {1, 3} } }, 6.0f, 2, {0.5f, 0.5f}, {1.5f, 1.5f} },
            { "a star crossing itself", { { {0, 2}, {1.2f, -1.6f}, {-1.9f, 0.6f}, {1.9f, 0.6f}, {-1.2f, -1.6f} } }, 0.0f, 5, {0.0f, 1.5f}, {0.0f, 0.0f} },
        };
        for (const Case& c : kCases)
        {
            // Each case gets a new collider at the same place. The earlier ones stay in the world,
            // which does no harm because the checks below ask this collider and not the world.
            PolygonCollider2D& collider = Make();
            SetPaths(collider, c.paths);
            EXPECT_GE(collider.GetFixtureCount(), c.minimumPieces) << c.name;
            const float area = CheckedArea(collider);
            if (c.area > 0.0f)
            {
                EXPECT_NEAR(area, c.area, 1e-3f) << c.name;
            }
            EXPECT_TRUE(collider.OverlapPoint(c.inside)) << c.name;
            EXPECT_FALSE(collider.OverlapPoint(c.outside)) << c.name << ": nothing over the hole";
            EXPECT_EQ(collider.GetCreationError(), Collider2D::kCreationSucceeded) << c.name;
        }
    }

    TEST_F(PolygonCollider2DTest, PathsTheSolverWouldRefuseGiveNoFixture)
    {
        // Comparisons with this value are false, so a plain range test written as "outside the
        // limits" would let it through.
        const float nan = std::nanf("");
        struct Case { const char* name; std::vector<std::vector<Vector2f> > paths; int fixtures; int error; };
        // The first path decides for the whole collider when it has too few points: the second row
        // yields nothing although its other path is a good triangle. A later path that is spoilt
        // costs just itself. In the first row the last two points are about 0.036 apart and weld,
        // leaving two. The sliver's points are far enough apart to survive welding, but its area
        // is only 10 * 1e-8 / 2 = 5e-8.
        const Case kCases[] = {
            { "two of three points within 0.05", { { {0, 0}, {1, 0}, {1.03f, 0.02f} } }, 0, Collider2D::kCreationNoShape },
            { "first path of two points", { { {0, 0}, {1, 0} }, { {0, 0}, {1, 0}, {0, 1} } }, 0, Collider2D::kCreationNoShape },
            { "no path", {}, 0, Collider2D::kCreationNoShape },
            { "a point that is not a number spoils its path only", { { {0, 0}, {1, 0}, {0, 1} }, { {5, 5}, {nan, 5}, {6, 6} } }, 1, Collider2D::kCreationSucceeded },
            { "a path far out contributes nothing", { { {0, 0}, {1, 0}, {0, 1} }, { {2e6f, 0}, {2e6f + 1, 0}, {2e6f, 1} } }, 1, Collider2D::kCreationSucceeded },
            { "every path spoilt", { { {nan, 0}, {1, 0}, {0, 1} } }, 0, Collider2D::kCreationNoShape },
            { "a sliver", { { {0, 0}, {10, 0}, {5, 1e-8f} } }, 0, Collider2D::kCreationNoShape },
        };
        for (const Case& c : kCases)
        {
            PolygonCollider2D& collider = Make();
            SetPaths(collider, c.paths);
            EXPECT_EQ(collider.GetFixtureCount(), c.fixtures) << c.name;
            // The error describes the collider as a whole: dropping one path still counts as
            // success as long as a fixture remains.
            EXPECT_EQ(collider.GetCreationError(), c.error) << c.name;
        }
    }

    TEST_F(PolygonCollider2DTest, PathsAreMappedIntoTheBodysSpace)
    {
        Orlim::GameObject& owner = m_World.MakeObject(Vector3f(10.0f, 0.0f, 0.0f));
        m_World.Add<Rigidbody2D>(owner).SetIsKinematic(true);
        // The scale is set before the collider exists, and SetPaths rebuilds again after the
        // offset, so the fixture checked below has both.
        Physics2DTestWorld::TransformOf(owner).SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
        PolygonCollider2D& collider = m_World.Add<PolygonCollider2D>(owner);
        collider.SetOffset(Vector2f(1.0f, 0.0f));
        // A path point x ends up at 10 + 2 * (x + 1), so the unit square spans 12 to 14 in the
        // world. With the offset applied after the scale it would span 11 to 13, and the two
        // overlap checks below would both turn round.
        SetPaths(collider, { { {0, 0}, {1, 0}, {1, 1}, {0, 1} } });
        ASSERT_EQ(collider.GetFixtureCount(), 1);
        // The shape is stored in the body's space, so the scale is part of its vertices while the
        // position of 10 is not.
        EXPECT_NEAR(CheckedArea(collider), 2.0f, 1e-4f) << "scaled by two along x";
        EXPECT_TRUE(collider.OverlapPoint(Vector2f(13.5f, 0.5f)));
        EXPECT_FALSE(collider.OverlapPoint(Vector2f(11.5f, 0.5f))) << "moved by the offset before the scale";
    }

    TEST_F(PolygonCollider2DTest, TransformPointsWeldsAndRefuses)
    {
        Polygon2D::TPath path(kMemTempAlloc);
        const Vector2f points[] = { {0, 0}, {0.004f, 0}, {1, 0}, {1, 1} };
        path.assign(points, points + 4);
        // Welding can only shorten the list, so room for as many points as the path has is enough.
        b2Vec2 out[4];
        // The first two points are 0.004 apart and become one, which leaves three of four.
        EXPECT_EQ(PolygonCollider2D::TransformPoints(path, Matrix4x4f::identity, Vector2f(0, 0), out), 3);
        Matrix4x4f far = Matrix4x4f::identity;
        // Moves the points along z alone. Their x and y stay as usable as before, so a check of
        // just those two would still return 3.
        far.Get(2, 3) = 2e6f;
        EXPECT_EQ(PolygonCollider2D::TransformPoints(path, far, Vector2f(0, 0), out), 0) << "a depth far out counts too";
    }

    TEST_F(PolygonCollider2DTest, PolygonCheckFollowsTheSolversRules)
    {
        struct Case { const char* name; std::vector<b2Vec2> points; bool valid; };
        // The limits come one at a time: more than 8 points, fewer than 3, fewer than 3 after
        // welding (the last two of "welded to two" are about 0.028 apart), and too little area.
        // Concave input is accepted because the hull is what counts: (1, 0.5) lies inside the
        // square formed by the other four points and simply drops out.
        const Case kCases[] = {
            { "triangle", { {0, 0}, {1, 0}, {0, 1} }, true },
            { "eight points", { {1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f} }, true },
            { "nine points", { {1, 0}, {0.77f, 0.64f}, {0.17f, 0.98f}, {-0.5f, 0.87f}, {-0.94f, 0.34f}, {-0.94f, -0.34f}, {-0.5f, -0.87f}, {0.17f, -0.98f}, {0.77f, -0.64f} }, false },
            { "two points", { {0, 0}, {1, 0} }, false },
            { "welded to two", { {0, 0}, {1, 0}, {1.02f, 0.02f} }, false },
            { "collinear", { {0, 0}, {1, 0}, {2, 0} }, false },
            { "tiny", { {0, 0}, {0.06f, 0}, {0, 0.000001f} }, false },
            { "concave points keep their hull", { {0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2} }, true },
            // Summed about the origin its area looks large enough; in the solver's own
            // triangles from the first corner it is not, and the solver would assert.
            { "nearly in line, away from the origin", { {426.900024f, 325.894623f}, {426.831757f, 325.954254f}, {426.953552f, 325.84787f} }, false },
        };
        // The check is static and works on bare points, so it needs neither a collider nor a
        // world.
        for (const Case& c : kCases)
            EXPECT_EQ(PolygonCollider2D::ValidatePolygonShape(c.points.data(), static_cast<int>(c.points.size())), c.valid) << c.name;
    }

    TEST_F(PolygonCollider2DTest, TheTessellatorNeedsNoContextAndKeepsPiecesSmall)
    {
        // A 40-sided disc: one region that cannot be one piece of at most 8 vertices.
        std::vector<Vector2f> disc;
        // The step is 2 * pi / 40, so the points go once round the unit circle without repeating
        // the first.
        for (int i = 0; i < 40; ++i)
            disc.push_back(Vector2f(std::cos(i * 0.15707963f), std::sin(i * 0.15707963f)));
        PolygonTessellator tessellator;
        tessellator.AddContour(disc.data(), static_cast<int>(disc.size()));
        // An empty contour, even with a null pointer, must not make the tessellation fail.
        tessellator.AddContour(nullptr, 0);
        ASSERT_TRUE(tessellator.Tessellate(8));
        // 40 corners make 38 triangles and a piece of 8 vertices holds 6 of them, so fewer than 6
        // pieces could not cover the disc.
        EXPECT_GE(tessellator.GetElementCount(), 6);
        EXPECT_LT(tessellator.GetElementCount(), 38) << "the triangles were merged";
        for (int e = 0; e < tessellator.GetElementCount(); ++e)
        {
            const int* element = tessellator.GetElement(e);
            int count = 0;
            // A piece with fewer than 8 vertices ends at kUndefined, but a full one has no end
            // mark. The count must therefore be tested before the element is read, or the loop
            // would run past the piece.
            while (count < 8 && element[count] != PolygonTessellator::kUndefined)
                ++count;
            EXPECT_GE(count, 3);
        }
    }

    // Arbitrary paths, finite or not, never hand the solver a piece it refuses.
    TEST_F(PolygonCollider2DTest, RandomPathsOnlyEverMakeValidPieces)
    {
        // The fixed seed makes a failure repeat with the same paths.
        std::mt19937 random(20261215u);
        std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
        // The bounds are inclusive, so polygons with no path and paths with 0, 1 or 2 points occur
        // too. Of the 41 values of special the first 5 pick an entry of specials, which spoils
        // about one point in eight.
        std::uniform_int_distribution<int> pathCount(0, 3), pointCount(0, 12), special(0, 40);
        const float specials[] = { std::nanf(""), __builtin_inff(), -__builtin_inff(), 1e30f, 1e-30f };
        // One collider serves all the runs, so each refresh also has to replace the pieces left
        // from the run before.
        PolygonCollider2D& collider = Make();
        for (int run = 0; run < 200; ++run)
        {
            collider.GetPoly().SetPathCount(pathCount(random));
            for (int p = 0; p < collider.GetPoly().GetPathCount(); ++p)
            {
                std::vector<Vector2f> points(pointCount(random));
                for (Vector2f& point : points)
                {
                    point = Vector2f(coordinate(random), coordinate(random));
                    const int pick = special(random);
                    if (pick < 5)
                        point.x = specials[pick];
                }
                collider.GetPoly().SetPath(p, points.data(), static_cast<int>(points.size()));
            }
            collider.RefreshPoly();
            // The area of a random outline is not known, so the sum is ignored. The call is made
            // for the checks on each piece inside it.
            CheckedArea(collider);
            if (collider.GetFixtureCount() == 0)
            {
                EXPECT_EQ(collider.GetCreationError(), Collider2D::kCreationNoShape) << run;
            }
        }
    }

    TEST_F(PolygonCollider2DTest, SetPathRefusesIndicesOutsideThePaths)
    {
        // Declared before anything is refused, so that its lifetime covers both errors provoked
        // below.
        ExpectLogged provoked1(LogType_Error, "Failed setting path. Index is out of bounds.");
        Polygon2D polygon;
        const Vector2f points[] = { {0, 0}, {1, 0}, {0, 1} };
        polygon.SetPath(0, points, 3);
        EXPECT_EQ(polygon.GetPathCount(), 1) << "index 0 of an empty polygon adds it";
        EXPECT_EQ(polygon.GetTotalPointCount(), 3);
        // Growing appends empty paths and keeps the points already there. Shrinking, further down,
        // removes from the end, so path 0 keeps its three points.
        polygon.SetPathCount(3);
        EXPECT_EQ(polygon.GetTotalPointCount(), 3);
        EXPECT_EQ(polygon.GetPath(2).size(), 0u);
        polygon.SetPathCount(1);
        EXPECT_EQ(polygon.GetPathCount(), 1);
        // Capture starts after the accepted calls, so the messages compared below come from the
        // two refusals alone.
        TestLogCapture log;
        // Index 1 equals the path count and is refused. Adding through SetPath worked above just
        // because the polygon was empty; otherwise SetPathCount has to make room first.
        polygon.SetPath(1, points, 3);
        polygon.SetPath(-1, points, 3);
        const std::vector<std::string> expected(2, "Failed setting path. Index is out of bounds.");
        EXPECT_EQ(log.Messages(), expected);
        EXPECT_EQ(polygon.GetPathCount(), 1);
        EXPECT_EQ(polygon.GetTotalPointCount(), 3);
    }
}

namespace
{
    // A collider added next to a sprite renderer takes the sprite's outline; without opaque
    // pixels to trace it falls back to the pentagon around the bounds.
    TEST(PolygonCollider2DSpriteTest, ResetTracesTheSpriteDrawnOnTheSameObject)
    {
        Physics2DTestWorld world;
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0));
        std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        Sprite* clear = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clear->Reset();
        // 64 pixels at 32 per unit with the pivot in the middle: the sprite spans -1 to 1 on both
        // axes.
        clear->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));

        Orlim::GameObject& empty = world.MakeObject();
        // The renderer needs its sprite before the collider is added, because the outline is taken
        // at that moment and nothing here asks for it again.
        world.Add<SpriteRenderer>(empty).SetSprite(clear);
        const Polygon2D& fallback = world.Add<PolygonCollider2D>(empty).GetPoly();
        ASSERT_EQ(fallback.GetPathCount(), 1);
        EXPECT_EQ(fallback.GetPath(0).size(), 5u) << "nothing opaque: the pentagon";

        // An opaque square of 32 pixels, one unit, in the middle.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                pixels[size_t(y) * 64 + x] = ColorRGBA32(255, 255, 255, 255);
        // The loop above changed the local copy only; the texture has to receive the pixels before
        // the second sprite is built from it.
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        Sprite* square = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        square->Reset();
        square->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 32.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
        Orlim::GameObject& drawn = world.MakeObject();
        world.Add<SpriteRenderer>(drawn).SetSprite(square);
        const Polygon2D& traced = world.Add<PolygonCollider2D>(drawn).GetPoly();
        ASSERT_EQ(traced.GetPathCount(), 1);
        const Polygon2D::TPath& path = traced.GetPath(0);
        // Tracing may add points along the edges, so four is a minimum and the checks below hold
        // for any number of them.
        ASSERT_GE(path.size(), 4u);
        for (const Vector2f& p : path)
        {
            // Pixels 16 to 48 map to (16 - 32) / 32 = -0.5 and (48 - 32) / 32 = 0.5. The outline
            // may lie up to two pixels outside, at 0.5625.
            EXPECT_LE(std::fabs(p.x), 0.5f + 2.0f / 32) << p.x << "," << p.y;
            EXPECT_LE(std::fabs(p.y), 0.5f + 2.0f / 32) << p.x << "," << p.y;
            // A point on the edge has at least one coordinate near 0.5, which is why the larger of
            // the two is tested. Anything more than a pixel inside, below 0.46875, fails.
            EXPECT_GE(std::max(std::fabs(p.x), std::fabs(p.y)), 0.5f - 1.0f / 32) << "on the square's edge: " << p.x << "," << p.y;
        }
        // These objects were produced by hand, so the test destroys them itself, the sprites ahead
        // of the texture they were built from.
        DestroySingleObject(square);
        DestroySingleObject(clear);
        DestroySingleObject(texture);
    }
}
