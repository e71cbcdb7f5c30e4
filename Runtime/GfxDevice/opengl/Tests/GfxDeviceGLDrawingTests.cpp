// The legacy device's programs, textures, render surfaces, fixed-function stages and
// draws on the software rasteriser, directly and behind its render thread: every case
// draws and reads the pixels back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
    const std::vector<uint16_t> kQuadIndices = { 0, 1, 2, 0, 2, 3 };
    const Pixel kBlack = { 0, 0, 0, 255 };

    struct Vertex
    {
        float x, y, z, u, v;
    };

    // Position and one texture coordinate set, interleaved.
    VertexChannelsInfo PositionUVLayout()
    {
        VertexChannelsInfo info = {};
        info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        info.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, kChannelFormatFloat, 2 };
        return info;
    }

    // A program with its parameters and channel bindings, freed together.
    struct Program
    {
        GpuProgram* program = nullptr;
        CreateGpuProgramOutput output;
        ~Program() { ORLIM_DELETE(program, kMemShader); }
    };

    class DrawingTest : public OnEachHeadlessDevice<HeadlessDeviceTest<64, 64>>
    {
    protected:
        void SetUp() override
        {
            HeadlessDeviceTest<64, 64>::SetUp();
            if (m_Device == nullptr)
                return;
            // The legacy device itself, or its client: both take the threadable entries.
            m_GL = static_cast<GfxThreadableDevice*>(m_Device);
            m_Layout = m_GL->GetVertexDeclaration(PositionUVLayout());
        }

        void TearDown() override
        {
            if (m_GL != nullptr)
            {
                for (VertexBuffer* buffer : m_VertexBuffers)
                    m_GL->DeleteVertexBuffer(buffer);
                for (IndexBuffer* buffer : m_IndexBuffers)
                    m_GL->DeleteIndexBuffer(buffer);
                // Back to the screen first: destroying the active target is reported.
                ToScreen();
                for (RenderSurfaceHandle& surface : m_Surfaces)
                    m_GL->DestroyRenderSurface(surface);
                for (TextureID texture : m_Textures)
                    m_GL->DeleteTexture(texture);
                for (TextureCombinersHandle& combiners : m_Combiners)
                    m_GL->DeleteTextureCombiners(combiners);
                GpuProgram* none[kShaderTypeCount] = {};
                const GpuProgramParameters* noParams[kShaderTypeCount] = {};
                const uint8_t* noBuffers[kShaderTypeCount] = {};
                m_GL->SetShadersThreadable(none, noParams, noBuffers);
            }
            HeadlessDeviceTest<64, 64>::TearDown();
        }

        VertexStreamSource Vertices(const std::vector<Vertex>& vertices, GfxBufferMode mode = kGfxBufferModeImmutable)
        {
            VertexBuffer* buffer = m_GL->CreateVertexBuffer();
            m_GL->UpdateVertexBuffer(buffer, mode, kGfxBufferLabelDefault, vertices.size() * sizeof(Vertex), vertices.data(), 0);
            m_VertexBuffers.push_back(buffer);
            VertexStreamSource stream;
            stream.buffer = buffer;
            stream.stride = sizeof(Vertex);
            return stream;
        }

        IndexBuffer* Indices(const std::vector<uint16_t>& indices, GfxBufferMode mode = kGfxBufferModeImmutable)
        {
            IndexBuffer* buffer = m_GL->CreateIndexBuffer();
            m_GL->UpdateIndexBuffer(buffer, mode, kGfxBufferLabelDefault, indices.size() * 2, indices.data(), 0);
            m_IndexBuffers.push_back(buffer);
            return buffer;
        }

        // A quad over x0..x1 and y0..y1 of clip space, texture coordinates 0..1.
        static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1)
        {
            return { { x0, y0, 0, 0, 0 }, { x1, y0, 0, 1, 0 }, { x1, y1, 0, 1, 1 }, { x0, y1, 0, 0, 1 } };
        }

        void BindColorProgram(Program& p, const ColorRGBAf& color)
        {
            p.program = m_GL->CreateGpuProgram(kUniformColorGLSLProgram, p.output);
            ASSERT_NE(p.program, nullptr);
            ASSERT_TRUE(p.program->IsSupported());
            GpuProgramParameters& params = *p.output.GetParams();
            params.MakeReady();
            ASSERT_EQ(params.GetValueParams().size(), 1u);
            std::memcpy(m_ParamValues, &color, sizeof(color));
            GpuProgram* programs[kShaderTypeCount] = { nullptr, p.program };
            const GpuProgramParameters* paramSets[kShaderTypeCount] = { nullptr, &params };
            const uint8_t* buffers[kShaderTypeCount] = { nullptr, m_ParamValues };
            m_GL->SetShadersThreadable(programs, paramSets, buffers);
        }

        ChannelAssigns PositionUVChannels()
        {
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
            return channels;
        }

        void Draw(const VertexStreamSource& stream, IndexBuffer* indices, const DrawBuffersRange& range, const ChannelAssigns& channels)
        {
            m_GL->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, channels);
        }

        static DrawBuffersRange IndexedRange(uint32_t count, uint32_t vertexCount, uint32_t baseVertex = 0)
        {
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = count;
            range.vertexCount = vertexCount;
            range.baseVertex = baseVertex;
            return range;
        }

        TextureID NewTexture()
        {
            TextureID texture = m_GL->CreateTextureID();
            m_Textures.push_back(texture);
            return texture;
        }

        RenderSurfaceHandle Keep(RenderSurfaceHandle surface)
        {
            m_Surfaces.push_back(surface);
            return surface;
        }

        void ClearTo(const ColorRGBAf& color) { m_GL->Clear(7, color, 1.0f, 0); }

        // A texture of RGBA32 texels, sampled nearest and clamped.
        TextureID PointTexture(const void* texels, int width, int height, int usageMode = 0)
        {
            const TextureID texture = NewTexture();
            m_GL->UploadTexture2D(texture, static_cast<TextureDimension>(2), static_cast<const uint8_t*>(texels), width * height * 4, width,
                                  height, kTexFormatRGBA32, 1, 0, static_cast<TextureUsageMode>(usageMode), kTexColorSpaceLinear);
            m_GL->SetTextureParams(texture, static_cast<TextureDimension>(2), static_cast<TextureFilterMode>(0),
                                   static_cast<TextureWrapMode>(1), 1, false, kTexColorSpaceLinear);
            return texture;
        }

        // Two stages over a white texel: the first combines as given, the second multiplies
        // what the first made by its constant colour.
        TextureCombinersHandle TwoStagesOverWhite(uint32_t firstStage, TexEnvData (&data)[2])
        {
            const Pixel white = { 255, 255, 255, 255 };
            const TextureID texture = PointTexture(&white, 1, 1);
            Techne::TextureBinding stages[2];
            stages[0].combColor = stages[0].combAlpha = firstStage;
            stages[1].combColor = stages[1].combAlpha = (1u << 24) | (1u << 8) | 2u;
            m_Combiners.push_back(m_GL->CreateTextureCombiners(2, stages, nullptr, false, false));
            data[0].textureID = data[1].textureID = texture;
            return m_Combiners.back();
        }

        // One fixed-function stage that shows the texture unchanged (colour and alpha).
        void ShowTexture(TextureID texture, const Vector4f& scaleOffset = Vector4f(1, 1, 0, 0))
        {
            const uint32_t replaceTexture = (1u << 24) | (1u << 16);
            Techne::TextureBinding stage;
            stage.combColor = stage.combAlpha = replaceTexture;
            m_Combiners.push_back(m_GL->CreateTextureCombiners(1, &stage, nullptr, false, false));
            ASSERT_TRUE(m_Combiners.back().IsValid());
            TexEnvData data;
            data.textureID = texture;
            const ColorRGBAf constant(0, 0, 0, 0);
            m_GL->SetTextureCombinersThreadable(m_Combiners.back(), &data, &scaleOffset, &constant);
        }

        void DrawFullQuad(const ChannelAssigns& channels)
        {
            Draw(Vertices(Quad(-1, -1, 1, 1)), Indices(kQuadIndices), IndexedRange(6, 4), channels);
        }

        // On the threaded rows: commands that leave the next one starting the given number of
        // bytes before the end of the render thread's ring (the bytes are a property sheet).
        void FillRingUpTo(uint32_t bytesBeforeTheEnd)
        {
            if (!OnThreadedDevice())
                return;
            GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(m_Device);
            ThreadedStreamBuffer& ring = *client.GetCommandQueue();
            const uint32_t size = ring.GetBufferSize();
            const uint32_t fillHead = 4 + 8 + sizeof(MaterialPropertyBlock::Property);
            const Techne::FastPropertyName fillName("_RingFill");
            // Each sheet below a chunk, so that it is written inline (its bytes count exactly).
            const uint32_t kChunk = 1u << 20;
            for (;;)
            {
                // An empty write only tells where the next one starts.
                const uint32_t at = uint32_t(static_cast<char*>(ring.GetWriteDataPointer(0, 4)) - ring.GetBuffer());
                if (at + bytesBeforeTheEnd == size)
                    return;
                uint32_t bytes = 64 * 4;
                if (at + bytesBeforeTheEnd + fillHead + 4 <= size)
                {
                    const uint32_t left = size - bytesBeforeTheEnd - at - fillHead;
                    bytes = left <= kChunk ? left : (left - kChunk < fillHead + 4 ? kChunk / 2 : kChunk);
                }
                std::vector<float> values(bytes / 4, 0.5f);
                MaterialPropertyBlock filler;
                filler.AddProperty(fillName, values.data(), 1, 1, int(values.size()));
                m_GL->SetMaterialProperties(filler);
                client.SubmitCommands();
            }
        }

        uint32_t RingWriteOffset()
        {
            ThreadedStreamBuffer& ring = *static_cast<GfxDeviceClient*>(m_Device)->GetCommandQueue();
            return uint32_t(static_cast<char*>(ring.GetWriteDataPointer(0, 4)) - ring.GetBuffer());
        }

        void ToScreen()
        {
            GfxRenderTargetSetup screen;
            screen.colorCount = 1;
            screen.color[0] = RenderSurfaceHandle(m_GL->GetBackBufferColorSurface());
            screen.depth = RenderSurfaceHandle(m_GL->GetBackBufferDepthSurface());
            m_GL->SetRenderTargets(screen);
        }

        GfxThreadableDevice* m_GL = nullptr;
        VertexDeclaration* m_Layout = nullptr;
        uint8_t m_ParamValues[64] = {};
        std::vector<VertexBuffer*> m_VertexBuffers;
        std::vector<IndexBuffer*> m_IndexBuffers;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        std::vector<TextureID> m_Textures;
        std::vector<TextureCombinersHandle> m_Combiners;
    };
    INSTANTIATE_HEADLESS_LEGACY_DEVICES(DrawingTest);
}

TEST_P(DrawingTest, AUniformColourQuadFillsARenderSurfaceAndCountsOneDrawOfTwoTriangles)
{
    const TextureID texture = NewTexture();
    RenderSurfaceHandle color = Keep(m_GL->CreateRenderColorSurface(texture, 64, 64, 1, 0, static_cast<TextureDimension>(2),
                                                                     static_cast<RenderTextureFormat>(0), 0));
    RenderSurfaceHandle depth = Keep(m_GL->CreateRenderDepthSurface(TextureID(), 64, 64, 1, static_cast<TextureDimension>(2),
                                                                     static_cast<DepthBufferFormat>(2), 0));
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    m_GL->SetRenderTargets(setup);
    EXPECT_EQ(m_GL->GetActiveRenderColorSurface(0), color);
    ClearTo(ColorRGBAf(0, 0, 0, 1));

    Program program;
    BindColorProgram(program, ColorRGBAf(1.0f, 51.0f / 255.0f, 204.0f / 255.0f, 1.0f));
    const VertexStreamSource stream = Vertices(Quad(-1, -1, 1, 1));
    BeginCountedFrame();
    Draw(stream, Indices(kQuadIndices), IndexedRange(6, 4), *program.output.GetChannelAssigns());
    const GfxDeviceStats::DrawStats stats = EndCountedFrame();
    EXPECT_EQ(stats.calls, 1);
    EXPECT_EQ(stats.drawBuffersCalls, 1);
    EXPECT_EQ(stats.batches, 0) << "a plain draw is no dynamic batch";
    EXPECT_EQ(stats.tris, 2);

    for (const Pixel& p : ReadBack())
        ASSERT_EQ(p, (Pixel{ 255, 51, 204, 255 }));
    // Back on the screen, clears and reads are the screen's again.
    ToScreen();
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(ReadBack()[0], kBlack);
}

TEST_P(DrawingTest, AFixedFunctionTexturedQuadReadsBackTheTexels)
{
    const Pixel texels[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 } };
    ShowTexture(PointTexture(texels, 2, 2));
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    DrawFullQuad(PositionUVChannels());
    const std::vector<Pixel> pixels = ReadBack();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels[y * kWidth + x], texels[(y / 32) * 2 + x / 32]) << x << "," << y;
    m_GL->DeleteTextureCombiners(m_Combiners.back());
    EXPECT_FALSE(m_Combiners.back().IsValid());
}

// Data handed over as shared (the caller keeps it alive) while a list is recorded: the
// recording keeps its own copy, and what the list draws is that copy, though the caller
// overwrites its data once the recording ends and the render thread, held until then, has
// read none of it. On the direct devices nothing is recorded and the same calls draw at once.
TEST_P(DrawingTest, SharedDataGivenWhileRecordingIsWhatTheListDraws)
{
    const unsigned kSharedData = 1;
    const Pixel texels[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 } };
    VertexBuffer* vertices = m_GL->CreateVertexBuffer();
    m_VertexBuffers.push_back(vertices);
    IndexBuffer* indices = m_GL->CreateIndexBuffer();
    m_IndexBuffers.push_back(indices);
    const TextureID texture = NewTexture();
    Techne::ShaderPassContext context;

    struct Case { const char* what; bool upload; };
    const Case kCases[] = { { "buffer updates only: the list is kept and called twice", false },
                            { "with a texture upload: the list runs once and is not kept", true } };
    for (const Case& c : kCases)
    {
        // The caller's copies, overwritten below.
        std::vector<Vertex> quad = Quad(-1, -1, 1, 1);
        std::vector<uint16_t> quadIndices(kQuadIndices.begin(), kQuadIndices.end());
        std::vector<Pixel> givenTexels(texels, texels + 4);
        if (!c.upload)
            m_GL->UploadTexture2D(texture, static_cast<TextureDimension>(2), reinterpret_cast<const uint8_t*>(texels), sizeof(texels), 2, 2,
                                  kTexFormatRGBA32, 1, 0, static_cast<TextureUsageMode>(0), kTexColorSpaceLinear);
        GfxDeviceWorker* worker = OnThreadedDevice() ? static_cast<GfxDeviceClient*>(m_Device)->GetWorker() : nullptr;
        if (worker != nullptr)
        {
            m_GL->FinishRendering();
            worker->HoldForTests(true);
        }
        const bool recording = m_GL->BeginRecording();
        EXPECT_EQ(recording, OnThreadedDevice()) << c.what;
        m_GL->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, kGfxBufferLabelDefault, quad.size() * sizeof(Vertex), quad.data(), kSharedData);
        m_GL->UpdateIndexBuffer(indices, kGfxBufferModeDynamic, kGfxBufferLabelDefault, quadIndices.size() * 2, quadIndices.data(), kSharedData);
        if (c.upload)
            m_GL->UploadTexture2D(texture, static_cast<TextureDimension>(2), reinterpret_cast<const uint8_t*>(givenTexels.data()),
                                  sizeof(texels), 2, 2, kTexFormatRGBA32, 1, kSharedData, static_cast<TextureUsageMode>(0), kTexColorSpaceLinear);
        if (recording)
        {
            GfxDisplayList* list = nullptr;
            EXPECT_EQ(m_GL->EndRecording(&list, context), !c.upload) << c.what;
            EXPECT_EQ(list != nullptr, !c.upload) << c.what;
            // Far off screen, and magenta.
            std::fill(quad.begin(), quad.end(), Quad(50, 50, 51, 51)[0]);
            std::fill(quadIndices.begin(), quadIndices.end(), uint16_t(0));
            std::fill(givenTexels.begin(), givenTexels.end(), Pixel{ 255, 0, 255, 255 });
            if (list != nullptr)
            {
                list->Call(context);
                list->Call(context);
                list->Release();
            }
        }
        if (worker != nullptr)
        {
            static_cast<GfxDeviceClient*>(m_Device)->SubmitCommands();
            worker->HoldForTests(false);
        }
        m_GL->SetTextureParams(texture, static_cast<TextureDimension>(2), static_cast<TextureFilterMode>(0), static_cast<TextureWrapMode>(1),
                               1, false, kTexColorSpaceLinear);
        ShowTexture(texture);
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = sizeof(Vertex);
        Draw(stream, indices, IndexedRange(6, 4), PositionUVChannels());
        const std::vector<Pixel> pixels = ReadBack();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(pixels[y * kWidth + x], texels[(y / 32) * 2 + x / 32]) << c.what << ": " << x << "," << y;
    }
}

// A sheet's command at every place the ring's end can fall in it: the render thread reads
// each part as the writer wrote it and the next command after it.
TEST_P(DrawingTest, APropertySheetOverTheRingsEndSetsTheColourItCarries)
{
    Program program;
    BindColorProgram(program, ColorRGBAf(1, 1, 1, 1));
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    const ChannelAssigns channels = *program.output.GetChannelAssigns();
    const Techne::FastPropertyName colorName("_Color");
    const Techne::FastPropertyName fillName("_RingFill");
    const uint32_t kRecord = sizeof(MaterialPropertyBlock::Property);
    const uint32_t kHead = 4 + 8;  // the command id and the two counts

    // Over half the ring, a sheet's records and values are streamed, not written whole.
    const int kOverHalfTheRing = int(kGfxLiveStreamSize / 2 / 4) + 16384;
    struct Case { const char* what; int otherProperties; uint32_t bytesBeforeTheEnd; int arrayFloats; };
    const Case kCases[] = {
        { "the end between the two counts", 0, 4 + 4, 0 },
        { "the end right after the counts", 0, kHead, 0 },
        { "the end inside the records", 2, kHead + kRecord + 4, 0 },
        { "the end inside the values", 2, kHead + 3 * kRecord + 4, 0 },
        { "a large sheet with the end among its records", 600, kHead + 300 * kRecord + 8, 0 },
        { "a large sheet with the end among its values", 600, kHead + 601 * kRecord + 1000, 0 },
        { "a sheet over half the ring, the end right after the counts", 2, kHead, kOverHalfTheRing },
        { "a sheet over half the ring, the end a quarter of the ring on", 2, kGfxLiveStreamSize / 4, kOverHalfTheRing },
    };
    for (const Case& c : kCases)
    {
        for (int frame = 0; frame < 2; ++frame)
        {
            TestLogCapture log;
            const ColorRGBAf expected = frame == 0 ? ColorRGBAf(0, 1, 0, 1) : ColorRGBAf(0, 0, 1, 1);
            FillRingUpTo(c.bytesBeforeTheEnd);
            MaterialPropertyBlock sheet;
            for (int i = 0; i < c.otherProperties; ++i)
                sheet.AddPropertyVector(fillName, Vector4f(float(i), 0, 0, 1));
            const std::vector<float> array(size_t(c.arrayFloats), 0.25f);
            if (!array.empty())
                sheet.AddProperty(fillName, array.data(), 1, 1, int(array.size()));
            sheet.AddPropertyVector(colorName, Vector4f(expected.r, expected.g, expected.b, expected.a));
            m_GL->SetMaterialProperties(sheet);
            ClearTo(ColorRGBAf(0, 0, 0, 1));
            Draw(quad, indices, IndexedRange(6, 4), channels);
            const std::vector<Pixel> pixels = ReadBack();
            const Pixel want = { uint8_t(expected.r * 255), uint8_t(expected.g * 255), uint8_t(expected.b * 255), 255 };
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), want), long(pixels.size())) << c.what << ", frame " << frame;
            for (const TestLogCapture::Entry& entry : log.Entries())
                EXPECT_EQ(entry.message.find("Gfx command not handled"), std::string::npos) << c.what << ": " << entry.message;
            if (HasFailure())
                return;
        }
    }
}

// Two fixed-function stages whose constant colours meet the ring's end between them: the
// render thread takes each colour where it was written. The first stage's colour times the
// second's is what is drawn.
TEST_P(DrawingTest, StageColoursOverTheRingsEndAreTheColoursGiven)
{
    TexEnvData data[2];
    ASSERT_TRUE(TwoStagesOverWhite((1u << 24) | (2u << 16), data).IsValid()) << "the first stage its constant";
    const Vector4f scaleOffsets[2] = { Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0) };
    const ColorRGBAf colors[2] = { ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1) };
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    // The command id, the record (8-aligned), the 16-aligned block of two stages, then the
    // colours: the first colour is the ring's last 16 bytes.
    const uint32_t kFirstColourLast = 4 + 8 + 2 * 32 + 16;
    for (uint32_t before : { kFirstColourLast, kFirstColourLast + 16, kFirstColourLast - 16 })
    {
        TestLogCapture log;
        FillRingUpTo(before);
        m_GL->SetTextureCombinersThreadable(m_Combiners.back(), data, scaleOffsets, colors);
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        Draw(quad, indices, IndexedRange(6, 4), PositionUVChannels());
        const std::vector<Pixel> pixels = ReadBack();
        const Pixel green = { 0, 255, 0, 255 };
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), green), long(pixels.size())) << before << " bytes before the end";
        for (const TestLogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.message.find("Gfx command not handled"), std::string::npos) << before << ": " << entry.message;
        if (HasFailure())
            return;
    }
}

// Stage colours handed over in two parts, the stages at the ring's end and their colours
// after the render thread has read the stages and waits: the ring's room is given back and
// written over before the colours are submitted, and the draw still shows the stages given.
TEST_P(DrawingTest, StagesReadBeforeTheirColoursArriveAreTheStagesGivenWhateverTheRingHoldsThen)
{
    if (!OnThreadedDevice())
        return;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(m_Device);
    GfxDeviceWorker& worker = *client.GetWorker();
    TexEnvData data[2];
    ASSERT_TRUE(TwoStagesOverWhite((1u << 24) | (1u << 16), data).IsValid()) << "the first stage its texture";
    const Vector4f scaleOffsets[2] = { Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0) };
    const ColorRGBAf colors[2] = { ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 1, 1, 1) };
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    m_GL->FinishRendering();
    if (OnLaggingDevice())
        worker.HoldForTests(false);

    // When the render thread blocks for want of submitted bytes.
    struct Stalls
    {
        std::atomic<int> blocked{ 0 };
        std::atomic<int> count{ 0 };
        static void Seen(int stalled, void* self)
        {
            Stalls& s = *static_cast<Stalls*>(self);
            s.blocked.store(stalled, std::memory_order_release);
            if (stalled)
                s.count.fetch_add(1, std::memory_order_acq_rel);
        }
        bool WaitBlocked(int atLeast)
        {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (blocked.load(std::memory_order_acquire) == 0 || count.load(std::memory_order_acquire) < atLeast)
            {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                std::this_thread::yield();
            }
            return true;
        }
    } stalls;
    ThreadedStreamBuffer& ring = *client.GetCommandQueue();
    // Whatever fails below, the render thread is left with a whole command, no callback into
    // this frame once it has woken again and, on the lagging row, its hold.
    bool commandOpen = false;
    struct Restore
    {
        GfxThreadableDevice& gl;
        const bool lagging;
        ThreadedStreamBuffer& ring;
        GfxDeviceWorker& worker;
        Stalls& stalls;
        const bool& commandOpen;
        const ColorRGBAf (&colors)[2];
        ~Restore()
        {
            if (commandOpen)
            {
                std::memcpy(ring.GetWriteDataPointer(sizeof(colors), 4), colors, sizeof(colors));
                ring.WriteSubmitData();
            }
            ring.SetReaderStallCallback(nullptr, &stalls);
            // The render thread wakes past any call of the cleared callback before stalls goes.
            gl.FinishRendering();
            if (lagging)
                worker.HoldForTests(true);
        }
    } restore{ *m_GL, OnLaggingDevice(), ring, worker, stalls, commandOpen, colors };
    const uint32_t size = ring.GetBufferSize();
    const uint32_t kStagesAtTheEnd = 4 + 8 + 2 * 32;  // the id, the record, the two stages
    FillRingUpTo(kStagesAtTheEnd);
    // Checked before anything is written by hand: the record 8-aligned, the stages 16-aligned.
    ASSERT_EQ(RingWriteOffset(), size - kStagesAtTheEnd) << "the stages end with the ring";
    ASSERT_EQ((size - 2 * 32) % 16, 0u);
    ring.SetReaderStallCallback(&Stalls::Seen, &stalls);
    // Nothing new: a render thread blocked already wakes, finds nothing and blocks again, seen.
    ring.WriteSubmitData();
    ASSERT_TRUE(stalls.WaitBlocked(1)) << "the render thread never blocked for want of commands";
    const int before = stalls.count.load();

    commandOpen = true;
    ring.WriteValueType<int32_t>(kWorkerCmd_SetTextureCombiners);
    ring.WriteValueType<void*>(m_Combiners.back().object);
    uint8_t* block = static_cast<uint8_t*>(ring.GetWriteDataPointer(2 * 32, 16));
    std::memcpy(block, data, sizeof(data));
    std::memcpy(block + sizeof(data), scaleOffsets, sizeof(scaleOffsets));
    ring.WriteSubmitData();
    // The render thread has the stages and waits for the colours.
    ASSERT_TRUE(stalls.WaitBlocked(before + 1)) << "the render thread never waited for the colours";
    std::memcpy(ring.GetWriteDataPointer(sizeof(colors), 4), colors, sizeof(colors));
    commandOpen = false;
    // Property sheets, not submitted, up to the first stage's bytes and over them.
    const uint32_t target = size - 2 * 32 + sizeof(TexEnvData);
    const Techne::FastPropertyName fillName("_RingFill");
    for (;;)
    {
        const uint32_t at = uint32_t(static_cast<char*>(ring.GetWriteDataPointer(0, 4)) - ring.GetBuffer());
        const uint32_t head = 4 + 8 + sizeof(MaterialPropertyBlock::Property);
        if (at + head + 4 > target)
            break;
        const uint32_t left = target - at - head;
        std::vector<float> values((left > 4000 ? 4000 : left) / 4, 0.5f);
        MaterialPropertyBlock filler;
        filler.AddProperty(fillName, values.data(), 1, 1, int(values.size()));
        m_GL->SetMaterialProperties(filler);
    }
    ring.WriteSubmitData();

    TestLogCapture log;
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    Draw(quad, indices, IndexedRange(6, 4), PositionUVChannels());
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel cyan = { 0, 255, 255, 255 };
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), cyan), long(pixels.size())) << "the white texture times the second stage's colour";
    for (const TestLogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.message.find("Gfx command not handled"), std::string::npos) << entry.message;
}

// A fence or a present made and waited for while a list is recorded: the wait returns
// (behind the render thread the main thread's part runs on a thread of its own, so that a
// wait nobody answers ends the program instead of hanging the suite), and what was recorded
// is drawn, by the list's calls when it is kept.
TEST_P(DrawingTest, AFenceOrPresentWaitedForWhileRecordingReturnsAndWhatWasRecordedDraws)
{
    Program program;
    BindColorProgram(program, ColorRGBAf(0, 0, 1, 1));
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    const ChannelAssigns channels = *program.output.GetChannelAssigns();
    const Pixel kBlue = { 0, 0, 255, 255 };
    Techne::ShaderPassContext context;
    struct Case { const char* what; bool present; };
    for (const Case& c : { Case{ "a fence", false }, Case{ "a present, then the next frame", true } })
    {
        GfxDisplayList* list = nullptr;
        unsigned fence = 0;
        // The fence runs after the recorded draw, when the recording ends: a wait before then
        // could not pass, so it is refused.
        std::optional<ExpectLogged> refused;
        if (!c.present && OnThreadedDevice())
            refused.emplace(LogType_Error, "CPU fence waited for inside the display list that makes it", 1);
        std::packaged_task<bool()> task([&] {
            const bool recording = m_GL->BeginRecording();
            ClearTo(ColorRGBAf(1, 0, 0, 1));
            Draw(quad, indices, IndexedRange(6, 4), channels);
            if (c.present)
            {
                m_GL->PresentFrame();
                m_GL->BeginFrame();
            }
            else
            {
                fence = m_GL->InsertCPUFence();
                m_GL->WaitOnCPUFence(fence);
            }
            if (recording)
                m_GL->EndRecording(&list, context);
            return recording;
        });
        std::future<bool> recorded = task.get_future();
        // The device itself draws only on the thread its context is current on.
        if (!OnThreadedDevice())
            task();
        else
        {
            std::thread mainPart(std::move(task));
            if (recorded.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            {
                fprintf(stderr, "%s waited for while recording never passed\n", c.what);
                std::_Exit(1);
            }
            mainPart.join();
        }
        EXPECT_EQ(recorded.get(), OnThreadedDevice()) << c.what;
        std::vector<Pixel> pixels;
        if (!c.present)
        {
            EXPECT_EQ(list, nullptr) << "a list that counts a fence is not kept";
            // Once the recording ended, the wait passes after the recorded draw.
            m_GL->WaitOnCPUFence(fence);
            pixels = ReadBack();
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBlue), long(pixels.size())) << c.what << ", as recorded";
        }
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        if (list != nullptr)
        {
            list->Call(context);
            list->Call(context);
            list->Release();
        }
        else
            Draw(quad, indices, IndexedRange(6, 4), channels);
        if (c.present)
            m_GL->EndFrame();
        // A fence made now is passed once the render thread has run everything before it.
        m_GL->WaitOnCPUFence(m_GL->InsertCPUFence());
        pixels = ReadBack();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBlue), long(pixels.size())) << c.what << ", drawn again";
    }
}

// Another thread waiting on a fence that passed long ago while the drawing thread writes
// large property sheets: the wait only waits, and every sheet's colour is the one drawn.
TEST_P(DrawingTest, AFenceWaitedForOnAnotherThreadLeavesTheDrawsBeingWrittenAsGiven)
{
    if (!OnThreadedDevice())
        return;
    Program program;
    BindColorProgram(program, ColorRGBAf(1, 1, 1, 1));
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    const ChannelAssigns channels = *program.output.GetChannelAssigns();
    const Techne::FastPropertyName colorName("_Color");
    const Techne::FastPropertyName fillName("_RingFill");
    const unsigned passed = m_GL->InsertCPUFence();
    m_GL->WaitOnCPUFence(passed);
    std::atomic<bool> done{ false };
    std::thread waiter([&] {
        while (!done.load(std::memory_order_acquire))
            m_GL->WaitOnCPUFence(passed);
    });
    // Big enough that the sheet is copied into the ring while the waiter runs.
    const std::vector<float> fill(size_t(1) << 18, 0.25f);
    for (int frame = 0; frame < 24 && !HasFailure(); ++frame)
    {
        const ColorRGBAf expected = frame % 2 == 0 ? ColorRGBAf(0, 1, 0, 1) : ColorRGBAf(0, 0, 1, 1);
        TestLogCapture log;
        MaterialPropertyBlock sheet;
        sheet.AddProperty(fillName, fill.data(), 1, 1, int(fill.size()));
        sheet.AddPropertyVector(colorName, Vector4f(expected.r, expected.g, expected.b, expected.a));
        m_GL->SetMaterialProperties(sheet);
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        Draw(quad, indices, IndexedRange(6, 4), channels);
        const std::vector<Pixel> pixels = ReadBack();
        const Pixel want = { uint8_t(expected.r * 255), uint8_t(expected.g * 255), uint8_t(expected.b * 255), 255 };
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), want), long(pixels.size())) << "frame " << frame;
        for (const TestLogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.message.find("Gfx command not handled"), std::string::npos) << "frame " << frame << ": " << entry.message;
    }
    done.store(true, std::memory_order_release);
    waiter.join();
}

// Threads other than the recording one waiting on a fence made inside the open recording:
// none returns before the recording ends (the render thread, held back too, has nothing to
// run), every one returns once it has ended, and the recorded draw is what the screen shows.
// The recording thread's own wait there could never pass: it is refused.
TEST_P(DrawingTest, FenceWaitersOnOtherThreadsAreAllLetGoWhenTheRecordingThatMadeTheFenceEnds)
{
    if (!OnThreadedDevice())
        return;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(m_Device);
    GfxDeviceWorker& worker = *client.GetWorker();
    Program program;
    BindColorProgram(program, ColorRGBAf(0, 0, 1, 1));
    const VertexStreamSource quad = Vertices(Quad(-1, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    const ChannelAssigns channels = *program.output.GetChannelAssigns();
    Techne::ShaderPassContext context;
    for (const int waiters : { 1, 2 })
    {
        m_GL->FinishRendering();
        worker.HoldForTests(true);
        ASSERT_TRUE(m_GL->BeginRecording()) << waiters;
        ClearTo(ColorRGBAf(1, 0, 0, 1));
        Draw(quad, indices, IndexedRange(6, 4), channels);
        const unsigned fence = m_GL->InsertCPUFence();
        {
            ExpectLogged refused(LogType_Error, "CPU fence waited for inside the display list that makes it", 1);
            m_GL->WaitOnCPUFence(fence);
        }
        std::atomic<int> returned{ 0 };
        std::vector<std::future<void>> done;
        for (int i = 0; i < waiters; ++i)
            done.push_back(std::async(std::launch::async, [&] {
                m_GL->WaitOnCPUFence(fence);
                returned.fetch_add(1, std::memory_order_acq_rel);
            }));
        // Every waiter is blocked in its wait before the recording ends.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (worker.GetWaitsForTests() < waiters && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_EQ(worker.GetWaitsForTests(), waiters) << "threads blocked in the wait";
        EXPECT_EQ(returned.load(), 0) << waiters << " waiters: a wait passed before the recording that makes its fence ended";
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(m_GL->EndRecording(&list, context)) << "a list that counts a fence is not kept";
        int late = 0;
        for (std::future<void>& waiter : done)
            if (waiter.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                ++late;
        EXPECT_EQ(late, 0) << waiters << " waiters: still waiting on a fence that passed";
        // A waiter left behind is let go by later fences, so that a failure does not hang.
        for (int i = 0; i < 100 && late != 0; ++i)
        {
            m_GL->InsertCPUFence();
            late = 0;
            for (std::future<void>& waiter : done)
                if (waiter.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
                    ++late;
        }
        done.clear();
        if (!OnLaggingDevice())
            worker.HoldForTests(false);
        m_GL->FinishRendering();
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), (Pixel{ 0, 0, 255, 255 })), long(pixels.size())) << waiters << " waiters, as recorded";
        if (HasFailure())
            return;
    }
}

// A present recorded while none is pending, then the next frame begun (or the present
// waited for) right after the recording ends: the recorded present reaches the render
// thread, so the wait passes (on a thread of its own here, bounded, so that a wait nobody
// answers fails instead of hanging), and the recorded clear is what was presented.
TEST_P(DrawingTest, AFrameBegunRightAfterARecordingThatPresentedWaitsForThatPresentAndReturns)
{
    if (!OnThreadedDevice())
        return;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(m_Device);
    GfxDeviceWorker& worker = *client.GetWorker();
    Techne::ShaderPassContext context;
    for (const bool byBeginFrame : { true, false })
    {
        const char* const how = byBeginFrame ? "a frame begun" : "a wait for the present";
        client.WaitForPendingPresent();
        m_GL->FinishRendering();
        std::packaged_task<uint32_t()> task([&] {
            if (!m_GL->BeginRecording())
                return 0u;
            ClearTo(ColorRGBAf(0, 1, 0, 1));
            m_GL->PresentFrame();
            const uint32_t recorded = client.GetPresentCount();
            GfxDisplayList* list = nullptr;
            m_GL->EndRecording(&list, context);
            if (byBeginFrame)
                m_GL->BeginFrame();
            else
                client.WaitForPendingPresent();
            return recorded;
        });
        std::future<uint32_t> waited = task.get_future();
        std::thread mainPart(std::move(task));
        const bool passed = waited.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(passed) << how << " right after the recording never passed";
        // A writer stuck waiting for a present that never comes is let go from the reader's side,
        // as the present would: the stream keeps its one writer, slow or blocked.
        if (!passed)
            worker.SignalEvent(GfxDeviceWorker::kEventPresent);
        mainPart.join();
        const uint32_t recorded = waited.get();
        EXPECT_NE(recorded, 0u) << how;
        if (byBeginFrame)
            m_GL->EndFrame();
        m_GL->FinishRendering();
        EXPECT_TRUE(worker.DidPresentFrame(recorded)) << how << ": the recorded present ran";
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), (Pixel{ 0, 255, 0, 255 })), long(pixels.size())) << how << ", as recorded";
        if (HasFailure())
            return;
    }
}

// A present still in flight when a list with a present of its own is recorded: the next
// frame's wait is for that earlier present, recording or not, so the main thread never runs
// two presents ahead of the render thread (held back here until something waits for it).
TEST_P(DrawingTest, AFrameBegunWhileRecordingAPresentWaitsForThePresentBeforeTheRecording)
{
    if (!OnThreadedDevice())
        return;
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(m_Device);
    GfxDeviceWorker& worker = *client.GetWorker();
    Techne::ShaderPassContext context;
    for (const bool byBeginFrame : { false, true })
    {
        const char* const how = byBeginFrame ? "a frame begun" : "a wait for the present";
        m_GL->FinishRendering();
        worker.HoldForTests(true);
        m_GL->BeginFrame();
        ClearTo(ColorRGBAf(1, 0, 0, 1));
        m_GL->EndFrame();
        m_GL->PresentFrame();
        const uint32_t live = client.GetPresentCount();
        ASSERT_TRUE(m_GL->BeginRecording());
        ClearTo(ColorRGBAf(0, 0, 1, 1));
        m_GL->PresentFrame();
        if (byBeginFrame)
            m_GL->BeginFrame();
        else
            client.WaitForPendingPresent();
        // Only the wait let the render thread go, up to the present waited for; it marks that
        // frame presented right after it lets the wait go. Held back, it never would.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!worker.DidPresentFrame(live) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_TRUE(worker.DidPresentFrame(live)) << how << " inside the recording passed before the present made before it";
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(m_GL->EndRecording(&list, context)) << how;
        EXPECT_EQ(list, nullptr) << how;
        if (byBeginFrame)
            m_GL->EndFrame();
        if (!OnLaggingDevice())
            worker.HoldForTests(false);
        m_GL->FinishRendering();
        EXPECT_TRUE(worker.DidPresentFrame(live + 1)) << how << ": the recorded present ran once, last";
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), (Pixel{ 0, 0, 255, 255 })), long(pixels.size())) << how << ", as recorded";
    }
}

// A program destroyed right after the draw that uses it, by the thread that draws or by
// another: the draw still shows it, and the next program drawn is the one bound, wherever
// its memory comes from.
TEST_P(DrawingTest, AProgramDestroyedAfterItsDrawLeavesThatDrawAsItWasAndTheNextProgramDraws)
{
    const VertexStreamSource left = Vertices(Quad(-1, -1, 0, 1));
    const VertexStreamSource right = Vertices(Quad(0, -1, 1, 1));
    IndexBuffer* indices = Indices(kQuadIndices);
    const Pixel kRed = { 255, 0, 0, 255 };
    const Pixel kGreen = { 0, 255, 0, 255 };
    for (const bool elsewhere : { false, true })
    {
        // A direct device's GL objects belong to its context's thread: only the threaded client takes others.
        if (elsewhere && !OnThreadedDevice())
            continue;
        const char* const where = elsewhere ? "destroyed on another thread" : "destroyed on the drawing thread";
        for (int frame = 0; frame < 3; ++frame)
        {
            m_GL->BeginFrame();
            ClearTo(ColorRGBAf(0, 0, 0, 1));
            Program first;
            BindColorProgram(first, ColorRGBAf(1, 0, 0, 1));
            Draw(left, indices, IndexedRange(6, 4), *first.output.GetChannelAssigns());
            if (elsewhere)
                std::thread([&] { m_GL->DestroyGpuProgram(first.program); }).join();
            else
                m_GL->DestroyGpuProgram(first.program);
            first.program = nullptr;
            Program second;
            BindColorProgram(second, ColorRGBAf(0, 1, 0, 1));
            Draw(right, indices, IndexedRange(6, 4), *second.output.GetChannelAssigns());
            const std::vector<Pixel> pixels = ReadBack();
            EXPECT_EQ(pixels[32 * kWidth + 8], kRed) << where << ", frame " << frame;
            EXPECT_EQ(pixels[32 * kWidth + 56], kGreen) << where << ", frame " << frame;
            // Unbound before it goes, as a shader's passes are released.
            GpuProgram* none[kShaderTypeCount] = {};
            const GpuProgramParameters* noParams[kShaderTypeCount] = {};
            const uint8_t* noBuffers[kShaderTypeCount] = {};
            m_GL->SetShadersThreadable(none, noParams, noBuffers);
            m_GL->DestroyGpuProgram(second.program);
            second.program = nullptr;
            m_GL->EndFrame();
        }
    }
}

TEST_P(DrawingTest, ABaseVertexMovesWhichVerticesTheIndicesName)
{
    std::vector<Vertex> vertices = Quad(-1, -1, 0, 1);
    const std::vector<Vertex> right = Quad(0, -1, 1, 1);
    vertices.insert(vertices.end(), right.begin(), right.end());
    Program program;
    BindColorProgram(program, ColorRGBAf(1, 1, 1, 1));
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    Draw(Vertices(vertices), Indices(kQuadIndices), IndexedRange(6, 4, 4), *program.output.GetChannelAssigns());
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(pixels[32 * kWidth + 8], kBlack) << "the left quad is not the one named";
    EXPECT_EQ(pixels[32 * kWidth + 56], (Pixel{ 255, 255, 255, 255 }));
}

TEST_P(DrawingTest, TopologiesDrawWhatTheyCountAndAnUnknownOneNeither)
{
    Program program;
    BindColorProgram(program, ColorRGBAf(1, 1, 1, 1));
    const VertexStreamSource stream = Vertices(Quad(-1, -1, 1, 1));
    struct Case { uint32_t topology; int primitives; bool drawn; };
    const Case kCases[] = { { kPrimitiveQuads, 1, true }, { kPrimitiveTriangleStrip, 2, true }, { 6, 0, false }, { 99, 0, false } };
    for (const Case& c : kCases)
    {
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        BeginCountedFrame();
        DrawBuffersRange range;
        range.topology = c.topology;
        range.vertexCount = 4;
        Draw(stream, nullptr, range, *program.output.GetChannelAssigns());
        const GfxDeviceStats::DrawStats stats = EndCountedFrame();
        EXPECT_EQ(stats.tris, c.primitives) << c.topology;
        EXPECT_EQ(stats.calls, c.drawn ? 1 : 0) << c.topology;
        // Lower right: inside the first triangle of the strip.
        EXPECT_EQ(ReadBack()[16 * kWidth + 48] != kBlack, c.drawn) << c.topology;
        // The device's context, handed over by a render thread once it has drawn.
        GfxDeviceOwnershipScope ownership;
        EXPECT_EQ(GL_NO_ERROR, g_GL->GetError()) << c.topology;
    }
}

TEST_P(DrawingTest, TheDynamicVertexBufferDrawsFromSystemMemory)
{
    Program program;
    BindColorProgram(program, ColorRGBAf(0, 1, 0, 1));
    const VertexStreamSource stream = Vertices(Quad(-1, -1, 1, 1), kGfxBufferModeDynamicVBO);
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    Draw(stream, Indices(kQuadIndices, kGfxBufferModeDynamicVBO), IndexedRange(6, 4), *program.output.GetChannelAssigns());
    EXPECT_EQ(ReadBack()[10 * kWidth + 50], (Pixel{ 0, 255, 0, 255 }));

    // A write through the mapping lands in what the next draw reads.
    Vertex* mapped = static_cast<Vertex*>(m_GL->BeginWriteVertices(stream.buffer, 0, 0));
    ASSERT_NE(mapped, nullptr);
    const std::vector<Vertex> left = Quad(-1, -1, 0, 1);
    std::copy(left.begin(), left.end(), mapped);
    m_GL->EndWriteVertices(stream.buffer, 4 * sizeof(Vertex));
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    Draw(stream, m_IndexBuffers.back(), IndexedRange(6, 4), *program.output.GetChannelAssigns());
    EXPECT_EQ(ReadBack()[10 * kWidth + 50], kBlack);
    EXPECT_EQ(ReadBack()[10 * kWidth + 10], (Pixel{ 0, 255, 0, 255 }));
}

TEST_P(DrawingTest, ProgramReflectionNamesArrayElementsAndBindsAttributes)
{
    const char* const source =
        "!!GLSL\n#version 120\n"
        "uniform vec4 orlim_LightColor[8];\n"
        "uniform float _Weights[12];\n"
        "uniform mat3 _Basis;\n"
        "uniform sampler2D _MainTex;\n"
        "#ifdef VERTEX\n"
        "attribute vec4 tangent;\n"
        "varying vec4 v;\n"
        "void main() { v = tangent + gl_MultiTexCoord1 + vec4(_Basis * gl_Normal, 0.0);\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "varying vec4 v;\n"
        "void main() { vec4 c = v + texture2D(_MainTex, v.xy) + vec4(_Weights[10]);\n"
        "  for (int i = 0; i < 8; ++i) c += orlim_LightColor[i];\n"
        "  gl_FragColor = c; }\n"
        "#endif\n";
    Program p;
    p.program = m_GL->CreateGpuProgram(source, p.output);
    ASSERT_NE(p.program, nullptr);
    ASSERT_TRUE(p.program->IsSupported());
    GpuProgramParameters& params = *p.output.GetParams();
    std::vector<std::string> names;
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
        names.push_back(param.m_Name.GetName());
    for (const char* expected : { "orlim_LightColor0", "orlim_LightColor7", "_Weights0", "_Weights10" })
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(std::find(names.begin(), names.end(), "_Basis"), names.end()) << "a 3x3 matrix has no parameter";
    ASSERT_EQ(params.GetTextureParams().size(), 1u);
    EXPECT_STREQ(params.GetTextureParams()[0].m_Name.GetName(), "_MainTex");
    EXPECT_EQ(params.GetTextureParams()[0].m_Index >> 24, 0);

    const ChannelAssigns& channels = *p.output.GetChannelAssigns();
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord1), kShaderChannelTexCoord1);
    GfxDeviceOwnershipScope ownership;
    const int tangent = g_GL->GetAttribLocationARB(static_cast<GlslGpuProgram*>(p.program)->GetGLProgram(), "tangent");
    ASSERT_GE(tangent, 0);
    EXPECT_EQ(channels.GetSourceForTarget(static_cast<VertexComponent>(tangent + 12)), kShaderChannelTangent);
}

TEST_P(DrawingTest, AProgramThatDoesNotCompileIsUnsupportedWithTheDriversLog)
{
    TestLogCapture log;
    Program p;
    p.program = m_GL->CreateGpuProgram("!!GLSL\nvoid main() { this is not glsl; }\n", p.output);
    ASSERT_NE(p.program, nullptr);
    EXPECT_FALSE(p.program->IsSupported());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0].rfind("GLSL shader load error (stage 1 shader ", 0), 0u) << log.Messages()[0];
}

TEST_P(DrawingTest, TheCopyReadbackReadsTheRectangleAskedFor)
{
    // An off-screen default framebuffer: red all over, green in one 4 x 4 square.
    GLuint texture = 0, framebuffer = 0;
    {
        // Made on the device's context, which a render thread hands over meanwhile.
        GfxDeviceOwnershipScope ownership;
        g_GL->GenTextures(1, &texture);
        g_GL->BindTexture(GL_TEXTURE_2D, texture);
        g_GL->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_GL->GenFramebuffersEXT(1, &framebuffer);
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        gDefaultFBOGL = framebuffer;
    }
    m_GL->InvalidateState();
    m_GL->SetViewport(RectT<int>(0, 0, 16, 16));
    ClearTo(ColorRGBAf(1, 0, 0, 1));
    m_GL->SetScissorRect(RectT<int>(8, 4, 4, 4));
    ClearTo(ColorRGBAf(0, 1, 0, 1));
    m_GL->DisableScissor();

    std::vector<Pixel> square(16);
    ASSERT_TRUE(m_GL->CaptureScreenshot(8, 4, 4, 4, reinterpret_cast<uint8_t*>(square.data())));
    for (const Pixel& p : square)
        EXPECT_EQ(p, (Pixel{ 0, 255, 0, 255 }));

    Image image(6, 6, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32(0, 0, 0, 0));
    ASSERT_TRUE(m_GL->ReadbackImage(image, 7, 3, 2, 2, 1, 2));
    const Pixel* row2 = reinterpret_cast<const Pixel*>(image.GetRowPtr(2));
    const Pixel* row3 = reinterpret_cast<const Pixel*>(image.GetRowPtr(3));
    EXPECT_EQ(row2[1], (Pixel{ 255, 0, 0, 255 })) << "(7, 3) is outside the square";
    EXPECT_EQ(row3[2], (Pixel{ 0, 255, 0, 255 })) << "(8, 4) is inside";
    EXPECT_EQ(row2[0], (Pixel{ 0, 0, 0, 0 })) << "left of the destination stays";

    GfxDeviceOwnershipScope ownership;
    gDefaultFBOGL = 0;
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    g_GL->DeleteFramebuffersEXT(1, &framebuffer);
    g_GL->DeleteTextures(1, &texture);
}

TEST_P(DrawingTest, AMultisampledSurfaceResolvesIntoATextureAndAGrabCopiesTheScreen)
{
    if (gGraphicsCaps.gl.maxAASamples < 4)
        GTEST_SKIP() << "no multisampling";
    RenderSurfaceHandle msaa = Keep(m_GL->CreateRenderColorSurface(TextureID(), 64, 64, 4, 0, static_cast<TextureDimension>(2),
                                                                    static_cast<RenderTextureFormat>(0), 0));
    const TextureID resolvedTexture = NewTexture();
    RenderSurfaceHandle resolved = Keep(m_GL->CreateRenderColorSurface(resolvedTexture, 64, 64, 1, 0, static_cast<TextureDimension>(2),
                                                                        static_cast<RenderTextureFormat>(0), 0));
    RenderSurfaceHandle noDepth = Keep(m_GL->CreateRenderDepthSurface(TextureID(), 64, 64, 4, static_cast<TextureDimension>(2),
                                                                       static_cast<DepthBufferFormat>(0), 0));
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = msaa;
    setup.depth = noDepth;
    m_GL->SetRenderTargets(setup);
    ClearTo(ColorRGBAf(0, 0, 1, 1));
    m_GL->ResolveColorSurface(msaa, resolved);
    setup.color[0] = resolved;
    m_GL->SetRenderTargets(setup);
    EXPECT_EQ(ReadBack()[100], (Pixel{ 0, 0, 255, 255 }));

    // The back buffer grabbed into a texture, then that texture read through its surface.
    ToScreen();
    ClearTo(ColorRGBAf(1, 1, 0, 1));
    m_GL->GrabIntoRenderTexture(resolved, RenderSurfaceHandle(), 0, 0, 64, 64);
    m_GL->SetRenderTargets(setup);
    EXPECT_EQ(ReadBack()[100], (Pixel{ 255, 255, 0, 255 }));
}

TEST_P(DrawingTest, DestroyingTheActiveSurfaceFallsBackToTheScreen)
{
    AllowLogged provoked1(LogType_Error, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    const TextureID texture = NewTexture();
    RenderSurfaceHandle color = m_GL->CreateRenderColorSurface(texture, 8, 8, 1, 0, static_cast<TextureDimension>(2),
                                                               static_cast<RenderTextureFormat>(0), 0);
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    // No depth: the screen's is larger than the 8x8 colour surface, which the device refuses.
    m_GL->SetRenderTargets(setup);
    TestLogCapture log;
    m_GL->DestroyRenderSurface(color);
    EXPECT_FALSE(color.IsValid());
    // The device says so when it destroys the surface: a render thread, once it got there.
    m_GL->FinishRendering();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "RenderTexture warning: Destroying active render texture. Switching to main context.");
    EXPECT_EQ(m_GL->GetActiveRenderColorSurface(0).object, m_GL->GetBackBufferColorSurface());
    ClearTo(ColorRGBAf(0, 1, 1, 1));
    EXPECT_EQ(ReadBack()[0], (Pixel{ 0, 255, 255, 255 }));

    // The target the device names as active is the screen: drawing into it again, as a
    // command buffer's current target or an image filter's source is drawn into, shows on
    // the screen, every pixel of it.
    GfxRenderTargetSetup active;
    active.colorCount = 1;
    active.color[0] = m_GL->GetActiveRenderColorSurface(0);
    active.depth = RenderSurfaceHandle(m_GL->GetBackBufferDepthSurface());
    m_GL->SetRenderTargets(active);
    ClearTo(ColorRGBAf(1, 0, 1, 1));
    ToScreen();
    const std::vector<Pixel> screen = ReadBack();
    const Pixel magenta = { 255, 0, 255, 255 };
    EXPECT_EQ(std::count(screen.begin(), screen.end(), magenta), static_cast<long>(screen.size()));

    RenderSurfaceHandle back(m_GL->GetBackBufferColorSurface());
    m_GL->DestroyRenderSurface(back);
    EXPECT_EQ(back.object, m_GL->GetBackBufferColorSurface()) << "the back buffer is never destroyed";
}

TEST_P(DrawingTest, ASubRectangleUpdateChangesOnlyItsTexels)
{
    const Pixel texels[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 } };
    const TextureID texture = PointTexture(texels, 2, 2);
    const Pixel white = { 255, 255, 255, 255 };
    m_GL->UploadTextureSubData2D(texture, reinterpret_cast<const uint8_t*>(&white), 4, 0, 1, 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceLinear);
    // An identifier without a texture is left alone.
    m_GL->UploadTextureSubData2D(TextureID(123456), reinterpret_cast<const uint8_t*>(&white), 4, 0, 0, 0, 1, 1, kTexFormatRGBA32,
                                 kTexColorSpaceLinear);
    {
        // The device's map of names, asked while a render thread hands the device over.
        GfxDeviceOwnershipScope ownership;
        EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(123456)), 0);
    }

    ShowTexture(texture);
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    DrawFullQuad(PositionUVChannels());
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(pixels[16 * kWidth + 16], texels[0]);
    EXPECT_EQ(pixels[16 * kWidth + 48], texels[1]);
    EXPECT_EQ(pixels[48 * kWidth + 16], texels[2]);
    EXPECT_EQ(pixels[48 * kWidth + 48], white);
}

// A sub-rectangle upload at each place the ring's end can fall in it (its id, the texture,
// the eight values, the texel after them): the render thread reads each item where the main
// thread wrote it, and the texel drawn is the one given.
TEST_P(DrawingTest, ASubRectangleUploadOverTheRingsEndChangesItsTexel)
{
    const Pixel texels[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 } };
    const TextureID texture = PointTexture(texels, 2, 2);
    ShowTexture(texture);
    // The id; with 8-aligned starts its padding; the texture; inside the values; right
    // after them (44 and 48: the texel alone at the ring's start); the whole command.
    const uint32_t kBytesBeforeTheEnd[] = { 4, 8, 12, 16, 20, 28, 40, 44, 48, 52 };
    int index = 0;
    for (uint32_t before : kBytesBeforeTheEnd)
    {
        TestLogCapture log;
        const Pixel given = { uint8_t(20 * ++index), uint8_t(255 - 20 * index), 128, 255 };
        FillRingUpTo(before);
        m_GL->UploadTextureSubData2D(texture, reinterpret_cast<const uint8_t*>(&given), 4, 0, 1, 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceLinear);
        if (OnThreadedDevice())
        {
            // The head crossed the end unless the whole command fitted before it.
            const uint32_t at = RingWriteOffset();
            EXPECT_EQ(at < 64, before < 52) << before << " bytes before the end: next write at " << at;
        }
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        DrawFullQuad(PositionUVChannels());
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(pixels[16 * kWidth + 16], texels[0]) << before << " bytes before the end";
        EXPECT_EQ(pixels[48 * kWidth + 48], given) << before << " bytes before the end";
        for (const TestLogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.message.find("Gfx command not handled"), std::string::npos) << before << ": " << entry.message;
        if (HasFailure())
            return;
    }
}

TEST_P(DrawingTest, ATextureScaleOffsetMovesTheTexelsOfAStage)
{
    const Pixel texels[2] = { { 255, 0, 0, 255 }, { 0, 0, 255, 255 } };
    // u' = 0.5 u + 0.5: the whole quad samples the right texel.
    ShowTexture(PointTexture(texels, 2, 1), Vector4f(0.5f, 1, 0.5f, 0));
    ClearTo(ColorRGBAf(0, 0, 0, 1));
    DrawFullQuad(PositionUVChannels());
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(pixels[32 * kWidth + 8], texels[1]);
    EXPECT_EQ(pixels[32 * kWidth + 56], texels[1]);
}

TEST_P(DrawingTest, AProgramWithMoreSamplersThanImageUnitsIsUnsupported)
{
    const char* const source =
        "!!GLSL\n"
        "uniform sampler2D _A;\n"
        "uniform sampler2D _B;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = texture2D(_A, vec2(0.5)) + texture2D(_B, vec2(0.5)); }\n"
        "#endif\n";
    struct Case { int units; bool supported; };
    const Case kCases[] = { { 2, true }, { 1, false } };
    for (const Case& c : kCases)
    {
        gGraphicsCaps.gl.maxTexImageUnits = c.units;
        Program p;
        p.program = m_GL->CreateGpuProgram(source, p.output);
        ASSERT_NE(p.program, nullptr);
        EXPECT_EQ(p.program->IsSupported(), c.supported) << c.units;
        ASSERT_EQ(p.output.GetParams()->GetTextureParams().size(), 2u);
        // Samplers get units in the order reflection meets them.
        std::vector<int> units;
        for (const GpuProgramParameters::TextureParameter& texture : p.output.GetParams()->GetTextureParams())
            units.push_back(texture.m_Index >> 24);
        std::sort(units.begin(), units.end());
        EXPECT_EQ(units, (std::vector<int>{ 0, 1 }));
    }
}

TEST_P(DrawingTest, IndicesWrittenThroughAMappingAreTheOnesDrawn)
{
    // The custom index buffer is made without data in a dynamic mode: written through an
    // explicitly flushed mapping, each draw its own indices.
    std::vector<Vertex> vertices = Quad(-1, -1, 0, 1);
    const std::vector<Vertex> right = Quad(0, -1, 1, 1);
    vertices.insert(vertices.end(), right.begin(), right.end());
    Program program;
    BindColorProgram(program, ColorRGBAf(1, 0, 1, 1));
    const VertexStreamSource stream = Vertices(vertices);
    struct Case { std::vector<uint16_t> indices; bool left; bool right; };
    const Case kCases[] = { { { 0, 1, 2, 0, 2, 3 }, true, false }, { { 4, 5, 6, 4, 6, 7 }, false, true },
                            { { 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 }, true, true } };
    const Pixel magenta = { 255, 0, 255, 255 };
    for (const Case& c : kCases)
    {
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        m_GL->DrawBuffersCustomIndices(c.indices.data(), static_cast<unsigned>(c.indices.size()), kPrimitiveTriangles, &stream, 1, 0, 8,
                                       m_Layout, *program.output.GetChannelAssigns());
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(pixels[32 * kWidth + 8] == magenta, c.left) << c.indices.size();
        EXPECT_EQ(pixels[32 * kWidth + 56] == magenta, c.right) << c.indices.size();
    }
}

TEST_P(DrawingTest, RGBMLightmapsAreDecodedOnlyWhereTooFewUnitsCouldDecodeThem)
{
    const Pixel encoded = { 100, 100, 100, 51 };
    struct Case { int units; Pixel expected; };
    // 100 x 51 x 5 / 510 = 50, and the alpha that held the multiplier becomes opaque.
    const Case kCases[] = { { 8, encoded }, { 2, { 50, 50, 50, 255 } } };
    const int savedUnits = gGraphicsCaps.maxTexUnits;
    for (const Case& c : kCases)
    {
        gGraphicsCaps.maxTexUnits = c.units;
        ShowTexture(PointTexture(&encoded, 1, 1, 2));
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        DrawFullQuad(PositionUVChannels());
        EXPECT_EQ(ReadBack()[32 * kWidth + 32], c.expected) << c.units;
    }
    gGraphicsCaps.maxTexUnits = savedUnits;
}

TEST_P(DrawingTest, DepthResolvedIntoATextureCanBeSampled)
{
    const TextureID colorTexture = NewTexture();
    RenderSurfaceHandle color = Keep(m_GL->CreateRenderColorSurface(colorTexture, 64, 64, 1, 0, static_cast<TextureDimension>(2),
                                                                     static_cast<RenderTextureFormat>(0), 0));
    RenderSurfaceHandle depthBuffer = Keep(m_GL->CreateRenderDepthSurface(TextureID(), 64, 64, 1, static_cast<TextureDimension>(2),
                                                                           static_cast<DepthBufferFormat>(2), 0));
    const TextureID depthTexture = NewTexture();
    RenderSurfaceHandle depthCopy = Keep(m_GL->CreateRenderDepthSurface(depthTexture, 64, 64, 1, static_cast<TextureDimension>(2),
                                                                         static_cast<DepthBufferFormat>(2), 0));
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depthBuffer;
    m_GL->SetRenderTargets(setup);
    m_GL->Clear(7, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);
    m_GL->ResolveDepthIntoTexture(color, depthCopy);

    const char* const source =
        "!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _Depth;\n"
        "void main() { gl_FragColor = vec4(texture2D(_Depth, vec2(0.5)).r); }\n"
        "#endif\n";
    Program p;
    p.program = m_GL->CreateGpuProgram(source, p.output);
    ASSERT_NE(p.program, nullptr);
    ASSERT_TRUE(p.program->IsSupported());
    GpuProgramParameters& params = *p.output.GetParams();
    params.MakeReady();
    ASSERT_EQ(params.GetTextureParams().size(), 1u);
    // The prepared values: one texture, as identifier, bias and dimension.
    uint8_t values[16] = {};
    const int64_t id = depthTexture.m_ID;
    const float bias = 0.0f;
    const uint32_t dimension = 2;
    std::memcpy(values, &id, 8);
    std::memcpy(values + 8, &bias, 4);
    std::memcpy(values + 12, &dimension, 4);
    GpuProgram* programs[kShaderTypeCount] = { nullptr, p.program };
    const GpuProgramParameters* paramSets[kShaderTypeCount] = { nullptr, &params };
    const uint8_t* buffers[kShaderTypeCount] = { nullptr, values };

    ToScreen();
    m_GL->SetShadersThreadable(programs, paramSets, buffers);
    ClearTo(ColorRGBAf(1, 0, 0, 1));
    DrawFullQuad(*p.output.GetChannelAssigns());
    const Pixel pixel = ReadBack()[32 * kWidth + 32];
    EXPECT_NEAR(pixel.r, 64, 1) << "a quarter of the depth range";
    EXPECT_EQ(pixel.r, pixel.g);
}

TEST_P(DrawingTest, DestroyingTheBoundVariantLeavesNoProgramActiveAndTheNextVariantDraws)
{
    const ColorRGBAf red(1, 0, 0, 1), green(0, 1, 0, 1);
    // The variant's program goes back to this device, or, behind a render thread, to the
    // client the engine talks to.
    struct Case { const char* name; bool behindClient; };
    const Case cases[] = { { "direct", false }, { "behind a client", true } };
    for (const Case& c : cases)
    {
        // Behind its render thread the device has its own client in front already.
        if (c.behindClient && OnThreadedDevice())
            continue;
        SCOPED_TRACE(c.name);
        Techne::SubProgram* first = ORLIM_NEW(Techne::SubProgram, kMemShader)(kUniformColorGLSLProgram, nullptr);
        first->EnsureCompiled();
        ASSERT_NE(first->GetGpuProgram(), nullptr);
        GpuProgramParameters& firstParams = *first->GetParams();
        firstParams.MakeReady();
        std::memcpy(m_ParamValues, &red, sizeof(red));
        GpuProgram* programs[kShaderTypeCount] = { nullptr, first->GetGpuProgram() };
        const GpuProgramParameters* paramSets[kShaderTypeCount] = { nullptr, &firstParams };
        const uint8_t* buffers[kShaderTypeCount] = { nullptr, m_ParamValues };
        m_GL->SetShadersThreadable(programs, paramSets, buffers);
        ASSERT_TRUE(m_GL->IsShaderActive(kShaderVertex));

        GfxDeviceNull client;
        if (c.behindClient)
            SetGfxDevice(&client);
        m_GL->DestroySubProgram(first);
        SetGfxDevice(m_GL);
        EXPECT_FALSE(m_GL->IsShaderActive(kShaderVertex)) << "the bound program is gone";
        EXPECT_FALSE(m_GL->IsShaderActive(kShaderFragment));

        Program second;
        BindColorProgram(second, green);
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        DrawFullQuad(*second.output.GetChannelAssigns());
        EXPECT_EQ(ReadBack()[32 * kWidth + 32], (Pixel{ 0, 255, 0, 255 }));
    }
}

TEST_P(DrawingTest, AVariantDrawsWithTheMaterialsValueElseTheGlobalOne)
{
    Techne::Program* variants = ORLIM_NEW(Techne::Program, kMemShader)(1, kShaderVertex);
    variants->AddSubProgram(ORLIM_NEW(Techne::SubProgram, kMemShader)(kUniformColorGLSLProgram, nullptr));
    ShaderKeywordSet matched;
    Techne::ShaderSnippetResult result;
    Techne::SubProgram* sub = variants->GetMatchingSubProgram(ShaderKeywordSet(), matched, result);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(result, Techne::kSnippetOK);
    ASSERT_NE(sub->GetParams(), nullptr);

    Techne::PropertySheet* material = ORLIM_NEW(Techne::PropertySheet, kMemShader)();
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    context->properties.SetVector(Techne::FastPropertyName("_Color"), Vector4f(0, 1, 0, 1));
    struct Case { bool materialValue; Pixel expected; };
    const Case cases[] = { { true, { 255, 0, 0, 255 } }, { false, { 0, 255, 0, 255 } } };
    for (const Case& c : cases)
    {
        if (c.materialValue)
            material->SetVector(Techne::FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
        const Techne::PropertySheet* sheet = c.materialValue ? material : nullptr;
        GpuProgramParameters& params = *sub->GetParams();
        std::vector<uint8_t> values(static_cast<size_t>(params.GetValuesSize()));
        EXPECT_EQ(params.PrepareValues(sheet, *context, values.data()), values.data() + values.size());
        GpuProgram* programs[kShaderTypeCount] = { nullptr, sub->GetGpuProgram() };
        const GpuProgramParameters* paramSets[kShaderTypeCount] = { nullptr, &params };
        const uint8_t* buffers[kShaderTypeCount] = { nullptr, values.data() };
        m_GL->SetShadersThreadable(programs, paramSets, buffers);
        ClearTo(ColorRGBAf(0, 0, 0, 1));
        Draw(Vertices(Quad(-1, -1, 1, 1)), Indices(kQuadIndices), IndexedRange(6, 4), sub->GetChannels());
        EXPECT_EQ(ReadBack()[32 * kWidth + 32], c.expected) << (c.materialValue ? "material" : "global");
    }
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noBuffers[kShaderTypeCount] = {};
    m_GL->SetShadersThreadable(none, noParams, noBuffers);
    material->Release();
    context->properties.MainThreadCleanup();
    ORLIM_DELETE(context, kMemShader);
    variants->Release();
}
