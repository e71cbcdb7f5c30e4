/*
 * Feeds hand-made instructions to UI::CreateBatchOutput and reads the resulting meshes back. The
 * fixture collects instructions with Add, Build bakes them into m_Outputs, and the tests then
 * check how runs are packed into meshes and sub-batches, and what the vertex and index bytes hold.
 * Several tests bake the same input by different paths, the plain loop, the four-lane bake and the
 * job workers, and require identical bytes and bounds. Device capabilities, the current device,
 * the job system and the bake switches are global, so tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Tests/UITestScene.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/UI/UIBatchGeneration.h"

using UI::BatchOutput;
using UI::UIInstruction;
using UI::UIVertex;

namespace
{
    // Instructions with vertex arrays of their own, as canvas renderers hand them over.
    class BatchGenerationTest : public ::testing::Test
    {
    protected:
        // DestroyBatchOutput leaves the map's entries with a null mesh, so it can run again here
        // after a test that has already called it to get rid of the meshes before its device.
        void TearDown() override { UI::DestroyBatchOutput(m_Outputs); }

        // Lays the quads side by side from x, one unit each, and gives the instruction a footprint
        // that covers exactly those. Callers that change vertexCount or the transform afterwards
        // leave the footprint as it is.
        UIInstruction& Add(int material, int quads, float x = 0, int texture = 0)
        {
            // Growing a deque at its end does not move the elements it holds, so references to
            // earlier vertex arrays and instructions stay good while more are added.
            std::vector<UIVertex>& vertices = m_Vertices.emplace_back(size_t(quads) * 4);
            for (int q = 0; q < quads; ++q)
                MakeQuad(&vertices[size_t(q) * 4], x + q, 0, 1, 1);
            UIInstruction& instruction = m_Instructions.emplace_back();
            instruction.material = material;
            instruction.texture = texture;
            // The depth is the order of adding and restarts at 0 when m_Instructions is cleared.
            instruction.depth = static_cast<int>(m_Instructions.size()) - 1;
            instruction.transform = Matrix4x4f::identity;
            instruction.worldRect = Rectf(x, 0, float(quads), 1);
            instruction.vertices = vertices.data();
            instruction.vertexCount = quads * 4;
            return instruction;
        }

        // The deque is not contiguous, so the instructions are copied into a vector for the call;
        // their vertex pointers still lead to m_Vertices. The same m_Outputs is passed on each
        // call, so a second Build is a rebuild and replaces the earlier meshes.
        void Build(float alpha = 1.0f)
        {
            std::vector<UIInstruction> flat(m_Instructions.begin(), m_Instructions.end());
            UI::CreateBatchOutput(flat.data(), static_cast<uint32_t>(flat.size()), alpha, m_Outputs);
        }

        // The colours sit inside interleaved vertices, so the step from one to the next is the
        // channel's stride in bytes, and the cast comes after the byte arithmetic.
        static const ColorRGBA32& ColorAt(const Mesh& mesh, uint32_t vertex)
        {
            const VertexData& data = mesh.GetVertexData();
            return *reinterpret_cast<const ColorRGBA32*>(data.GetChannelDataPtr(kShaderChannelColor) + size_t(vertex) * data.GetChannelStride(kShaderChannelColor));
        }
        // Indexing whole vertices from the position channel works because the position opens
        // UIVertex and the stride equals sizeof(UIVertex), which the packing test checks.
        static const UIVertex& VertexAt(const Mesh& mesh, uint32_t vertex)
        {
            return reinterpret_cast<const UIVertex*>(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelVertex))[vertex];
        }

        // The vertex bytes of output 0 and the boxes of its mesh and sub-meshes, built with
        // the four-lane bake or with the plain loop.
        struct Baked
        {
            // Bytes are kept instead of floats because a NaN does not equal itself and -0 equals
            // +0: only the bits show whether two bakes agree.
            std::vector<uint8_t> bytes;
            std::vector<AABB> bounds;
        };
        // Copies everything out of the mesh, as the next Build destroys it. Only output 0 is read,
        // so the input must fit one mesh.
        Baked BuildBaked(bool fourLanes, float alpha)
        {
            // The switch returns its former setting, which is put back straight after the build so
            // that other tests bake as before.
            const bool previous = UI::SetBatchBakeSIMDAllowed(fourLanes);
            Build(alpha);
            UI::SetBatchBakeSIMDAllowed(previous);
            Baked baked;
            const Mesh& mesh = *m_Outputs.at(0).mesh;
            const uint8_t* data = mesh.GetVertexData().GetDataPtr();
            baked.bytes.assign(data, data + size_t(mesh.GetVertexCount()) * sizeof(UIVertex));
            // The mesh's own box comes first, so box i + 1 belongs to sub-mesh i.
            baked.bounds.push_back(mesh.GetBounds());
            for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
                baked.bounds.push_back(mesh.GetSubMesh(s).localAABB);
            return baked;
        }

        std::deque<std::vector<UIVertex>> m_Vertices;
        std::deque<UIInstruction> m_Instructions;
        UI::BatchOutputMap m_Outputs;
    };
}

TEST_F(BatchGenerationTest, NoInstructionsGiveOneOutputWithAnEmptyMeshAndNoSubBatches)
{
    Build();
    // Even an empty input leaves output 0 with a mesh, so a reader of that output finds one
    // without asking first.
    ASSERT_EQ(1u, m_Outputs.size());
    const BatchOutput& output = m_Outputs.at(0);
    ASSERT_NE(nullptr, output.mesh);
    EXPECT_EQ(0u, output.mesh->GetVertexCount());
    EXPECT_EQ(0u, output.GetSubBatchCount());
    EXPECT_EQ(std::string("BatchedMesh"), output.mesh->GetName());
    EXPECT_EQ(61, output.mesh->GetHideFlags());
}

// Runs are packed in order while they fit: 30000 + 30000 = 60000 vertices share the first mesh,
// and 10000 more would make 70000, beyond what a sixteen-bit index reaches, so the third run opens
// a second mesh.
TEST_F(BatchGenerationTest, RunsArePackedIntoMeshesBelow65536VerticesWithSixteenBitQuadIndices)
{
    // Three runs of 30000, 30000 and 10000 vertices (materials differ, footprints apart).
    Add(1, 7500, 0);
    Add(2, 7500, 10000);
    Add(3, 2500, 20000);
    Build();
    ASSERT_EQ(2u, m_Outputs.size());
    const BatchOutput& first = m_Outputs.at(0);
    const BatchOutput& second = m_Outputs.at(1);
    EXPECT_EQ(60000u, first.mesh->GetVertexCount());
    EXPECT_EQ((std::vector<int>{ 1, 2 }), std::vector<int>(first.materials.begin(), first.materials.end()));
    EXPECT_EQ(10000u, second.mesh->GetVertexCount());
    EXPECT_EQ((std::vector<int>{ 3 }), std::vector<int>(second.materials.begin(), second.materials.end()));

    const Mesh& mesh = *first.mesh;
    EXPECT_EQ(0x9fu, mesh.GetAvailableChannels());
    EXPECT_EQ(sizeof(UIVertex), mesh.GetVertexData().GetChannelStride(kShaderChannelVertex));
    ASSERT_EQ(2u, mesh.GetSubMeshCount());
    // 7500 quads of six indices each.
    EXPECT_EQ(45000u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(45000u, mesh.GetSubMesh(1).indexCount);
    EXPECT_EQ(90000u * 2, mesh.GetIndexBuffer().size()) << "two bytes per index";
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
    const uint16_t firstQuad[6] = { 0, 1, 2, 2, 3, 0 };
    EXPECT_EQ(0, std::memcmp(firstQuad, indices, sizeof(firstQuad)));
    // firstByte counts bytes, so it is halved to step through two-byte indices.
    const uint16_t* secondRun = indices + mesh.GetSubMesh(1).firstByte / 2;
    // Indices count from the start of the mesh, not of the run: the second run's first quad begins
    // at vertex 30000.
    const uint16_t secondQuad[6] = { 30000, 30001, 30002, 30002, 30003, 30000 };
    EXPECT_EQ(0, std::memcmp(secondQuad, secondRun, sizeof(secondQuad)));
    EXPECT_EQ(30000u, mesh.GetSubMesh(1).firstVertex);
    EXPECT_EQ(30000u, mesh.GetSubMesh(1).vertexCount);
    ExpectBatchIndicesInside(mesh);
    ExpectBatchIndicesInside(*second.mesh);
}

TEST_F(BatchGenerationTest, EveryQuadOfEveryRunIndexesItsOwnFourVertices)
{
    // Runs of 1 to 9 quads (materials alternate, footprints apart), then one of 16383 quads
    // that ends at vertex 65535 of its mesh: every index, whole groups of four quads and the
    // quads left over alike.
    float x = 0;
    // The step of 20 is wider than the longest of these runs, 9 quads, so no two footprints touch.
    for (int quads = 1; quads <= 9; ++quads, x += 20)
        Add(1 + quads % 2, quads, x);
    // The loop made 1 + 2 + ... + 9 = 45 quads. Together with these there are 16383 quads, or
    // 65532 vertices, the most whole quads that fit below 65536.
    Add(3, 16383 - 45, x);
    Build();
    ASSERT_EQ(1u, m_Outputs.size());
    const Mesh& mesh = *m_Outputs.at(0).mesh;
    ASSERT_EQ(10u, mesh.GetSubMeshCount());
    EXPECT_EQ(65532u, mesh.GetVertexCount());
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
    const int kQuadOffsets[6] = { 0, 1, 2, 2, 3, 0 };
    uint32_t firstVertex = 0;
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* run = indices + subMesh.firstByte / 2;
        // k / 6 picks the quad and k % 6 the corner within it: index 7 of a run is corner 1 of its
        // second quad, firstVertex + 5.
        for (uint32_t k = 0; k < subMesh.indexCount; ++k)
            ASSERT_EQ(static_cast<uint16_t>(firstVertex + 4 * (k / 6) + kQuadOffsets[k % 6]), run[k]) << "sub-mesh " << s << ", index " << k;
        // Six indices stand for four vertices. The step holds here because every run consists of
        // whole quads.
        firstVertex += subMesh.indexCount / 6 * 4;
    }
    EXPECT_EQ(65532u, firstVertex);
    ExpectBatchIndicesInside(mesh);
}

TEST_F(BatchGenerationTest, InstructionsThatDrawNothingLeaveNoSubBatchWhereverTheyStand)
{
    // Without a material or without vertices, first, in the middle and last, the others in
    // their order: the batches hold only what draws.
    struct Case { std::vector<int> materials; std::vector<int> quads; std::vector<int> expected; uint32_t vertices; };
    // Material 0 or a quad count of 0 makes an instruction draw nothing. What remains is always 2
    // + 3 quads of material 1, so 20 vertices in a single sub-batch: an empty instruction in the
    // middle must not split the run in two.
    const Case kCases[] = {
        { { 0, 1, 1 }, { 1, 2, 3 }, { 1 }, 20 },
        { { 1, 0, 1 }, { 2, 1, 3 }, { 1 }, 20 },
        { { 1, 1, 0 }, { 2, 3, 1 }, { 1 }, 20 },
        { { 2, 1, 1 }, { 0, 2, 3 }, { 1 }, 20 },
        { { 1, 2, 1 }, { 2, 0, 3 }, { 1 }, 20 },
    };
    for (const Case& c : kCases)
    {
        // Only the instructions are cleared. The old vertex arrays stay behind unused, since each
        // new instruction points to an array of its own.
        m_Instructions.clear();
        for (size_t i = 0; i < c.materials.size(); ++i)
            Add(c.materials[i], c.quads[i], float(i) * 10);
        Build();
        const BatchOutput& output = m_Outputs.at(0);
        EXPECT_EQ(c.expected, std::vector<int>(output.materials.begin(), output.materials.end())) << c.materials[0] << c.materials[1] << c.materials[2];
        EXPECT_EQ(c.vertices, output.mesh->GetVertexCount());
    }
}

TEST_F(BatchGenerationTest, ARunOfMoreThan65535VerticesIsRefusedAndDrawsNothing)
{
    ExpectLogged provoked1(LogType_Error, "Canvas element contains more than");
    // 17500 quads are 70000 vertices in one run. A run is not split over meshes, so this one is
    // refused as a whole.
    Add(1, 17500);
    TestLogCapture log;
    Build();
    EXPECT_EQ((std::vector<std::string>{ "Canvas element contains more than 65535 vertices. This is not supported" }), log.Messages());
    // The refusal leaves two outputs, each with an empty mesh and no sub-batch, so readers have to
    // go by the sub-batch count and not by the number of outputs.
    ASSERT_EQ(2u, m_Outputs.size());
    EXPECT_EQ(0u, m_Outputs.at(0).GetSubBatchCount());
    EXPECT_EQ(0u, m_Outputs.at(0).mesh->GetVertexCount());
    EXPECT_EQ(0u, m_Outputs.at(1).GetSubBatchCount());
    EXPECT_EQ(0u, m_Outputs.at(1).mesh->GetVertexCount());
}

TEST_F(BatchGenerationTest, ColoursBakeTheElementColourAndTheQuantisedCanvasAndGroupAlpha)
{
    struct Case { float canvasAlpha; float groupAlpha; ColorRGBAf color; ColorRGBA32 vertex; ColorRGBA32 expected; };
    // Alpha 0.5 rounds to 128, while 0.499 gives 127.2 and rounds to 127. A colour factor above 1
    // is not clamped before it multiplies: red 200 * 2 = 400 is stored as 255, where an early
    // clamp would leave 200.
    const Case cases[] = {
        { 1.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 128, 0, 255) },
        { 0.5f, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 128) },
        { 0.499f, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 127) },
        { 1.0f, 0.5f, ColorRGBAf(1, 0, 0.5f, 1), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 0, 128, 128) },
        { 1.0f, 1.0f, ColorRGBAf(2, 1, 1, 0.5f), ColorRGBA32(200, 10, 10, 100), ColorRGBA32(255, 10, 10, 50) },
    };
    for (const Case& c : cases)
    {
        m_Vertices.clear();
        m_Instructions.clear();
        UIInstruction& instruction = Add(1, 1);
        for (int v = 0; v < 4; ++v)
            m_Vertices.back()[v].color = c.vertex;
        instruction.color = c.color;
        instruction.inheritedAlpha = c.groupAlpha;
        Build(c.canvasAlpha);
        const ColorRGBA32& baked = ColorAt(*m_Outputs.at(0).mesh, 0);
        EXPECT_EQ(c.expected.r, baked.r) << c.canvasAlpha << " " << c.groupAlpha;
        EXPECT_EQ(c.expected.g, baked.g) << c.canvasAlpha;
        EXPECT_EQ(c.expected.b, baked.b) << c.canvasAlpha;
        EXPECT_EQ(c.expected.a, baked.a) << c.canvasAlpha << " " << c.groupAlpha;
    }
}

TEST_F(BatchGenerationTest, LinearSpaceAndSwizzledDevicesChangeTheColourBytes)
{
    // A copy of all capabilities, put back at the end, since two of them are changed on the way.
    const GraphicsCaps caps = gGraphicsCaps;
    UIInstruction& instruction = Add(1, 1);
    for (int v = 0; v < 4; ++v)
        m_Vertices.back()[v].color = ColorRGBA32(255, 128, 0, 255);
    instruction.color = ColorRGBAf(0.5f, 1, 1, 1);

    gGraphicsCaps.needsToSwizzleVertexColors = true;
    Build();
    const ColorRGBA32& swizzled = ColorAt(*m_Outputs.at(0).mesh, 0);
    // Red and blue trade places, so the red byte holds the vertex's blue, 0. Green and alpha keep
    // their bytes.
    EXPECT_EQ(0, swizzled.r);
    EXPECT_EQ(128, swizzled.g);
    EXPECT_EQ(128, swizzled.b) << "red 255 x 0.5, stored in the blue byte";
    EXPECT_TRUE(m_Outputs.at(0).mesh->GetVertexColorsSwizzled());
    gGraphicsCaps.needsToSwizzleVertexColors = false;

    PlayerSettings* player = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    player->Reset();
    // The active colour space is read from the player settings in the manager context, so these
    // have to be registered there before linear space can take effect.
    SetManagerPtrInContext(kPlayerSettingsSlot, player);
    player->SetDesiredColorSpace(kLinearColorSpace);
    gGraphicsCaps.hasSRGBReadWrite = true;
    // Checked before the bake, because with gamma space still active the comparisons below would
    // fail for a reason they do not name.
    ASSERT_EQ(kLinearColorSpace, GetActiveColorSpace());
    Build();
    const ColorRGBA32& linear = ColorAt(*m_Outputs.at(0).mesh, 0);
    // Both the vertex byte and the element colour are taken to linear before they multiply.
    const float red = GammaToLinearSpace(1.0f) * GammaToLinearSpace(0.5f);
    const float green = GammaToLinearSpace(128 / 255.0f);
    // Adding 0.5 before the cut to an integer rounds to the nearest byte. Red comes to about 0.214
    // * 255 = 54.6, stored as 55, against 128 in gamma space.
    EXPECT_EQ(static_cast<int>(red * 255 + 0.5f), linear.r);
    EXPECT_EQ(static_cast<int>(green * 255 + 0.5f), linear.g);
    EXPECT_EQ(0, linear.b);
    EXPECT_EQ(255, linear.a);
    // The context lets go of the settings before they are destroyed, so it does not keep a pointer
    // to a dead object.
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(player);
    gGraphicsCaps = caps;
}

TEST_F(BatchGenerationTest, VerticesMoveIntoRootCanvasSpaceAndNormalsStayUnitLength)
{
    UIInstruction& instruction = Add(1, 1);
    for (int v = 0; v < 4; ++v)
    {
        m_Vertices.back()[v].normal = Vector3f(0, 0, -1);
        m_Vertices.back()[v].tangent = Vector4f(1, 0, 0, -1);
        m_Vertices.back()[v].uv0 = Vector2f(0.25f * v, 1);
    }
    instruction.transform.SetScale(Vector3f(2, 2, 2));
    // Row 0, column 3 is the translation along x.
    instruction.transform.Get(0, 3) = 10;
    Build();
    const Mesh& mesh = *m_Outputs.at(0).mesh;
    const UIVertex& corner = VertexAt(mesh, 2);
    EXPECT_EQ(Vector3f(12, 2, 0), corner.position) << "the quad's (1, 1) corner, doubled and moved";
    // The matrix doubles lengths, so a normal that was merely transformed would have length 2. It
    // is normalised after the transform, and the tangent likewise, with its w of -1 kept.
    EXPECT_FLOAT_EQ(1.0f, Magnitude(corner.normal));
    EXPECT_EQ(Vector3f(0, 0, -1), corner.normal);
    EXPECT_EQ(Vector4f(1, 0, 0, -1), corner.tangent);
    EXPECT_EQ(Vector2f(0.5f, 1), corner.uv0);
    // The unit quad is doubled and moved to x 10..12 and y 0..2, so its centre is (11, 1) and its
    // extent, half the size, is (1, 1). With a single run the mesh, the output and the sub-mesh
    // share this box.
    EXPECT_EQ(Vector3f(11, 1, 0), mesh.GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1, 1, 0), mesh.GetBounds().GetExtent());
    EXPECT_EQ(mesh.GetBounds(), m_Outputs.at(0).GetMeshBounds());
    EXPECT_EQ(mesh.GetBounds(), mesh.GetSubMesh(0).localAABB);
}

TEST_F(BatchGenerationTest, NestedCanvasesAndTexturesBecomeSubBatchesOfTheirOwn)
{
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));

    Add(1, 1, 0);
    // A nested canvas is a placeholder without vertices or material. It still takes a sub-batch,
    // so that the nested canvas's drawing has its place in the order.
    UIInstruction& nested = m_Instructions.emplace_back();
    nested.isNestedCanvas = true;
    nested.depth = 0;
    nested.worldRect = Rectf(100, 0, 1, 1);
    Add(1, 2, 200, texture->GetInstanceID());
    Build();

    const BatchOutput& output = m_Outputs.at(0);
    ASSERT_EQ(3u, output.GetSubBatchCount());
    // The outer two have the same material but stay apart, with the placeholder between them and a
    // texture on the last only.
    EXPECT_EQ((std::vector<int>{ 1, 0, 1 }), std::vector<int>(output.materials.begin(), output.materials.end()));
    EXPECT_EQ((std::vector<uint8_t>{ 0, 1, 0 }), std::vector<uint8_t>(output.nestedFlags.begin(), output.nestedFlags.end()));
    EXPECT_EQ(nullptr, output.propertyBlocks[0]) << "no texture";
    EXPECT_EQ(nullptr, output.propertyBlocks[1]);
    ASSERT_NE(nullptr, output.propertyBlocks[2]);
    EXPECT_EQ(texture->GetTextureID(), output.propertyBlocks[2]->FindTexture(Techne::FastPropertyName("_MainTex")));
    EXPECT_EQ(12u, output.mesh->GetVertexCount());
    // The placeholder's sub-mesh is there but empty, with a zero box, so sub-mesh and sub-batch
    // indices stay in step.
    EXPECT_EQ(0u, output.mesh->GetSubMesh(1).indexCount);
    EXPECT_EQ(AABB::zero, output.mesh->GetSubMesh(1).localAABB);
    EXPECT_EQ(12u, output.mesh->GetSubMesh(2).indexCount);
    // The placeholder takes up no vertices: the third sub-mesh starts right after the first one's
    // four, and 4 + 8 make the 12 in all.
    EXPECT_EQ(4u, output.mesh->GetSubMesh(2).firstVertex);

    // Done here and not left to TearDown, while the texture and the device used for the build
    // still exist.
    UI::DestroyBatchOutput(m_Outputs);
    EXPECT_EQ(nullptr, m_Outputs.at(0).mesh);
    EXPECT_EQ(0u, m_Outputs.at(0).GetSubBatchCount());
    DestroySingleObject(texture);
    SetGfxDevice(nullptr);
}

TEST_F(BatchGenerationTest, VertexCountsThatAreNotWholeQuadsIndexOnlyTheirWholeQuads)
{
    struct Case { std::vector<int> counts; std::vector<uint32_t> indexCounts; };
    // One material per element so that every element is a run of its own.
    const Case cases[] = {
        { { 6 }, { 6 } },
        { { 3, 4 }, { 0, 6 } },
        { { 7, 1, 9 }, { 6, 0, 12 } },
        { { 65535 }, { 98298 } },
    };
    for (const Case& c : cases)
    {
        m_Vertices.clear();
        m_Instructions.clear();
        for (size_t i = 0; i < c.counts.size(); ++i)
        {
            // The quads are rounded up so that the array covers the count: 7 vertices ask for 2
            // quads, or 8 vertices, and vertexCount then cuts this back to 7.
            UIInstruction& instruction = Add(int(i) + 1, (c.counts[i] + 3) / 4, float(i) * 100000);
            instruction.vertexCount = c.counts[i];
        }
        Build();
        const Mesh& mesh = *m_Outputs.at(0).mesh;
        ASSERT_EQ(c.indexCounts.size(), mesh.GetSubMeshCount());
        for (size_t s = 0; s < c.indexCounts.size(); ++s)
            EXPECT_EQ(c.indexCounts[s], mesh.GetSubMesh(s).indexCount) << c.counts[s];
        ExpectBatchIndicesInside(mesh);
    }
}

TEST_F(BatchGenerationTest, TheFourLaneBakeWritesTheBytesAndBoundsOfThePlainLoop)
{
    // Odd counts, several runs and out-of-range values: positions and normals with NaN,
    // infinities and negative zero, colour factors above 1 and below 0, a collapsed
    // matrix whose rotation stays as it is, on plain and swizzling devices.
    const GraphicsCaps caps = gGraphicsCaps;
    uint32_t seed = 12345;
    // A fixed seed makes a failing run repeatable. The low bits of such a generator repeat after
    // few steps, so they are shifted out.
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    const auto value = [&next]() {
        const float special[] = { std::nanf(""), INFINITY, -INFINITY, -0.0f, 0.0f, 1e30f, -1e-30f };
        // Seven picks in forty give a special value; the others give numbers between about -103
        // and 103.
        const uint32_t pick = next() % 40;
        return pick < 7 ? special[pick] : (float(next() % 20001) - 10000.0f) / 97.0f;
    };
    // Each instruction a run of its own, then runs of three whose bounds fold across them.
    const int counts[] = { 1, 3, 4, 5, 7, 9, 13, 40, 2 };
    for (int grouping : { 1, 3 })
    {
        m_Vertices.clear();
        m_Instructions.clear();
        for (size_t i = 0; i < sizeof(counts) / sizeof(counts[0]); ++i)
        {
            // Materials change every grouping elements: with 1 each of the nine instructions is
            // its own run, with 3 there are three runs of three.
            UIInstruction& instruction = Add(int(i / grouping) % 3 + 1, (counts[i] + 3) / 4, float(i) * 10);
            instruction.vertexCount = counts[i];
            for (UIVertex& vertex : m_Vertices.back())
            {
                vertex.position = Vector3f(value(), value(), value());
                vertex.normal = Vector3f(value(), value(), value());
                vertex.tangent = Vector4f(value(), value(), value(), value());
                vertex.uv0 = Vector2f(value(), value());
                vertex.uv1 = Vector2f(value(), value());
                // C++ does not fix the order in which arguments are evaluated, so the random data
                // may differ between compilers. Both paths still bake the same vertices.
                vertex.color = ColorRGBA32(uint8_t(next()), uint8_t(next()), uint8_t(next()), uint8_t(next()));
            }
            // Element 4 gets an all-zero matrix, under which normals collapse to length zero and
            // cannot be normalised. The others get entries from -4 to 4.
            for (int e = 0; e < 16; ++e)
                instruction.transform.GetPtr()[e] = i == 4 ? 0.0f : (float(next() % 2001) - 1000.0f) / 250.0f;
            // Red runs from -0.5 to 2.49, so the conversion to bytes is clamped at both ends;
            // element 2's alpha factor is negative as well.
            instruction.color = ColorRGBAf(float(next() % 300) / 100.0f - 0.5f, 1.2f, float(next() % 100) / 100.0f, 0.8f);
            instruction.inheritedAlpha = i == 2 ? -1.0f : 0.75f;
        }

        for (bool swizzle : { false, true })
        {
            gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
            std::vector<uint8_t> bytes[2];
            std::vector<AABB> bounds[2];
            for (int path = 0; path < 2; ++path)
            {
                // Path 0 is the four-lane bake and path 1 the plain loop that serves as the
                // reference.
                const bool previous = UI::SetBatchBakeSIMDAllowed(path == 0);
                Build(0.7f);
                UI::SetBatchBakeSIMDAllowed(previous);
                const Mesh& mesh = *m_Outputs.at(0).mesh;
                const uint8_t* data = mesh.GetVertexData().GetDataPtr();
                bytes[path].assign(data, data + size_t(mesh.GetVertexCount()) * sizeof(UIVertex));
                bounds[path].push_back(mesh.GetBounds());
                for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
                    bounds[path].push_back(mesh.GetSubMesh(s).localAABB);
            }
            ASSERT_EQ(bytes[0].size(), bytes[1].size());
            EXPECT_GT(bytes[0].size(), 0u);
            for (size_t b = 0; b < bytes[0].size(); ++b)
                ASSERT_EQ(bytes[1][b], bytes[0][b]) << "vertex " << b / sizeof(UIVertex) << " byte " << b % sizeof(UIVertex) << " swizzle " << swizzle;
            ASSERT_EQ(bounds[0].size(), bounds[1].size());
            // Nine runs and the mesh make 10 boxes, three runs and the mesh make 4.
            EXPECT_EQ(grouping == 1 ? 10u : 4u, bounds[0].size()) << "the mesh and one box per run";
            // The boxes are compared as bits too, so a different zero sign in a bound counts as a
            // difference.
            EXPECT_EQ(0, std::memcmp(bounds[0].data(), bounds[1].data(), bounds[0].size() * sizeof(AABB))) << "swizzle " << swizzle;
        }
    }
    gGraphicsCaps = caps;
}

TEST_F(BatchGenerationTest, ElementsThatShareColourAlphaAndRotationBakeAsIfEachWereBakedAlone)
{
    // One run; each element changes one input of the one before, or only its translation
    // (which the factors do not read), or nothing at all.
    struct Change { const char* what; void (*apply)(UIInstruction&); };
    // The changes add up, as each element starts from the one before: by "scale" the red, both
    // alphas and the rotation are already changed. The negative zero equals the +0 it replaces
    // when compared as a number but not as bits, so it probes how equal inputs are recognised.
    const Change kChanges[] = {
        { "nothing", [](UIInstruction&) {} },
        { "translation", [](UIInstruction& i) { i.transform.Get(0, 3) += 5; } },
        { "red", [](UIInstruction& i) { i.color.r = 0.25f; } },
        { "alpha", [](UIInstruction& i) { i.color.a = 0.5f; } },
        { "inherited alpha", [](UIInstruction& i) { i.inheritedAlpha = 0.3f; } },
        { "rotation", [](UIInstruction& i) { i.transform.Get(0, 1) = 0.5f; } },
        { "scale", [](UIInstruction& i) { i.transform.Get(2, 2) = 3; } },
        { "negative zero", [](UIInstruction& i) { i.transform.Get(1, 0) = -0.0f; } },
        { "nothing again", [](UIInstruction&) {} },
    };
    UIInstruction previous;
    previous.transform = Matrix4x4f::identity;
    for (const Change& change : kChanges)
    {
        UIInstruction& instruction = Add(1, 1);
        const Matrix4x4f transform = previous.transform;
        instruction.transform = transform;
        instruction.color = previous.color;
        instruction.inheritedAlpha = previous.inheritedAlpha;
        change.apply(instruction);
        for (UIVertex& vertex : m_Vertices.back())
        {
            vertex.normal = Vector3f(0.6f, 0, -0.8f);
            vertex.tangent = Vector4f(0, 0.8f, 0.6f, -1);
            vertex.color = ColorRGBA32(200, 100, 50, 255);
        }
        // Taken after the change has been applied, so the next element inherits it.
        previous = instruction;
    }
    std::vector<uint8_t> bytes[2];
    for (int path = 0; path < 2; ++path)
    {
        const bool simd = UI::SetBatchBakeSIMDAllowed(path == 0);
        Build(0.9f);
        UI::SetBatchBakeSIMDAllowed(simd);
        const Mesh& mesh = *m_Outputs.at(0).mesh;
        // Nine elements of four vertices, all in one mesh, so the byte position alone tells which
        // change a mismatch belongs to.
        ASSERT_EQ(4u * (sizeof(kChanges) / sizeof(kChanges[0])), mesh.GetVertexCount());
        const uint8_t* data = mesh.GetVertexData().GetDataPtr();
        bytes[path].assign(data, data + size_t(mesh.GetVertexCount()) * sizeof(UIVertex));
    }
    for (size_t b = 0; b < bytes[0].size(); ++b)
        ASSERT_EQ(bytes[1][b], bytes[0][b]) << kChanges[b / sizeof(UIVertex) / 4].what << ", byte " << b % sizeof(UIVertex);
}

TEST_F(BatchGenerationTest, VerticesThatRepeatTheOnesBeforeThemOnlyInPlacesBakeAsThePlainLoopDoes)
{
    // Elements of 1 to 17 vertices in runs of five; most vertices repeat the normal, colour
    // and tangent bits of the vertex before (across elements too), others change one lane
    // of them, a zero's sign or a NaN's payload, anywhere in a quad; elements share the
    // colour and rotation of the one before or change them.
    uint32_t seed = 4242;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    // Twenty counts that repeat. With five elements to a run they spread over four runs, and quads
    // begin at many different offsets within a run.
    const int kCounts[] = { 4, 4, 8, 1, 4, 5, 3, 12, 4, 16, 2, 7, 9, 4, 13, 17, 6, 4, 11, 4 };
    UIVertex last = UI::DefaultUIVertex();
    last.normal = Vector3f(0.6f, 0, -0.8f);
    last.tangent = Vector4f(0, 0.8f, 0.6f, -1);
    last.color = ColorRGBA32(200, 100, 50, 255);
    Matrix4x4f transform = Matrix4x4f::identity;
    ColorRGBAf color(1, 0.5f, 0.25f, 1);
    for (int i = 0; i < 400; ++i)
    {
        const int count = kCounts[i % 20];
        // The material flips after every fifth element, which cuts the 400 elements into 80 runs.
        UIInstruction& instruction = Add(i / 5 % 2 + 1, (count + 3) / 4, float(i) * 10);
        instruction.vertexCount = count;
        // The matrix and colour carry over from element to element and change only now and then,
        // so many neighbours share their factors. The translation changes each time.
        if (next() % 4 == 0)
            transform.Get(0, 1) = float(next() % 5) / 4.0f;
        if (next() % 6 == 0)
            color.g = float(next() % 3) / 2.0f;
        transform.Get(0, 3) = float(i);
        instruction.transform = transform;
        instruction.color = color;
        for (int v = 0; v < count; ++v)
        {
            UIVertex& vertex = m_Vertices.back()[size_t(v)];
            // Starts as a full copy of the vertex before, even one from another element; only
            // position and uv0 are then written anew each time.
            vertex = last;
            vertex.position = Vector3f(float(next() % 201) - 100.0f, float(next() % 201) - 100.0f, next() % 9 == 0 ? -0.0f : 0.0f);
            vertex.uv0 = Vector2f(float(v), float(i));
            if (next() % 97 == 0)
                vertex.position.y = std::nanf("");
            // Eight of the 24 values change something, so about two thirds of the vertices repeat
            // normal, colour and tangent bit for bit.
            switch (next() % 24)
            {
                case 0: vertex.normal.x = -vertex.normal.x; break;
                // Turns +0 into -0 and anything else into +0, a change that a comparison of
                // numbers would miss.
                case 1: vertex.normal.y = vertex.normal.y == 0 && !std::signbit(vertex.normal.y) ? -0.0f : 0.0f; break;
                // The two strings give NaNs with different payloads. Equal NaNs still compare as
                // unequal numbers, so repeats have to be told by their bits.
                case 2: vertex.normal.z = std::nanf(next() % 2 ? "1" : "2"); break;
                case 3: vertex.color.a = uint8_t(next()); break;
                case 4: vertex.color.r = uint8_t(next()); break;
                case 5: vertex.tangent.x = float(next() % 3); break;
                case 6: vertex.tangent.w = -vertex.tangent.w; break;
                // Puts the normal back to a finite one, or a NaN that got in would be copied along
                // to the end.
                case 7: vertex.normal = Vector3f(0.6f, 0, -0.8f); vertex.tangent.w = -1; break;
                default: break;
            }
            last = vertex;
        }
    }
    for (bool swizzle : { false, true })
    {
        const GraphicsCaps caps = gGraphicsCaps;
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        const Baked plain = BuildBaked(false, 0.8f);
        const Baked fourLanes = BuildBaked(true, 0.8f);
        gGraphicsCaps = caps;
        ASSERT_EQ(plain.bytes.size(), fourLanes.bytes.size());
        EXPECT_GT(plain.bytes.size(), 0u);
        for (size_t b = 0; b < plain.bytes.size(); ++b)
            ASSERT_EQ(plain.bytes[b], fourLanes.bytes[b]) << "vertex " << b / sizeof(UIVertex) << " byte " << b % sizeof(UIVertex) << " swizzle " << swizzle;
        // 400 elements in runs of five are 80 runs, and the mesh's own box makes 81.
        ASSERT_EQ(81u, plain.bounds.size()) << "the mesh and one box per run";
        ASSERT_EQ(plain.bounds.size(), fourLanes.bounds.size());
        EXPECT_EQ(0, std::memcmp(plain.bounds.data(), fourLanes.bounds.data(), plain.bounds.size() * sizeof(AABB))) << "swizzle " << swizzle;
    }
}

TEST_F(BatchGenerationTest, ARebuildMakesNewMeshesWithTheBytesOfAFirstBuild)
{
    // The second build reuses the first one's buffers, a third one with fewer vertices
    // shrinks them: each must hold exactly what a build from nothing holds.
    for (int i = 0; i < 5; ++i)
        Add(1, 3, float(i) * 10).color = ColorRGBAf(0.2f * float(i), 1, 1, 1);
    Build();
    const Mesh* first = m_Outputs.at(0).mesh;
    // The ID is noted because the next Build destroys this mesh and leaves the pointer dangling;
    // the lookup by ID then shows that it is gone.
    const int firstID = first->GetInstanceID();
    // Five elements of three quads are 60 vertices. They are copied out now, as the mesh's memory
    // does not outlast the rebuild.
    const std::vector<uint8_t> fresh(first->GetVertexData().GetDataPtr(), first->GetVertexData().GetDataPtr() + 60 * sizeof(UIVertex));
    const std::vector<uint8_t> freshIndices(first->GetIndexBuffer().begin(), first->GetIndexBuffer().end());
    Build();
    const Mesh& second = *m_Outputs.at(0).mesh;
    EXPECT_NE(firstID, second.GetInstanceID()) << "every rebuild makes its mesh anew";
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID));
    ASSERT_EQ(60u, second.GetVertexCount());
    EXPECT_EQ(0, std::memcmp(fresh.data(), second.GetVertexData().GetDataPtr(), fresh.size()));
    EXPECT_EQ(freshIndices, std::vector<uint8_t>(second.GetIndexBuffer().begin(), second.GetIndexBuffer().end()));

    // With the last element gone, 4 * 12 = 48 vertices and 4 * 3 * 6 = 72 indices remain.
    m_Instructions.pop_back();
    Build();
    EXPECT_EQ(48u, m_Outputs.at(0).mesh->GetVertexCount());
    // The remaining elements come first in the mesh in the same order, so their bytes must match
    // the start of the first build.
    EXPECT_EQ(0, std::memcmp(fresh.data(), m_Outputs.at(0).mesh->GetVertexData().GetDataPtr(), 48 * sizeof(UIVertex)));
    EXPECT_EQ(72u, m_Outputs.at(0).mesh->GetIndexBuffer().size() / 2);
    ExpectBatchIndicesInside(*m_Outputs.at(0).mesh);
}

TEST_F(BatchGenerationTest, BakedOnTheWorkersAnOutputHoldsTheBytesAndBoundsOfThePlainLoop)
{
    // Over a thousand instructions in runs of fifty, cut into chunks that start and end
    // inside runs: a few NaN positions, -0 and +0 ties, vertices that repeat the normal,
    // colour and tangent of the one before and ones that do not, empty instructions.
    ASSERT_EQ(nullptr, GetJobQueue());
    uint32_t seed = 777;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int i = 0; i < 1100; ++i)
    {
        // Fifty elements in a row share a material, so 1100 elements form 22 runs and, with the
        // mesh, 23 boxes.
        UIInstruction& instruction = Add((i / 50) % 3 + 1, 3, float(i) * 10);
        std::vector<UIVertex>& vertices = m_Vertices.back();
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            // The y values alternate between +0 and -0, which tie in a minimum or maximum. Which
            // sign survives depends on the order of comparison, so the workers' bounds must be
            // merged as the plain loop would.
            vertices[v].position = Vector3f(float(next() % 2001) - 1000.0f, (v % 2 == 0) ? 0.0f : -0.0f, float(next() % 7));
            if (i % 4 == 0)
            {
                vertices[v].normal = Vector3f(float(next() % 3), 0, -1);
                vertices[v].color = ColorRGBA32(uint8_t(next()), 128, 0, 255);
            }
            if (i % 4 == 2)
                vertices[v].tangent = Vector4f(1, float(v % 2), 0, v < 6 ? -1.0f : 1.0f);
        }
        if (i % 89 == 17)
            vertices[5].position.x = std::nanf("");
        if (i % 131 == 60)
            vertices[2].position.z = std::nanf("");
        // Six elements are emptied this way, though their vertex arrays stay. The other 1094 have
        // 12 vertices each, 13128 in all: past the 8192 checked below, yet still within one mesh.
        if (i % 200 == 99)
            instruction.vertexCount = 0;
        for (int e = 0; e < 16; ++e)
            instruction.transform.GetPtr()[e] = (float(next() % 2001) - 1000.0f) / 250.0f;
        instruction.color = ColorRGBAf(float(next() % 300) / 100.0f - 0.5f, 1, 0.5f, 0.8f);
    }

    std::vector<uint8_t> bytes[2];
    std::vector<AABB> bounds[2];
    for (int path = 0; path < 2; ++path)
    {
        // The plain loop on the main thread, then the four-lane bake on the workers.
        if (path == 1)
            CreateJobSystem();
        // Both switches are on only for path 1 and go back to their former settings right after
        // the build.
        const bool previous = UI::SetBatchBakeSIMDAllowed(path == 1);
        const bool previousOnJobs = UI::SetBatchBakeOnJobsAllowed(path == 1);
        Build(0.9f);
        UI::SetBatchBakeOnJobsAllowed(previousOnJobs);
        UI::SetBatchBakeSIMDAllowed(previous);
        ASSERT_EQ(1u, m_Outputs.size());
        const Mesh& mesh = *m_Outputs.at(0).mesh;
        // Stops the test if the input ever becomes too small for the workers, since the comparison
        // would then pass without having tried them.
        ASSERT_GE(mesh.GetVertexCount(), 8192u) << "enough vertices for the workers";
        const uint8_t* data = mesh.GetVertexData().GetDataPtr();
        bytes[path].assign(data, data + size_t(mesh.GetVertexCount()) * sizeof(UIVertex));
        bounds[path].push_back(mesh.GetBounds());
        for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
            bounds[path].push_back(mesh.GetSubMesh(s).localAABB);
        ExpectBatchIndicesInside(mesh);
    }
    // The workers can go before the comparison, which reads only the copies in bytes and bounds.
    DestroyJobSystem();
    ASSERT_EQ(bytes[0].size(), bytes[1].size());
    for (size_t b = 0; b < bytes[0].size(); ++b)
        ASSERT_EQ(bytes[0][b], bytes[1][b]) << "vertex " << b / sizeof(UIVertex) << " byte " << b % sizeof(UIVertex);
    ASSERT_EQ(bounds[0].size(), bounds[1].size());
    EXPECT_GT(bounds[0].size(), 20u);
    EXPECT_EQ(0, std::memcmp(bounds[0].data(), bounds[1].data(), bounds[0].size() * sizeof(AABB)));
}

TEST_F(BatchGenerationTest, BakedOnTheWorkersChunksCutAnywhereHoldTheBytesAndBoundsOfThePlainLoop)
{
    // Random layouts: runs of 1 to 60 elements of 0 to 40 vertices, nested canvases between
    // them, NaN positions (also as an element's last vertex, where a piece's bounds end on
    // it) and ties of -0 and +0, so that chunks start and end at run edges, inside runs, at
    // empty elements and beside placeholders, whatever the number of workers. Layout 0 ends
    // every run with an element whose last vertex is NaN and twenty that draw nothing (no
    // vertex array, a count below zero, a count of zero): a chunk that starts among those
    // has nothing of its run to bake, and the run's bounds are those after the NaN.
    ASSERT_EQ(nullptr, GetJobQueue());
    CreateJobSystem();
    for (uint32_t layout = 0; layout <= 6; ++layout)
    {
        // Each layout has its own seed, so a layout number in a failure message is enough to find
        // the input again.
        uint32_t seed = layout * 7919u + 1;
        const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
        m_Vertices.clear();
        m_Instructions.clear();
        int material = 1, vertices = 0;
        // Ends at 9000 vertices for layout 0 and 13200 for layout 6. An element adds at most 40,
        // so the total cannot overshoot far and stays within one mesh.
        for (int element = 0; vertices < 9000 + int(layout) * 700; ++element)
        {
            if (layout == 0)
            {
                // A run in layout 0 is 31 elements: places 0 to 10 may draw and places 11 to 30
                // draw nothing.
                const int place = element % 31;
                if (place == 0)
                    material = material % 3 + 1;
                if (place > 10)
                {
                    UIInstruction& empty = Add(material, 1, float(element) * 100);
                    // Three ways of being empty take turns: a count of 5 with the array pointer
                    // set to null just below, a negative count, and a count of zero.
                    empty.vertexCount = place % 3 == 0 ? 5 : place % 3 == 1 ? -4 : 0;
                    if (place % 3 == 0)
                        empty.vertices = nullptr;
                    continue;
                }
            }
            else if (next() % 25 == 0)
            {
                material = material % 3 + 1;
                if (next() % 3 == 0)
                {
                    // The placeholder is appended directly and gets no vertex array. It shares its
                    // depth with the element that follows it.
                    UIInstruction& nested = m_Instructions.emplace_back();
                    nested.isNestedCanvas = true;
                    nested.depth = element;
                    nested.worldRect = Rectf(float(element) * 100, 0, 1, 1);
                }
            }
            // About one element in ten is empty, the others have 1 to 40 vertices.
            const int count = next() % 10 == 0 ? 0 : int(next() % 40) + 1;
            UIInstruction& instruction = Add(material, (count + 3) / 4, float(element) * 100);
            instruction.vertexCount = count;
            instruction.depth = element;
            vertices += count;
            for (int v = 0; v < count; ++v)
            {
                UIVertex& vertex = m_Vertices.back()[size_t(v)];
                vertex.position = Vector3f(float(next() % 2001) - 1000.0f, next() % 2 ? 0.0f : -0.0f, float(next() % 5));
                if (next() % 60 == 0)
                    vertex.position.y = std::nanf("");
            }
            // The count is checked first, because an empty element has no last vertex to index. In
            // layout 0 place 10 is the last that may draw, so its NaN ends the run's bounds.
            if (count > 0 && (next() % 12 == 0 || (layout == 0 && element % 31 == 10)))
                m_Vertices.back()[size_t(count) - 1].position.x = std::nanf("");
            instruction.transform.SetTranslate(Vector3f(0, float(next() % 3), 0));
        }
        // BuildBaked reads output 0 alone, so a second mesh would go uncompared.
        ASSERT_LT(vertices, 65536);
        const Baked plain = BuildBaked(false, 0.9f);
        const bool previousOnJobs = UI::SetBatchBakeOnJobsAllowed(true);
        const Baked onJobs = BuildBaked(true, 0.9f);
        UI::SetBatchBakeOnJobsAllowed(previousOnJobs);
        ASSERT_EQ(plain.bytes.size(), onJobs.bytes.size()) << "layout " << layout;
        EXPECT_GE(plain.bytes.size(), 8192u * sizeof(UIVertex)) << "enough vertices for the workers";
        for (size_t b = 0; b < plain.bytes.size(); ++b)
            ASSERT_EQ(plain.bytes[b], onJobs.bytes[b]) << "layout " << layout << ", vertex " << b / sizeof(UIVertex) << " byte " << b % sizeof(UIVertex);
        ASSERT_EQ(plain.bounds.size(), onJobs.bounds.size());
        EXPECT_GT(plain.bounds.size(), 10u);
        // Box 0 is the mesh and the rest are its runs in order, so the index in the message points
        // to the run that differs.
        for (size_t i = 0; i < plain.bounds.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&plain.bounds[i], &onJobs.bounds[i], sizeof(AABB))) << "layout " << layout << ", box " << i;
    }
    DestroyJobSystem();
}

TEST_F(BatchGenerationTest, RebuiltMeshesIndexEveryQuadAndSpanTheVerticesTheirIndicesName)
{
    // One build after another into the same outputs, so that each mesh takes the index
    // memory of a different earlier one: large runs over two meshes, nested canvases, runs
    // with vertices left over from their whole quads or none at all, one quad, nothing.
    // Each element is a run of its own (materials alternate); -1 stands for a nested canvas.
    const std::vector<int> kLayouts[] = {
        { 30000, 30000, 10000 },
        { -1, 7, 3, 4, -1, 36 },
        { 4 },
        { 65535 },
        {},
        { 8, -1, 13, 2 },
    };
    const int kQuadOffsets[6] = { 0, 1, 2, 2, 3, 0 };
    // The outputs are kept from layout to layout on purpose: the small layouts come after large
    // ones and must not show anything left of them.
    for (const std::vector<int>& layout : kLayouts)
    {
        m_Vertices.clear();
        m_Instructions.clear();
        for (size_t i = 0; i < layout.size(); ++i)
        {
            if (layout[i] < 0)
            {
                UIInstruction& nested = m_Instructions.emplace_back();
                nested.isNestedCanvas = true;
                nested.worldRect = Rectf(float(i) * 100000, 0, 1, 1);
                continue;
            }
            // Neighbours differ in the parity of i and so in material, which keeps each entry a
            // run of its own.
            UIInstruction& instruction = Add(1 + int(i % 2), (layout[i] + 3) / 4, float(i) * 100000);
            instruction.vertexCount = layout[i];
        }
        Build();
        // Counts on across the meshes. Each entry of a layout becomes exactly one sub-mesh, in
        // order, so the count doubles as the index into the layout.
        size_t element = 0;
        for (const UI::BatchOutputMap::value_type& entry : m_Outputs)
        {
            // An output without sub-batches adds no element; for the empty layout this leaves the
            // count at 0, equal to the layout's size.
            if (entry.second.mesh == nullptr || entry.second.GetSubBatchCount() == 0)
                continue;
            Mesh& mesh = *entry.second.mesh;
            const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data());
            uint32_t firstVertex = 0;
            for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s, ++element)
            {
                ASSERT_LT(element, layout.size());
                // A copy, since UpdateSubMeshVertexRange writes a range worked out from the
                // indices into the mesh's own sub-mesh. The two are compared to show that the
                // batcher had stored the same range.
                const SubMesh subMesh = mesh.GetSubMesh(s);
                const uint16_t* run = indices + subMesh.firstByte / 2;
                for (uint32_t k = 0; k < subMesh.indexCount; ++k)
                    ASSERT_EQ(static_cast<uint16_t>(firstVertex + 4 * (k / 6) + kQuadOffsets[k % 6]), run[k]) << "element " << element << ", index " << k;
                mesh.UpdateSubMeshVertexRange(s);
                EXPECT_EQ(mesh.GetSubMesh(s).firstVertex, subMesh.firstVertex) << "element " << element;
                EXPECT_EQ(mesh.GetSubMesh(s).vertexCount, subMesh.vertexCount) << "element " << element;
                // Moves on by all vertices, also those that form no whole quad. In the second
                // layout the entry of 4 follows 7 and 3, so its indices start at 10. A
                // placeholder's -1 counts as 0.
                firstVertex += uint32_t(std::max(layout[element], 0));
            }
            EXPECT_EQ(firstVertex, mesh.GetVertexCount());
            ExpectBatchIndicesInside(mesh);
        }
        EXPECT_EQ(layout.size(), element);
    }
}

TEST_F(BatchGenerationTest, ARunEndsWhereTheTextureChangesUnderTheSameMaterial)
{
    // One material throughout, two textures and none, laid out apart (the order stays the
    // input's) and with every footprint on the last one's (each draws after the one before):
    // each sub-batch draws the quads of its own texture only, and every quad is drawn once.
    GfxDeviceRecording device;
    SetGfxDevice(&device);
    Texture2D* textures[2];
    // The reference makes the loop fill the array itself and not a copy of each pointer.
    for (Texture2D*& texture : textures)
    {
        texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
        texture->Reset();
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    }
    const int kPattern[] = { 0, 1, 1, 0, 0, 1, 2, 0, 1, 2, 2, 0 };  // 2: no texture
    const size_t count = sizeof(kPattern) / sizeof(kPattern[0]);
    // The instruction names its texture by instance ID, with 0 for none, while the property block
    // holds the device's ID. The two helpers translate a pattern entry into either.
    const auto textureID = [&](int which) { return which == 2 ? 0 : textures[which]->GetInstanceID(); };
    const auto deviceID = [&](int which) { return which == 2 ? TextureID() : textures[which]->GetTextureID(); };
    for (const bool stacked : { false, true })
    {
        m_Vertices.clear();
        m_Instructions.clear();
        for (size_t i = 0; i < count; ++i)
        {
            UIInstruction& instruction = Add(1, 1, float(i) * 10, textureID(kPattern[i]));
            // Only the footprints are stacked; the vertices stay 10 units apart, so each can still
            // be traced to its element below.
            if (stacked)
                instruction.worldRect = Rectf(0, 0, 1, 1);
        }
        Build();
        const BatchOutput& output = m_Outputs.at(0);
        const Mesh& mesh = *output.mesh;
        ASSERT_EQ(count * 4, mesh.GetVertexCount());
        std::vector<int> drawn(count, 0);
        for (size_t s = 0; s < output.GetSubBatchCount(); ++s)
        {
            // A sub-batch without a texture has no property block at all, so the null has to be
            // handled before the lookup.
            const TextureID expected = output.propertyBlocks[s] != nullptr ? output.propertyBlocks[s]->FindTexture(Techne::FastPropertyName("_MainTex")) : TextureID();
            const SubMesh& subMesh = mesh.GetSubMesh(s);
            for (uint32_t v = subMesh.firstVertex; v < subMesh.firstVertex + subMesh.vertexCount; ++v)
            {
                // Element i spans x from i * 10 to i * 10 + 1, and the cut to an integer gives i
                // back: 30 and 31 both lead to element 3.
                const size_t element = size_t(VertexAt(mesh, v).position.x / 10);
                ASSERT_LT(element, count);
                EXPECT_EQ(deviceID(kPattern[element]), expected) << (stacked ? "stacked" : "apart") << ", sub-batch " << s << ", element " << element;
                // Only the first vertex of each quad is counted, so an element drawn once ends at
                // 1; one that was left out would show 0 and one drawn twice 2.
                drawn[element] += v % 4 == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(std::vector<int>(count, 1), drawn) << (stacked ? "stacked" : "apart");
    }
    // The outputs go first, while the textures they refer to and the device are still there.
    UI::DestroyBatchOutput(m_Outputs);
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
    SetGfxDevice(nullptr);
}

namespace
{
    // A threaded device's render thread lets go of the vertex blocks it was handed only once
    // it has run: until the test says so, each stays held.
    class LateReleasingDevice : public GfxDeviceRecording
    {
    public:
        // Keeps the block and does not release it, so its reference count stays up just as if the
        // render thread had yet to run.
        void ReleaseSharedMeshData(ThreadSharedObject* data) override { m_Held.push_back(data); }
        // Pays back the one release owed for each block, then forgets them, so a second call
        // cannot release the same block twice.
        void RunRenderThread()
        {
            for (ThreadSharedObject* data : m_Held)
                data->Release();
            m_Held.clear();
        }
        std::vector<ThreadSharedObject*> m_Held;
    };
}

// A text whose glyph count stays the same rebuilds as many vertices each frame; with the
// last frame's uploads still held by the render thread, the rebuilt mesh must hold what the
// vertices hold now, not what they held when the count last changed.
TEST_F(BatchGenerationTest, ARebuildWhileTheRenderThreadStillHoldsTheLastUploadsHoldsTheNewVertices)
{
    LateReleasingDevice device;
    SetGfxDevice(&device);
    Add(1, 2, 0);
    Build();
    ASSERT_EQ(8u, m_Outputs.at(0).mesh->GetVertexCount());
    // Uploads the first build, so a block is in use by the device before the first rebuild and not
    // just from the second on.
    m_Outputs.at(0).mesh->CreateMesh();
    for (float x : {5.0f, 9.0f, 13.0f})
    {
        // Overwrites the two quads in the array the instruction already points to. The vertex
        // count stays at 8, so a rebuild that decided by the count alone whether to write would
        // leave the old positions.
        MakeQuad(&m_Vertices[0][0], x, 0, 1, 1);
        MakeQuad(&m_Vertices[0][4], x + 1, 0, 1, 1);
        Build();
        Mesh& mesh = *m_Outputs.at(0).mesh;
        ASSERT_EQ(8u, mesh.GetVertexCount());
        // Both quads are checked, as each was moved on its own.
        EXPECT_EQ(x, VertexAt(mesh, 0).position.x) << "the first quad moved to " << x;
        EXPECT_EQ(x + 1, VertexAt(mesh, 4).position.x) << "the second quad moved to " << x + 1;
        // Drawn: uploaded, and held by the render thread into the next frame.
        mesh.CreateMesh();
    }
    // The order matters: the meshes go while the device is still current, then the blocks held so
    // far are released, and only then is the device, a local of this test, taken out of use.
    UI::DestroyBatchOutput(m_Outputs);
    device.RunRenderThread();
    SetGfxDevice(nullptr);
}
