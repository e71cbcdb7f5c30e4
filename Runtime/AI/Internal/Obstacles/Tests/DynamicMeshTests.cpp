/*
 * Cuts small meshes with hulls and checks the pieces, their links and their merging. Polygons are
 * added first, ClipPolys then cuts them and tells whether anything changed, and FindNeighbors
 * comes last, because it links edges and also removes collapsed polygons. Indices taken before
 * that call may therefore no longer hold after it. The checks rely on total area, winding and
 * convexity instead of exact pieces, so a different but valid way of splitting still passes.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/AI/Internal/Obstacles/DynamicMesh.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Twice the signed area of the triangle seen from above, positive for the tiles' winding. For
    // (0, 0), (0, 1), (1, 1) in x and z it is 1·1 - 0·1 = 1.
    float Sign(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z); }

    // Half the sum of the corner signs over the fan: the area seen from above.
    float Area(const DynamicMesh& mesh, int i)
    {
        // The fan from corner 0 covers the polygon exactly only when it is convex, which
        // ExpectConvexAndWound checks separately.
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        float area = 0.0f;
        for (int k = 1; k + 1 < p.vertCount; ++k)
            area += Sign(mesh.GetVertex(p.verts[0]), mesh.GetVertex(p.verts[k]), mesh.GetVertex(p.verts[k + 1]));
        return area * 0.5f;
    }

    float TotalArea(const DynamicMesh& mesh)
    {
        float total = 0.0f;
        for (int i = 0; i < mesh.PolyCount(); ++i)
            total += Area(mesh, i);
        return total;
    }

    // Strict on purpose: a straight corner has sign 0 and fails just like a reflex one. The ASSERT
    // lines leave only this helper, so the calling test carries on after them.
    void ExpectConvexAndWound(const DynamicMesh& mesh)
    {
        for (int i = 0; i < mesh.PolyCount(); ++i)
        {
            const DynamicMesh::Poly& p = mesh.GetPoly(i);
            ASSERT_GE(p.vertCount, 3);
            ASSERT_LE(p.vertCount, 6);
            for (int k = 0; k < p.vertCount; ++k)
                EXPECT_GT(Sign(mesh.GetVertex(p.verts[(k + p.vertCount - 1) % p.vertCount]), mesh.GetVertex(p.verts[k]),
                               mesh.GetVertex(p.verts[(k + 1) % p.vertCount])), 0.0f) << "polygon " << i << " corner " << k;
        }
    }

    // Clockwise seen with x right and z up, as the tiles wind them.
    void AddSquare(DynamicMesh& mesh, float x0, float z0, float x1, float z1, int data)
    {
        // The indices are worked out from the current count, which requires each of the four
        // corners to get a new entry of its own, in order.
        const int base = mesh.VertCount();
        mesh.AddVertex(Vector3f(x0, 0, z0));
        mesh.AddVertex(Vector3f(x0, 0, z1));
        mesh.AddVertex(Vector3f(x1, 0, z1));
        mesh.AddVertex(Vector3f(x1, 0, z0));
        const uint16_t v[4] = { uint16_t(base), uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3) };
        mesh.AddPolygon(v, data, 4);
    }

    // Inside where x0 <= x <= x1 and z0 <= z <= z1.
    DynamicMesh::DetailHull Box(float x0, float z0, float x1, float z1, std::vector<int> polygons)
    {
        // Four side planes and none in y, so the hull cuts at every height. The plane (-1, 0, 0)
        // with distance x0 is at most 0 where x >= x0.
        DynamicMesh::DetailHull hull;
        hull.planes.push_back(Plane(Vector3f(-1, 0, 0), x0));
        hull.planes.push_back(Plane(Vector3f(1, 0, 0), -x1));
        hull.planes.push_back(Plane(Vector3f(0, 0, -1), z0));
        hull.planes.push_back(Plane(Vector3f(0, 0, 1), -z1));
        hull.polygons.assign(polygons.begin(), polygons.end());
        return hull;
    }

    bool AnyCornerStrictlyInside(const DynamicMesh& mesh, float x0, float z0, float x1, float z1)
    {
        for (int v = 0; v < mesh.VertCount(); ++v)
        {
            const Vector3f& p = mesh.GetVertex(v);
            // The margin lets corners lie on the hull's boundary, where the cut puts them, without
            // counting as inside.
            if (p.x > x0 + 1e-4f && p.x < x1 - 1e-4f && p.z > z0 + 1e-4f && p.z < z1 - 1e-4f)
                return true;
        }
        return false;
    }
}

TEST(VertexWelderTest, PointsCloserThanTheRadiusBecomeOneOnEitherSideOfZero)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    VertexWelder<64> small(vertices, 0.5f);
    EXPECT_EQ(small.AddUnique(Vector3f(-0.2f, 0, 0)), 0);
    EXPECT_EQ(small.AddUnique(Vector3f(0.2f, 0, 0)), 0) << "0.4 apart, across the cells' shared index 0";
    // It is only 0.1 from the point at 0.2, but that one was welded and never stored. The distance
    // is taken to the stored vertex at -0.2, and 0.5 is not below the radius.
    EXPECT_EQ(small.AddUnique(Vector3f(0.3f, 0, 0)), 1) << "exactly the radius from the first stays apart";
    EXPECT_EQ(small.AddUnique(Vector3f(30.1f, 0, 0.1f)), 2);
    EXPECT_EQ(small.AddUnique(Vector3f(30.0f, 0, 0.0f)), 2) << "found in the next cell over";
    EXPECT_EQ(vertices.size(), 3u);
    // Clearing empties the caller's vertex array as well as the lookup, so numbering starts at 0
    // again.
    small.Clear();
    EXPECT_TRUE(vertices.empty());
    EXPECT_EQ(small.AddUnique(Vector3f(30.0f, 0, 0.0f)), 0);

    dynamic_array<Vector3f> more(kMemTempAlloc);
    VertexWelder<2048> large(more, 0.01f);
    for (int i = 0; i < 1000; ++i)
        large.AddUnique(Vector3f(float(i % 40) * 0.25f - 5.0f, float(i / 40) * 0.1f, -float(i % 7)));
    const size_t distinct = more.size();
    // No two of the first points are closer than 0.1, so each is stored. The second round shifts
    // them by 0.004, within the radius of 0.01, and must find an existing index each time.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(large.AddUnique(Vector3f(float(i % 40) * 0.25f - 5.0f + 0.004f, float(i / 40) * 0.1f, -float(i % 7))), int(distinct));
    EXPECT_EQ(more.size(), distinct);
}

TEST(DynamicMeshTest, AHoleLeavesConvexPiecesAroundIt)
{
    DynamicMesh mesh(0.001f);
    AddSquare(mesh, 0, 0, 4, 4, 7);
    dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
    // The list names polygons by the value they were added with: here 7, although the polygon's
    // index is 0.
    hulls.push_back(Box(1, 1, 3, 3, { 7 }));
    ASSERT_TRUE(mesh.ClipPolys(hulls));
    mesh.FindNeighbors();
    ASSERT_GT(mesh.PolyCount(), 1);
    ExpectConvexAndWound(mesh);
    // The square's 16 less the hole's 2 · 2 leaves 12. Overlapping pieces or a gap between them
    // would change the sum.
    EXPECT_NEAR(TotalArea(mesh), 12.0f, 1e-4f);
    EXPECT_FALSE(AnyCornerStrictlyInside(mesh, 1, 1, 3, 3));
    for (int i = 0; i < mesh.PolyCount(); ++i)
    {
        EXPECT_EQ(mesh.GetPoly(i).isNew, 1);
        EXPECT_EQ(mesh.GetData(i), 7) << "pieces keep their polygon's value";
    }
    // The pieces form one ring: every piece has a neighbour, each link is mutual.
    for (int i = 0; i < mesh.PolyCount(); ++i)
    {
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        int links = 0;
        for (int k = 0; k < p.vertCount; ++k)
        {
            // Neighbours are stored as index + 1, so that 0 can mean an open edge. Edges along the
            // hole and the outer border stay 0.
            if (p.neis[k] == 0)
                continue;
            ++links;
            const DynamicMesh::Poly& q = mesh.GetPoly(p.neis[k] - 1);
            bool back = false;
            for (int j = 0; j < q.vertCount; ++j)
                back = back || q.neis[j] == i + 1;
            EXPECT_TRUE(back);
        }
        EXPECT_GT(links, 0);
    }
}

TEST(DynamicMeshTest, OnlyListedPolygonsAreCutAndWhollyInsideOnesDisappear)
{
    DynamicMesh mesh(0.001f);
    AddSquare(mesh, 0, 0, 1, 1, 0);
    AddSquare(mesh, 2, 0, 3, 1, 1);
    AddSquare(mesh, 5, 0, 6, 1, 2);
    dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
    // Polygon 0 lies wholly inside but is not listed; 1 lies wholly inside; 2 wholly outside.
    hulls.push_back(Box(-1, -1, 4, 2, { 1, 2 }));
    // Removing polygon 1 counts as a change even though no piece is left of it, hence true.
    ASSERT_TRUE(mesh.ClipPolys(hulls));
    mesh.FindNeighbors();
    ASSERT_EQ(mesh.PolyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Neither survivor was cut, so both keep isNew 0; only pieces of a cut carry 1.
        EXPECT_EQ(mesh.GetPoly(i).isNew, 0);
        EXPECT_NE(mesh.GetData(i), 1);
    }
    EXPECT_EQ(mesh.VertCount(), 8) << "the vanished polygon's corners are gone too";

    DynamicMesh untouched(0.001f);
    AddSquare(untouched, 5, 0, 6, 1, 0);
    EXPECT_FALSE(untouched.ClipPolys(hulls)) << "wholly outside: nothing cut";
}

TEST(DynamicMeshTest, TouchingAlongAnEdgeOrWithinEpsilonCountsAsCut)
{
    struct Case
    {
        const char* name;
        float x0;
    };
    // The hull starts on the square's right edge, or a little short of epsilon beyond it.
    const Case cases[] = { { "on the edge", 4.0f }, { "within epsilon", 4.0009f } };
    // With epsilon 0.001, a hull starting at 4.0009 still touches the square's edge at 4, while
    // one at 4.0011 does not. A touch removes no area but rebuilds the square as new pieces.
    for (const Case& c : cases)
    {
        DynamicMesh mesh(0.001f);
        AddSquare(mesh, 0, 0, 4, 4, 0);
        dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
        hulls.push_back(Box(c.x0, -1, 6, 5, { 0 }));
        EXPECT_TRUE(mesh.ClipPolys(hulls)) << c.name;
        mesh.FindNeighbors();
        ExpectConvexAndWound(mesh);
        EXPECT_NEAR(TotalArea(mesh), 16.0f, 1e-3f) << c.name << ": the pieces cover the same area";
        for (int i = 0; i < mesh.PolyCount(); ++i)
            EXPECT_EQ(mesh.GetPoly(i).isNew, 1) << c.name;
    }
    DynamicMesh apart(0.001f);
    AddSquare(apart, 0, 0, 4, 4, 0);
    dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
    hulls.push_back(Box(4.0011f, -1, 6, 5, { 0 }));
    EXPECT_FALSE(apart.ClipPolys(hulls)) << "beyond epsilon";
}

TEST(DynamicMeshTest, OutlinesMergeOnlyIntoConvexPolygonsOfSixCornersAtMost)
{
    auto outline = [](std::vector<Vector3f> v) {
        DynamicMesh::Outline o;
        o.count = int(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            o.v[i] = v[i];
        return o;
    };
    struct Case
    {
        const char* name;
        DynamicMesh::Outline a, b;
        bool merges;
        int count;
    };
    // A merge drops the shared edge, so the corners number a + b - 2: 3 + 3 gives 4, 4 + 4 gives
    // 6, and 4 + 5 gives 7, one too many. The second quad narrows to the right because level sides
    // would make the corners at x = 1 straight and rule the merge out.
    const Case cases[] = {
        { "two triangles of a square", outline({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 } }), outline({ { 0, 0, 0 }, { 1, 0, 1 }, { 1, 0, 0 } }), true, 4 },
        // Their union's corner at (1, 0, 1) is a straight angle: sign 0.
        { "a straight corner", outline({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 } }), outline({ { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 1 } }), false, 0 },
        { "two quads", outline({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 } }),
          outline({ { 1, 0, 0 }, { 1, 0, 1 }, { 2, 0, 0.8f }, { 2, 0, 0.2f } }), true, 6 },
        { "a quad and a pentagon", outline({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 } }),
          outline({ { 1, 0, 0 }, { 1, 0, 1 }, { 2, 0, 0.8f }, { 2.5f, 0, 0.5f }, { 2, 0, 0.2f } }), false, 0 },
        { "no shared edge", outline({ { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 } }), outline({ { 5, 0, 0 }, { 5, 0, 1 }, { 6, 0, 1 } }), false, 0 },
    };
    for (const Case& c : cases)
    {
        DynamicMesh::Outline out;
        EXPECT_EQ(DynamicMesh::MergePolygons(out, c.a, c.b), c.merges) << c.name;
        // A refused merge leaves the count at 0, so a caller cannot take the result for a polygon.
        EXPECT_EQ(out.count, c.count) << c.name;
    }
}

TEST(DynamicMeshTest, SliversCollapseAndTheirCornersFollowInNeighbours)
{
    DynamicMesh mesh(0.01f);
    // A square and, along its right edge, a sliver whose apex lies 1e-7 off the edge.
    AddSquare(mesh, 0, 0, 1, 1, 0);
    mesh.AddVertex(Vector3f(1.0000001f, 0, 0.5f));
    const uint16_t sliver[3] = { 3, 2, 4 };
    mesh.AddPolygon(sliver, 1, 3);
    // The same three corners in the opposite direction, so this triangle has no area to speak of
    // either and goes the same way.
    const uint16_t user[3] = { 4, 2, 3 };
    mesh.AddPolygon(user, 2, 3);
    // This call does the collapsing as well as the linking. The sliver's edges measure 1, 0.5 and
    // 0.5, so one of the square's right corners is joined with the apex, and the square stays a
    // quad.
    mesh.FindNeighbors();
    ASSERT_EQ(mesh.PolyCount(), 1) << "the sliver and the triangle over the same corners are gone";
    EXPECT_EQ(mesh.VertCount(), 4);
    EXPECT_EQ(mesh.GetData(0), 0);
    // The sliver's shortest edge collapsed in the square too: its corner moved to the apex.
    bool moved = false;
    // An exact comparison works because the corner takes over the apex's stored position, and the
    // square's own corners have z of 0 or 1 only.
    for (int v = 0; v < mesh.VertCount(); ++v)
        moved = moved || mesh.GetVertex(v).z == 0.5f;
    EXPECT_TRUE(moved);
}

TEST(DynamicMeshTest, OnlyEdgesOfOppositeWindingsAreLinked)
{
    DynamicMesh mesh(0.001f);
    const Vector3f corners[6] = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 2, 0, 0 } };
    for (const Vector3f& c : corners)
        mesh.AddVertex(c);
    // The edge between vertices 2 and 3 is used three times: left runs 2 -> 3 as its edge 2, right
    // runs 3 -> 2 as its edge 0, and over runs 2 -> 3 as its edge 0.
    const uint16_t left[4] = { 0, 1, 2, 3 }, right[4] = { 3, 2, 4, 5 }, over[3] = { 2, 3, 0 };
    mesh.AddPolygon(left, 0, 4);
    mesh.AddPolygon(right, 1, 4);
    // Lies over the left square and runs along (1, 1) -> (1, 0) the way it does.
    mesh.AddPolygon(over, 2, 3);
    mesh.FindNeighbors();
    ASSERT_EQ(mesh.PolyCount(), 3);
    // Left loses its link to right because over uses the same edge later. Right and over end up
    // linked to each other, and left's edge stays open.
    EXPECT_EQ(mesh.GetPoly(0).neis[2], 0) << "the same direction twice is no link";
    EXPECT_EQ(mesh.GetPoly(2).neis[0], 2) << "the opposite edge finds the newest record";
    EXPECT_EQ(mesh.GetPoly(1).neis[0], 3);
}

TEST(DynamicMeshTest, AHullOfMorePlanesThanAClipHoldsIsRefused)
{
    DynamicMesh mesh(0.001f);
    AddSquare(mesh, 0, 0, 4, 4, 0);
    dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
    DynamicMesh::DetailHull hull = Box(1, 1, 3, 3, { 0 });
    // The added planes keep y >= -10, which holds for the whole square at y = 0. They change only
    // the number of planes, so the refusal comes from exceeding the limit by one.
    while (hull.planes.size() <= size_t(DynamicMesh::kMaxHullPlanes))
        hull.planes.push_back(Plane(Vector3f(0, -1, 0), -10.0f));
    hulls.push_back(hull);
    EXPECT_FALSE(mesh.ClipPolys(hulls));
    EXPECT_EQ(mesh.PolyCount(), 1);
}

TEST(DynamicMeshTest, PlainHullsCutEveryPolygonAndTheMeshMergesPolygonsOfOneValue)
{
    DynamicMesh mesh(0.001f);
    AddSquare(mesh, 0, 0, 1, 1, 0);
    AddSquare(mesh, 3, 0, 4, 1, 5);
    dynamic_array<dynamic_array<Plane> > hulls(kMemTempAlloc);
    // The hull removes z up to 0.5 from both unit squares, whatever their values 0 and 5. Two
    // halves of 0.5 are left, 1.0 in total.
    hulls.push_back(Box(-1, -1, 5, 0.5f, {}).planes);
    ASSERT_TRUE(mesh.ClipPolys(hulls)) << "no list: both squares are cut";
    for (int i = 0; i < mesh.PolyCount(); ++i)
        EXPECT_EQ(mesh.GetPoly(i).isNew, 1);
    EXPECT_NEAR(TotalArea(mesh), 1.0f, 1e-4f);

    // Two triangles of one square with one value, a triangle of another value beside them.
    DynamicMesh pieces(0.001f);
    const Vector3f a[3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 } };
    const Vector3f b[3] = { { 0, 0, 0 }, { 1, 0, 1 }, { 1, 0, 0 } };
    const Vector3f c[3] = { { 1, 0, 0 }, { 1, 0, 1 }, { 2, 0, 0 } };
    // With points instead of indices the arguments swap places: the corner count comes second and
    // the value third, whereas the index form takes the value first.
    pieces.AddPolygon(a, 3, 1);
    pieces.AddPolygon(b, 3, 1);
    pieces.AddPolygon(c, 3, 2);
    pieces.MergePolygons();
    ASSERT_EQ(pieces.PolyCount(), 2);
    EXPECT_EQ(pieces.GetPoly(0).vertCount, 4);
    EXPECT_EQ(pieces.GetData(1), 2) << "another value is never merged in";
    // The last triangle took part in no merge and still reports isNew 1, unlike the squares added
    // by index above, which stay 0 until they are cut.
    EXPECT_EQ(pieces.GetPoly(1).isNew, 1);
    ExpectConvexAndWound(pieces);
}
