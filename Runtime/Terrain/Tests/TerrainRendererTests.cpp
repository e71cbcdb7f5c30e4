// The quad tree of one terrain for one camera: the cut that the screen error chooses,
// the maximum level, neighbours kept at most one level apart within a terrain and across
// a linked one, the edge masks that stitch borders, and the terrain as meshes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

namespace
{
    // A flat terrain of 257 samples (levels 0..4) with one bump inside a single finest
    // patch, so only that patch and the nodes above it have an error.
    TerrainData& BumpedTerrain(TerrainTestObjects& objects, int bumpPatchX, int bumpPatchY)
    {
        // 257 samples are 16 patches of 16 cells plus the closing sample; halving 16 patches down
        // to one gives levels 0 to 4.
        TerrainData& data = objects.NewTerrainData(257);
        // With 256 units over 256 cells, one unit is one sample, so camera positions can be read
        // as sample indices.
        data.GetHeightmap().SetSize(Vector3f(256, 40, 256));
        std::vector<float> heights(257 * 257, 0.0f);
        // Patch 3 spans samples 48 to 64 but is only raised from 50 to 62. The samples it shares
        // with its neighbours stay at zero, which keeps them flat. The uneven pattern can't be
        // matched by interpolating fewer samples, so coarser levels get an error.
        for (int y = 16 * bumpPatchY + 2; y < 16 * bumpPatchY + 15; ++y)
            for (int x = 16 * bumpPatchX + 2; x < 16 * bumpPatchX + 15; ++x)
                heights[size_t(y) * 257 + x] = float((x * 7 + y * 13) % 5) * 0.2f;
        data.GetHeightmap().SetHeights(0, 0, 257, 257, heights.data(), false);
        return data;
    }

    int DrawnCount(const TerrainRenderer& renderer)
    {
        const dynamic_array<QuadTreeNode>& nodes = renderer.GetNodes();
        return int(std::count_if(nodes.begin(), nodes.end(), [](const QuadTreeNode& n) { return n.visibility == QuadTreeNode::kDrawn; }));
    }

    // Every finest cell lies under exactly one drawn node.
    bool DrawnNodesTileTheTerrain(TerrainRenderer& renderer)
    {
        const int n = renderer.GetPatchCountX(0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                int drawn = 0;
                // Shifting the cell by the level gives its ancestor there: cell (7, 5) lies under
                // (3, 2) at level 1 and (1, 1) at level 2. The root's level is included.
                for (int level = 0; level <= renderer.GetLevels(); ++level)
                    drawn += renderer.GetNode(x >> level, y >> level, level)->visibility == QuadTreeNode::kDrawn;
                // 0 is a hole in the terrain and 2 or more is an overlap.
                if (drawn != 1)
                    return false;
            }
        return true;
    }

    // The largest level step from a drawn node to the drawn node across one of its
    // edges, following the neighbour links.
    int WorstDrawnLevelStep(TerrainRenderer& renderer)
    {
        // Only steps towards coarser nodes count; a finer neighbour gives a negative difference
        // here and is measured from its own side.
        int worst = 0;
        for (const QuadTreeNode& node : renderer.GetNodes())
        {
            if (node.visibility != QuadTreeNode::kDrawn)
                continue;
            for (int direction = 0; direction < 4; ++direction)
            {
                TerrainRenderer* owner = nullptr;
                // The neighbour may belong to a linked terrain, so its renderer is returned as
                // well.
                QuadTreeNode* across = renderer.FindNeighborAndRenderer(node, direction, owner);
                // An unused node may be covered by a drawn ancestor, so the search climbs until it
                // finds a used node or runs out of parents. It has to ask the owner, since the
                // parents are in that renderer's tree.
                while (across != nullptr && across->visibility == QuadTreeNode::kNotUsed)
                    across = owner->FindParent(*across);
                if (across != nullptr && across->visibility == QuadTreeNode::kDrawn)
                    worst = std::max(worst, across->level - node.level);
            }
        }
        return worst;
    }

    const float kFov = 60.0f, kNear = 0.3f, kPixelHeight = 600.0f, kPixelError = 1.0f, kNoSplat = 0.0f;
}

TEST(TerrainRenderer, TheMaximumLevelBoundsTheCutAndANegativeOneActsAsZero)
{
    TerrainTestObjects objects;
    TerrainData& data = BumpedTerrain(objects, 3, 3);
    TerrainRenderer renderer(0, PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLevels(), 4);
    // Patch (3, 3) spans 48 to 64 on both axes, which puts the camera over its middle.
    const Vector3f overTheBump(56, 30, 56);

    // The fifth argument is the finest level number that may be drawn. 4 is the root's own level,
    // so the cut stops there despite the bump's error.
    renderer.RenderStep1(overTheBump, kFov, kNear, kPixelHeight, 4, kPixelError, kNoSplat);
    EXPECT_EQ(DrawnCount(renderer), 1) << "the whole terrain as one 17 x 17 patch";
    EXPECT_EQ(renderer.GetNodes()[renderer.GetNodes().size() - 1].visibility, QuadTreeNode::kDrawn);
    EXPECT_EQ(renderer.CalculateEdgeMask(renderer.GetNodes()[renderer.GetNodes().size() - 1]), 15) << "no neighbour: no stitching";

    std::vector<int> atZero, atNegative;
    renderer.RenderStep1(overTheBump, kFov, kNear, kPixelHeight, 0, kPixelError, kNoSplat);
    for (const QuadTreeNode& node : renderer.GetNodes())
        atZero.push_back(node.visibility);
    renderer.RenderStep1(overTheBump, kFov, kNear, kPixelHeight, -3, kPixelError, kNoSplat);
    for (const QuadTreeNode& node : renderer.GetNodes())
        atNegative.push_back(node.visibility);
    // Every node's visibility is compared, not just the number drawn, so a different cut of equal
    // size would fail.
    EXPECT_EQ(atZero, atNegative);
    EXPECT_EQ(renderer.GetNode(3, 3, 0)->visibility, QuadTreeNode::kDrawn) << "the bumped patch at full detail";
    EXPECT_TRUE(DrawnNodesTileTheTerrain(renderer));

    // Level 2 at most: the bumped patch's area is drawn by its level-2 ancestor.
    renderer.RenderStep1(overTheBump, kFov, kNear, kPixelHeight, 2, kPixelError, kNoSplat);
    // 3 >> 2 is 0, so node (0, 0) of level 2 covers patches 0 to 3 on both axes, the bumped one
    // included.
    EXPECT_EQ(renderer.GetNode(0, 0, 2)->visibility, QuadTreeNode::kDrawn);
    // This node was drawn by the previous call, so each RenderStep1 has to choose the cut afresh.
    EXPECT_EQ(renderer.GetNode(3, 3, 0)->visibility, QuadTreeNode::kNotUsed);
    EXPECT_TRUE(DrawnNodesTileTheTerrain(renderer));
}

TEST(TerrainRenderer, TransitionsKeepDrawnNeighboursWithinOneLevel)
{
    TerrainTestObjects objects;
    // The bump sits at the inner corner of the lower-left quadrant, beside three flat ones.
    TerrainData& data = BumpedTerrain(objects, 7, 7);
    TerrainRenderer renderer(0, PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    // The first step looks at the screen error alone, so large flat nodes may end up right beside
    // the finest patch.
    renderer.RenderStep1(Vector3f(120, 30, 120), kFov, kNear, kPixelHeight, 0, kPixelError, kNoSplat);
    ASSERT_EQ(renderer.GetNode(7, 7, 0)->visibility, QuadTreeNode::kDrawn);
    // Without a step of two levels here, the check after RenderStep2 would pass even if that step
    // did nothing.
    ASSERT_GE(WorstDrawnLevelStep(renderer), 2) << "the fixture must need the transitions";

    // Works on the visibility that RenderStep1 left behind, so it has to come second.
    renderer.RenderStep2();
    EXPECT_LE(WorstDrawnLevelStep(renderer), 1);
    EXPECT_TRUE(DrawnNodesTileTheTerrain(renderer));
    // The finest patch next to a coarser one stitches that edge only.
    const QuadTreeNode& bumped = *renderer.GetNode(7, 7, 0);
    const int mask = renderer.CalculateEdgeMask(bumped);
    // Bit 2 stands for the +x edge, behind which lies (8, 7). If that node is unused, something
    // coarser covers its place, and the bit must be clear to stitch the edge; otherwise it must be
    // set.
    EXPECT_EQ(renderer.GetNode(8, 7, 0)->visibility == QuadTreeNode::kNotUsed, (mask & 2) == 0);
}

TEST(TerrainRenderer, TransitionsReachIntoALinkedTerrainAndOnlyWhenLinked)
{
    TerrainTestObjects objects;
    // The bump at the right edge of the left terrain; the right terrain is flat.
    TerrainData& left = BumpedTerrain(objects, 15, 7);
    TerrainData& right = objects.NewTerrainData(257);
    right.GetHeightmap().SetSize(Vector3f(256, 40, 256));
    const Vector3f camera(250, 30, 120);

    // Both rounds build new renderers, so no links or visibility carry over from the unlinked
    // round.
    for (bool linked : { false, true })
    {
        TerrainRenderer a(0, PPtr<TerrainData>(&left), Vector3f(0, 0, 0));
        // Placed at x 256, exactly where the left terrain ends.
        TerrainRenderer b(0, PPtr<TerrainData>(&right), Vector3f(256, 0, 0));
        a.RenderStep1(camera, kFov, kNear, kPixelHeight, 0, kPixelError, kNoSplat);
        // Both first steps come before either second step: a.RenderStep2 may split nodes of b, and
        // a later b.RenderStep1 would choose that cut anew.
        b.RenderStep1(camera, kFov, kNear, kPixelHeight, 0, kPixelError, kNoSplat);
        if (linked)
        {
            // The third argument is the +x neighbour and the first the -x one; the link is set
            // from both sides.
            a.SetNeighbors(nullptr, nullptr, &b, nullptr);
            b.SetNeighbors(&a, nullptr, nullptr, nullptr);
        }
        // The flat terrain has no error of its own, so any split seen later comes from the
        // transitions.
        ASSERT_EQ(DrawnCount(b), 1) << "flat: one patch before the transitions";
        a.RenderStep2();
        b.RenderStep2();
        if (!linked)
        {
            EXPECT_EQ(DrawnCount(b), 1) << "an unlinked terrain is left alone";
            EXPECT_EQ(a.CalculateEdgeMask(*a.GetNode(15, 7, 0)) & 2, 2) << "a border without a neighbour is not stitched";
            continue;
        }
        // The fine patches at the left terrain's border have forced the right one to split.
        EXPECT_GT(DrawnCount(b), 1);
        EXPECT_LE(WorstDrawnLevelStep(a), 1);
        EXPECT_LE(WorstDrawnLevelStep(b), 1);
        EXPECT_TRUE(DrawnNodesTileTheTerrain(b));
        // Direction 1 is +x, the side that bit 2 of the edge mask stands for. The node returned is
        // the other renderer's own, not a copy.
        EXPECT_EQ(a.FindNeighbor(*a.GetNode(15, 7, 0), 1), b.GetNode(0, 7, 0)) << "+x from the last column is the neighbour's first";
    }
}

TEST(TerrainRenderer, NodesAreStoredLevelAfterLevelWithTheRootLast)
{
    TerrainTestObjects objects;
    // 129 samples make 8 patches a side, hence levels 0 to 3.
    TerrainData& data = objects.NewTerrainData(129);
    TerrainRenderer renderer(0, PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLevels(), 3);
    // 8 x 8, 4 x 4, 2 x 2 and the root.
    EXPECT_EQ(renderer.GetNodes().size(), size_t(64 + 16 + 4 + 1));
    struct Case { int x, y, level, index; };
    // Within a level x runs fastest. Node (1, 1) of level 1 follows the 64 finest nodes at 1 * 4 +
    // 1, so its index is 69; the root comes after 64 + 16 + 4 = 84 others.
    const Case kCases[] = { { 0, 0, 0, 0 }, { 7, 0, 0, 7 }, { 0, 1, 0, 8 }, { 1, 1, 1, 64 + 5 }, { 0, 0, 3, 84 } };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(renderer.GetIndex(c.x, c.y, c.level), c.index) << c.x << "," << c.y << "," << c.level;
        const QuadTreeNode& node = renderer.GetNodes()[size_t(c.index)];
        // Packs the three values into one number, which is unambiguous because each is below 10 in
        // this tree.
        EXPECT_EQ(node.x * 100 + node.y * 10 + node.level, c.x * 100 + c.y * 10 + c.level);
    }
    const QuadTreeNode& parent = *renderer.GetNode(1, 1, 1);
    // Child 3 is the one at (2 * 1 + 1, 2 * 1 + 1).
    EXPECT_EQ(renderer.FindChild(parent, 3), renderer.GetNode(3, 3, 0));
    EXPECT_EQ(renderer.FindParent(*renderer.GetNode(3, 2, 0)), &parent);
    // Finest columns run from 0 to 7.
    EXPECT_EQ(renderer.GetNode(8, 0, 0), nullptr) << "beyond the border without a link";
    // The root is level 3, so there is no level 4.
    EXPECT_EQ(renderer.GetNode(0, 0, 4), nullptr);
}

TEST(TerrainRenderer, MeshPatchesAreTheFinestPatchesYOuterWithTheHeightmapsHeights)
{
    // Heights from a function of the sample, so every vertex can be checked against it.
    const auto heightAt = [](int x, int y) { return 0.5f + 0.4f * std::sin(float(x) * 0.21f) * std::cos(float(y) * 0.13f); };
    struct Case { int resolution; float side; int patchesPerSide; };
    // Both cases put two units between samples: 64 / 32 and 128 / 64.
    const Case kCases[] = { { 33, 64.0f, 2 }, { 65, 128.0f, 4 } };
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData(c.resolution);
        data.SetName("Hills");
        const float height = 20.0f;
        data.GetHeightmap().SetSize(Vector3f(c.side, height, c.side));
        std::vector<float> heights(size_t(c.resolution) * c.resolution);
        for (int y = 0; y < c.resolution; ++y)
            for (int x = 0; x < c.resolution; ++x)
                heights[size_t(y) * c.resolution + x] = heightAt(x, y);
        // The heights stay between 0.1 and 0.9 and vary differently along x and y, so a mesh with
        // swapped axes wouldn't match.
        data.GetHeightmap().SetHeights(0, 0, c.resolution, c.resolution, heights.data(), false);
        // The renderer stands away from the origin, so a mesh that wrongly included its position
        // would fail the checks below.
        TerrainRenderer renderer(0, PPtr<TerrainData>(&data), Vector3f(100, 0, 100));

        const std::vector<Mesh*> meshes = renderer.GetMeshPatches();
        // Handed over before the first ASSERT, which could leave the test early.
        for (Mesh* mesh : meshes)
            objects.Keep(mesh);
        ASSERT_EQ(meshes.size(), size_t(c.patchesPerSide * c.patchesPerSide)) << c.resolution;
        const float step = c.side / float(c.resolution - 1);
        for (int py = 0; py < c.patchesPerSide; ++py)
            for (int px = 0; px < c.patchesPerSide; ++px)
            {
                // With four patches a side, patch x 1, y 2 is mesh 2 * 4 + 1 = 9, though its name
                // puts x first: Hills[1][2].
                const Mesh& mesh = *meshes[size_t(py * c.patchesPerSide + px)];
                const std::string where = "Hills[" + std::to_string(px) + "][" + std::to_string(py) + "]";
                EXPECT_EQ(std::string(mesh.GetName()), where);
                // 17 x 17 vertices, the border samples included.
                ASSERT_EQ(mesh.GetVertexCount(), 289u) << where;
                std::vector<Vector3f> positions(289);
                mesh.ExtractVertexArray(positions.data());
                float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
                for (const Vector3f& p : positions)
                {
                    // In the terrain's own space, on the samples of this patch.
                    const int sx = int(std::lround(p.x / step)), sz = int(std::lround(p.z / step));
                    // The rounded sample times the step must give the position back, so a vertex
                    // between two samples fails.
                    EXPECT_NEAR(p.x, float(sx) * step, 1e-3f) << where;
                    EXPECT_NEAR(p.z, float(sz) * step, 1e-3f) << where;
                    // Both ends are inclusive because neighbouring patches repeat their shared
                    // border: patch 0 covers samples 0 to 16 and patch 1 covers 16 to 32.
                    ASSERT_TRUE(sx >= 16 * px && sx <= 16 * px + 16 && sz >= 16 * py && sz <= 16 * py + 16) << where << " " << sx << "," << sz;
                    EXPECT_NEAR(p.y, heightAt(sx, sz) * height, 2e-3f) << where << " at sample " << sx << "," << sz;
                    minX = std::min(minX, p.x);
                    maxX = std::max(maxX, p.x);
                    minZ = std::min(minZ, p.z);
                    maxZ = std::max(maxZ, p.z);
                }
                // The range check above only keeps vertices inside the patch; the extremes show
                // that they reach all four of its sides.
                EXPECT_NEAR(minX, float(16 * px) * step, 1e-3f) << where;
                EXPECT_NEAR(maxX, float(16 * px + 16) * step, 1e-3f) << where;
                EXPECT_NEAR(minZ, float(16 * py) * step, 1e-3f) << where;
                EXPECT_NEAR(maxZ, float(16 * py + 16) * step, 1e-3f) << where;
                const AABB& bounds = mesh.GetBounds();
                // The centre lies 8 samples in: for patch 1 with a step of 2 that is (16 + 8) * 2
                // = 48, and the half size is 16.
                EXPECT_NEAR(bounds.GetCenter().x, (float(16 * px) + 8.0f) * step, 1e-3f) << where;
                EXPECT_NEAR(bounds.GetExtent().z, 8.0f * step, 1e-3f) << where;
                // The full patch: 16 x 16 cells of two triangles, every corner one of its vertices.
                TriangleList triangles(kMemTempAlloc);
                ASSERT_TRUE(mesh.GetTriangles(triangles)) << where;
                // 1536 indices, as many as a patch with no stitched edge.
                EXPECT_EQ(triangles.size(), 16u * 16u * 2u * 3u) << where;
                EXPECT_LT(*std::max_element(triangles.begin(), triangles.end()), 289u) << where;
            }
    }

    // Without terrain data there is nothing to export.
    TerrainRenderer empty(0, PPtr<TerrainData>(), Vector3f(0, 0, 0));
    // A renderer with a null terrain data can be constructed, and it returns an empty list.
    EXPECT_TRUE(empty.GetMeshPatches().empty());
}
