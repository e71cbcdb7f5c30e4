// The GL ES / GL core device drawing on the headless context: programs and their
// uniforms, fixed-function emulation, render surfaces, buffers and draws, each read
// back from what GL drew.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/GfxDevice/opengles/Tests/TexturedStageGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StubVRDevice.h"
#include "Runtime/Testing/XvfbServer.h"

namespace
{
    // Evaluated during the initialisation of globals, ahead of the first test, because the display
    // must be settled before a context is created. Start asserts the result, since a failure
    // cannot be reported from here.
    const bool s_NoWindowSystemForDrawTests = ChooseGLESTestDisplay();

    // Screenshot hands a vector of these to CaptureScreenshot as plain bytes, so the struct must
    // stay four bytes long, in the order red, green, blue, alpha, with no padding or further
    // members.
    struct RGBA
    {
        uint8_t r, g, b, a;
        bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };

    // Counts the calls of one GL entry point and passes them on.
    template<int Id, class F> struct CountingSlotGLES;
    // The specialisation takes the function pointer type apart, so that Call has exactly the
    // signature and calling convention of the slot it replaces. The state is static because a GL
    // entry point carries no object pointer; Id keeps two counters apart even if their signatures
    // are the same.
    template<int Id, class R, class... A>
    struct CountingSlotGLES<Id, R (GL_APIENTRY*)(A...)>
    {
        static inline R (GL_APIENTRY* real)(A...) = nullptr;
        static inline int count = 0;
        static R GL_APIENTRY Call(A... args)
        {
            ++count;
            return real(args...);
        }
        // Takes the slot by reference, remembers what it held and puts Call there. Without the
        // test for &Call, a second Install on the same slot would store Call as the real function,
        // and the next call would recurse without end. The count restarts either way. A test puts
        // the slot back itself from real.
        static void Install(R (GL_APIENTRY*& slot)(A...))
        {
            if (slot != &Call)
                real = slot;
            slot = &Call;
            count = 0;
        }
    };
    typedef CountingSlotGLES<0, PFNGLUNIFORM4FVPROC> Uniform4Counter;
    typedef CountingSlotGLES<1, PFNGLUNIFORMMATRIX4FVPROC> Matrix4Counter;

    // One text holds both stages, told apart by the VERTEX and FRAGMENT macros. The binary cache
    // test hashes this text to find its file, and appends a line end to it to get a program that
    // draws the same under another hash.
    const char* const kColorProgramES3 =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in highp vec4 _glesVertex;\n"
        "uniform highp mat4 glstate_matrix_mvp;\n"
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "precision mediump float;\n"
        "uniform vec4 _Color;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = _Color; }\n"
        "#endif\n";

    // Owns the program it points to and deletes it with itself. A test that destroys the program
    // through the device must therefore set the pointer to null, or it would be deleted twice.
    struct ProgramGLES
    {
        GpuProgram* program = nullptr;
        CreateGpuProgramOutput output;
        ~ProgramGLES() { ORLIM_DELETE(program, kMemShader); }
        // The cast is unchecked: it holds for programs made from GLSL text by CreateGpuProgram,
        // which is what MakeProgram stores here.
        GlslGpuProgramGLES* Get() const { return static_cast<GlslGpuProgramGLES*>(program); }
    };

    // A test calls Start with the level it needs instead of relying on SetUp. A failed assertion
    // inside Start leaves Start alone, not the test body, which is why the tests assert m_Device
    // again straight after it.
    class DrawGLESTest : public ::testing::Test
    {
    protected:
        // The side of the window, the viewport and most surfaces. A picture filled with one colour
        // therefore counts kSize * kSize, or 4096, matching pixels.
        enum { kSize = 64 };

        void Start(int level)
        {
            ASSERT_TRUE(s_NoWindowSystemForDrawTests);
            // Captures the log during startup and ends when Start returns, so a capture made later
            // in a test holds that test's lines and not those of device creation.
            TestLogCapture quiet;
            // Saved before the device is started, because starting it fills the global
            // capabilities for the chosen level and driver.
            m_SavedCaps = gGraphicsCaps;
            m_Device = StartGLESTestDevice(level, kSize, kSize, m_Window);
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
            SetFlatDrawingGLES(*m_Device);
            VertexChannelsInfo layout = {};
            // Position is three floats at offset 0 of stream 0. That matches the 12-byte stride
            // which Stream sets, so m_Layout fits the buffers from Halves and FullQuad.
            layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            m_Layout = m_Device->GetVertexDeclaration(layout);
        }

        // Resets the counters and starts counting from here. Call it after the setup and directly
        // before the draw to be measured.
        void BeginStats()
        {
            m_Device->GetFrameStats().ResetFrame();
            m_Device->GetFrameStats().BeginFrameStats();
        }

        void TearDown() override
        {
            // The device is null when Start failed or was not reached; then there is nothing to
            // release.
            if (m_Device == nullptr)
                return;
            // The back buffer is bound first, so that a surface released on the next line is no
            // longer the current render target.
            m_Device->SetRenderTargets(BackBuffer());
            ReleaseTestObjectsGLES(*m_Device, m_VertexBuffers, m_IndexBuffers, m_Surfaces);
            for (ProgramGLES* program : m_Programs)
                delete program;
            GpuProgram* none[kShaderTypeCount] = {};
            const GpuProgramParameters* noParams[kShaderTypeCount] = {};
            m_Device->SetShadersThreadable(none, noParams, nullptr);
            // The device stops after the buffers, surfaces and programs, because these were
            // created through it and need it for their release. The saved capabilities come back
            // last, once no device reads them.
            StopGLESTestDevice(m_Device, m_Window);
            gGraphicsCaps = m_SavedCaps;
        }

        GfxRenderTargetSetup BackBuffer()
        {
            GfxRenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = RenderSurfaceHandle(m_Device->GetBackBufferColorSurface());
            setup.depth = RenderSurfaceHandle(m_Device->GetBackBufferDepthSurface());
            return setup;
        }

        // The prefix goes in front of the text and names the kind of program, such as "!!GL4x" or
        // "!!GLES3"; an empty prefix passes the text unchanged. The holder is registered before
        // the program is created, so TearDown frees it even if a test stops early. The reference
        // stays valid when more programs are added, since the vector stores pointers.
        ProgramGLES& MakeProgram(const std::string& text, const char* prefix = "!!GL3x")
        {
            ProgramGLES* p = new ProgramGLES();
            m_Programs.push_back(p);
            p->program = m_Device->CreateGpuProgram(prefix + text, p->output);
            return *p;
        }

        // Makes the program current with the colour as its values. The colour is written at the
        // start of m_Values, so this suits programs whose one value parameter is a vector at
        // offset 0; a program without value parameters ignores it.
        void UseProgram(ProgramGLES& p, const ColorRGBAf& color)
        {
            GpuProgramParameters& params = *p.output.GetParams();
            params.MakeReady();
            std::memcpy(m_Values, &color, sizeof(color));
            // A GLSL program holds its stages together, so it is passed once, in slot 1. Its
            // parameters and its values must stand in the same slot of their arrays.
            GpuProgram* programs[kShaderTypeCount] = { nullptr, p.program };
            const GpuProgramParameters* sets[kShaderTypeCount] = { nullptr, &params };
            const uint8_t* buffers[kShaderTypeCount] = { nullptr, m_Values };
            m_Device->SetShadersThreadable(programs, sets, buffers);
        }

        // Null for every shader type turns programs off, and the next draw takes the
        // fixed-function path.
        void NoProgram()
        {
            GpuProgram* none[kShaderTypeCount] = {};
            const GpuProgramParameters* noParams[kShaderTypeCount] = {};
            m_Device->SetShadersThreadable(none, noParams, nullptr);
        }

        // Two quads of clip space: vertices 0-3 the left half, 4-7 the right half.
        VertexStreamSource Halves()
        {
            // The corners at x = 0 appear twice, so either half can be drawn on its own from four
            // consecutive vertices.
            const float v[8][3] = { { -1, -1, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, { -1, 1, 0 }, { 0, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
            return Stream(v, sizeof(v));
        }

        // The corners run around the square in the order that QuadIndices expects. With identity
        // matrices, -1 to 1 covers the whole target.
        VertexStreamSource FullQuad()
        {
            const float v[4][3] = { { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 } };
            return Stream(v, sizeof(v));
        }

        // Uploads the data into a new vertex buffer and records it for release in TearDown, so a
        // caller must not delete it as well. The stride is that of three floats; a caller with
        // wider vertices changes it in the returned stream.
        VertexStreamSource Stream(const void* data, size_t size)
        {
            VertexBuffer* buffer = m_Device->CreateVertexBuffer();
            m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, size, data, 0);
            m_VertexBuffers.push_back(buffer);
            VertexStreamSource stream;
            stream.buffer = buffer;
            stream.stride = 12;
            return stream;
        }

        IndexBuffer* QuadIndices()
        {
            // Two triangles that share the diagonal from corner 0 to corner 2. With a base vertex
            // of 4 the same indices name vertices 4 to 7.
            const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
            IndexBuffer* buffer = m_Device->CreateIndexBuffer();
            m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
            m_IndexBuffers.push_back(buffer);
            return buffer;
        }

        // Builds one draw range and leaves the fields not named here at their defaults. A count of
        // 0 indices goes with a null index buffer, for a draw straight from the vertices.
        static DrawBuffersRange Range(uint32_t indexCount, uint32_t vertexCount, uint32_t baseVertex = 0, uint32_t topology = kPrimitiveTriangles)
        {
            DrawBuffersRange range;
            range.topology = topology;
            range.indexCount = indexCount;
            range.vertexCount = vertexCount;
            range.baseVertex = baseVertex;
            return range;
        }

        // A quad over the whole target with one more attribute per corner (up to three floats).
        void DrawQuadWith(ShaderChannel channel, VertexComponent component, int dimension, const float (&extra)[4][3])
        {
            const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
            // Vertices are interleaved: three floats of position, then three of the extra
            // attribute, which is 24 bytes for each corner.
            float quad[4][6];
            for (int i = 0; i < 4; ++i)
            {
                quad[i][0] = corners[i][0];
                quad[i][1] = corners[i][1];
                quad[i][2] = 0.0f;
                // Three floats are copied whatever the dimension is, so the vertex size stays the
                // same. With a dimension of 2 the third float is present in the buffer but not
                // part of the attribute.
                std::memcpy(&quad[i][3], extra[i], sizeof(extra[i]));
            }
            VertexStreamSource stream = Stream(quad, sizeof(quad));
            // Replaces the 12-byte stride from Stream; with that one, the second vertex would
            // start at the first one's extra attribute.
            stream.stride = sizeof(quad[0]);
            VertexChannelsInfo layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            // The attribute starts at byte 12, right behind the position, in the same stream.
            layout.channels[channel] = ChannelInfo{ 0, 12, kChannelFormatFloat, static_cast<uint8_t>(dimension) };
            ChannelAssigns channels = PositionOnly();
            // The layout says where the channel lies in the buffer, and this binding says which
            // vertex component it feeds. Both are needed for the attribute to reach the draw.
            channels.Bind(channel, component);
            const DrawBuffersRange range = Range(6, 4);
            m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
        }

        void DrawTexturedQuad()
        {
            // The coordinates follow the corners, so the texture is spread once over the target.
            // The third number is filler, as the attribute is declared with two floats.
            const float uv[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
            DrawQuadWith(kShaderChannelTexCoord0, kVertexCompTexCoord0, 2, uv);
        }

        static ChannelAssigns PositionOnly()
        {
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            return channels;
        }

        std::vector<RGBA> Screenshot()
        {
            // The pixels start as a colour that no test expects, so a capture that wrote nothing
            // cannot pass for a correct picture.
            std::vector<RGBA> pixels(kSize * kSize, RGBA{ 1, 2, 3, 4 });
            // This has to be EXPECT: the ASSERT macros return without a value and cannot be used
            // in a function that returns one.
            EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        // Counts exact matches with alpha included. Comparing the result with the number of pixels
        // shows that the colour filled the picture and not merely part of it.
        static int CountOf(const std::vector<RGBA>& pixels, const RGBA& wanted)
        {
            int n = 0;
            for (const RGBA& p : pixels)
                n += p == wanted ? 1 : 0;
            return n;
        }

        // Creates a texture-backed colour surface and records its handle for TearDown. The handle
        // is returned by value, so it stays usable when m_Surfaces grows.
        RenderSurfaceHandle ColorSurface(int width, int height, unsigned flags = 0, int format = 0)
        {
            const TextureID texture = m_Device->CreateTextureID();
            m_Surfaces.push_back(m_Device->CreateRenderColorSurface(texture, width, height, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(format), flags));
            return m_Surfaces.back();
        }

        // A new colour surface of the whole size, bound alone and cleared to black.
        void DrawIntoNewSurface()
        {
            GfxRenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = ColorSurface(kSize, kSize);
            m_Device->SetRenderTargets(setup);
            m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        }

        GraphicsCaps m_SavedCaps;
        GfxDeviceGLES* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        VertexDeclaration* m_Layout = nullptr;
        // UseProgram writes one colour at the start; the rest remains zero. As a member, the block
        // outlives the call that passes its address to the device.
        uint8_t m_Values[256] = {};
        std::vector<VertexBuffer*> m_VertexBuffers;
        std::vector<IndexBuffer*> m_IndexBuffers;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        std::vector<ProgramGLES*> m_Programs;
    };

    // A temporary folder of its own as the game's cache folder, removed afterwards.
    class TemporaryCacheGLES
    {
    public:
        TemporaryCacheGLES()
        {
            // mkdtemp writes the final name over the X characters, so this must be a writable
            // array and not a pointer to a literal. If it fails, the path is left empty.
            char pattern[] = "/tmp/orlim-gles-cache-XXXXXX";
            Path() = mkdtemp(pattern) != nullptr ? pattern : "";
            m_Sources.dataFolder = &Empty;
            m_Sources.persistentDataBase = &Empty;
            m_Sources.temporaryCacheBase = &Base;
            m_Sources.gameIdentity = &NoIdentity;
            m_Sources.applicationBundleIdentifier = &Identifier;
            // The address of m_Sources is handed over, so this object must live as long as its
            // sources are installed. The previous ones are kept for the destructor.
            m_Previous = SetApplicationPathSources(&m_Sources);
        }
        ~TemporaryCacheGLES()
        {
            // The previous sources return before the folder disappears, so the application paths
            // do not name a deleted folder.
            SetApplicationPathSources(m_Previous);
            std::error_code error;
            // The overload with an error code is used because an exception leaving a destructor
            // would end the program.
            std::filesystem::remove_all(Path(), error);
        }
        // Static because the path sources are plain function pointers: Base has no object to ask.
        // All instances share this one path, so two of them must not exist at the same time.
        static std::string& Path()
        {
            static std::string path;
            return path;
        }
    private:
        static std::string Empty() { return std::string(); }
        static std::string Base() { return Path(); }
        // Returning false says that there is no identity, and the three strings are left
        // untouched.
        static bool NoIdentity(std::string&, std::string&, std::string&) { return false; }
        static std::string Identifier() { return "com.orlim.glestests"; }
        ApplicationPathSources m_Sources = {};
        const ApplicationPathSources* m_Previous = nullptr;
    };
}

TEST_F(DrawGLESTest, AProgramsUniformColourFillsARenderSurfaceInOneDrawOfTwoTriangles)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
    // Started again with a display, the same picture comes from the window system's context.
    if (getenv(kGLESTestDisplayVariable) != nullptr)
    {
        EXPECT_STRNE(platform::GetGLContextBackendName(), "EGL surfaceless");
    }
    RenderSurfaceHandle color = ColorSurface(kSize, kSize);
    ASSERT_TRUE(color.IsValid());
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    ProgramGLES& program = MakeProgram(kUniformColorCoreGLSLProgram, "");
    ASSERT_NE(program.program, nullptr);
    ASSERT_TRUE(program.program->IsSupported());
    // The channels are whole 255ths, so they come back as exactly 255, 51, 204 and 255 and the
    // picture can be compared without a tolerance.
    UseProgram(program, ColorRGBAf(1.0f, 51.0f / 255.0f, 204.0f / 255.0f, 1.0f));
    const VertexStreamSource stream = FullQuad();
    IndexBuffer* indices = QuadIndices();
    const DrawBuffersRange range = Range(6, 4);
    // Started after the clear and the program change, so the numbers below belong to the single
    // draw that follows.
    BeginStats();
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    const GfxDeviceStats::DrawStats& stats = m_Device->GetFrameStats().GetDrawStats();
    EXPECT_EQ(stats.calls, 1);
    EXPECT_EQ(stats.drawBuffersCalls, 1);
    // A plain draw is no batch: those the batching code counts, as on the legacy device.
    EXPECT_EQ(stats.batches, 0);
    EXPECT_EQ(stats.tris, 2);
    // The four vertices of the buffer are counted, not the six indices.
    EXPECT_EQ(stats.verts, 4);
    const std::vector<RGBA> pixels = Screenshot();
    EXPECT_EQ(CountOf(pixels, RGBA{ 255, 51, 204, 255 }), kSize * kSize);

    // The same colour again costs no uniform call; another one costs one.
    Uniform4Counter::Install(m_Device->GetApi().fn.glUniform4fv);
    UseProgram(program, ColorRGBAf(1.0f, 51.0f / 255.0f, 204.0f / 255.0f, 1.0f));
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    // The program keeps the values it sent last. The colour is equal to them, so neither
    // UseProgram nor the draw reaches glUniform4fv.
    EXPECT_EQ(Uniform4Counter::count, 0);
    UseProgram(program, ColorRGBAf(0, 1, 0, 1));
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    EXPECT_EQ(Uniform4Counter::count, 1);
    // Values are compared by their bits: a zero of the other sign is sent again.
    UseProgram(program, ColorRGBAf(-0.0f, 1, 0, 1));
    // No draw lies between the two checks, so the upload happens when the program and its values
    // are set. As floats, -0.0 and 0 are equal, but their sign bits differ, and that is enough to
    // send the vector.
    EXPECT_EQ(Uniform4Counter::count, 2);
    UseProgram(program, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(Uniform4Counter::count, 3);
    // The real function goes back into the table before the remaining draws, so these no longer
    // pass through the counter.
    m_Device->GetApi().fn.glUniform4fv = Uniform4Counter::real;
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 255, 0, 255 }), kSize * kSize);

    // A property block's colour wins over the material's for the next draw; a name the
    // program lacks, or a matrix given for a vector, changes nothing.
    MaterialPropertyBlock block;
    block.AddPropertyColor(Techne::FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
    block.AddPropertyColor(Techne::FastPropertyName("_NotInTheProgram"), ColorRGBAf(1, 1, 1, 1));
    MaterialPropertyBlock wrongShape;
    wrongShape.AddPropertyMatrix(Techne::FastPropertyName("_Color"), Matrix4x4f::identity);
    m_Device->SetMaterialProperties(wrongShape);
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    // The picture is still green, the last colour set through UseProgram: a matrix property named
    // _Color does not replace a vector uniform.
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 255, 0, 255 }), kSize * kSize);
    m_Device->SetMaterialProperties(block);
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 0, 255, 255 }), kSize * kSize);
    // GL keeps an error until it is queried, so this one check at the end covers the calls before
    // it.
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, WithoutAProgramTheQuadTakesTheFixedFunctionColour)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    DrawIntoNewSurface();
    // A pass without textures: no stages.
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    // With no program set, the draw below has to be served by a generated fixed-function program.
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    m_Device->SetFFColor(ColorRGBAf(0.0f, 102.0f / 255.0f, 1.0f, 1.0f));
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, PositionOnly());
    ASSERT_NE(m_Device->GetFixedFunctionProgram(), nullptr);
    const std::vector<RGBA> shot = Screenshot();
    EXPECT_EQ(CountOf(shot, RGBA{ 0, 102, 255, 255 }), kSize * kSize) << int(shot[0].r) << "," << int(shot[0].g) << "," << int(shot[0].b) << "," << int(shot[0].a);

    // The same key again builds nothing; an alpha test adds a fragment shader and shares the vertex one.
    size_t vertexShaders = 0, fragmentShaders = 0;
    // The caches are static and need not be empty when a test begins, so the sizes are read here
    // and later compared as differences.
    const size_t programs = GfxDeviceGLES::GetFixedFunctionCacheSizes(&vertexShaders, &fragmentShaders);
    m_Device->DrawBuffers(m_IndexBuffers.back(), &stream, 1, &range, 1, m_Layout, PositionOnly());
    EXPECT_EQ(GfxDeviceGLES::GetFixedFunctionCacheSizes(nullptr, nullptr), programs);
    GfxBlendState blend;
    blend.alphaTest = 5;
    m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0.5f);
    m_Device->DrawBuffers(m_IndexBuffers.back(), &stream, 1, &range, 1, m_Layout, PositionOnly());
    size_t vertexAfter = 0, fragmentAfter = 0;
    // The alpha test changes the fragment part of the key. One new fragment shader is linked with
    // the existing vertex shader, giving exactly one more program.
    EXPECT_EQ(GfxDeviceGLES::GetFixedFunctionCacheSizes(&vertexAfter, &fragmentAfter), programs + 1);
    EXPECT_EQ(vertexAfter, vertexShaders);
    EXPECT_EQ(fragmentAfter, fragmentShaders + 1);
    // TearDown knows of buffers, surfaces and programs but not of combiners, so a test releases
    // its own.
    m_Device->DeleteTextureCombiners(noStages);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, TheFixedFunctionColourBecomesTheColourOfTheImmediateVerticesThatFollow)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    DrawIntoNewSurface();
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    // A pass set inside an immediate primitive (its start makes the current vertex white).
    m_Device->ImmediateBegin(kPrimitiveQuads, nullptr);
    // This comes after ImmediateBegin, whose white would otherwise replace it. The vertices that
    // follow carry no colour of their own and take this red.
    m_Device->SetFFColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    const float corners[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
    for (const float* c : corners)
        m_Device->ImmediateVertex(c[0], c[1], 0);
    m_Device->ImmediateEnd();
    const std::vector<RGBA> shot = Screenshot();
    EXPECT_EQ(CountOf(shot, RGBA{ 255, 0, 0, 255 }), kSize * kSize) << int(shot[0].r) << "," << int(shot[0].g) << "," << int(shot[0].b);
    m_Device->DeleteTextureCombiners(noStages);
}

TEST_F(DrawGLESTest, AFramebufferTakesTheLabelItsAttachmentsShareAndNoneWhenTheyDiffer)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // Both flags are set by hand so that the labelling code runs. The check of glGetObjectLabel
    // below then makes sure that the driver really supplied the function for reading labels back.
    gGraphicsCaps.gles.hasDebugLabel = true;
    gGraphicsCaps.gles.hasDebugKHR = true;
    ASSERT_NE(m_Device->GetApi().fn.glGetObjectLabel, nullptr);
    struct Case { const char* first; const char* second; const char* depth; const char* expected; };
    // Null leaves an attachment out. A framebuffer takes a label only when the attachments it has
    // agree: "Shadow" alone is enough, while "Left" with a depth surface called "Depth" gives an
    // empty label.
    const Case kCases[] = {
        { "Shadow", "Shadow", "Shadow", "Shadow" },
        { "Shadow", nullptr, nullptr, "Shadow" },
        { "Left", "Right", nullptr, "" },
        { "Left", nullptr, "Depth", "" },
    };
    for (const Case& c : kCases)
    {
        GfxRenderTargetSetup setup;
        // Without a second label there is one colour surface, so the loop below never names a
        // texture with null.
        setup.colorCount = c.second != nullptr ? 2 : 1;
        const char* labels[2] = { c.first, c.second };
        for (int i = 0; i < setup.colorCount; ++i)
        {
            setup.color[i] = ColorSurface(8, 8);
            m_Device->SetTextureName(setup.color[i].object->textureID, labels[i]);
        }
        if (c.depth != nullptr)
        {
            const TextureID texture = m_Device->CreateTextureID();
            m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(texture, 8, 8, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), kSurfaceCreateShadowmap));
            setup.depth = m_Surfaces.back();
            m_Device->SetTextureName(texture, c.depth);
        }
        // The name is asked for directly from the setup, without binding it as the render target,
        // and the labels are already on the textures by then.
        const uint32_t name = m_Device->GetFramebuffer().GetFramebufferName(setup);
        ASSERT_NE(name, 0u);
        char label[128] = {};
        int length = 0;
        m_Device->GetApi().GetDebugLabel(gl::kFramebuffer, name, sizeof(label), &length, label);
        // The string is built from the returned length, so a framebuffer without a label compares
        // equal to "".
        EXPECT_EQ(std::string(label, size_t(length)), c.expected) << c.first << " " << (c.second ? c.second : "-") << " " << (c.depth ? c.depth : "-");
    }
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, FogSwitchedOffKeepsNoModeAndNoDensity)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    GfxFogParams fog = {};
    fog.mode = 3;
    fog.start = 1.0f;
    fog.end = 4.0f;
    fog.density = 0.5f;
    m_Device->EnableFFFog(fog);
    // Switching fog off clears the mode and the density in the stored parameters, while the
    // distances stay as EnableFFFog left them.
    m_Device->DisableFFFog();
    EXPECT_EQ(m_Device->GetFogParams().mode, 0);
    EXPECT_EQ(m_Device->GetFogParams().density, 0.0f);
    EXPECT_EQ(m_Device->GetFogParams().end, 4.0f) << "the rest is kept";
}

TEST_F(DrawGLESTest, FogReachesTheEmulationAndALinearFogWithoutRangeHasNoSlope)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    m_Device->SetFFColor(ColorRGBAf(1, 1, 1, 1));
    // The parameter's index is looked up by its shader name. It starts at -1, so a lookup that
    // leaves it alone does not look like a valid index.
    int fogParams = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("_glesFogParams", &fogParams));
    struct Case { float start, end, z, w; };
    // For linear fog z is -1 / (end - start) and w is end / (end - start). From 2 to 6 that gives
    // -0.25 and 1.5, so depth 2 yields 1 and depth 6 yields 0. With start equal to end the
    // division would be by zero, and both values must be 0.
    const Case kCases[] = { { 5.0f, 5.0f, 0.0f, 0.0f }, { 2.0f, 6.0f, -0.25f, 1.5f } };
    for (const Case& c : kCases)
    {
        GfxFogParams fog = {};
        fog.mode = 1;
        fog.start = c.start;
        fog.end = c.end;
        fog.density = 0.5f;
        fog.color[1] = 1.0f;
        fog.color[3] = 1.0f;
        m_Device->EnableFFFog(fog);
        const VertexStreamSource stream = FullQuad();
        const DrawBuffersRange range = Range(6, 4);
        m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, PositionOnly());
        const Vector4f& v = m_Device->GetBuiltinParamValues().GetVectorParam(fogParams);
        // These two depend on the density alone: 0.5 gives about 0.60056 and 0.72135 in both
        // cases, whatever the range is.
        EXPECT_FLOAT_EQ(v.x, 0.5f * 1.2011224f);
        EXPECT_FLOAT_EQ(v.y, 0.5f * 1.442695f);
        EXPECT_FLOAT_EQ(v.z, c.z);
        EXPECT_FLOAT_EQ(v.w, c.w);
    }
    // Depth 0 lies before a linear fog from 2 to 6: the colour stays.
    EXPECT_EQ(Screenshot()[kSize * kSize / 2 + kSize / 2], (RGBA{ 255, 255, 255, 255 }));
    // From -1 to 0.5, depth 0 keeps a third of the colour and takes two thirds of the fog.
    GfxFogParams fog = {};
    fog.mode = 1;
    fog.start = -1.0f;
    fog.end = 0.5f;
    fog.color[1] = fog.color[3] = 1.0f;
    m_Device->EnableFFFog(fog);
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, PositionOnly());
    const RGBA fogged = Screenshot()[kSize * kSize / 2 + kSize / 2];
    // Here z is -1 / 1.5 and w is 0.5 / 1.5, so at depth 0 the factor is a third. Red and blue
    // keep 255 / 3 = 85 of the white, and green stays 255 because the vertex colour and the fog
    // both have it in full.
    EXPECT_NEAR(fogged.r, 85, 1);
    EXPECT_EQ(fogged.g, 255);
    EXPECT_NEAR(fogged.b, 85, 1);
    m_Device->DisableFFFog();
    m_Device->DeleteTextureCombiners(noStages);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, DestroyingTheActiveProgramLeavesTheNextDrawToTheFixedFunctionPath)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    ProgramGLES& program = MakeProgram(kUniformColorCoreGLSLProgram, "");
    UseProgram(program, ColorRGBAf(1, 0, 0, 1));
    ASSERT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    m_Device->DestroyGpuProgram(program.program);
    // DestroyGpuProgram has already disposed of the object, so the holder must let go of it before
    // TearDown deletes the holder.
    program.program = nullptr;
    // Destroying the program also removes it from the device's current state; otherwise the next
    // draw would use a program that is gone.
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderFragment));
    EXPECT_TRUE(m_Device->IsCombineModeSupported(0));
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    m_Device->SetFFColor(ColorRGBAf(0, 0, 1, 1));
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, PositionOnly());
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 0, 255, 255 }), kSize * kSize);
    m_Device->DeleteTextureCombiners(noStages);
}

TEST_F(DrawGLESTest, AReloadEmptiesTheProgramCachesAndThePoolAndDrawingGoesOn)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    m_Device->SetFFColor(ColorRGBAf(1, 1, 0, 1));
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    IndexBuffer* indices = QuadIndices();
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, PositionOnly());
    // A released buffer waits in the pool.
    VertexBuffer* spare = m_Device->CreateVertexBuffer();
    // Null data asks for 64 bytes of storage without contents, which is enough to give the pool
    // something to keep.
    m_Device->UpdateVertexBuffer(spare, kGfxBufferModeImmutable, kGfxBufferLabelDefault, 64, nullptr, 0);
    // The spare is deleted here and was never added to m_VertexBuffers, so TearDown does not
    // release it a second time.
    m_Device->DeleteVertexBuffer(spare);
    EXPECT_GT(GetBufferManagerGLES().GetTotalFreeSize(), 0u);
    EXPECT_GT(GfxDeviceGLES::GetFixedFunctionCacheSizes(nullptr, nullptr), 0u);

    // Before this call both the fixed-function cache and the pool are shown to hold something, so
    // the zeros afterwards are the work of the reload.
    m_Device->ReloadResources();
    EXPECT_EQ(GfxDeviceGLES::GetFixedFunctionCacheSizes(nullptr, nullptr), 0u);
    EXPECT_EQ(GetBufferManagerGLES().GetTotalFreeSize(), 0u);
    EXPECT_EQ(m_Device->GetFixedFunctionProgram(), nullptr);

    // States are set again after the reload, as a pass does; the program is built again.
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    // The viewport belongs to the state to be set again too; without the right one the quad might
    // not cover the picture.
    m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The vertex and index buffers were filled before the reload and are not filled again, so this
    // draw also shows that their contents are still usable.
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, PositionOnly());
    EXPECT_NE(m_Device->GetFixedFunctionProgram(), nullptr);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 255, 255, 0, 255 }), kSize * kSize);
    m_Device->DeleteTextureCombiners(noStages);
}

TEST_F(DrawGLESTest, ATexturedFixedFunctionStageModulatesTheTextureByTheVertexColour)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The texture stage takes effect only on the fixed-function path, so no program may be active.
    NoProgram();
    // A 1x1 texture of (255, 128, 0), through one modulate stage, by a white constant colour.
    const TextureID texture = m_Device->CreateTextureID();
    // The texture is made through the API layer and has just a GL name. RegisterNativeTexture ties
    // that name to the TextureID, which is what the sampler settings and the combiner stage refer
    // to.
    const uint32_t name = m_Device->GetApi().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 1, 1, 1, false);
    m_Device->RegisterNativeTexture(texture, name);
    m_Device->GetApi().BindTexture(0, name, kTexDim2D);
    // The values differ between red, green and blue, so swapped channels would show. Multiplying
    // by white must leave them exactly as they are.
    const uint8_t texel[4] = { 255, 128, 0, 255 };
    m_Device->GetApi().TextureSubImage(name, kTexDim2D, 0, TextureFormat(4), false, 0, 0, 0, 1, 1, 1, 4, texel);
    m_Device->SetTextureParams(texture, kTexDim2D, static_cast<TextureFilterMode>(0), kTexWrapClamp, 1, false, static_cast<TextureColorSpace>(0));
    TextureCombinersHandle combiners = SetModulatingTextureStageGLES(*m_Device, texture);
    ASSERT_TRUE(combiners.IsValid());

    DrawTexturedQuad();
    const std::vector<RGBA> pixels = Screenshot();
    EXPECT_EQ(CountOf(pixels, RGBA{ 255, 128, 0, 255 }), kSize * kSize) << int(pixels[0].r) << "," << int(pixels[0].g) << "," << int(pixels[0].b);
    // The combiners refer to the texture, so they are deleted first. The texture was not created
    // as a surface, so TearDown would not release it.
    m_Device->DeleteTextureCombiners(combiners);
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, APassesCombinersTakeTheirConstantColourFromTheBinding)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // One stage that replaces the colour by the stage's constant colour, as a pass declares it.
    Techne::TextureBinding binding;
    binding.texName = Techne::FastPropertyName("_MainTex");
    binding.combColor = binding.combAlpha = (1u << 24) | (2u << 16);
    // Green stands nowhere else in the test: the target is cleared to black and no texture is
    // supplied for _MainTex. A green picture can thus come only from the binding's constant.
    binding.constantColor = Techne::VectorVal(0.0f, 1.0f, 0.0f, 1.0f);
    TextureCombinersHandle combiners = m_Device->CreateTextureCombiners(1, &binding, nullptr, false, false);
    ASSERT_TRUE(combiners.IsValid());
    Techne::ShaderPassContext context;
    // Unlike SetTextureCombinersThreadable, this call receives a pass context and leaves it to the
    // device to collect the stage values from the binding and the properties.
    m_Device->SetTextureCombiners(combiners, nullptr, context);
    DrawTexturedQuad();
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 255, 0, 255 }), kSize * kSize);
    m_Device->DeleteTextureCombiners(combiners);
    // DeleteTextureCombiners takes the handle by reference and empties it, so a stale handle can
    // be recognised afterwards.
    EXPECT_FALSE(combiners.IsValid());
}

TEST_F(DrawGLESTest, AVertexLitQuadTakesHalfTheLightTimesTheDiffuseColour)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
    m_Device->SetFFLighting(true, false, kColorMatDisabled);
    GfxMaterialParams material = {};
    // Diffuse is red only and ambient is green only, so each term of the lighting ends up in a
    // channel of its own and blue has to stay 0.
    material.diffuse[0] = 1.0f;
    material.diffuse[3] = 1.0f;
    material.ambient[1] = 1.0f;
    m_Device->SetFFMaterial(material);
    m_Device->SetAmbient(ColorRGBAf(0, 0.4f, 0, 1));
    // A white directional light shining down the view direction onto the quad's face.
    GfxVertexLight light = {};
    light.position[2] = -1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    m_Device->SetLight(0, light);

    // All four normals point along +z, so the light is equally strong at the corners and any pixel
    // could be sampled; the test reads the middle one.
    const float facing[4][3] = { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } };
    DrawQuadWith(kShaderChannelNormal, kVertexCompNormal, 3, facing);
    const RGBA p = Screenshot()[kSize * kSize / 2 + kSize / 2];
    // Red: full diffuse under half the light; green: the ambient material under the scene ambient.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.g, 102, 1);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 255);

    // Without the light only the ambient term stays.
    m_Device->DisableLights(0);
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    DrawQuadWith(kShaderChannelNormal, kVertexCompNormal, 3, facing);
    const RGBA unlit = Screenshot()[kSize * kSize / 2 + kSize / 2];
    // The material is unchanged, so red falls to 0 because the light is gone, while green keeps
    // its ambient 102.
    EXPECT_EQ(unlit.r, 0);
    EXPECT_NEAR(unlit.g, 102, 1);
    m_Device->SetFFLighting(false, false, kColorMatDisabled);
    m_Device->DeleteTextureCombiners(noStages);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, AfterAnInvalidationOrAContextSwitchNoEarlierLightOrMaterialLightsTheNextDraw)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    const float facing[4][3] = { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } };
    GfxVertexLight light = {};
    light.position[2] = -1.0f;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    // The event is a function so that both cases share the same lit draws before and after it. The
    // lambdas capture by reference and are called while this scope is still alive.
    struct Case { const char* what; std::function<void()> event; };
    // Both events lose the drawing state, so each sets the flat drawing up again, and the context
    // switch also needs its viewport. Neither sets a light, which is the thing under test.
    const Case kCases[] = {
        { "InvalidateState", [&] { m_Device->InvalidateState(); SetFlatDrawingGLES(*m_Device); } },
        { "SetActiveContext", [&] {
             m_Device->SetActiveContext(GetMasterGraphicsContext());
             m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
             SetFlatDrawingGLES(*m_Device);
         } },
    };
    GfxMaterialParams white = {};
    white.diffuse[0] = white.diffuse[1] = white.diffuse[2] = white.diffuse[3] = 1.0f;
    TextureCombinersHandle noStages(TextureCombinersGLES::Create(0, nullptr));
    for (const Case& c : kCases)
    {
        // A lit draw, as an earlier object's pass leaves the device.
        m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
        m_Device->SetFFLighting(true, false, kColorMatDisabled);
        m_Device->SetFFMaterial(white);
        // A black ambient leaves the light as the only source of red, so 0 means no light and 128
        // means that it is applied.
        m_Device->SetAmbient(ColorRGBAf(0, 0, 0, 1));
        m_Device->SetLight(0, light);
        m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawQuadWith(kShaderChannelNormal, kVertexCompNormal, 3, facing);
        // The draw before the event must be lit, otherwise the dark result after it would prove
        // nothing.
        EXPECT_NEAR(Screenshot()[kSize * kSize / 2 + kSize / 2].r, 128, 1) << c.what;

        c.event();
        // The next pass turns lighting on with the same material and sets no light.
        m_Device->SetTextureCombinersThreadable(noStages, nullptr, nullptr, nullptr);
        m_Device->SetFFLighting(true, false, kColorMatDisabled);
        // The material given is equal to the earlier one. It must be taken up again after the
        // event, since the last draw of the round is lit by the light alone being set once more.
        m_Device->SetFFMaterial(white);
        m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawQuadWith(kShaderChannelNormal, kVertexCompNormal, 3, facing);
        const RGBA p = Screenshot()[kSize * kSize / 2 + kSize / 2];
        EXPECT_EQ(p.r, 0) << c.what << ": no light is known after it";
        // The device draws on: the light set again lights the quad again.
        m_Device->SetLight(0, light);
        m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawQuadWith(kShaderChannelNormal, kVertexCompNormal, 3, facing);
        EXPECT_NEAR(Screenshot()[kSize * kSize / 2 + kSize / 2].r, 128, 1) << c.what;
        // Lighting is turned off at the end of a round, so the next case starts from its own
        // settings.
        m_Device->SetFFLighting(false, false, kColorMatDisabled);
    }
    m_Device->DeleteTextureCombiners(noStages);
}

TEST_F(DrawGLESTest, ABaseVertexMovesTheDrawToTheVerticesItNames)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    ProgramGLES& program = MakeProgram(kUniformColorCoreGLSLProgram, "");
    ASSERT_TRUE(program.program->IsSupported());
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(program, ColorRGBAf(1, 0, 0, 1));
    const VertexStreamSource stream = Halves();
    // The indices stay 0 to 3. The base vertex of 4 is added to them, which selects vertices 4 to
    // 7, the right half.
    const DrawBuffersRange range = Range(6, 4, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    const std::vector<RGBA> pixels = Screenshot();
    const int row = kSize / 2;
    // The samples lie in columns 3 and 61 of the middle row, well away from the edge between the
    // halves at column 32.
    EXPECT_EQ(pixels[row * kSize + 3], (RGBA{ 0, 0, 0, 255 })) << "the left half stays clear";
    EXPECT_EQ(pixels[row * kSize + kSize - 3], (RGBA{ 255, 0, 0, 255 })) << "the right half is vertices 4-7";
}

TEST_F(DrawGLESTest, AComponentBeyondTheAttributeLocationsIsLeftOutNotPutOnThePosition)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // The test binds component 12, which is out of range only when the context offers no more than
    // 11 locations here; with more, the draw would be a different case.
    ASSERT_LE(gGraphicsCaps.gles.maxAttributes, 11);
    ProgramGLES& program = MakeProgram(kUniformColorCoreGLSLProgram, "");
    UseProgram(program, ColorRGBAf(0, 1, 1, 1));
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // A tangent stream far outside the view, on component 12: numbered from 0 it would be the position.
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    float quad[4][6];
    for (int i = 0; i < 4; ++i)
    {
        quad[i][0] = corners[i][0];
        quad[i][1] = corners[i][1];
        quad[i][2] = 0.0f;
        // 50 lies far outside the -1 to 1 of clip space. If these numbers were taken as positions,
        // the quad would vanish from the picture.
        quad[i][3] = quad[i][4] = quad[i][5] = 50.0f;
    }
    VertexStreamSource stream = Stream(quad, sizeof(quad));
    stream.stride = sizeof(quad[0]);
    VertexChannelsInfo layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
    layout.channels[kShaderChannelTangent] = ChannelInfo{ 0, 12, kChannelFormatFloat, 3 };
    // A copy of the program's own channels, with the tangent added, so the position stays bound as
    // the program needs it.
    ChannelAssigns channels = *program.output.GetChannelAssigns();
    channels.Bind(kShaderChannelTangent, static_cast<VertexComponent>(12));
    const DrawBuffersRange range = Range(6, 4);
    TestLogCapture log;
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
    // The full picture shows that the position attribute was left alone, and the warning checked
    // below shows that the tangent was noticed and dropped.
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 255, 255, 255 }), kSize * kSize);
    const std::vector<std::string> lines = log.ConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning: Exceeds maximum vertex attributes.\n"), lines.end());
}

TEST_F(DrawGLESTest, PrimitivesAreCountedByTopologyAndQuadsAreNeitherDrawnNorCounted)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    ProgramGLES& program = MakeProgram(kUniformColorCoreGLSLProgram, "");
    UseProgram(program, ColorRGBAf(1, 1, 1, 1));
    // Halves supplies eight vertices, which is enough for the largest count in the table.
    const VertexStreamSource stream = Halves();
    struct Case { uint32_t topology; uint32_t count; int primitives; int calls; };
    // Incomplete primitives are not counted: 7 vertices make 7 / 3 = 2 triangles and 5 make 5 / 2
    // = 2 lines. A strip of 4 gives 4 - 1 = 3 lines, and a triangle strip of 2 gives none although
    // the call is still made. For quads even the call must be missing.
    const Case kCases[] = { { kPrimitiveTriangles, 7, 2, 1 }, { kPrimitiveTriangleStrip, 2, 0, 1 }, { kPrimitiveLines, 5, 2, 1 },
                            { kPrimitiveLineStrip, 4, 3, 1 }, { kPrimitivePoints, 3, 3, 1 }, { kPrimitiveQuads, 8, 0, 0 } };
    TestLogCapture log;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.topology);
        // Restarted for each case, so the expected numbers are those of one draw and not running
        // totals.
        BeginStats();
        DrawBuffersRange range = Range(0, c.count, 0, c.topology);
        // There is no index buffer, so the vertex count of the range decides how much is drawn.
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
        EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().tris, c.primitives);
        EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().calls, c.calls);
        EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an invalid primitive reached GL";
    }
}

TEST_F(DrawGLESTest, OnlyTheMatricesWhoseInputsChangedAreUploadedAgain)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    const char* const text =
        "#version 330\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "uniform mat4 glstate_matrix_mvp;\n"
        "uniform mat4 glstate_matrix_modelview0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * glstate_matrix_modelview0 * _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = vec4(1.0); }\n"
        "#endif\n";
    ProgramGLES& program = MakeProgram(text);
    ASSERT_TRUE(program.program->IsSupported());
    UseProgram(program, ColorRGBAf(1, 1, 1, 1));
    const VertexStreamSource stream = FullQuad();
    IndexBuffer* indices = QuadIndices();
    const DrawBuffersRange range = Range(6, 4);
    // This draw sends the matrices for the first time. The counter is installed after it, so what
    // is counted below are repeated uploads.
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    Matrix4Counter::Install(m_Device->GetApi().fn.glUniformMatrix4fv);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    EXPECT_EQ(Matrix4Counter::count, 2) << "model-view and MVP after a view change";
    Matrix4Counter::count = 0;
    m_Device->DrawBuffers(indices, &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    EXPECT_EQ(Matrix4Counter::count, 1) << "only MVP once a projection was set";
    // Puts the driver's function back, so that the device does not keep calling through the
    // counter after this test.
    m_Device->GetApi().fn.glUniformMatrix4fv = Matrix4Counter::real;
}

TEST_F(DrawGLESTest, ReflectionNamesArrayElementsAndClampsHugeArrays)
{
    // Declares the error that this test provokes, before anything can log it.
    ExpectLogged provoked1(LogType_Error, "GLSL: array sizes larger than 99 not supported");
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // The vertex shader reads each uniform, because a linker may drop the ones without effect and
    // they would then be missing from the reflection. Reading big[149] keeps that array at its
    // full 150 elements.
    const char* const text =
        "#version 330\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "uniform vec4 c[3];\n"
        "uniform vec4 big[150];\n"
        "uniform vec4 hlslcc_zcmpShadow;\n"
        "void main() { gl_Position = _glesVertex + c[0] + c[1] + c[2] + big[149] + hlslcc_zcmpShadow; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = vec4(1.0); }\n"
        "#endif\n";
    TestLogCapture log;
    ProgramGLES& program = MakeProgram(text);
    ASSERT_TRUE(program.program->IsSupported());
    GpuProgramParameters& params = *program.output.GetParams();
    // The map holds pointers into the program's own parameter list, so it is valid only while that
    // list is not changed.
    std::map<std::string, const GpuProgramParameters::ValueParameter*> byName;
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
        byName[p.m_Name.GetName()] = &p;
    // Presence is asserted before the access: on a std::map, operator[] would insert a null
    // pointer for a missing name, and the next line would follow it.
    ASSERT_TRUE(byName.count("c"));
    // The array is listed once under its own name with 0 columns, and then element by element as
    // c0, c1 and c2 with 4 columns each.
    EXPECT_EQ(byName["c"]->m_ColCount, 0);
    for (const char* element : { "c0", "c1", "c2" })
    {
        ASSERT_TRUE(byName.count(element)) << element;
        EXPECT_EQ(byName[element]->m_ColCount, 4);
        EXPECT_GE(byName[element]->m_Index, 0);
    }
    EXPECT_NE(byName["c0"]->m_Index, byName["c2"]->m_Index);
    // The limit counts elements, so 99 of them are named big0 to big98 and big99 must not exist.
    EXPECT_TRUE(byName.count("big98"));
    EXPECT_FALSE(byName.count("big99"));
    EXPECT_TRUE(byName.count("Shadow")) << "the hlslcc_zcmp prefix is cut";
    const std::vector<std::string> messages = log.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "GLSL: array sizes larger than 99 not supported"), messages.end());
}

TEST_F(DrawGLESTest, BlockMembersAreReflectedAtTheirOffsetsAndOneBufferServesEachBlockShape)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // In std140 a vec4 takes 16 bytes, also as an array element. The two of pad fill bytes 0 to
    // 31, which puts c[0] at 32, c[1] at 48 and c[2] at 64.
    const char* const text =
        "#version 330\n"
        "layout(std140) uniform Values { vec4 pad[2]; vec4 c[3]; };\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "in vec4 _glesTANGENT;\n"
        "void main() { gl_Position = _glesVertex + pad[1] + c[0] + c[1] + c[2] + _glesTANGENT; }\n"
        "#endif\n"
        "#ifdef GEOMETRY\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = vec4(1.0); }\n"
        "#endif\n";
    ProgramGLES& program = MakeProgram(text);
    ASSERT_TRUE(program.program->IsSupported());
    // The stages are recognised by their sections in the text: there is a GEOMETRY one and no
    // section for a hull stage.
    EXPECT_TRUE(program.Get()->HasStage(GlslGpuProgramGLES::kStageGeometry));
    EXPECT_FALSE(program.Get()->HasStage(GlslGpuProgramGLES::kStageHull));
    const GpuProgramParameters& params = *program.output.GetParams();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const GpuProgramParameters::ConstantBuffer& block = params.GetConstantBuffers()[0];
    std::map<std::string, int> offsets;
    for (const GpuProgramParameters::ValueParameter& p : block.m_ValueParams)
        offsets[p.m_Name.GetName()] = p.m_Index;
    // A missing name would read as 0 from this map, which none of the expected offsets is, so
    // absence fails the test as well.
    EXPECT_EQ(offsets["c0"], 32);
    EXPECT_EQ(offsets["c1"], 48);
    EXPECT_EQ(offsets["c2"], 64);
    // The tangent named twice takes the first free component from 6 on.
    EXPECT_EQ(program.output.GetChannelAssigns()->GetSourceForTarget(static_cast<VertexComponent>(6)), kShaderChannelTangent);

    // The block's buffer is announced once per name and size.
    ConstantBuffersGLES& buffers = m_Device->GetConstantBuffers();
    const size_t count = buffers.GetCount();
    EXPECT_GE(count, 1u);
    // Announcing the same name and size again must find the existing buffer. With 16 bytes more,
    // the same name counts as another shape and gets a buffer of its own.
    m_Device->SetConstantBufferInfo(block.m_Name.index, block.m_Size);
    EXPECT_EQ(buffers.GetCount(), count);
    m_Device->SetConstantBufferInfo(block.m_Name.index, block.m_Size + 16);
    EXPECT_EQ(buffers.GetCount(), count + 1);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, StorageBlocksBecomeBufferParametersWithTheirCounterBindings)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    if (!gGraphicsCaps.hasComputeShaders)
        GTEST_SKIP() << "no compute shaders on this context";
    // The counter is matched to its block by name: items_counter belongs to items. Nothing is
    // called plain_counter, so that block has none.
    const char* const text =
        "#version 430\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "void main() { gl_Position = _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "layout(std430, binding = 3) buffer items { vec4 values[]; };\n"
        "layout(std430, binding = 5) buffer plain { vec4 more[]; };\n"
        "layout(binding = 2, offset = 0) uniform atomic_uint items_counter;\n"
        "out vec4 fragColor;\n"
        "void main() { uint n = atomicCounterIncrement(items_counter); values[n] = vec4(1.0); fragColor = more[0]; }\n"
        "#endif\n";
    ProgramGLES& program = MakeProgram(text, "!!GL4x");
    ASSERT_NE(program.program, nullptr);
    ASSERT_TRUE(program.program->IsSupported());
    GpuProgramParameters& params = *program.output.GetParams();
    // The pair is the block's binding, then the binding of its counter, or -1 when it has no
    // counter.
    std::map<std::string, std::pair<int, int> > buffers;
    for (const GpuProgramParameters::BufferParameter& b : params.GetBufferParams())
        if (b.m_Name.index != -1)
            buffers[b.m_Name.GetName()] = { b.m_Index, b.m_Value };
    ASSERT_EQ(buffers.count("items"), 1u);
    EXPECT_EQ(buffers["items"], std::make_pair(3, 2)) << "binding 3, its counter on binding 2";
    ASSERT_EQ(buffers.count("plain"), 1u);
    EXPECT_EQ(buffers["plain"], std::make_pair(5, -1)) << "no counter";
    // The counter's binding is listed separately as well, once, since a single atomic counter is
    // declared.
    ASSERT_EQ(params.GetAtomicCounterBuffers().size(), 1u);
    EXPECT_EQ(params.GetAtomicCounterBuffers()[0], 2);
}

TEST_F(DrawGLESTest, NullGeometryDrawsFromTheVertexNumberAlone)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // The three vertex numbers give the points (-1, -1), (3, -1) and (-1, 3). This one triangle
    // covers the whole clip square, so no vertex or index buffer is needed to fill the picture.
    const char* const text =
        "#version 330\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = _Color; }\n"
        "#endif\n";
    ProgramGLES& program = MakeProgram(text);
    ASSERT_TRUE(program.program->IsSupported());
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(program, ColorRGBAf(1, 0, 1, 1));
    // The draw has no channel bindings and no stream. It works because the shader reads
    // gl_VertexID instead of an attribute.
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 255, 0, 255, 255 }), kSize * kSize);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, BrokenProgramTextsGiveAnUnsupportedProgramAndTheNote)
{
    ExpectLogged provoked1(LogType_Error, "Shader uses too many vertex attributes for this platform");
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // A null message means that only the general note is checked; a text there must also appear
    // among the logged messages.
    struct Case { const char* name; std::string text; const char* message; };
    const Case kCases[] = {
        { "does not compile", "#version 330\n#ifdef VERTEX\nvoid main() { undefined(); }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif", nullptr },
        { "no blocks, no line end", "#version 330\nvoid main() {", nullptr },
        { "too many attributes", std::string("#version 330\n#ifdef VERTEX\nin vec4 _glesMultiTexCoord7;\nvoid main() { gl_Position = _glesMultiTexCoord7; }\n"
                                             "#endif\n#ifdef FRAGMENT\nout vec4 f;\nvoid main() { f = vec4(1.0); }\n#endif\n"),
          "Shader uses too many vertex attributes for this platform" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const int savedAttributes = gGraphicsCaps.gles.maxAttributes;
        // The limit is lowered only while this program is created, so that its texture coordinate
        // 7 no longer fits. It is restored straight after, before an assertion can leave the loop.
        if (c.message != nullptr)
            gGraphicsCaps.gles.maxAttributes = 10;
        TestLogCapture log;
        ProgramGLES& program = MakeProgram(c.text);
        gGraphicsCaps.gles.maxAttributes = savedAttributes;
        // A failed build still returns an object, whose IsSupported is false. Callers therefore
        // have to ask it and cannot rely on a null pointer.
        ASSERT_NE(program.program, nullptr);
        EXPECT_FALSE(program.program->IsSupported());
        const std::vector<std::string> lines = log.ConsoleLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Note: Creation of internal variant of shader '<unknown>' failed.\n"), lines.end());
        if (c.message != nullptr)
        {
            const std::vector<std::string> messages = log.Messages();
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end());
        }
    }
}

TEST_F(DrawGLESTest, ACompileFailurePrintsSourceStageAndLogAndALinkFailureIsLoggedAsAnError)
{
    // The link failure is logged as an error, so it is announced here; the text given is the start
    // of the message, which the driver's log follows.
    ExpectLogged provoked1(LogType_Error, "-------- GLSL link error: ");
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    {
        TestLogCapture log;
        MakeProgram("#version 330\n#ifdef VERTEX\nvoid main() { undefined(); }\n#endif\n#ifdef FRAGMENT\nout vec4 f;\nvoid main() { f = vec4(1.0); }\n#endif\n");
        const std::vector<std::string> lines = log.ConsoleLines();
        // Gives the place of a whole line in the log, or the end if it is missing. The places can
        // be compared, which is how the order of the messages is checked below.
        auto at = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
        ASSERT_NE(at("-------- Shader compilation failed\n"), lines.end());
        EXPECT_NE(at("void main() { undefined(); }\n"), lines.end()) << "the source, line by line";
        ASSERT_NE(at("-------- failed compiling:\n"), lines.end());
        // The name of the stage must be the very next line after this heading.
        EXPECT_EQ(at("-------- failed compiling:\n") + 1, at("vertex shader\n"));
        ASSERT_NE(at("-------- GLSL error:\n\n"), lines.end());
        EXPECT_LT(at("-------- Shader compilation failed\n"), at("-------- failed compiling:\n"));
        EXPECT_LT(at("-------- failed compiling:\n"), at("-------- GLSL error:\n\n"));
        EXPECT_NE(at("-------- GLSL error:\n\n") + 1, lines.end()) << "the driver's log follows";
    }
    {
        // Both stages compile; one uniform with two types cannot be linked.
        TestLogCapture log;
        MakeProgram("#version 330\n#ifdef VERTEX\nuniform float orlim_Clash;\nvoid main() { gl_Position = vec4(orlim_Clash); }\n#endif\n"
                    "#ifdef FRAGMENT\nuniform vec4 orlim_Clash;\nout vec4 f;\nvoid main() { f = orlim_Clash; }\n#endif\n");
        bool logged = false;
        // The message ends in text from the driver that differs between machines. So only its
        // beginning, its error flag and a length beyond the bare heading are checked.
        for (const TestLogCapture::Entry& entry : log.Entries())
            if (entry.message.rfind("-------- GLSL link error: ", 0) == 0 && (entry.mode & kLogError) != 0)
                logged = entry.message.size() > std::strlen("-------- GLSL link error: \n");
        EXPECT_TRUE(logged) << "the link log, as an error";
    }
}

TEST_F(DrawGLESTest, ESLevelsKeepLinkedBinariesAndRefuseFilesThatAreNotTheirs)
{
    // Installed before Start, so the device finds this folder when it works out its cache path. As
    // a local it is destroyed at the end of the body, before TearDown stops the device.
    TemporaryCacheGLES cache;
    Start(2);
    ASSERT_NE(m_Device, nullptr);
    if (!gGraphicsCaps.gles.hasBinaryShaders)
        GTEST_SKIP() << "the driver offers no program binary format";
    ASSERT_NE(GetShaderCachePathGLES(), nullptr);
    EXPECT_NE(std::string(GetShaderCachePathGLES()).find("/OrlimShaderCache/"), std::string::npos) << GetShaderCachePathGLES();
    EXPECT_EQ(std::string(GetShaderCachePathGLES()).rfind(TemporaryCacheGLES::Path(), 0), 0u) << "under the game's cache folder";

    ProgramGLES& first = MakeProgram(kColorProgramES3, "!!GLES3");
    ASSERT_TRUE(first.program->IsSupported());
    // The folder is new and empty, so the first program has to be compiled; doing so writes the
    // file that the second one loads.
    EXPECT_FALSE(first.Get()->WasLoadedFromBinary());
    // The hash is taken from the text without its prefix, together with the level, and the file is
    // named after it.
    const std::string file = GetShaderCacheFileGLES(HashProgramSourceGLES(kColorProgramES3, 2));
    ASSERT_TRUE(std::filesystem::exists(file));
    GLint length = 0;
    m_Device->GetApi().fn.glGetProgramiv(first.Get()->GetGLProgram(), GL_PROGRAM_BINARY_LENGTH, &length);
    EXPECT_EQ(std::filesystem::file_size(file), 24u + static_cast<uintmax_t>(length)) << "header, then the driver's bytes";

    ProgramGLES& second = MakeProgram(kColorProgramES3, "!!GLES3");
    // The same text leads to the same hash and so to the file just written.
    EXPECT_TRUE(second.Get()->WasLoadedFromBinary());
    ASSERT_TRUE(second.program->IsSupported());
    // It draws as the compiled one does.
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(second, ColorRGBAf(0, 0, 1, 1));
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, *second.output.GetChannelAssigns());
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 0, 255, 255 }), kSize * kSize);

    // Another program's binary under this program's name, and a file cut short: compiled again.
    const std::string other = std::string(kColorProgramES3) + "\n";
    // The extra line end changes the hash but not the meaning, which yields a valid binary of the
    // same driver in a file of its own.
    ProgramGLES& otherProgram = MakeProgram(other, "!!GLES3");
    ASSERT_TRUE(otherProgram.program->IsSupported());
    // The copied file is intact but was made for another source, so its contents have to be
    // checked against the program and not trusted for the name alone.
    std::filesystem::copy_file(GetShaderCacheFileGLES(HashProgramSourceGLES(other, 2)), file, std::filesystem::copy_options::overwrite_existing);
    ProgramGLES& refused = MakeProgram(kColorProgramES3, "!!GLES3");
    EXPECT_FALSE(refused.Get()->WasLoadedFromBinary());
    // A refused file is not an error for the caller: the program is compiled from its source and
    // works.
    EXPECT_TRUE(refused.program->IsSupported());
    // A binary of another driver: the header's driver hash differs.
    ProgramGLES& rewritten = MakeProgram(kColorProgramES3, "!!GLES3");
    ASSERT_TRUE(rewritten.program->IsSupported());
    {
        // Opening for reading and writing keeps the existing bytes. The inner block closes the
        // stream, so the change is on disk before the next program looks for it.
        std::fstream edit(file, std::ios::in | std::ios::out | std::ios::binary);
        // The driver hash takes the 8 bytes from offset 16, the end of the 24-byte header. The
        // binary behind it is not touched, so the header alone must cause the refusal.
        edit.seekp(16);
        const char otherDriver[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        edit.write(otherDriver, sizeof(otherDriver));
    }
    ProgramGLES& otherDriverProgram = MakeProgram(kColorProgramES3, "!!GLES3");
    EXPECT_FALSE(otherDriverProgram.Get()->WasLoadedFromBinary());
    EXPECT_TRUE(otherDriverProgram.program->IsSupported());
    // Three bytes are less than the header itself, so the loader has to check the length before it
    // reads any field.
    std::filesystem::resize_file(file, 3);
    ProgramGLES& shortFile = MakeProgram(kColorProgramES3, "!!GLES3");
    EXPECT_FALSE(shortFile.Get()->WasLoadedFromBinary());
    EXPECT_TRUE(shortFile.program->IsSupported());
    // More than 24 bytes means that there is data behind the header again, so the cut file was
    // replaced after the compilation.
    EXPECT_GT(std::filesystem::file_size(file), 24u) << "a good binary is written again";
}

TEST_F(DrawGLESTest, TheES2LevelCompilesAnUnversionedProgramWithItsPrecisionLine)
{
    Start(1);
    ASSERT_NE(m_Device, nullptr);
    // There is no #version line, and the text uses attribute and gl_FragColor, which belong to the
    // oldest shading language the device accepts.
    const char* const text =
        "#ifdef VERTEX\n"
        "attribute vec4 _glesVertex;\n"
        "void main() { gl_Position = _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "precision mediump float;\n"
        "uniform vec4 _Color;\n"
        "void main() { gl_FragColor = _Color; }\n"
        "#endif\n";
    ProgramGLES& program = MakeProgram(text, "!!GLES");
    ASSERT_NE(program.program, nullptr);
    ASSERT_TRUE(program.program->IsSupported());
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram(program, ColorRGBAf(1, 1, 0, 1));
    const VertexStreamSource stream = FullQuad();
    const DrawBuffersRange range = Range(6, 4);
    m_Device->DrawBuffers(QuadIndices(), &stream, 1, &range, 1, m_Layout, *program.output.GetChannelAssigns());
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 255, 255, 0, 255 }), kSize * kSize);
}

TEST_F(DrawGLESTest, AnSRGBColourSurfaceOnTheES2LevelTakesTheCapabilitysSRGBFormat)
{
    Start(1);
    ASSERT_NE(m_Device, nullptr);
    EXPECT_EQ(gGraphicsCaps.gles.sRGBAlphaFormat, static_cast<uint32_t>(GL_SRGB_ALPHA_EXT));
    // The three formats end with the same internal format, so with the sRGB flag at this level the
    // capability decides and not the format asked for.
    for (int format : { 0, 2, 4 })
    {
        RenderSurfaceHandle surface = ColorSurface(4, 4, kSurfaceCreateSRGB, format);
        EXPECT_EQ(static_cast<const RenderSurfaceGLES*>(surface.object)->internalFormat, static_cast<uint32_t>(GL_SRGB_ALPHA_EXT)) << format;
    }
}

TEST_F(DrawGLESTest, SurfacesAreTexturesRenderbuffersOrDummies)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    RenderSurfaceHandle dummy = ColorSurface(256, 128, kSurfaceCreateNeverUsed);
    const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(dummy.object);
    // A surface that is never used keeps the size it was asked for, so code that reads the record
    // still gets sensible numbers although the surface counts as a dummy.
    EXPECT_EQ(d->width, 256);
    EXPECT_EQ(d->height, 128);
    EXPECT_EQ(d->samples, 1);
    EXPECT_TRUE(gles::IsDummySurface(d));
    EXPECT_EQ(gles::GetFramebufferColorFormat(m_Device->GetApi(), d), static_cast<RenderTextureFormat>(0));

    // More samples than the driver has are clamped; no texture makes a renderbuffer.
    m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 1000, kTexDim2D, static_cast<DepthBufferFormat>(2), 0));
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(m_Surfaces.back().object);
    EXPECT_NE(depth->renderbuffer, 0u);
    // maxSamples may be 0 where multisampling is missing; the limit is then 1, a plain surface.
    EXPECT_LE(depth->samples, std::max(gGraphicsCaps.gles.maxSamples, 1));

    // A shadow map compares depth against the reference.
    const TextureID shadowTexture = m_Device->CreateTextureID();
    m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(shadowTexture, 16, 16, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), kSurfaceCreateShadowmap));
    GLint mode = 0;
    // The comparison mode is a property of the texture, so the texture must be bound before it can
    // be queried.
    m_Device->GetApi().BindTexture(0, m_Device->GetNativeTextureID(shadowTexture), kTexDim2D);
    m_Device->GetApi().fn.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(mode, GL_COMPARE_REF_TO_TEXTURE);

    // A colour texture surface can be drawn into and read.
    RenderSurfaceHandle color = ColorSurface(8, 8);
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // 64 is the number of pixels of the 8 by 8 surface, not the kSize of the window; the capture
    // must use the surface's size.
    std::vector<RGBA> pixels(64);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, reinterpret_cast<uint8_t*>(pixels.data())));
    EXPECT_EQ(CountOf(pixels, RGBA{ 0, 255, 0, 255 }), 64);
    EXPECT_EQ(m_Device->GetFramebufferColorFormat(), static_cast<RenderTextureFormat>(0));
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawGLESTest, AHeadsetColourSurfaceTakesItsStorageFromTheVRDeviceAndIsHandedBack)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    // Notes what the device passes to it and reports success without creating storage, which lets
    // the test see whether the device allocates any by itself.
    struct Headset : StubVRDevice
    {
        bool CreateEyeTexture(void* native, RenderSurfaceBase* surface, void*, void*) override
        {
            created.push_back({ native, surface });
            return true;
        }
        bool ReleaseEyeTexture(void*, RenderSurfaceBase* surface) override
        {
            released.push_back(surface);
            return true;
        }
        std::vector<std::pair<void*, RenderSurfaceBase*>> created;
        std::vector<RenderSurfaceBase*> released;
    } headset;
    ScopedVRDevice scoped(headset);

    const TextureID texture = m_Device->CreateTextureID();
    // The handle is not added to m_Surfaces, because the test destroys the surface itself and
    // TearDown would do so again.
    RenderSurfaceHandle eye = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), kSurfaceCreateVR);
    ASSERT_TRUE(eye.IsValid());
    const uint32_t name = m_Device->GetNativeTextureID(texture);
    ASSERT_NE(name, 0u);
    ASSERT_EQ(headset.created.size(), 1u);
    // The headset receives the GL texture name widened to a pointer, not the address of a variable
    // that holds it.
    EXPECT_EQ(headset.created[0].first, reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
    EXPECT_EQ(headset.created[0].second, eye.object);
    // The headset made the storage: the device allocated none of its own.
    GLint immutable = -1;
    m_Device->GetApi().BindTexture(0, name, kTexDim2D);
    m_Device->GetApi().fn.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    EXPECT_EQ(immutable, GL_FALSE);

    // Kept for its address alone. After the surface is destroyed the pointer is compared with what
    // the headset got back, but never followed.
    RenderSurfaceBase* record = eye.object;
    gles::DestroyRenderSurface(m_Device->GetApi(), static_cast<RenderSurfaceGLES*>(record));
    ASSERT_EQ(headset.released.size(), 1u);
    EXPECT_EQ(headset.released[0], record);
}

TEST_F(DrawGLESTest, BuffersInUseAreReplacedAndPartialWritesReachTheirOffset)
{
    Start(15);
    ASSERT_NE(m_Device, nullptr);
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_VertexBuffers.push_back(vertices);
    const std::vector<uint8_t> zeros(512, 0);
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, zeros.size(), zeros.data(), 0);
    VertexBufferGLES* record = static_cast<VertexBufferGLES*>(vertices);
    DataBufferGLES* first = record->GetBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record->GetUsage(), 0);
    // Marks the buffer as used by a draw, so the next update has to assume that the GPU may still
    // be reading it.
    first->RecordRender();
    // Written again while the GPU may read it: a fresh buffer.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, zeros.size(), zeros.data(), 0);
    // The first buffer's pointer is only compared here; after the replacement it no longer belongs
    // to this vertex buffer.
    EXPECT_NE(record->GetBuffer(), first);
    // Mode 3 is written by the GPU: its own usage class, with storage made at once.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStreamOut, kGfxBufferLabelDefault, zeros.size(), nullptr, 0);
    EXPECT_EQ(record->GetUsage(), static_cast<int>(DataBufferGLES::kGPUVertex));
    EXPECT_TRUE(record->GetBuffer()->IsStorageValid());

    // A write of size 0 is a write of the whole buffer.
    uint8_t* whole = static_cast<uint8_t*>(m_Device->BeginWriteVertices(vertices, 0, 0));
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 0, zeros.size());
    m_Device->EndWriteVertices(vertices, zeros.size());
    EXPECT_GE(record->GetBuffer()->GetSize(), zeros.size());

    // 64 bytes at offset 256, without mapping: the staging copy goes once a static buffer has them.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, zeros.size(), zeros.data(), 0);
    // With the capability off, the pointer from BeginWriteVertices leads to a staging copy, which
    // EndWriteVertices has to upload. The flag is set again before the contents are read back
    // through a mapping.
    gGraphicsCaps.gles.hasMapBufferRange = false;
    uint8_t* write = static_cast<uint8_t*>(m_Device->BeginWriteVertices(vertices, 256, 64));
    ASSERT_NE(write, nullptr);
    std::memset(write, 0xAB, 64);
    m_Device->EndWriteVertices(vertices, 64);
    EXPECT_EQ(record->GetStagingSize(), 0u);
    gGraphicsCaps.gles.hasMapBufferRange = true;
    // Filled with 1, a value that was never written to the buffer, so bytes that were not copied
    // back would show.
    std::vector<uint8_t> back(512, 1);
    ApiGLES& api = m_Device->GetApi();
    const void* mapped = api.MapBuffer(record->GetBuffer()->GetBuffer(), gl::kArrayBuffer, 0, 512, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(back.data(), mapped, back.size());
    api.UnmapBuffer(record->GetBuffer()->GetBuffer(), gl::kArrayBuffer);
    // The write covers bytes 256 to 319. The bytes on both sides of each edge are checked, so an
    // offset or a size wrong by one is noticed.
    EXPECT_EQ(back[255], 0);
    EXPECT_EQ(back[256], 0xAB);
    EXPECT_EQ(back[319], 0xAB);
    EXPECT_EQ(back[320], 0);

    // The same through a mapping, while the GPU may read the buffer: the rest is kept.
    record->GetBuffer()->RecordRender();
    uint8_t* mapped2 = static_cast<uint8_t*>(m_Device->BeginWriteVertices(vertices, 128, 32));
    ASSERT_NE(mapped2, nullptr);
    std::memset(mapped2, 0xCD, 32);
    m_Device->EndWriteVertices(vertices, 32);
    const void* again = api.MapBuffer(record->GetBuffer()->GetBuffer(), gl::kArrayBuffer, 0, 512, GL_MAP_READ_BIT);
    ASSERT_NE(again, nullptr);
    std::memcpy(back.data(), again, back.size());
    api.UnmapBuffer(record->GetBuffer()->GetBuffer(), gl::kArrayBuffer);
    // This write covers bytes 128 to 159. The zeros before it and the 0xAB at 256 must survive,
    // even if the data moved to another buffer because the GPU may still read the old one.
    EXPECT_EQ(back[127], 0);
    EXPECT_EQ(back[128], 0xCD);
    EXPECT_EQ(back[159], 0xCD);
    EXPECT_EQ(back[256], 0xAB) << "the earlier write is kept";
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The two pictures on SDL's window-system context under Xvfb, in a child run of this
// program: a program's colour and the fixed-function colour.
TEST(DrawGLESOnAWindowSystem, UnderXvfbAProgramAndTheFixedFunctionPathDrawTheirColours)
{
    // The variable marks a child run. Without this check a child that reached this test would
    // start a server and a child of its own.
    ASSERT_EQ(getenv(kGLESTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    // Start returns a description of the failure, so an empty string means that the server is
    // running.
    ASSERT_EQ(server.Start(320, 240), "");
    int status = 0;
    // The filter holds the full names of two tests, separated by a colon, and has to follow when
    // one of them is renamed.
    const std::string output = RunGLESTestsOnDisplay(server.Display(),
                                                     "DrawGLESTest.AProgramsUniformColourFillsARenderSurfaceInOneDrawOfTwoTriangles:"
                                                     "DrawGLESTest.WithoutAProgramTheQuadTakesTheFixedFunctionColour",
                                                     status);
    EXPECT_EQ(status, 0) << output;
    // The exit status is not enough: a filter that matches no test also ends with 0. The summary
    // line proves that both tests ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
}
