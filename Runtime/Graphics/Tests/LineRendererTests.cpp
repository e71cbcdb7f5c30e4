// Camera-facing strips built from point lists, and the line renderer that streams them
// through a recording device's dynamic buffer.

#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    // Build hands the vertex array to the line builder as raw bytes, so the order of these fields
    // has to follow the order in which the builder writes them.
    struct LineVertex
    {
        Vector3f position;
        ColorRGBA32 color;
        float u, v;
    };
    // Only the size is checked here; two fields of equal size that changed places would still
    // pass.
    static_assert(sizeof(LineVertex) == kLineVertexStride, "one strip vertex");

    // The parameters come in by value, so the output pointer is set on a copy and a test can build
    // several times from one set. Pointers inside them, such as outAABB, still lead to the
    // caller's objects, which is how the bounds get back.
    std::vector<LineVertex> Build(LineParameters parameters, const std::vector<Vector3f>& points)
    {
        // Point i owns vertices 2i and 2i + 1, one on each side of the line. The tests below rely
        // on this numbering.
        std::vector<LineVertex> out(points.size() * 2);
        parameters.outVertices = reinterpret_cast<uint8_t*>(out.data());
        Build3DLine(&parameters, points.data(), int(points.size()));
        return out;
    }

    // The channels are widened to int so that a failure prints numbers and not characters.
    void ExpectColor(const ColorRGBA32& got, int r, int g, int b, int a, const char* what)
    {
        EXPECT_EQ(int(got.r), r) << what;
        EXPECT_EQ(int(got.g), g) << what;
        EXPECT_EQ(int(got.b), b) << what;
        EXPECT_EQ(int(got.a), a) << what;
    }
}

TEST(Build3DLine, ColoursRunFromTheStartToTheEndAndSwapForTheDevice)
{
    // The capabilities are global to the process. They are put back on the last line, and the
    // checks between are all EXPECT, which carry on after a failure, so that line is still
    // reached.
    const GraphicsCaps saved = gGraphicsCaps;
    LineParameters parameters;
    parameters.color1 = ColorRGBA32(255, 0, 0, 255);
    parameters.color2 = ColorRGBA32(0, 0, 255, 255);
    const std::vector<Vector3f> points = {Vector3f(-1, 0, 5), Vector3f(0, 0, 5), Vector3f(1, 0, 5)};
    gGraphicsCaps.needsToSwizzleVertexColors = false;
    std::vector<LineVertex> strip = Build(parameters, points);
    ExpectColor(strip[0].color, 255, 0, 0, 255, "first");
    ExpectColor(strip[2].color, 128, 0, 128, 255, "middle: 0.5 x 255 + 0.5 truncated");
    ExpectColor(strip[3].color, 128, 0, 128, 255, "both vertices of a point");
    ExpectColor(strip[5].color, 0, 0, 255, 255, "last");
    // The points and colours stay the same, so the flag alone turns the first vertex from (255, 0,
    // 0) into (0, 0, 255).
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    strip = Build(parameters, points);
    ExpectColor(strip[0].color, 0, 0, 255, 255, "red and blue exchanged");
    gGraphicsCaps = saved;
}

TEST(Build3DLine, TheGradientStepsTowardsItsKeysAndStopsShortOnTheWayUp)
{
    // In both gradients only the last key differs from the rest, so the whole change falls after
    // key 3. The points at x = 0, 0.5 and 1 give u = 0, 0.5 and 1.
    const ColorRGBA32 fading[5] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                   ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 0)};
    const ColorRGBA32 rising[5] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0),
                                   ColorRGBA32(255, 0, 0, 255)};
    LineParameters parameters;
    const std::vector<Vector3f> points = {Vector3f(0, 0, 5), Vector3f(0.5f, 0, 5), Vector3f(1, 0, 5)};
    parameters.gradient = fading;
    std::vector<LineVertex> strip = Build(parameters, points);
    ExpectColor(strip[0].color, 255, 255, 255, 255, "head: key 0");
    EXPECT_EQ(int(strip[4].color.a), 0) << "a fall reaches its last key";
    parameters.gradient = rising;
    strip = Build(parameters, points);
    // Red and alpha both end at 254 although the last key holds 255, while the falling alpha above
    // ends at exactly 0. Code that compares a line's end with its last key has to allow for this.
    EXPECT_EQ(int(strip[4].color.r), 254) << "a rise stops one step short";
    EXPECT_EQ(int(strip[4].color.a), 254);
    EXPECT_EQ(int(strip[2].color.r), 0) << "u = 0.5 lies between the black keys 1 and 2";
}

TEST(Build3DLine, WidthsSideVectorsAndBounds)
{
    LineParameters parameters;
    parameters.startWidth = 1.0f;
    parameters.endWidth = 0.0f;
    MinMaxAABB bounds;
    parameters.outAABB = &bounds;
    // Along x in front of the camera: the side runs along y.
    std::vector<LineVertex> strip = Build(parameters, {Vector3f(0, 0, 5), Vector3f(2, 0, 5)});
    // A start width of 1 puts the vertices 0.5 above and below the point. The even vertex lies on
    // the positive y side with v = 1, the odd one opposite with v = 0.
    EXPECT_EQ(strip[0].position, Vector3f(0, 0.5f, 5)) << "half the start width to one side";
    EXPECT_EQ(strip[1].position, Vector3f(0, -0.5f, 5));
    EXPECT_EQ(strip[2].position, strip[3].position) << "an end width of 0 closes the wedge";
    EXPECT_EQ(strip[0].u, 0.0f);
    EXPECT_EQ(strip[0].v, 1.0f);
    EXPECT_EQ(strip[3].u, 1.0f);
    EXPECT_EQ(strip[3].v, 0.0f);
    // The vertices reach y = 0.5 and -0.5, yet the box stays flat at y = 0.
    EXPECT_EQ(bounds.GetMin(), Vector3f(0, 0, 5)) << "the points, not the ribbon";
    EXPECT_EQ(bounds.GetMax(), Vector3f(2, 0, 5));

    // A segment pointing at the camera has no side: both vertices sit on the point.
    parameters.outAABB = nullptr;
    // Both points lie on the z axis, along the line of sight from the eye at the origin. The start
    // width is still 1 here, so only the missing side keeps the two vertices together.
    strip = Build(parameters, {Vector3f(0, 0, 5), Vector3f(0, 0, 9)});
    EXPECT_EQ(strip[0].position, Vector3f(0, 0, 5));
    EXPECT_EQ(strip[1].position, Vector3f(0, 0, 5));

    // The view matrix takes the points into camera space first.
    parameters.startWidth = parameters.endWidth = 2.0f;
    // The translation turns z = 5 into 5 - 4 = 1, and a width of 2 moves the vertices by 1 along
    // y, giving (0, 1, 1) for the first and (3, -1, 1) for the last.
    parameters.cameraTransform.SetTranslate(Vector3f(0, 0, -4));
    strip = Build(parameters, {Vector3f(0, 0, 5), Vector3f(3, 0, 5)});
    EXPECT_EQ(strip[0].position, Vector3f(0, 1, 1));
    EXPECT_EQ(strip[3].position, Vector3f(3, -1, 1)) << "the last point keeps the last segment's side";
}

namespace
{
    // Each test gets a fresh recording device and default capabilities in place of the global
    // ones, and hands both back afterwards. Lines made through NewLine are destroyed with their
    // game objects.
    class LineRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            // Defaults keep the results independent of whatever capabilities were set before the
            // test.
            gGraphicsCaps = GraphicsCaps();
            m_Device = new CapturingDevice();
            // Both global device pointers refer to the one object, which the fixture owns and
            // deletes once.
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }
        void TearDown() override
        {
            // Game objects and vertex formats are released while the device is still installed.
            // The global pointers are cleared before the delete, so they never refer to a freed
            // device.
            for (Orlim::GameObject* gameObject : m_GameObjects)
                DestroyGameObjectAndComponents(*gameObject);
            GetMeshVertexFormatManager().ReleaseAll();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // Produces a line by hand in the order a component needs: attached to its game object,
        // reset to its defaults, then activated and awakened. The game object is listed first, so
        // TearDown destroys it together with the line.
        LineRenderer& NewLine()
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            m_GameObjects.push_back(&gameObject);
            LineRenderer* line =
                static_cast<LineRenderer*>(Object::Produce(LineRenderer::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject.AddComponentInternal(line);
            line->Reset();
            gameObject.Activate();
            line->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *line;
        }

        CapturingDevice* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        std::vector<Orlim::GameObject*> m_GameObjects;
    };

    // The stored form of old files: the flag under its former name.
    struct OldLineFields
    {
        // This type name matches the class that will read the data. The tree and the bytes both
        // come from the one Transfer below, so they describe the same layout.
        static const char* GetTypeString() { return "LineRenderer"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(positions, "m_Positions");
            transfer.Transfer(worldSpace, "m_WorldSpace");
        }
        std::vector<Vector3f> positions;
        bool worldSpace = false;
    };
}

TEST_F(LineRendererTest, PointsAreCountedSetAndRefusedWithTheirMessages)
{
    // These announce the errors that the test provokes on purpose; their number and order are
    // checked through the capture further down.
    ExpectLogged provoked1(LogType_Error, "LineRenderer.SetPosition index out of bounds!");
    ExpectLogged provoked2(LogType_Error, "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
    LineRenderer& line = NewLine();
    EXPECT_TRUE(line.GetUseWorldSpace());
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    EXPECT_TRUE(line.GetVisible());

    // Shrinking drops point 1, which held (0, 0, 1). Growing back to two does not revive it, as
    // the origin read below shows.
    line.SetVertexCount(1);
    EXPECT_FALSE(line.GetVisible()) << "one point is no line";
    line.SetVertexCount(2);
    EXPECT_TRUE(line.GetVisible());
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 0)) << "a new point starts at the origin";

    TestLogCapture log;
    // With two points the valid indices are 0 and 1, so 2 is just past the end and -1 just before
    // the start. Each call logs one error, and the negative count adds the third.
    line.SetPosition(2, Vector3f(1, 1, 1));
    line.SetPosition(-1, Vector3f(1, 1, 1));
    line.SetVertexCount(-3);
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].message, "LineRenderer.SetPosition index out of bounds!");
    EXPECT_EQ(log.Entries()[2].message, "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
    EXPECT_EQ(line.GetVertexCount(), 0) << "taken as 0";
}

TEST_F(LineRendererTest, LocalPointsFollowTheTransformInBoundsAndOnScreen)
{
    LineRenderer& line = NewLine();
    line.SetUseWorldSpace(false);
    line.SetPosition(0, Vector3f(0, 0, 0));
    line.SetPosition(1, Vector3f(2, 0, 0));
    Transform& transform = *line.GetGameObject().QueryComponent<Transform>();
    // The local points 0 and 2 on x land at 10 and 12, which gives a centre of 11 and an extent of
    // 1.
    transform.SetPosition(Vector3f(10, 0, 5));
    EXPECT_EQ(line.GetWorldAABB().GetCenter(), Vector3f(11, 0, 5));
    EXPECT_EQ(line.GetWorldAABB().GetExtent(), Vector3f(1, 0, 0)) << "the ribbon's width is left out";

    // Only the position is bound, yet the buffer receives whole strip vertices: 2 points x 2
    // vertices = 4 strides.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    line.Render(0, channels);
    // Vertex 2 is the first one of the second point: (2, 0, 0) moved by (10, 0, 5), then raised by
    // half the default width.
    const CapturingVBO& vbo = m_Device->VBO();
    EXPECT_EQ(vbo.m_Draws, 1);
    EXPECT_EQ(vbo.m_Type, kPrimitiveTriangleStrip);
    ASSERT_EQ(vbo.m_Vertices.size(), 4u * kLineVertexStride);
    EXPECT_TRUE(vbo.m_Indices.empty());
    // No camera renders: camera space is world space.
    EXPECT_EQ(Vector3f(vbo.Vertex(2)), Vector3f(12, 0.5f, 5));

    // The same points now count as world positions, so the world centre is 1 on x. The local box
    // goes back through the transform: 1 - 10 = -9 and 0 - 5 = -5.
    line.SetUseWorldSpace(true);
    EXPECT_EQ(line.GetWorldAABB().GetCenter(), Vector3f(1, 0, 0));
    EXPECT_EQ(line.GetLocalAABB().GetCenter(), Vector3f(-9, 0, -5));

    // The count of 1 is left from the first render, so an unchanged count means that the second
    // one drew nothing.
    m_Device->VBO().m_Refuse = true;
    line.Render(0, channels);
    EXPECT_EQ(m_Device->VBO().m_Draws, 1) << "a full buffer skips the draw";
}

TEST_F(LineRendererTest, LongLinesAndOldFilesWithTheFormerFlagName)
{
    // More points than the stack holds take temporary memory.
    LineRenderer& line = NewLine();
    line.SetVertexCount(400);
    for (int i = 0; i < 400; ++i)
        line.SetPosition(i, Vector3f(float(i), 0, 0));
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    line.Render(0, channels);
    ASSERT_EQ(m_Device->VBO().m_Vertices.size(), 800u * kLineVertexStride);
    // Vertex 799 is the second one of point 399. The line runs along x and its width is applied
    // across it, so x stays exactly 399.
    EXPECT_EQ(m_Device->VBO().Vertex(799)[0], 399.0f);

    OldLineFields old;
    old.positions = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    // A new line starts with world space on, so reading false proves that the stored flag arrived
    // and was not just left at its default.
    old.worldSpace = false;
    TypeTree tree(kMemTypeTree);
    GenerateTree(old, tree);
    const Bytes data = WriteStream<false>(old);
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    // The reader is given the tree of the old layout first, then its cache is opened on the bytes.
    // Both must be done before the transfer, and End closes the read after it.
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    line.VirtualRedirectTransfer(reader);
    cache.End();
    EXPECT_FALSE(line.GetUseWorldSpace()) << "m_WorldSpace reads as m_UseWorldSpace";
    // The three stored points replace the 400 set above.
    ASSERT_EQ(line.GetVertexCount(), 3);
    EXPECT_EQ(line.GetPosition(2), Vector3f(7, 8, 9));
}
