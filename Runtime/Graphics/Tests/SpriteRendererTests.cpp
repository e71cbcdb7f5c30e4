// Sprite renderers on a recording device whose dynamic buffer keeps what a draw wrote:
// what reaches the vertices, how runs of sprites are cut into batches, bounds and the
// sprite texture's properties; and through the threaded device, which reads batched sprites later.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/DeviceColor.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/Testing/TypeTreeOutline.h"

namespace
{
    // Fences count up from 7, so a wait shows which batch it waited for.
    class FencingDevice : public CapturingDevice
    {
    public:
        // The number the next InsertCPUFence will hand out, read without moving the counter. A
        // batch can therefore stamp its sprites before its fence is inserted, and both numbers
        // agree.
        unsigned GetNextCPUFence() override { return m_Next; }
        unsigned InsertCPUFence() override
        {
            // Counted apart from the fence numbers, so a test can take the difference before and
            // after a run without knowing where the numbering stands.
            ++m_Inserted;
            return m_Next++;
        }
        void WaitOnCPUFence(unsigned fence) override { m_Waited.push_back(fence); }

        // The first fence is 7 and not 0 or 1, so an expected 7 cannot be met by a zeroed or
        // freshly defaulted field.
        unsigned m_Next = 7;
        int m_Inserted = 0;
        std::vector<unsigned> m_Waited;
    };

    // Three channels make a vertex of 24 bytes: three position floats (bytes 0 to 11), four colour
    // bytes (12 to 15) and two texture coordinate floats (16 to 23). The offsets 12 and 24 in the
    // tests below rest on this layout.
    ChannelAssigns PositionColorUV()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelColor, kVertexCompColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        return channels;
    }

    // An active game object holding a sprite renderer of the sprite; the game object is
    // added to the list for tear-down.
    SpriteRenderer& NewSpriteRenderer(Sprite* sprite, std::vector<Orlim::GameObject*>& gameObjects)
    {
        // The caller's list takes over the game object, and the renderer goes with it when
        // TearDown destroys the object and its components. The sprite is not added to the list and
        // may be null.
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        gameObjects.push_back(&gameObject);
        SpriteRenderer* renderer =
            static_cast<SpriteRenderer*>(Object::Produce(SpriteRenderer::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        renderer->Reset();
        gameObject.AddComponentInternal(renderer);
        gameObject.Activate();
        renderer->SmartReset();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Set last and through the setter, once the renderer is attached and awake, because
        // SetSprite is also what brings the bounds and the texture properties up to date.
        renderer->SetSprite(sprite);
        return *renderer;
    }

    // What one BeginDynamicBatching call announced. Equality lets whole vectors of batches be
    // compared in one expectation, and the stream operator makes a mismatch readable.
    struct BatchSize
    {
        unsigned vertices;
        unsigned indices;
        bool operator==(const BatchSize& o) const { return vertices == o.vertices && indices == o.indices; }
    };
    // Kept in the namespace of BatchSize, where argument-dependent lookup from inside gtest finds
    // it.
    std::ostream& operator<<(std::ostream& out, const BatchSize& b) { return out << "(" << b.vertices << " v, " << b.indices << " i)"; }

    class SpriteRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The caps are a global that tests change at will (swizzling, sRGB), so they are
            // copied here and put back as the last step of TearDown.
            m_SavedCaps = gGraphicsCaps;
            // Starting from default caps keeps a test independent of what ran before it; only
            // texture support is then switched on.
            gGraphicsCaps = GraphicsCaps();
            gGraphicsCaps.npot = 2;
            gGraphicsCaps.maxTextureSize = 4096;
            m_Device = new FencingDevice();
            SetGfxDevice(m_Device);
            // The same device serves as both the current and the real one, so no client or render
            // thread stands between a draw and the recording, and results can be read as soon as a
            // call returns.
            SetRealGfxDevice(m_Device);
        }

        void TearDown() override
        {
            // Renderers go before the sprites and textures they refer to. All objects go while the
            // device is still set, since cleaning up a sprite that was batched waits on a fence of
            // that device.
            for (Orlim::GameObject* gameObject : m_GameObjects)
                DestroyGameObjectAndComponents(*gameObject);
            for (Object* object : m_Assets)
                DestroySingleObject(object);
            if (m_Settings != nullptr)
            {
                // The slot is emptied first, so the context never points at destroyed settings.
                // Only tests that called UseColorSpace have settings to remove.
                SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
                DestroySingleObject(m_Settings);
            }
            GetMeshVertexFormatManager().ReleaseAll();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // Deleted only after the objects, the vertex formats and both global pointers have let
            // go of it.
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // Creates an object, resets it and leaves it to m_Assets, which owns it until TearDown.
        // AwakeFromLoad is left to the caller, because textures and sprites need it at different
        // points.
        template<class T> T& Make()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            m_Assets.push_back(object);
            return *object;
        }

        Texture2D& NewTexture(int width, int height)
        {
            Texture2D& texture = Make<Texture2D>();
            // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be
            // used in a function that returns a reference.
            EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0));
            texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return texture;
        }

        // A 64 x 32 quad of a 256 x 128 texture, 100 pixels per unit, pivot in the middle.
        Sprite& NewQuadSprite(Texture2D* texture)
        {
            // In units the quad reaches 64 / 100 / 2 = 0.32 to each side of the pivot and 32 / 100
            // / 2 = 0.16 up and down; these are the numbers the tests expect. The texture may be
            // null.
            Sprite& sprite = Make<Sprite>();
            sprite.AwakeFromLoad(kDefaultAwakeFromLoad);
            sprite.Initialize(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
            sprite.AwakeFromLoad(kDefaultAwakeFromLoad);
            return sprite;
        }

        // Four vertices and the given number of indices over them.
        Sprite& NewSpriteOfIndices(unsigned indexCount)
        {
            // The four vertices come from the quad; only the indices are replaced, running 0, 1,
            // 2, 3, 0, 1 and so on. Six indices therefore give 0 1 2 3 0 1, which are no proper
            // triangles but are easy to recognise in a batch. A count of 0 still leaves the four
            // vertices.
            Sprite& sprite = NewQuadSprite(nullptr);
            SpriteRenderData& data = sprite.GetRenderData();
            data.indices.resize_initialized(indexCount, uint16_t(0));
            for (unsigned i = 0; i < indexCount; ++i)
                data.indices[i] = uint16_t(i % 4);
            return sprite;
        }

        SpriteRenderer& NewRenderer(Sprite* sprite) { return NewSpriteRenderer(sprite, m_GameObjects); }

        void UseColorSpace(ColorSpace space)
        {
            // Made on first use and kept, so a test can switch spaces several times with one
            // settings object.
            if (m_Settings == nullptr)
            {
                m_Settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
                SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
            }
            // The capability is claimed before the space is asked for, so linear space is
            // requested on a device that reports support for it.
            gGraphicsCaps.hasSRGBReadWrite = true;
            m_Settings->SetDesiredColorSpace(space);
        }

        // Every renderer one after another in one run, as the render loop hands them over.
        std::vector<BatchSize> RenderRun(const std::vector<SpriteRenderer*>& renderers)
        {
            // Filled completely before its data pointer is taken, because a later push_back could
            // move the storage.
            std::vector<BatchInstanceData> instances;
            for (SpriteRenderer* renderer : renderers)
                instances.push_back(BatchInstanceData{Matrix4x4f::identity, renderer, 0, 0});
            RenderMultipleMeshData data;
            data.instances = instances.data();
            data.count = instances.size();
            data.enableDynamicBatching = true;
            // Drops the calls of earlier runs, so the batches found below, and the
            // EndDynamicBatching calls a test counts afterwards, belong to this run alone.
            m_Device->ClearLog();
            // The first renderer draws for the whole run, itself included, even when it has no
            // sprite. An empty run has no first renderer and yields no batches.
            if (!renderers.empty())
                renderers[0]->RenderMultiple(data, PositionColorUV());
            std::vector<BatchSize> batches;
            for (const std::string& call : m_Device->GetCallsStartingWith({"BeginDynamicBatching"}))
            {
                // "BeginDynamicBatching(channels, mask, stride, declaration, vertices, indices, topology)"
                const size_t topology = call.rfind(',');
                // The commas are searched from the right, because the arguments in front may hold
                // commas of their own. In a call ending "80, 120, topology)" the last comma
                // precedes the topology, the one before it 120 and the next one 80. strtoul skips
                // the blank after each comma and stops at the next.
                const size_t indices = call.rfind(',', topology - 1);
                const size_t vertices = call.rfind(',', indices - 1);
                batches.push_back(BatchSize{unsigned(std::strtoul(call.c_str() + vertices + 1, nullptr, 10)),
                                            unsigned(std::strtoul(call.c_str() + indices + 1, nullptr, 10))});
            }
            return batches;
        }

        FencingDevice* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        PlayerSettings* m_Settings = nullptr;
        std::vector<Object*> m_Assets;
        std::vector<Orlim::GameObject*> m_GameObjects;
    };
}

TEST_F(SpriteRendererTest, ANewRendererIsWhiteWithoutSpriteOrShadowsAndKeepsOneMaterial)
{
    SpriteRenderer& renderer = NewRenderer(nullptr);
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(static_cast<Sprite*>(renderer.GetSprite()), nullptr);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 0);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetRendererType(), kRendererSprite);
    EXPECT_TRUE(renderer.AllowsBatching());
    // Three slots are set on purpose, so the count of 1 below shows that SmartReset cuts them back
    // and is not just the initial state.
    renderer.SetMaterialCount(3);
    renderer.SmartReset();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 0) << "no default material before engine graphics are up";

    TypeTree tree;
    // The fields are compared by their offsets in the outline, which gives their order in the
    // serialized layout. A missing m_Materials would also fail the order check, since npos is the
    // largest size_t and never below another offset.
    GenerateTypeTree(renderer, tree, 0);
    const std::string outline = TypeTreeOutline(tree);
    const size_t sprite = outline.find("  m_Sprite PPtr<Sprite>");
    const size_t color = outline.find("  m_Color ColorRGBA");
    EXPECT_NE(sprite, std::string::npos) << outline;
    EXPECT_NE(color, std::string::npos) << outline;
    EXPECT_LT(outline.find("m_Materials"), sprite) << "after the renderer's fields";
    EXPECT_LT(sprite, color);
}

// Traces GetDeviceColor: clamp each channel to 0..1, convert colour but not alpha in linear space,
// scale by 255 with rounding, then swap red and blue if the device wants it.
TEST_F(SpriteRendererTest, TheTintBecomesBytesInTheColourSpaceAndOrderOfTheDevice)
{
    struct Case
    {
        ColorSpace space;
        bool swizzle;
        ColorRGBAf tint;
        ColorRGBA32 bytes;  // as stored, lowest byte first
    };
    // In gamma space 0.5 * 255 = 127.5 becomes 128 and 0.25 * 255 = 63.75 becomes 64. In linear
    // space 0.5 first turns into about 0.214, which gives 55, while alpha stays at 128. The values
    // 2 and -1 end at 255 and 0. The last two rows share a tint and differ only in the swizzle.
    const Case cases[] = {
        {kGammaColorSpace, false, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(128, 128, 128, 128)},
        {kLinearColorSpace, false, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(55, 55, 55, 128)},
        {kLinearColorSpace, false, ColorRGBAf(2.0f, -1.0f, 1.0f, 2.0f), ColorRGBA32(255, 0, 255, 255)},
        {kGammaColorSpace, false, ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), ColorRGBA32(255, 128, 0, 64)},
        {kGammaColorSpace, true, ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), ColorRGBA32(0, 128, 255, 64)},
    };
    for (const Case& c : cases)
    {
        UseColorSpace(c.space);
        // Set for each row, since the previous row's value would otherwise carry over.
        gGraphicsCaps.needsToSwizzleVertexColors = c.swizzle;
        const ColorRGBA32 got = GetDeviceColor(c.tint, *m_Device);
        EXPECT_EQ(got, c.bytes) << "space " << c.space << " swizzle " << c.swizzle << ": " << int(got.r) << "," << int(got.g) << ","
                                << int(got.b) << "," << int(got.a);
    }
}

TEST_F(SpriteRendererTest, DrawingAloneWritesTheMeshInObjectSpaceWithTheTint)
{
    Texture2D& texture = NewTexture(256, 128);
    Sprite& sprite = NewQuadSprite(&texture);
    SpriteRenderer& renderer = NewRenderer(&sprite);
    // A position that would show up as x = 5.32 in the vertex checked below if the draw applied
    // the transform itself.
    renderer.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    renderer.SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    renderer.Render(0, PositionColorUV());

    const CapturingVBO& vbo = m_Device->VBO();
    EXPECT_EQ(vbo.m_Draws, 1);
    ASSERT_EQ(vbo.m_Stride, 24u) << "position, colour, one texture coordinate";
    EXPECT_EQ(vbo.m_Indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Asserted before any vertex is read, because the pointers below reach into this array.
    ASSERT_EQ(vbo.m_Vertices.size(), 4u * 24);
    const float* upperRight = vbo.Vertex(1);
    EXPECT_FLOAT_EQ(upperRight[0], 0.32f) << "not moved by the transform: the render loop sets the matrix";
    EXPECT_FLOAT_EQ(upperRight[1], 0.16f);
    // Skips vertex 0 (24 bytes) and the position of vertex 1 (12 bytes).
    const uint8_t* color = vbo.m_Vertices.data() + 24 + 12;
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
    // Counted in floats, the texture coordinate starts at index 4: three position floats and the
    // four colour bytes, which fill one float's place.
    EXPECT_FLOAT_EQ(upperRight[4], 0.25f) << "u of x = 64 in 256";
    EXPECT_FLOAT_EQ(upperRight[5], 0.25f) << "v of y = 32 in 128";

    // A full buffer skips the draw, quietly.
    m_Device->VBO().m_Refuse = true;
    // Opened only now, so it holds messages of the refused draw and nothing from the setup.
    TestLogCapture log;
    renderer.Render(0, PositionColorUV());
    // Still the one draw from before, so the refused chunk was neither drawn nor retried.
    EXPECT_EQ(m_Device->VBO().m_Draws, 1);
    EXPECT_TRUE(log.Entries().empty());
}

// DrawSpriteRaw needs no renderer: sprite and tint are passed directly. Its colours must still
// match what a renderer writes for the same tint.
TEST_F(SpriteRendererTest, DrawSpriteRawClampsItsTintAndSkipsARefusedChunk)
{
    Sprite& sprite = NewQuadSprite(nullptr);
    DrawUtil::DrawSpriteRaw(PositionColorUV(), sprite, ColorRGBAf(1.5f, 0.5f, -1.0f, 1.0f));
    const CapturingVBO& vbo = m_Device->VBO();
    ASSERT_EQ(vbo.m_Draws, 1);
    ASSERT_EQ(vbo.m_Vertices.size(), 4u * 24);
    // Every vertex is checked, as the tint is written once per vertex. 1.5 is clamped to 255 and
    // -1 to 0, and neither wraps round.
    for (int v = 0; v < 4; ++v)
    {
        const uint8_t* color = vbo.m_Vertices.data() + v * 24 + 12;
        EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{255, 128, 0, 255})) << v;
    }
    // In linear space the tint is taken to linear like every vertex colour.
    UseColorSpace(kLinearColorSpace);
    DrawUtil::DrawSpriteRaw(PositionColorUV(), sprite, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // Byte 12 is the red of vertex 0 in the latest draw: 0.5 in linear space is about 0.214, times
    // 255 gives 55.
    EXPECT_EQ(m_Device->VBO().m_Vertices[12], 55);

    m_Device->VBO().m_Refuse = true;
    TestLogCapture log;
    DrawUtil::DrawSpriteRaw(PositionColorUV(), sprite, ColorRGBAf(1, 1, 1, 1));
    // Two draws went through before the refusal, and the third leaves the count alone.
    EXPECT_EQ(m_Device->VBO().m_Draws, 2);
    EXPECT_TRUE(log.Entries().empty());
}

// A run gathers sprites until the next one would take the index total over 2048; then the batch is
// closed and a new one begins. A sprite that is over the limit by itself is not cut but gets a
// batch of its own.
TEST_F(SpriteRendererTest, RunsAreCutIntoBatchesOfAtMost2048Indices)
{
    struct Case
    {
        const char* what;
        std::vector<int> indices;  // per renderer; -1 no sprite, 0 an empty mesh
        std::vector<BatchSize> batches;
    };
    // Each sprite adds four vertices, so twenty quads make 80 vertices and 120 indices. 1024 +
    // 1024 reaches the limit exactly and still fits, and the next 6 start a new batch. With 6, 6,
    // 3000, 6 the 12 indices are sent first, then the 3000 alone, then the last 6, so the order of
    // the run is kept.
    const Case cases[] = {
        {"twenty quads", std::vector<int>(20, 6), {{80, 120}}},
        {"1000 indices each: two fit, a third would make 3000", {1000, 1000, 1000}, {{8, 2000}, {4, 1000}}},
        {"exactly 2048", {1024, 1024, 6}, {{8, 2048}, {4, 6}}},
        {"3000 alone between two batches", {6, 6, 3000, 6}, {{8, 12}, {4, 3000}, {4, 6}}},
        {"a run ending without loadable sprites adds no batch", {6, -1, -1}, {{4, 6}}},
        {"only missing and empty sprites", {-1, 0, -1}, {}},
        {"an empty mesh inside a batch adds nothing", {6, 0, 6}, {{8, 12}}},
    };
    for (const Case& c : cases)
    {
        std::vector<SpriteRenderer*> renderers;
        for (int count : c.indices)
        {
            Sprite* sprite = count < 0 ? nullptr : &NewSpriteOfIndices(unsigned(count));
            // NewSpriteOfIndices(0) only empties the indices; the vertices are cleared too so that
            // the mesh is wholly empty. The sprite is never null here, as only negative counts
            // give null.
            if (count == 0)
                sprite->GetRenderData().vertices.clear();
            renderers.push_back(&NewRenderer(sprite));
        }
        // The device lives through all cases and its fence counter keeps rising, so only the
        // difference belongs to this run.
        const int insertedBefore = m_Device->m_Inserted;
        EXPECT_EQ(RenderRun(renderers), c.batches) << c.what;
        EXPECT_EQ(m_Device->m_Inserted - insertedBefore, int(c.batches.size())) << c.what << ": one fence per batch";
        EXPECT_EQ(int(m_Device->GetCallsStartingWith({"EndDynamicBatching"}).size()), int(c.batches.size())) << c.what;
    }
}

// Follows a sprite's fence through its life: the batch stamps it with its number, a later batch
// replaces that number, and cleanup waits for the stamped fence once and clears the mark.
TEST_F(SpriteRendererTest, ABatchedSpriteIsWaitedForBeforeItGoesAway)
{
    Sprite& first = NewSpriteOfIndices(6);
    Sprite& second = NewSpriteOfIndices(6);
    SpriteRenderer& a = NewRenderer(&first);
    SpriteRenderer& b = NewRenderer(&second);
    // Only the first renderer is tinted. The second stays white, so the two can be told apart by
    // their green bytes.
    a.SetColor(ColorRGBAf(1, 0, 0, 1));
    std::vector<BatchInstanceData> instances = {BatchInstanceData{Matrix4x4f::identity, &a, 0, 0}, BatchInstanceData{Matrix4x4f::identity, &b, 0, 0}};
    instances[1].xform.SetTranslate(Vector3f(0, 0, 3));
    RenderMultipleMeshData data{instances.data(), instances.size(), true};
    a.RenderMultiple(data, PositionColorUV());

    const CapturingVBO& vbo = m_Device->VBO();
    // The batch shares one vertex buffer, so the second sprite's indices 0 1 2 3 0 1 are moved up
    // by the four vertices before them and become 4 5 6 7 4 5.
    EXPECT_EQ(vbo.m_Indices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 4, 5, 6, 7, 4, 5}));
    // Vertex 4 is the first of the second sprite, and element 2 is its z, taken from the
    // translation above.
    EXPECT_EQ(vbo.Vertex(4)[2], 3.0f) << "the batch places each sprite by its instance's matrix";
    EXPECT_EQ(vbo.m_Vertices[12 + 0], 255) << "each sprite keeps its own tint";
    // The green byte of vertex 4: 255 for white, where the first sprite's red would give 0.
    EXPECT_EQ(vbo.m_Vertices[4 * 24 + 12 + 1], 255);
    EXPECT_TRUE(first.IsInUseByRenderThread());
    // The first batch's fence, the first number the device hands out. Both sprites were in that
    // batch.
    EXPECT_EQ(first.GetRenderThreadFence(), 7u);

    // A run of one, starting at the second instance. The first sprite is not drawn again, so it
    // keeps fence 7 while the second moves on to 8.
    RenderMultipleMeshData onlySecond{instances.data() + 1, 1, true};
    b.RenderMultiple(onlySecond, PositionColorUV());
    EXPECT_EQ(second.GetRenderThreadFence(), 8u) << "the next batch's fence";

    first.MainThreadCleanup();
    // Only 7 was waited for: cleaning up the first sprite does not hold the main thread for the
    // later batch it had no part in.
    EXPECT_EQ(m_Device->m_Waited, (std::vector<unsigned>{7}));
    EXPECT_FALSE(first.IsInUseByRenderThread());
    // The mark was cleared by the wait before, so this call finds nothing to do. A sprite without
    // the mark costs no fence wait.
    first.WaitOnRenderThreadUse();
    EXPECT_EQ(m_Device->m_Waited.size(), 1u) << "waited once";
}

TEST_F(SpriteRendererTest, BoundsAndPropertiesFollowTheSprite)
{
    Texture2D& texture = NewTexture(256, 128);
    Sprite& sprite = NewQuadSprite(&texture);
    SpriteRenderer& renderer = NewRenderer(nullptr);
    EXPECT_EQ(renderer.GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr) << "no sprite: the block is left alone";

    renderer.SetSprite(&sprite);
    // Without a mesh of its own the renderer reports the sprite's bounds as its local box, and
    // they must be current as soon as SetSprite returns.
    EXPECT_EQ(renderer.GetLocalAABB().GetCenter(), sprite.GetBounds().GetCenter());
    EXPECT_EQ(renderer.GetLocalAABB().GetExtent(), sprite.GetBounds().GetExtent());
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    const MaterialPropertyBlock& block = *renderer.GetCustomProperties();
    EXPECT_EQ(block.FindTexture(Techne::FastPropertyName("_MainTex")), texture.GetUnscaledTextureID());
    ASSERT_NE(block.FindVector(Techne::FastPropertyName("_MainTex_TexelSize")), nullptr);
    // The texel vector holds 1 / width, 1 / height, width and height, here for 256 x 128.
    EXPECT_EQ(*block.FindVector(Techne::FastPropertyName("_MainTex_TexelSize")), Vector4f(1.0f / 256, 1.0f / 128, 256, 128));

    // Turned 90 degrees about y and moved: the flat box stands on its side.
    Transform& transform = *renderer.GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1, 2, 3));
    // A quarter turn about y swaps the x and z extents and leaves y alone. The local half sizes
    // 0.32, 0.16 and 0.1 become 0.1, 0.16 and 0.32. The centre just follows the position, because
    // the pivot is in the middle of the quad.
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f / 2));
    const AABB& world = renderer.GetWorldAABB();
    // Compared with a tolerance, since the sine and cosine of a quarter turn are not exact in
    // floats.
    EXPECT_NEAR(world.GetCenter().x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetExtent().x, 0.1f, 1e-5f);
    EXPECT_NEAR(world.GetExtent().y, 0.16f, 1e-5f);
    EXPECT_NEAR(world.GetExtent().z, 0.32f, 1e-5f);
    EXPECT_EQ(renderer.GetTransformType() & 7, 2) << "scaled, never mirrored";

    // Setting the same sprite again changes nothing.
    renderer.GetPropertyBlockRememberToUpdateHash().Clear();
    renderer.SetSprite(&sprite);
    EXPECT_EQ(renderer.GetCustomProperties()->FindVector(Techne::FastPropertyName("_MainTex_TexelSize")), nullptr);

    // A sprite without a texture still draws, with no texture and a zero texel vector.
    Sprite& plain = NewQuadSprite(nullptr);
    renderer.SetSprite(&plain);
    EXPECT_EQ(renderer.GetCustomProperties()->FindTexture(Techne::FastPropertyName("_MainTex")), TextureID());
    // The lookup is dereferenced, so the entry has to exist and hold zeros; leaving the property
    // out would not do.
    EXPECT_EQ(*renderer.GetCustomProperties()->FindVector(Techne::FastPropertyName("_MainTex_TexelSize")), Vector4f(0, 0, 0, 0));
    renderer.Render(0, PositionColorUV());
    EXPECT_EQ(m_Device->VBO().m_Draws, 1);
}

// The three bindings divide the attribute names between them: no row is accepted by more than one.
// The flag for object references counts as much as the name.
TEST_F(SpriteRendererTest, AnimationBindingsRecogniseTheirCurvesAndReachTheRenderer)
{
    struct Case { const char* attribute; bool pptr; bool material; bool slots; bool sprite; };
    // The material binding takes float curves, either of a whole float property or with a single
    // known component letter, so ".abc" and ".q" are refused. The slot binding needs an object
    // reference and a number in brackets. The sprite binding needs an object reference and exactly
    // "m_Sprite", so "m_Sprites" fails.
    const Case cases[] = {
        {"material._Color.a", false, true, false, false},
        {"material._Offset.z", false, true, false, false},
        {"material._Glossiness", false, true, false, false},
        {"material._Color.abc", false, false, false, false},
        {"material._Color.q", false, false, false, false},
        {"material._Color", true, false, false, false},
        {"m_Materials.Array.data[2]", true, false, true, false},
        {"m_Materials.Array.data[2]", false, false, false, false},
        {"m_Materials.Array.data", true, false, false, false},
        {"m_Sprite", true, false, false, true},
        {"m_Sprite", false, false, false, false},
        {"m_Sprites", true, false, false, false},
    };
    const RendererMaterialAnimationBinding material;
    const RendererAnimationBinding slots;
    const SpriteRendererAnimationBinding sprites;
    for (const Case& c : cases)
    {
        GenericBinding binding;
        EXPECT_EQ(material.GenerateBinding(c.attribute, c.pptr, binding), c.material) << c.attribute << " " << c.pptr;
        EXPECT_EQ(slots.GenerateBinding(c.attribute, c.pptr, binding), c.slots) << c.attribute << " " << c.pptr;
        EXPECT_EQ(sprites.GenerateBinding(c.attribute, c.pptr, binding), c.sprite) << c.attribute << " " << c.pptr;
    }
    GenericBinding colorAlpha, vectorZ, glossiness;
    ASSERT_TRUE(material.GenerateBinding("material._Color.a", false, colorAlpha));
    // The top two bits of the attribute tell the kind (1 colour, 0 vector, 2 float) and the two
    // below them the component. For ".a" this is 1 and 3, so the top four bits are 0111 = 7; for
    // ".z" it is 0 and 2, giving 2.
    EXPECT_EQ(colorAlpha.attribute >> 28, (1u << 2) | 3u) << "a colour's component 3";
    ASSERT_TRUE(material.GenerateBinding("material._Offset.z", false, vectorZ));
    EXPECT_EQ(vectorZ.attribute >> 28, 2u) << "a vector's component 2";
    ASSERT_TRUE(material.GenerateBinding("material._Glossiness", false, glossiness));
    // Shifted by 30 and not 28, so only the kind is compared; a float has no component to check.
    EXPECT_EQ(glossiness.attribute >> 30, 2u) << "a float";

    // A vector component animated on a renderer without a block: the block appears, the
    // other components 0.
    SpriteRenderer& renderer = NewRenderer(nullptr);
    Techne::FastPropertyName offset("_Offset");
    BoundCurve curve;
    // The target is set before BindValue in every use here, and the curve is then passed to the
    // getters and setters without the renderer.
    curve.targetObject = &renderer;
    EXPECT_EQ(material.BindValue(renderer, vectorZ, curve), kBindValueTypeFloat);
    EXPECT_EQ(material.GetFloatValue(curve), 0.0f) << "nothing has the property yet";
    material.SetFloatValue(curve, 0.75f);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    ASSERT_NE(renderer.GetCustomProperties()->FindVector(offset), nullptr);
    // Writing one component creates the whole vector: 0.75 lands in z, and the rest start at 0
    // because neither a block nor the property existed.
    EXPECT_EQ(*renderer.GetCustomProperties()->FindVector(offset), Vector4f(0, 0, 0.75f, 0));
    EXPECT_EQ(material.GetFloatValue(curve), 0.75f);

    // Material slots by number; a slot beyond the renderer's is ignored and reads 0.
    GenericBinding slotTwo;
    // The number in the brackets becomes part of the binding, so this curve refers to slot 2
    // whatever the renderer's material count is at the time.
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[2]", true, slotTwo));
    BoundCurve slotCurve;
    slotCurve.targetObject = &renderer;
    EXPECT_EQ(slots.BindValue(renderer, slotTwo, slotCurve), 21);
    // Two materials mean slots 0 and 1, so slot 2 lies just past the end. The write must not make
    // the array grow.
    renderer.SetMaterialCount(2);
    slots.SetPPtrValue(slotCurve, 1234);
    EXPECT_EQ(slots.GetPPtrValue(slotCurve), 0);
    // With three materials the same curve, not bound again, reaches its slot: the range is checked
    // at each access and not at binding time.
    renderer.SetMaterialCount(3);
    slots.SetPPtrValue(slotCurve, 1234);
    EXPECT_EQ(slots.GetPPtrValue(slotCurve), 1234);
    EXPECT_EQ(renderer.GetMaterial(2).GetInstanceID(), 1234);

    // The sprite curve swaps the sprite through the renderer, bounds and texture with it.
    Texture2D& texture = NewTexture(256, 128);
    Sprite& sprite = NewQuadSprite(&texture);
    BoundCurve spriteCurve;
    spriteCurve.targetObject = &renderer;
    GenericBinding spriteBinding;
    ASSERT_TRUE(sprites.GenerateBinding("m_Sprite", true, spriteBinding));
    EXPECT_EQ(sprites.BindValue(renderer, spriteBinding, spriteCurve), 213);
    // The curve carries an instance ID and not a pointer. Going through SetSprite is what makes
    // the bounds and the texture checked below follow.
    sprites.SetPPtrValue(spriteCurve, sprite.GetInstanceID());
    EXPECT_EQ(sprites.GetPPtrValue(spriteCurve), sprite.GetInstanceID());
    EXPECT_EQ(renderer.GetLocalAABB().GetExtent().x, 0.32f);
    EXPECT_EQ(renderer.GetCustomProperties()->FindTexture(Techne::FastPropertyName("_MainTex")), texture.GetUnscaledTextureID());
}

namespace
{
    // A float curve of the material binding on the renderer, bound as the animation system binds it.
    BoundCurve BindMaterialCurve(const RendererMaterialAnimationBinding& material, SpriteRenderer& renderer, const char* attribute)
    {
        // Both steps of a binding in one: the name becomes a GenericBinding, which is then bound
        // to the renderer. A refused name is reported together with the attribute and the helper
        // still returns a curve.
        GenericBinding binding;
        EXPECT_TRUE(material.GenerateBinding(attribute, false, binding)) << attribute;
        BoundCurve curve;
        curve.targetObject = &renderer;
        material.BindValue(renderer, binding, curve);
        return curve;
    }
}

TEST_F(SpriteRendererTest, AnAnimatedColourKeepsItsAlphaAsGivenInLinearColourSpace)
{
    // Set before any value is written, because the conversion happens in SetFloatValue.
    UseColorSpace(kLinearColorSpace);
    const RendererMaterialAnimationBinding material;
    SpriteRenderer& renderer = NewRenderer(nullptr);
    const Techne::FastPropertyName tint("_TintColor");
    auto bind = [&](const char* attribute) { return BindMaterialCurve(material, renderer, attribute); };
    // The letters r and a make these colour curves, which are converted. The same property
    // addressed by x, y, z or w would be a vector curve.
    const BoundCurve red = bind("material._TintColor.r"), alpha = bind("material._TintColor.a");
    material.SetFloatValue(red, 0.5f);
    material.SetFloatValue(alpha, 0.5f);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    // Looked up after both writes. Red and alpha share one vector, so this also shows that the
    // second write keeps the component of the first.
    const Vector4f* stored = renderer.GetCustomProperties()->FindVector(tint);
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->x, GammaToLinearSpace(0.5f), 1e-6f) << "colour converted to linear";
    EXPECT_EQ(stored->w, 0.5f) << "alpha as given";
    // Reading converts back to gamma, so an animation sees the value it wrote. The round trip
    // through the conversion needs a tolerance, while alpha is never converted and compares
    // exactly.
    EXPECT_NEAR(material.GetFloatValue(red), 0.5f, 1e-5f);
    EXPECT_EQ(material.GetFloatValue(alpha), 0.5f);
}

namespace
{
    // Stands in for the realtime GI and keeps each emission update with its renderer, so a test
    // can see both whether one arrived and which colour it carried.
    class RecordingEnlighten : public IEnlighten
    {
    public:
        bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) override
        {
            m_Updates.push_back({renderer, color});
            return true;
        }
        struct Update { Renderer* renderer; ColorRGBAf color; };
        std::vector<Update> m_Updates;
    };
}

// Red, green and blue are separate curves, and an update per curve would send half-changed
// colours. Only a write to the third component of _EmissionColor sends one, with the colour then
// in the block.
TEST_F(SpriteRendererTest, AnAnimatedEmissionReachesTheRealtimeGIOnceAFrameOnlyWithARealtimeLightmap)
{
    const RendererMaterialAnimationBinding material;
    SpriteRenderer& renderer = NewRenderer(nullptr);
    auto bind = [&](const char* attribute) { return BindMaterialCurve(material, renderer, attribute); };
    const BoundCurve red = bind("material._EmissionColor.r"), blue = bind("material._EmissionColor.b");
    const BoundCurve tintBlue = bind("material._Color.b"), vectorZ = bind("material._EmissionColor.z");
    RecordingEnlighten gi;
    SetIEnlighten(&gi);

    struct Case { int lightmap; const BoundCurve* curve; float value; bool heard; };
    // The rows build on each other: the first stores red 0.25 in the block without an update, and
    // the later updates are expected to carry it. Blue is then 0.5 and, after the z curve wrote
    // the same component, 0.75.
    const Case kCases[] = {
        {3, &red, 0.25f, false},      // the red curve comes before blue in a frame
        {3, &blue, 0.5f, true},       // blue closes the colour: its block value goes out
        {3, &tintBlue, 0.5f, false},  // another property
        {3, &vectorZ, 0.75f, true},   // the third component of the property, however it is named
        {-1, &blue, 0.5f, false},     // no realtime lightmap
        {0xFFFE, &blue, 0.5f, false}, // the reserved index
    };
    for (const Case& c : kCases)
    {
        renderer.SetLightmapIndexInt(c.lightmap, kDynamicLightmap);
        // Cleared before each write, so the count below is that of a single SetFloatValue.
        gi.m_Updates.clear();
        material.SetFloatValue(*c.curve, c.value);
        ASSERT_EQ(gi.m_Updates.size(), c.heard ? 1u : 0u) << c.lightmap << " " << c.value;
        if (c.heard)
        {
            EXPECT_EQ(gi.m_Updates[0].renderer, &renderer);
            EXPECT_EQ(gi.m_Updates[0].color.r, 0.25f);
            EXPECT_EQ(gi.m_Updates[0].color.b, c.value);
        }
    }
    // From here on no GI is registered, and the write below has to cope with that.
    SetIEnlighten(nullptr);
    // Without the realtime GI the write only reaches the block.
    renderer.SetLightmapIndexInt(3, kDynamicLightmap);
    // The lightmap index is valid again after the reserved one of the last row, so the missing GI
    // alone is what keeps this write from sending an update.
    material.SetFloatValue(blue, 0.125f);
    EXPECT_EQ(material.GetFloatValue(blue), 0.125f);
}

// Sprites drawn through the threaded device: the render thread reads a batched sprite's
// arrays in place, after the main thread has moved on, so whatever replaces them waits.

namespace
{
    // Set by the main thread once it has replaced a sprite's geometry.
    std::atomic<bool> s_Replaced{false};

    // The real device behind the client: a batched sprite is read only once the main thread
    // has replaced its geometry, or after a while when the main thread is held up (waiting
    // for this very draw). What it read, and whether that was late, is kept.
    class LateReadingDevice : public GfxDeviceRecording
    {
    public:
        void DynamicBatchSprite(const Matrix4x4f*, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices, unsigned indexCount,
                                ColorRGBA32) override
        {
            // The limit is needed, not just convenient: when the main thread correctly waits for
            // this draw, it cannot set the flag, and without a deadline both threads would wait
            // for each other forever. If the main thread does not wait, the flag comes up early
            // and the loop ends at once.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (!s_Replaced.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Noted before the arrays are copied: true means the main thread had already replaced
            // the geometry when the read began.
            s_ReadAfterReplace = s_Replaced.load();
            // Copied, so the test can compare what was read after the sprite's own arrays have
            // changed.
            s_Read.assign(vertices, vertices + vertexCount);
            s_ReadIndices.assign(indices, indices + indexCount);
        }
        // Static, because the device is created by the factory behind the client and the tests
        // hold no pointer to it. They are not atomic: the main thread reads them only after
        // FinishRendering.
        static bool s_ReadAfterReplace;
        static std::vector<SpriteVertex> s_Read;
        static std::vector<uint16_t> s_ReadIndices;
    };
    bool LateReadingDevice::s_ReadAfterReplace = false;
    std::vector<SpriteVertex> LateReadingDevice::s_Read;
    std::vector<uint16_t> LateReadingDevice::s_ReadIndices;

    GfxDevice* CreateLateReadingDevice() { return ORLIM_NEW(LateReadingDevice, kMemGfxDevice)(); }

    class SpriteThreadedDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Statics outlive a test, so the flag and the copies are reset here. Empty copies also
            // make a draw that never arrived fail the size checks.
            s_Replaced = false;
            LateReadingDevice::s_Read.clear();
            LateReadingDevice::s_ReadIndices.clear();
            // Registered before the client is created, since that is when the real device behind
            // it is made.
            SetGLDeviceFactories(&CreateLateReadingDevice, nullptr);
            m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
            ASSERT_NE(m_Client, nullptr);
            ASSERT_TRUE(m_Client->IsThreaded());
            SetGfxDevice(m_Client);
        }

        void TearDown() override
        {
            for (Orlim::GameObject* gameObject : m_GameObjects)
                DestroyGameObjectAndComponents(*gameObject);
            for (Object* object : m_Assets)
                DestroySingleObject(object);
            GetMeshVertexFormatManager().ReleaseAll();
            // gtest runs TearDown even after a failed ASSERT in SetUp, so the client may be null
            // here.
            if (m_Client != nullptr)
            {
                // Lets the render thread work off everything queued before the device is unset and
                // deleted.
                m_Client->FinishRendering();
                SetGfxDevice(nullptr);
                ORLIM_DELETE(m_Client, kMemGfxDevice);
            }
            // The threading mode is global; direct mode is restored for the tests that follow.
            SetGfxThreadingMode(kGfxThreadingModeDirect);
        }

        // A 64 x 32 quad, 100 pixels per unit, pivot in the middle.
        Sprite& NewQuadSprite()
        {
            Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            sprite->Reset();
            m_Assets.push_back(sprite);
            sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
            // With no texture the tight mesh type still yields the plain quad of four vertices and
            // the indices 0 1 2 2 1 3, which the tests below rely on.
            sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0));
            sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *sprite;
        }

        SpriteRenderer& NewRenderer(Sprite* sprite) { return NewSpriteRenderer(sprite, m_GameObjects); }

        void DrawBatched(SpriteRenderer& renderer)
        {
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            channels.Bind(kShaderChannelColor, kVertexCompColor);
            channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
            // A run of one through RenderMultiple and not Render, because only the batched path
            // hands the sprite's arrays to DynamicBatchSprite.
            BatchInstanceData instance{Matrix4x4f::identity, &renderer, 0, 0};
            RenderMultipleMeshData data{&instance, 1, true};
            renderer.RenderMultiple(data, channels);
        }

        GfxDeviceClient* m_Client = nullptr;
        std::vector<Object*> m_Assets;
        std::vector<Orlim::GameObject*> m_GameObjects;
    };
}

// The quad's corners are replaced by a larger mesh (new arrays) and by a smaller one
// (written in place): either way the render thread draws the quad it was given.
TEST_F(SpriteThreadedDeviceTest, OverridingTheGeometryWaitsForTheBatchThatReadsIt)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
    };
    const Case cases[] = {
        {"eight vertices", {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {0, 32}, {8, 32}, {16, 32}, {24, 32}}, {0, 1, 4, 1, 5, 4, 2, 3, 6, 3, 7, 6}},
        {"three vertices", {{0, 0}, {64, 0}, {0, 32}}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        // The previous case left the flag set; with it still up, the next draw would be reported
        // as late even if the main thread waited.
        s_Replaced = false;
        Sprite& sprite = NewQuadSprite();
        // A copy and not a reference, since OverrideGeometry changes these very arrays.
        const std::vector<SpriteVertex> quad(sprite.GetRenderData().vertices.begin(), sprite.GetRenderData().vertices.end());
        ASSERT_EQ(quad.size(), 4u);
        SpriteRenderer& renderer = NewRenderer(&sprite);
        DrawBatched(renderer);
        // The mark is set on the main thread during the draw call, before the render thread has
        // read anything. Without it OverrideGeometry would not know that it has to wait.
        ASSERT_TRUE(sprite.IsInUseByRenderThread());

        ASSERT_TRUE(sprite.OverrideGeometry(c.vertices.data(), int(c.vertices.size()), c.indices.data(), int(c.indices.size())));
        // Raised only after OverrideGeometry has returned. If that call waited, the draw has by
        // then run into its time limit and read the old arrays with the flag still down.
        s_Replaced = true;
        // The copies kept by the device may be read only after this, when the render thread has
        // finished the draw.
        m_Client->FinishRendering();

        EXPECT_FALSE(LateReadingDevice::s_ReadAfterReplace) << c.what << ": the render thread read the arrays after they were replaced";
        ASSERT_EQ(LateReadingDevice::s_Read.size(), 4u) << c.what;
        for (size_t i = 0; i < quad.size(); ++i)
        {
            EXPECT_EQ(LateReadingDevice::s_Read[i].pos, quad[i].pos) << c.what << ", vertex " << i;
        }
        EXPECT_EQ(LateReadingDevice::s_ReadIndices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3})) << c.what;
        EXPECT_FALSE(sprite.IsInUseByRenderThread()) << c.what;
        // The wait must not swallow the change: once it is over, the sprite holds the new eight or
        // three vertices.
        EXPECT_EQ(sprite.GetRenderData().vertices.size(), c.vertices.size()) << c.what;
    }
}

// Making the sprite again from a texture rebuilds its arrays too.
TEST_F(SpriteThreadedDeviceTest, InitializingADrawnSpriteAgainWaitsForTheBatchThatReadsIt)
{
    Sprite& sprite = NewQuadSprite();
    const std::vector<SpriteVertex> quad(sprite.GetRenderData().vertices.begin(), sprite.GetRenderData().vertices.end());
    SpriteRenderer& renderer = NewRenderer(&sprite);
    DrawBatched(renderer);
    // The new mesh is also a quad of four vertices, so a count cannot tell old from new, but the
    // positions can: with the pivot in the corner and 50 pixels per unit it spans 0 to 2.56 by 0
    // to 0.32, where the old one reached 0.32 and 0.16 around its middle.
    sprite.Initialize(nullptr, Rectf(0, 0, 128, 16), Vector2f(0, 0), 50.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    s_Replaced = true;
    m_Client->FinishRendering();
    EXPECT_FALSE(LateReadingDevice::s_ReadAfterReplace);
    ASSERT_EQ(LateReadingDevice::s_Read.size(), 4u);
    for (size_t i = 0; i < quad.size(); ++i)
        EXPECT_EQ(LateReadingDevice::s_Read[i].pos, quad[i].pos) << "vertex " << i;
}
