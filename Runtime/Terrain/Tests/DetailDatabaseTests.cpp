// The detail database: patch grids from the detail resolution, density writes that
// clamp, add and drop local layers, layers naming prototypes that are gone, and the
// patch meshes: deterministic, dithered, within the vertex budget.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Every call makes a new 4 x 4 texture and hands it to the test's object keeper, so callers
    // hold a plain reference and don't destroy it themselves, as they do with the meshes they
    // build. Tests that need two distinct atlas entries call it twice.
    Texture2D& GrassTexture(TerrainTestObjects& objects)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap, 1);
        objects.Keep(texture);
        return *texture;
    }

    // Prototypes of the given render modes, all textured quads.
    DetailDatabase& Details(TerrainTestObjects& objects, TerrainData& data, std::initializer_list<int> modes, int resolution = 32,
                            int perPatch = 8)
    {
        // With the defaults the 32 x 32 samples form 4 x 4 patches of 8 x 8, so patch (0, 0) holds
        // samples 0 to 7 on each axis and patch (1, 0) starts at x = 8. The tests below rely on
        // these numbers.
        DetailDatabase& details = data.GetDetailDatabase();
        details.SetDetailResolution(resolution, perPatch);
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        Texture2D& texture = GrassTexture(objects);
        // A prototype's place in the list is its layer number, so the modes' order decides which
        // layer Paint reaches. They share one texture and differ only in render mode.
        for (int mode : modes)
        {
            DetailPrototype prototype;
            prototype.prototypeTexture = &texture;
            prototype.renderMode = mode;
            prototypes.push_back(prototype);
        }
        details.SetDetailPrototypes(prototypes);
        return details;
    }

    // Fills a rectangle of one layer with a single value, going through the same SetLayer call as
    // any other write, so a value of 0 exercises the removal of layers.
    void Paint(DetailDatabase& details, int x, int y, int width, int height, int layer, int value)
    {
        std::vector<int> values(size_t(width) * height, value);
        details.SetLayer(x, y, width, height, layer, values.data());
    }

    // Copies the positions out, so they can still be compared after the mesh is destroyed; a mesh
    // without vertices gives an empty vector.
    std::vector<Vector3f> Vertices(Mesh& mesh)
    {
        std::vector<Vector3f> vertices(mesh.GetVertexCount());
        if (!vertices.empty())
            mesh.ExtractVertexArray(vertices.data());
        return vertices;
    }
}

TEST(DetailDatabase, TheResolutionIsSplitIntoPatchesWithTheSampleCountClampedAfterTheDivision)
{
    struct Case { int resolution, perPatch, patches, samples; };
    // The patch count comes from the requested samples, not the clamped ones: 1024 / 4 gives 256
    // patches and only then do the 4 samples become 8. Clamping first would give 128. Likewise
    // 4000 / 2000 gives 2 patches, then 2000 drops to 1000. A zero or negative patch size gives no
    // patches instead of a division by zero.
    const Case kCases[] = { { 1024, 16, 64, 16 }, { 1024, 4, 256, 8 }, { 100, 0, 0, 8 }, { 0, 8, 0, 8 }, { 64, -8, 0, 8 }, { 4000, 2000, 2, 1000 } };
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        DetailDatabase& details = objects.NewTerrainData().GetDetailDatabase();
        details.SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(details.GetPatchCount(), c.patches) << c.resolution << "/" << c.perPatch;
        EXPECT_EQ(details.GetPatchSamples(), c.samples) << c.resolution << "/" << c.perPatch;
        // The grid is square, so the patch list holds the count squared, and is empty when the
        // count is 0.
        EXPECT_EQ(details.GetPatches().size(), size_t(c.patches) * c.patches);
    }
}

TEST(DetailDatabase, WritesClampDensitiesAndZerosDropTheLayerAgain)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    DetailDatabase& details = Details(objects, data, { kDetailGrass, kDetailGrass, kDetailGrass });
    // One value above the byte range and one below zero, written to samples (3, 2) and (4, 2),
    // both in patch (0, 0).
    const int values[2] = { 300, -5 };
    details.SetLayer(3, 2, 2, 1, 0, values);
    // Starts at 7 so that the 0 expected in the second cell must have been written by the read.
    int read[2] = { 7, 7 };
    details.GetLayer(3, 2, 2, 1, 0, read);
    EXPECT_EQ(read[0], 255);
    EXPECT_EQ(read[1], 0);
    EXPECT_FALSE(details.IsPatchEmpty(0, 0));

    // Samples 20 and 21 lie in patch 2 on both axes, so layer 2 lives in patch (2, 2) only. Layer
    // 1 stays unpainted, which makes the expected list 0, 2 and shows that layer numbers are
    // returned, not positions.
    Paint(details, 20, 20, 2, 2, 2, 1);
    int supported[3] = {};
    // A null output only counts the layers; the second call fills the array. The assertion stops
    // the test before a wrong count could overrun the three cells.
    ASSERT_EQ(details.GetSupportedLayers(0, 0, 32, 32, nullptr), 2);
    details.GetSupportedLayers(0, 0, 32, 32, supported);
    EXPECT_EQ(supported[0], 0);
    EXPECT_EQ(supported[1], 2);

    // Zeros over a patch without the layer leave it as it was.
    Paint(details, 9, 0, 2, 2, 1, 0);
    // Samples 9 and 10 belong to patch (1, 0), which has held no layer so far; writing zeros must
    // not add one.
    EXPECT_TRUE(details.IsPatchEmpty(1, 0));
    // Zeros over all of layer 0 leave patch (0, 0) empty.
    Paint(details, 0, 0, 32, 32, 0, 0);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    // Layer 2 in patch (2, 2) is untouched by clearing layer 0, so one layer is left.
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 32, 32, nullptr), 1);
}

// Rectangles at or past the last column or row of the 32 x 32 grid: only samples inside both
// the rectangle and the grid are read or written, and nothing outside the caller's array.
TEST(DetailDatabase, RectanglesAtOrPastTheGridsEndTouchOnlyTheirOwnSamples)
{
    struct Case { int x, y, width, height; int inside; };
    const Case kCases[] = {
        { 32, 0, 4, 4, 0 },   // just past the last column
        { 0, 32, 4, 4, 0 },   // just past the last row
        { 40, 40, 3, 3, 0 },  // well past both
        { 30, 30, 4, 4, 4 },  // over the corner: 2 x 2 samples inside
        { 31, 0, 1, 1, 1 },   // the last column's own sample
    };
    // The marker is neither a density nor one of the values 0, 1 and 9 used here, so any stray
    // write into the guard cells shows.
    const int kGuard = 8, kMarker = -77;
    for (const Case& c : kCases)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        DetailDatabase& details = Details(objects, data, { kDetailGrass });
        // A background of 1 everywhere makes a lost sample (0) and a misplaced one (9) both differ
        // from what is expected.
        Paint(details, 0, 0, 32, 32, 0, 1);
        // The caller's array between guard cells that must stay as they are.
        const size_t cells = size_t(c.width) * c.height;
        std::vector<int> written(cells + 2 * kGuard, kMarker);
        for (size_t i = 0; i < cells; ++i)
            written[kGuard + i] = 9;
        // The pointer passed is the first cell after the front guard, so an index slightly below
        // zero or past the end lands in a guard and not outside the vector.
        details.SetLayer(c.x, c.y, c.width, c.height, 0, written.data() + kGuard);
        for (int i = 0; i < kGuard; ++i)
        {
            EXPECT_EQ(written[size_t(i)], kMarker) << c.x << "," << c.y;
            EXPECT_EQ(written[cells + kGuard + size_t(i)], kMarker) << c.x << "," << c.y;
        }
        // Every sample of the grid is 1 but those inside the rectangle, which are 9.
        std::vector<int> grid(32 * 32, 0);
        // Reads the whole grid back, so a write that wrapped into another row or patch is found
        // wherever it landed.
        details.GetLayer(0, 0, 32, 32, 0, grid.data());
        int nines = 0, others = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // The rectangle is half open. For the case at (30, 30) with size 4 it covers 30 to
                // 33, of which the loop meets only 30 and 31 on each axis: 4 samples.
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                const int expected = inside ? 9 : 1;
                // Two separate counts: the number of nines is held against the table's hand-worked
                // figure, while the mismatches also catch the right number of nines in the wrong
                // places.
                nines += grid[size_t(y * 32 + x)] == 9;
                others += grid[size_t(y * 32 + x)] != expected;
            }
        EXPECT_EQ(nines, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(others, 0) << c.x << "," << c.y << ": samples outside the rectangle changed";

        // The same guard layout for reading. The inner cells start at 0, so a nine counted below
        // can only have come from the grid.
        std::vector<int> read(cells + 2 * kGuard, kMarker);
        for (size_t i = 0; i < cells; ++i)
            read[kGuard + i] = 0;
        details.GetLayer(c.x, c.y, c.width, c.height, 0, read.data() + kGuard);
        int readNines = 0;
        for (size_t i = 0; i < read.size(); ++i)
        {
            const bool guard = i < size_t(kGuard) || i >= cells + kGuard;
            if (guard)
            {
                EXPECT_EQ(read[i], kMarker) << c.x << "," << c.y << ": read wrote outside its array";
            }
            readNines += read[i] == 9;
        }
        // Only the nines are counted: what a read leaves in cells beyond the grid is not fixed by
        // this test, apart from their not being 9.
        EXPECT_EQ(readNines, c.inside) << c.x << "," << c.y;
    }
}

TEST(DetailDatabase, BadIndicesAndNoResolutionAreReportedAndChangeNothing)
{
    // These two messages are provoked on purpose; the exact number and order are checked at the
    // end through the log capture.
    ExpectLogged provoked1(LogType_Error, "Detail index out of bounds in DetailDatabase.SetLayers");
    ExpectLogged provoked2(LogType_Error, "Terrain has zero detail resolution");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    DetailDatabase& details = Details(objects, data, { kDetailGrass });
    // Created after the setup, so only messages from the calls below are recorded.
    TestLogCapture log;
    // With a single prototype the only valid layer is 0, so 1 is just past the end and -1 just
    // before the start.
    Paint(details, 0, 0, 2, 2, 1, 5);
    Paint(details, 0, 0, 2, 2, -1, 5);
    // Has to be asked before the resolution is set to 0, since after that there is no patch (0, 0)
    // to look at.
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    details.SetDetailResolution(0, 8);
    Paint(details, 0, 0, 2, 2, 0, 5);
    // The query reports the missing resolution as well, which is why that message is expected
    // twice: once from Paint and once from here.
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 2, 2, nullptr), 0);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Detail index out of bounds in DetailDatabase.SetLayers",
                                                         "Detail index out of bounds in DetailDatabase.SetLayers",
                                                         "Terrain has zero detail resolution", "Terrain has zero detail resolution" }));
}

TEST(DetailDatabase, LayersOfPrototypesThatAreGoneAreSkippedThenRemovedByValidation)
{
    ExpectLogged provoked1(LogType_Error, "Detail removed: invalid detail layer 1");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    DetailDatabase& details = Details(objects, data, { kDetailGrass, kDetailGrass });
    Paint(details, 0, 0, 8, 8, 1, 3);
    Paint(details, 0, 0, 8, 8, 0, 1);
    dynamic_array<DetailPrototype> one(kMemTempAlloc);
    // Keeps a copy of prototype 0 only, so the density painted for layer 1 outlives the prototype
    // it names.
    one.push_back(details.GetDetailPrototypes()[0]);
    details.SetDetailPrototypes(one);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 8, 8, nullptr), 1) << "layer 1 names nothing now";
    Mesh* mesh = details.BuildMesh(0, 0, Vector3f(32, 1, 32), kDetailGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    // 64 samples with one blade of 4 vertices each make 256. Had layer 1 still been drawn, its
    // density of 3 would have added 768 more.
    EXPECT_EQ(mesh->GetVertexCount(), 64u * 4u) << "only layer 0's single blades";
    DestroySingleObject(mesh);

    TestLogCapture log;
    // Replacing the prototypes leaves the orphaned layer in the patch; this check is what removes
    // it and logs the removal, after which only layer 0 remains.
    data.CheckConsistency();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Detail removed: invalid detail layer 1" });
    EXPECT_EQ(details.GetPatches()[0].layerIndices.size(), 1u);
}

TEST(DetailDatabase, PatchMeshesAreRebuiltIdenticallyAndFollowDensityAndRenderMode)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    // Matches the size passed to BuildMesh below, so the heightmap and the detail grid cover the
    // same 32 x 32 units, one unit per sample.
    data.GetHeightmap().SetSize(Vector3f(32, 4, 32));
    DetailDatabase& details = Details(objects, data, { kDetailGrass, kDetailBillboard });
    Paint(details, 0, 0, 8, 8, 0, 3);
    const Vector3f size(32, 4, 32);

    Mesh* first = details.BuildMesh(0, 0, size, kDetailGrass, 1.0f);
    Mesh* second = details.BuildMesh(0, 0, size, kDetailGrass, 1.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetHideFlags(), 61);
    // 64 samples times 3 blades times 4 vertices is 768.
    EXPECT_EQ(first->GetVertexCount(), 64u * 3u * 4u) << "density 1 places exactly the value per sample";
    const std::vector<Vector3f> a = Vertices(*first), b = Vertices(*second);
    ASSERT_EQ(a.size(), b.size());
    // Compared exactly, without a tolerance: a patch built again with the same input must put
    // every blade in the same place.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z) << i;
    // Patch (0, 0) spans 0 to 8 on x and z; the 2 units on either side leave room for blades
    // rooted near its edge.
    for (const Vector3f& v : a)
        ASSERT_TRUE(v.x >= -2 && v.x <= 10 && v.z >= -2 && v.z <= 10) << "blades stand in their patch";
    DestroySingleObject(first);
    DestroySingleObject(second);

    // Each case with nothing to draw gives a null mesh and not an empty one, so callers have to
    // test the pointer before using it.
    EXPECT_EQ(details.BuildMesh(0, 0, size, kDetailGrass, 0.0f), nullptr) << "density 0";
    EXPECT_EQ(details.BuildMesh(0, 0, size, kDetailVertexLit, 1.0f), nullptr) << "no prototype of that mode";
    EXPECT_EQ(details.BuildMesh(1, 1, size, kDetailGrass, 1.0f), nullptr) << "an empty patch";

    // One object per sample at half density: the dither keeps half of the 64 cells.
    Paint(details, 0, 0, 8, 8, 0, 1);
    // The layer was repainted from 3 down to 1 first, so each sample is worth half a blade: 32 of
    // the 64 get a whole one, which makes 128 vertices.
    Mesh* half = details.BuildMesh(0, 0, size, kDetailGrass, 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetVertexCount(), 32u * 4u);
    DestroySingleObject(half);

    // Billboards stand on the ground; their bounds reach up by the tallest blade.
    Paint(details, 0, 0, 8, 8, 1, 1);
    // Layer 0 is still painted in this patch, but the render mode selects only the billboard
    // prototype, layer 1.
    Mesh* billboards = details.BuildMesh(0, 0, size, kDetailBillboard, 1.0f);
    ASSERT_NE(billboards, nullptr);
    float top = -1e9f;
    for (const Vector3f& v : Vertices(*billboards))
        top = std::max(top, v.y);
    const AABB& bounds = billboards->GetBounds();
    // The vertices alone reach no higher than top, so bounds computed from them would fail here;
    // the blade's height has to be added to them, or billboards could be culled while still in
    // view.
    EXPECT_GE(bounds.GetCenter().y + bounds.GetExtent().y, top + 1.0f) << "at least the shortest blade above the highest root";
    DestroySingleObject(billboards);
}

TEST(DetailDatabase, ADensePatchStopsAtTheVertexBudgetAndNeverPassesItsCounts)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    // 64 samples at 64 per patch make a single patch of 4096 samples. Two layers at density 200
    // ask for 1,638,400 blades, or 6,553,600 vertices, at full density.
    DetailDatabase& details = Details(objects, data, { kDetailGrass, kDetailGrass }, 64, 64);
    Paint(details, 0, 0, 64, 64, 0, 200);
    Paint(details, 0, 0, 64, 64, 1, 200);
    for (float density : { 1.0f, 0.7f, 0.33f })
    {
        int vertices = 0, indices = 0;
        // Works out the counts separately from the build, so the mesh can be held against them
        // below.
        details.ComputeVertexAndTriangleCount(details.GetPatches()[0], kDetailGrass, density, vertices, indices);
        EXPECT_LE(vertices, int(DetailDatabase::kMaxPatchVertices));
        Mesh* mesh = details.BuildMesh(0, 0, Vector3f(64, 1, 64), kDetailGrass, density);
        ASSERT_NE(mesh, nullptr);
        // The computed count is an upper limit: the mesh may come out smaller, since the dither
        // decides blade by blade, but never larger.
        EXPECT_LE(int(mesh->GetVertexCount()), vertices) << density;
        // The shortfall must stay under one quad per sample, 4 x 64 x 64 = 16,384 vertices, so a
        // build that stops far too early fails as well.
        EXPECT_GT(int(mesh->GetVertexCount()), vertices - 4 * 64 * 64) << density;
        DestroySingleObject(mesh);
    }
}

TEST(DetailDatabase, TexturePrototypesAreUnitQuadsMappedIntoTheirAtlasRectangles)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    DetailDatabase& details = data.GetDetailDatabase();
    Texture2D& first = GrassTexture(objects);
    Texture2D& second = GrassTexture(objects);
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    // The third prototype has no texture. The cast is needed because the elements of a braced list
    // in a range-based for must all have the same type.
    for (Texture2D* texture : { &first, &second, static_cast<Texture2D*>(nullptr) })
    {
        DetailPrototype prototype;
        prototype.prototypeTexture = texture;
        prototypes.push_back(prototype);
    }
    details.SetDetailPrototypes(prototypes);
    // Setting the prototypes is enough to build the atlas and clear the dirty flag; no further
    // call is made in between.
    ASSERT_NE(details.GetAtlasTexture(), nullptr);
    EXPECT_EQ(details.GetAtlasTexture()->GetHideFlags(), 61);
    EXPECT_FALSE(details.IsPrototypesDirty());
    // The geometry is in the database's own copies; the local prototypes were only given a
    // texture.
    const dynamic_array<DetailPrototype>& made = details.GetDetailPrototypes();
    // Stops here if the quad wasn't made, because the colours and texture coordinates below are
    // read by index. Four corners and six indices are two triangles.
    ASSERT_EQ(made[0].vertices.size(), 4u);
    EXPECT_EQ(made[0].triangles.size(), 6u);
    EXPECT_EQ(made[0].colors[0].a, 0) << "the quad's foot is transparent";
    EXPECT_EQ(made[0].colors[1].a, 255);
    EXPECT_TRUE(made[2].vertices.empty()) << "no texture, nothing drawn";
    // Each quad's corners span its own rectangle of the atlas, and the two do not overlap.
    const Vector2f a0 = made[0].uvs[0], a1 = made[0].uvs[2], b0 = made[1].uvs[0], b1 = made[1].uvs[2];
    EXPECT_GT(a1.x - a0.x, 0.0f);
    EXPECT_GT(a1.y - a0.y, 0.0f);
    EXPECT_LE(a1.x, 1.0f);
    EXPECT_LE(b1.y, 1.0f);
    // Two upright rectangles are apart when one ends before the other begins on at least one axis.
    // The comparison allows equality, so rectangles that share an edge also pass.
    const bool apart = a1.x <= b0.x || b1.x <= a0.x || a1.y <= b0.y || b1.y <= a0.y;
    EXPECT_TRUE(apart) << a0.x << "," << a0.y << " " << b0.x << "," << b0.y;
}
