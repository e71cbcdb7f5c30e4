// The legacy device's buffers, textures, programs, render surfaces and fixed-function
// stages over a counting GL table: which GL calls a request makes, and which it
// spares because the mirror already holds the value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/BuffersGL.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"
#include "Runtime/GfxDevice/opengl/TextureCombinersGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/GfxDevice/opengl/Tests/CountingGLTable.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Testing/LogCapture.h"

using counting_gl::Call;
using counting_gl::Calls;

namespace
{
    // Fixture for all tests here. It puts a fresh device on top of a counting table, with
    // capabilities set by hand, so a result doesn't depend on the machine's driver. Requests run
    // through CallsOf, and the recorded names are then compared as text.
    class GfxDeviceGLCallsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are one global record that the device reads and that tests change
            // in mid-run. It is saved whole, so TearDown can put it back however a test leaves it.
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            // Eight units is the limit that the combiner tests and the test of a unit beyond the
            // last count on. A test that needs another limit lowers it itself.
            gGraphicsCaps.maxTexUnits = 8;
            gGraphicsCaps.gl.maxTexCoords = 8;
            gGraphicsCaps.gl.maxVertexAttribs = 16;
            gGraphicsCaps.gl.hasMipLevelBias = true;
            gGraphicsCaps.gl.hasMapBufferRange = true;
            gGraphicsCaps.gl.maxLights = 8;
            gGraphicsCaps.hasRenderToTexture = true;
            gGraphicsCaps.has3DTexture = true;
            // With one draw buffer allowed, a setup of several colours must still go through the
            // single DrawBuffer call, which AttachmentsFollowTheSurfaces checks.
            gGraphicsCaps.maxMRTs = 1;
            for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
                supported = true;
            // Framebuffer objects get names, as a real GL gives them.
            m_GL.Table().GenFramebuffersEXT = [](GLsizei n, GLuint* names) {
                // Numbering starts at 100 again on each call, so names are nonzero but not unique
                // between calls. Zero would not do, as it names the window's own framebuffer.
                // Being a replacement, this entry leaves no record in Calls.
                for (GLsizei i = 0; i < n; ++i)
                    names[i] = 100 + static_cast<GLuint>(i);
            };
            // Made only now, when the table is installed and the capabilities are filled in, so
            // whatever the device reads or calls while it is built meets the test's values.
            m_Device = new GfxDeviceGL();
            SetGfxDevice(m_Device);
            // Drops what building the device recorded, so a test that reads Calls directly starts
            // from an empty list.
            Calls().clear();
        }
        // Runs before the members are destroyed, so the counting table is still installed while
        // the device is deleted and its last GL calls go to the recorder.
        void TearDown() override
        {
            // The id map outlives the device, so names registered by hand would otherwise still be
            // there for the next test.
            for (TextureID texture : m_Textures)
                TextureIdMap::RemoveTexture(texture);
            // The global pointer is cleared before the delete, so it doesn't point at a dead
            // device while the destructor runs.
            SetGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // Runs one request and returns the calls made during it alone. The list is returned by
        // value, so a test can hold the results of several requests side by side although each new
        // request clears the shared one.
        template<class F> std::vector<std::string> CallsOf(F request)
        {
            Calls().clear();
            request();
            return Calls();
        }

        // Compares the whole entry. A call whose first argument is not an integer is recorded by
        // its bare name, so it must be looked up that way, as "Color4f" is.
        static bool Has(const std::vector<std::string>& calls, const std::string& call)
        {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        }

        // Counts entries that begin with the prefix, so a short prefix takes in longer names too:
        // "Enable" also counts "EnableClientState", and "MapBuffer" also counts "MapBufferRange".
        static size_t CountOf(const std::vector<std::string>& calls, const std::string& prefix)
        {
            return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
        }

        // A texture the counting GL "made": its name is registered by hand.
        TextureID Texture(intptr_t name)
        {
            // The id is what callers of the device use, and the name is what GL would have
            // returned. Registering the pair makes the device treat the texture as one that
            // already exists, which decides between updating a level and specifying it whole.
            TextureID texture = m_Device->CreateTextureID();
            TextureIdMap::UpdateTexture(texture, name);
            // Remembered so that TearDown can take the entry out of the map again.
            m_Textures.push_back(texture);
            return texture;
        }

        // Rendering moves to the screen first, so no destroyed surface is the target.
        void Destroy(std::initializer_list<RenderSurfaceHandle*> surfaces)
        {
            // The list holds pointers because the elements of an initializer list are const
            // copies, while destroying a surface works on the caller's own handle.
            GfxRenderTargetSetup screen;
            screen.colorCount = 1;
            screen.color[0] = RenderSurfaceHandle(m_Device->GetBackBufferColorSurface());
            screen.depth = RenderSurfaceHandle(m_Device->GetBackBufferDepthSurface());
            m_Device->SetRenderTargets(screen);
            for (RenderSurfaceHandle* surface : surfaces)
                m_Device->DestroyRenderSurface(*surface);
        }

        // Declared first, so it is built before the other members and destroyed after them. The
        // previous table comes back only when nothing of the fixture is left to call GL.
        counting_gl::Scope m_GL;
        GraphicsCaps m_SavedCaps;
        GfxDeviceGL* m_Device = nullptr;
        std::vector<TextureID> m_Textures;
    };
}

// ---------------------------------------------------------------------------
// Buffers and vertex input

TEST_F(GfxDeviceGLCallsTest, UpdatingABufferOfTheSameModeAndSizeRewritesItInPlace)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    const uint8_t data[16] = {};
    // The first update has no storage to reuse, so it must create the data store with
    // BufferDataARB.
    EXPECT_TRUE(Has(CallsOf([&] { m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, 16, data, 0); }),
                    Call("BufferDataARB", GL_ARRAY_BUFFER_ARB)));
    // The counting GL gives no name: the buffer stays without storage, so the same update
    // makes a buffer again, never a mapping of nothing.
    const std::vector<std::string> again = CallsOf([&] { m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelInternal, 16, data, 0); });
    // The prefix covers MapBufferRange and any other entry that starts the same way.
    EXPECT_EQ(CountOf(again, "MapBuffer"), 0u);
    // Plants the name that a real GL would have given. Mode and size already match, so from here
    // on the same update can take the in-place path.
    static_cast<VertexBufferGL*>(buffer)->m_GLName = 5;
    // In place means mapping the existing store and writing into it, not making a new one. The
    // label differs from the one passed last time, so the check on m_Label shows that this path
    // records the new label as well.
    const std::vector<std::string> inPlace = CallsOf([&] { m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, 16, data, 0); });
    EXPECT_EQ(CountOf(inPlace, "BufferDataARB"), 0u);
    EXPECT_TRUE(Has(inPlace, Call("MapBufferRange", GL_ARRAY_BUFFER_ARB)));
    EXPECT_EQ(buffer->m_Label, kGfxBufferLabelDefault);
    // Name 5 was planted and not made by GL, so the buffer goes back to having no name before it
    // is deleted.
    static_cast<VertexBufferGL*>(buffer)->m_GLName = 0;
    m_Device->DeleteVertexBuffer(buffer);
}

// A dynamic vertex buffer lives in system memory, so its growth, its mappings and its contents can
// be checked directly on m_SystemCopy without a single GL call.
TEST_F(GfxDeviceGLCallsTest, ASystemMemoryBufferKeepsItsBytesWhenItGrows)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    const uint8_t data[4] = { 1, 2, 3, 4 };
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamicVBO, kGfxBufferLabelDefault, 4, data, 0);
    // Growing from 4 to 8 bytes with null data is a plain resize: there is nothing to copy in, and
    // the old contents must survive it.
    EXPECT_TRUE(CallsOf([&] { m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamicVBO, kGfxBufferLabelDefault, 8, nullptr, 0); }).empty())
        << "no GL buffer for the dynamic vertex buffer's mode";
    const VertexBufferGL& gl = *static_cast<VertexBufferGL*>(buffer);
    ASSERT_EQ(gl.m_SystemCopy.size(), 8u);
    // The first four bytes are those of the earlier update, and the 8 - 4 = 4 new ones are zero.
    const uint8_t expected[8] = { 1, 2, 3, 4, 0, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(gl.m_SystemCopy.data(), expected, 8), 0);

    // Size 0 maps the whole buffer; a second map ends the first.
    uint8_t* whole = static_cast<uint8_t*>(m_Device->BeginWriteVertices(buffer, 0, 0));
    EXPECT_EQ(whole, gl.m_SystemCopy.data());
    EXPECT_EQ(gl.m_MappedSize, 8u);
    // Mapped with no end call for the first mapping. The pointer is the start of the copy plus the
    // offset of 4, and the recorded range is replaced, not merged with the old one of 8 bytes.
    uint8_t* part = static_cast<uint8_t*>(m_Device->BeginWriteVertices(buffer, 4, 2));
    EXPECT_EQ(part, gl.m_SystemCopy.data() + 4);
    EXPECT_EQ(gl.m_MappedOffset, 4u);
    EXPECT_EQ(gl.m_MappedSize, 2u);
    m_Device->EndWriteVertices(buffer, 2);
    // A mapped size of 0 is the mark of a buffer that is not mapped.
    EXPECT_EQ(gl.m_MappedSize, 0u);
    m_Device->DeleteVertexBuffer(buffer);
}

// An index buffer that was created but not updated has neither a GL name nor a system copy. Both
// ends of a write must notice it: the begin returns null, and the end does nothing but log.
TEST_F(GfxDeviceGLCallsTest, ABufferWithoutStorageSaysSoAndMapsToNothing)
{
    IndexBuffer* buffer = m_Device->CreateIndexBuffer();
    TestLogCapture log;
    EXPECT_EQ(m_Device->BeginWriteIndices(buffer, 0, 0), nullptr);
    m_Device->EndWriteIndices(buffer, 0);
    // One line from each call, in call order. The two texts differ in their prefix, so they show
    // which of the two calls spoke.
    const std::vector<std::string> lines = log.ConsoleLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GL: attempt to use null buffer\n");
    EXPECT_EQ(lines[1], "OPENGL: attempt to use null buffer\n");
    m_Device->DeleteIndexBuffer(buffer);
}

// GL itself falls back to binding 0 when the bound buffer is deleted, and the mirror must follow.
// If it still held 7, a later buffer that GL gave the name 7 again would be taken for bound and
// its bind would be skipped.
TEST_F(GfxDeviceGLCallsTest, DeletingTheBoundBufferForgetsTheBinding)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    static_cast<VertexBufferGL*>(buffer)->m_GLName = 7;
    // Binds through the mirror and not through the table, so the mirror holds 7 when the delete
    // comes.
    BindArrayBuffer(m_Device->GetState(), 7);
    m_Device->DeleteVertexBuffer(buffer);
    EXPECT_TRUE(CallsOf([&] { BindArrayBuffer(m_Device->GetState(), 0); }).empty()) << "GL already binds 0";
    // The other half of the check: 7 must count as unbound, so binding it sends exactly one call.
    EXPECT_EQ(CallsOf([&] { BindArrayBuffer(m_Device->GetState(), 7); }), (std::vector<std::string>{ Call("BindBufferARB", GL_ARRAY_BUFFER_ARB) }));
}

// Draws one mesh three times. The first draw sets up the arrays, the second must find everything
// in the mirror, and the third needs fewer channels than are enabled.
TEST_F(GfxDeviceGLCallsTest, RepeatedDrawsOfOneMeshSetNoPointerAgain)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    // Four vertices of 20 bytes: three floats of position at offset 0 take 12 bytes, and two
    // floats of texture coordinate at offset 12 take 8.
    std::vector<uint8_t> vertices(4 * 20, 0);
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamicVBO, kGfxBufferLabelDefault, vertices.size(), vertices.data(), 0);
    VertexChannelsInfo info = {};
    info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
    info.channels[kShaderChannelTexCoord0] = ChannelInfo{ 0, 12, kChannelFormatFloat, 2 };
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(info);
    // Equal layouts give the same declaration object, so declarations can be compared by pointer.
    EXPECT_EQ(declaration, m_Device->GetVertexDeclaration(info));
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    // Asks for a colour that the layout above lacks, to provoke the constant that stands in for
    // the missing array.
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 20;
    DrawBuffersRange range;
    range.vertexCount = 3;

    // The number recorded with each pointer call is its component count, the first argument: 3 for
    // positions and 2 for coordinates.
    const std::vector<std::string> first = CallsOf([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels); });
    EXPECT_TRUE(Has(first, "VertexPointer 3"));
    EXPECT_TRUE(Has(first, "TexCoordPointer 2"));
    EXPECT_TRUE(Has(first, Call("EnableClientState", GL_VERTEX_ARRAY)));
    // The layout has no colour: a constant white stands in and the array stays off.
    EXPECT_TRUE(Has(first, "Color4f"));
    EXPECT_FALSE(Has(first, Call("EnableClientState", GL_COLOR_ARRAY)));

    const std::vector<std::string> second = CallsOf([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels); });
    // The three counts are added, so one pointer or enable sent again fails the check. The draw
    // call itself must still be made, as the next check shows.
    EXPECT_EQ(CountOf(second, "VertexPointer") + CountOf(second, "TexCoordPointer") + CountOf(second, "EnableClientState"), 0u);
    EXPECT_TRUE(Has(second, Call("DrawArrays", GL_TRIANGLES)));

    // A draw that needs only positions turns the coordinate array off.
    ChannelAssigns positions;
    positions.Bind(kShaderChannelVertex, kVertexCompVertex);
    // The coordinate array is still enabled from the earlier draws. Left on, GL would go on
    // fetching from it for a draw that doesn't ask for it.
    const std::vector<std::string> third = CallsOf([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, positions); });
    EXPECT_TRUE(Has(third, Call("DisableClientState", GL_TEXTURE_COORD_ARRAY)));
    m_Device->DeleteVertexBuffer(buffer);
}

// Checks the count of whole primitives for a number of elements, with leftovers and with runs too
// short for one primitive.
TEST_F(GfxDeviceGLCallsTest, PrimitiveCountsFollowTheTopology)
{
    struct Case { int topology; int elements; int primitives; };
    // Lists divide and drop the rest: 7 / 3 gives 2 triangles and 5 / 2 gives 2 lines. Strips lose
    // their lead-in: 5 - 2 = 3 triangles and 4 - 1 = 3 lines, with 2 and 1 elements giving 0 and
    // not a negative count. A topology that isn't known, such as 9, gives 0.
    const Case kCases[] = {
        { kPrimitiveTriangles, 7, 2 }, { kPrimitiveTriangleStrip, 2, 0 }, { kPrimitiveTriangleStrip, 5, 3 }, { kPrimitiveQuads, 8, 2 },
        { kPrimitiveLines, 5, 2 }, { kPrimitiveLineStrip, 1, 0 }, { kPrimitiveLineStrip, 4, 3 }, { kPrimitivePoints, 3, 3 }, { 9, 30, 0 },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PrimitiveCountGL(c.topology, c.elements), c.primitives) << c.topology << " " << c.elements;
}

// ---------------------------------------------------------------------------
// Textures

TEST_F(GfxDeviceGLCallsTest, BindingATextureEnablesItsTargetOnlyForTheFixedFunctionPipeline)
{
    const TextureID cube = Texture(21);
    // The unit's target is unknown after invalidation: every other target goes off first.
    const std::vector<std::string> unknown = CallsOf([&] { m_Device->SetTexture(kShaderFragment, 1, 1, cube, static_cast<TextureDimension>(4), INFINITY); });
    // The whole list is compared, so the order counts too. The unit must be made active first,
    // because the enables and the bind after it act on the active unit.
    EXPECT_EQ(unknown, (std::vector<std::string>{ Call("ActiveTextureARB", GL_TEXTURE1_ARB), Call("Disable", GL_TEXTURE_1D), Call("Disable", GL_TEXTURE_2D),
                                                  Call("Disable", GL_TEXTURE_3D), Call("Enable", GL_TEXTURE_CUBE_MAP), Call("BindTexture", GL_TEXTURE_CUBE_MAP) }))
        << "an infinite bias changes neither bias nor comparison";
    // The same request again is spared completely, the choice of the active unit included.
    EXPECT_TRUE(CallsOf([&] { m_Device->SetTexture(kShaderFragment, 1, 1, cube, static_cast<TextureDimension>(4), INFINITY); }).empty());

    const TextureID flat = Texture(22);
    // Written straight into the mirror, so the device behaves as if a program were bound, without
    // one having to be made. Texture target enables belong to the fixed-function pipeline, and a
    // program ignores them.
    m_Device->GetState().shaderEnabledImpl = 6;
    // A finite bias is sent, through the filter control environment of the unit, unlike the
    // infinite one above.
    const std::vector<std::string> withProgram = CallsOf([&] { m_Device->SetTexture(kShaderFragment, 1, 1, flat, static_cast<TextureDimension>(2), 0.5f); });
    EXPECT_EQ(CountOf(withProgram, "Enable") + CountOf(withProgram, "Disable"), 0u);
    EXPECT_TRUE(Has(withProgram, Call("TexEnvf", GL_TEXTURE_FILTER_CONTROL)));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetTexture(kShaderFragment, 1, 1, TextureID(999), static_cast<TextureDimension>(2), 0.0f); }).empty())
        << "an unknown texture binds nothing";
}

// Two bias values are signals and not biases: -1337 turns the depth comparison of the texture off,
// and 1337 turns it on.
TEST_F(GfxDeviceGLCallsTest, TheShadowBiasValuesSwitchTheDepthComparison)
{
    const TextureID shadow = Texture(23);
    struct Case { float bias; int mode; };
    const Case kCases[] = { { -1337.0f, GL_NONE }, { 1337.0f, GL_COMPARE_R_TO_TEXTURE } };
    for (const Case& c : kCases)
    {
        // Stays at -1, which is neither of the expected modes, when no comparison mode reaches GL.
        int sent = -1;
        // The recorder keeps only the first argument, the target, so this fake writes down the
        // value as well, in a form of its own.
        m_GL.Table().TexParameteri = [](GLenum, GLenum name, GLint value) {
            if (name == GL_TEXTURE_COMPARE_MODE)
                Calls().push_back("compare " + std::to_string(value));
        };
        m_Device->SetTexture(kShaderFragment, 0, 0, shadow, static_cast<TextureDimension>(2), c.bias);
        // Calls isn't cleared between the two cases, so in the second one the entry of the first
        // still stands in front. The loop runs to the end and keeps the last match, which is the
        // newest. The prefix "compare " is 8 characters long, hence the 8 below.
        for (const std::string& call : Calls())
            if (call.rfind("compare ", 0) == 0)
                sent = std::stoi(call.substr(8));
        EXPECT_EQ(sent, c.mode) << c.bias;
    }
}

// The magnification filter depends on the filter mode alone. The minification filter also needs to
// know whether there are mipmaps, because a mipmap filter on a texture without them makes it
// incomplete in GL.
TEST_F(GfxDeviceGLCallsTest, FilterModesFollowTheMipmaps)
{
    // Static, because a lambda that is stored as a plain function pointer cannot capture a local.
    // The same holds for the other static records in these tests.
    static std::vector<std::pair<int, int>> s_Params;
    m_GL.Table().TexParameteri = [](GLenum, GLenum name, GLint value) { s_Params.push_back({ static_cast<int>(name), value }); };
    const TextureID texture = Texture(24);
    struct Case { int filter; bool mips; int mag; int min; };
    // Mode 2 blends between levels when there are mipmaps and falls back to plain linear without
    // them. Mode 0 stays on nearest both within a level and between levels.
    const Case kCases[] = {
        { 2, false, GL_LINEAR, GL_LINEAR }, { 2, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR }, { 0, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST },
        { 1, false, GL_LINEAR, GL_LINEAR }, { 0, false, GL_NEAREST, GL_NEAREST },
    };
    for (const Case& c : kCases)
    {
        // The record outlives each case, and the lookup below takes the first match, so old
        // entries would hide the new ones.
        s_Params.clear();
        m_Device->SetTextureParams(texture, static_cast<TextureDimension>(2), static_cast<TextureFilterMode>(c.filter),
                                   static_cast<TextureWrapMode>(0), 1, c.mips, kTexColorSpaceLinear);
        // Gives the value sent for a parameter, or -1 if it wasn't sent.
        auto value = [](int name) {
            for (const auto& p : s_Params)
                if (p.first == name)
                    return p.second;
            return -1;
        };
        EXPECT_EQ(value(GL_TEXTURE_MAG_FILTER), c.mag) << c.filter << c.mips;
        EXPECT_EQ(value(GL_TEXTURE_MIN_FILTER), c.min) << c.filter << c.mips;
        EXPECT_EQ(value(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(value(GL_TEXTURE_WRAP_R), -1) << "2D textures have no R wrap";
    }
}

// Four fakes note each upload of a level in one list, so the test sees which path a block format
// took: compressed or decoded, and whole level or update in place.
TEST_F(GfxDeviceGLCallsTest, BlockFormatsAreDecodedWhereGLCannotSampleThem)
{
    ExpectLogged provoked1(LogType_Error, "Incorrect texture dimension!");
    // A level specified whole has full set, and an update in place has it clear. The uncompressed
    // update names no internal format, so its fake stores -1.
    struct Upload { int level; int internal; bool compressed; bool full; };
    static std::vector<Upload> s_Uploads;
    m_GL.Table().TexImage2D = [](GLenum, GLint level, GLint internal, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {
        s_Uploads.push_back({ level, internal, false, true });
    };
    m_GL.Table().TexSubImage2D = [](GLenum, GLint level, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {
        s_Uploads.push_back({ level, -1, false, false });
    };
    m_GL.Table().CompressedTexImage2DARB = [](GLenum, GLint level, GLenum internal, GLsizei, GLsizei, GLint, GLsizei, const void*) {
        s_Uploads.push_back({ level, static_cast<int>(internal), true, true });
    };
    m_GL.Table().CompressedTexSubImage2DARB = [](GLenum, GLint level, GLint, GLint, GLsizei, GLsizei, GLenum internal, GLsizei, const void*) {
        s_Uploads.push_back({ level, static_cast<int>(internal), true, false });
    };
    // 256 zero bytes serve as the source of each upload. A DXT5 block takes 16 of them, and the
    // DXT1 chain below takes 3 x 8 = 24, as even the 2 x 2 and 1 x 1 levels fill a whole block.
    std::vector<uint8_t> dxt(8 * 16 * 2, 0);

    // Xbox-kind sRGB: a DXT5 level is decoded and uploaded as sRGB RGBA32.
    gGraphicsCaps.gl.hasS3TCCompression = true;
    s_Uploads.clear();
    // The id is new and has no GL name behind it, so its level is specified whole and not updated.
    m_Device->UploadTexture2D(m_Device->CreateTextureID(), static_cast<TextureDimension>(2), dxt.data(), static_cast<int>(dxt.size()), 4, 4, kTexFormatDXT5, 1, 0,
                              static_cast<TextureUsageMode>(0), kTexColorSpaceSRGBXenon);
    ASSERT_EQ(s_Uploads.size(), 1u);
    EXPECT_FALSE(s_Uploads[0].compressed);
    // The decoded texels must keep their colour space. With plain GL_RGBA8 the sampler would no
    // longer convert them to linear.
    EXPECT_EQ(s_Uploads[0].internal, GL_SRGB8_ALPHA8);

    // An update in place of a DXT1 chain: the 2 x 2 and 1 x 1 levels are specified whole.
    s_Uploads.clear();
    // Texture registers a name, so the device takes the texture to exist already. That is what
    // selects the update in place for level 0.
    m_Device->UploadTexture2D(Texture(31), static_cast<TextureDimension>(2), dxt.data(), static_cast<int>(dxt.size()), 4, 4, kTexFormatDXT1, 3, 0,
                              static_cast<TextureUsageMode>(0), kTexColorSpaceLinear);
    ASSERT_EQ(s_Uploads.size(), 3u);
    EXPECT_TRUE(s_Uploads[0].compressed && !s_Uploads[0].full) << "the texture existed: level 0 is updated";
    EXPECT_TRUE(s_Uploads[1].compressed && s_Uploads[1].full);
    EXPECT_TRUE(s_Uploads[2].compressed && s_Uploads[2].full);

    // Without the extension DXT is decoded too; a wrong dimension uploads nothing.
    gGraphicsCaps.gl.hasS3TCCompression = false;
    s_Uploads.clear();
    m_Device->UploadTexture2D(m_Device->CreateTextureID(), static_cast<TextureDimension>(2), dxt.data(), static_cast<int>(dxt.size()), 4, 4, kTexFormatDXT1, 1, 2,
                              static_cast<TextureUsageMode>(0), kTexColorSpaceLinear);
    ASSERT_EQ(s_Uploads.size(), 1u);
    // The texture is linear here, so the decoded level gets the plain format and not the sRGB one
    // of the first upload.
    EXPECT_EQ(s_Uploads[0].internal, GL_RGBA8);
    // Captures from here on, so the list compared below holds only what the upload with the wrong
    // dimension logs.
    TestLogCapture log;
    s_Uploads.clear();
    m_Device->UploadTexture2D(Texture(33), static_cast<TextureDimension>(3), dxt.data(), 16, 4, 4, kTexFormatRGBA32, 1, 0,
                              static_cast<TextureUsageMode>(0), kTexColorSpaceLinear);
    EXPECT_TRUE(s_Uploads.empty());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Incorrect texture dimension!" }));
}

// Pages of a sparse texture are committed tile by tile, so width and height must be multiples of
// the tile size that the driver reports. A refused texture is told by a tile size of 1 x 1 and one
// logged error.
TEST_F(GfxDeviceGLCallsTest, SparseTexturesMustBeWholeTiles)
{
    ExpectLogged provoked1(LogType_Error, "Sparse textures on OpenGL can't use Alpha8 format");
    // Holds only the beginning of the message. The table below has the full text, which goes on
    // with the size asked for.
    ExpectLogged provoked2(LogType_Error, "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128;");
    // Answers 128 to whatever is asked, so both sides of the tile come out as 128.
    m_GL.Table().GetInternalformativ = [](GLenum, GLenum, GLenum name, GLsizei, GLint* value) { *value = 128; (void)name; };
    m_GL.Table().TexStorage2D = [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) {};
    m_GL.Table().TexPageCommitmentARB = [](GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {};
    struct Case { int width; int height; int format; int tile; const char* message; };
    // 256 is 2 x 128 and passes. 200 leaves a rest of 72 and is refused although the height fits.
    // Alpha8 is refused for its format, at a size that would pass.
    const Case kCases[] = {
        { 256, 256, kTexFormatRGBA32, 128, nullptr },
        { 200, 256, kTexFormatRGBA32, 1, "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create texture of size 200x256" },
        { 256, 256, kTexFormatAlpha8, 1, "Sparse textures on OpenGL can't use Alpha8 format" },
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        const GfxDevice::SparseTextureInfo info = m_Device->CreateSparseTexture(Texture(40 + c.width), c.width, c.height, c.format, 1, kTexColorSpaceLinear);
        EXPECT_EQ(info.tileWidth, c.tile) << c.width;
        EXPECT_EQ(info.tileHeight, c.tile) << c.width;
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{ c.message } : std::vector<std::string>{}) << c.width;
    }
    DestroySparseTexturesGL();
}

// Each pixel's four floats turn by one place, in the same memory: alpha moves from the end to the
// front, so 1, 2, 3, 4 becomes 4, 1, 2, 3. The size is given in bytes, here 32 for two pixels.
TEST_F(GfxDeviceGLCallsTest, FloatReadbackComesBackInARGBOrder)
{
    float pixels[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    SwizzleRGBAToARGBFloat(pixels, sizeof(pixels));
    const float expected[8] = { 4, 1, 2, 3, 8, 5, 6, 7 };
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof(pixels)), 0);
}

// GL may hand out the name of a deleted texture again. A unit whose mirror still held it would
// then skip the bind of the new texture, so the delete must reset the unit.
TEST_F(GfxDeviceGLCallsTest, DeletingATextureForgetsItOnEveryUnit)
{
    const TextureID texture = Texture(50);
    m_Device->SetTexture(kShaderFragment, 2, 2, texture, static_cast<TextureDimension>(2), INFINITY);
    // The mirror holds the GL name, 50, and not the TextureID.
    EXPECT_EQ(m_Device->GetState().textures[2].texID, 50);
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(m_Device->GetState().textures[2].texID, -1);
    // The id must lose its name as well, so a later use of it finds no texture.
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(texture), 0);
}

// ---------------------------------------------------------------------------
// Programs

TEST_F(GfxDeviceGLCallsTest, TheStageDefineGoesAfterTheVersionLine)
{
    // GLSL lets only comments and white space stand before the version line, so the define can't
    // simply go first. A source without a version line does get it at the very front, and a
    // comment ahead of the version line is stepped over.
    struct Case { const char* source; const char* expected; };
    const Case kCases[] = {
        { "#version 120\nvoid main(){}", "#version 120\n#define VERTEX\nvoid main(){}" },
        { "void main(){}", "#define VERTEX\nvoid main(){}" },
        { "// lead\n#version 110\nx", "// lead\n#version 110\n#define VERTEX\nx" },
        { "#version 120", "#version 120#define VERTEX\n" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(InsertStageDefineGLSL(c.source, "#define VERTEX\n"), c.expected) << c.source;
}

// A uniform's value belongs to its program in GL, so the last sent values are kept in a cache for
// each program and compared before a call is made.
TEST_F(GfxDeviceGLCallsTest, TheUniformCacheSendsOnlyChangedValues)
{
    GpuProgramParameters params;
    // Declares a four-column float vector at index 3, the index that the calls below use and that
    // the cache must have room for.
    params.AddVectorParam(3, kShaderParamFloat, 4, "_Color", -1, nullptr);
    UniformCache first, second;
    first.Resize(params, -1, -1);
    second.Resize(params, -1, -1);
    EXPECT_GE(first.GetFloatCount(), 16u + 4 * 3);
    const float color[4] = { 1, 0.5f, 0.25f, 1 };
    // The column count picks the entry: four columns go through Uniform4fvARB. The first value
    // counts as changed, although nothing was sent before.
    EXPECT_EQ(CallsOf([&] { SetVectorUniformGL(&first, kShaderParamFloat, 3, color, 4); }), (std::vector<std::string>{ "Uniform4fvARB 3" }));
    EXPECT_TRUE(CallsOf([&] { SetVectorUniformGL(&first, kShaderParamFloat, 3, color, 4); }).empty());
    // The first cache already holds this colour, but that says nothing about the second program,
    // so the value must go out again.
    EXPECT_EQ(CallsOf([&] { SetVectorUniformGL(&second, kShaderParamFloat, 3, color, 4); }).size(), 1u) << "each program keeps its own cache";
    EXPECT_EQ(CallsOf([&] { SetVectorUniformGL(nullptr, kShaderParamFloat, 3, color, 4); }).size(), 1u) << "no cache: always sent";
    EXPECT_TRUE(CallsOf([&] { SetVectorUniformGL(&first, kShaderParamFloat, 3, color, 5); }).empty()) << "five columns are nothing";
}

// Parameters arrive as floats whatever their type, and are cut toward zero for GL's integer
// entries. A bool goes the same way, so 0.7 arrives as 0 and not as true.
TEST_F(GfxDeviceGLCallsTest, IntegerAndBoolUniformsTruncate)
{
    // It isn't reset between cases. Each expected value differs from the one before it, starting
    // from -1, so a call that wasn't made still shows.
    static GLint s_Sent = -1;
    m_GL.Table().Uniform1ivARB = [](GLint, GLsizei, const GLint* v) { s_Sent = v[0]; };
    struct Case { ShaderParamType type; float value; int sent; };
    const Case kCases[] = { { kShaderParamBool, 0.7f, 0 }, { kShaderParamInt, 2.9f, 2 }, { kShaderParamInt, -1.5f, -1 } };
    for (const Case& c : kCases)
    {
        const float values[4] = { c.value, 0, 0, 0 };
        // No cache is passed, so each value is sent without being compared to an earlier one.
        SetVectorUniformGL(nullptr, c.type, 1, values, 1);
        EXPECT_EQ(s_Sent, c.sent) << c.value;
    }
}

// On a new device the mirror doesn't yet say that no program is bound, so the first request sends
// the unbind. The second finds it recorded and is silent.
TEST_F(GfxDeviceGLCallsTest, WithoutAProgramTheBoundOneIsUnboundOnce)
{
    // One null for each shader type means that no stage has a program, which is how a return to
    // fixed function is asked for.
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    EXPECT_TRUE(Has(CallsOf([&] { m_Device->SetShadersThreadable(none, params, buffers); }), Call("UseProgramObjectARB", 0)));
    EXPECT_TRUE(CallsOf([&] { m_Device->SetShadersThreadable(none, params, buffers); }).empty());
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
}

// ---------------------------------------------------------------------------
// Render surfaces

namespace
{
    // Builds a target setup from a list of colours, which must not be longer than the setup's
    // colour array. Left at its default of -1, the face means that none was chosen.
    GfxRenderTargetSetup Targets(std::initializer_list<RenderSurfaceHandle> colors, RenderSurfaceHandle depth, int face = -1)
    {
        GfxRenderTargetSetup setup;
        for (RenderSurfaceHandle color : colors)
            setup.color[setup.colorCount++] = color;
        setup.depth = depth;
        setup.cubemapFace = face;
        return setup;
    }
}

// Setting targets is compared with the active ones first. When they are equal, neither GL nor the
// frame's statistics may notice the request.
TEST_F(GfxDeviceGLCallsTest, TheSameTargetsTwiceMakeNoCallAndNoCount)
{
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(Texture(60), 8, 8, 1, 0, static_cast<TextureDimension>(2),
                                                                   static_cast<RenderTextureFormat>(0), 0);
    ASSERT_TRUE(color.IsValid());
    // Starts the count anew, so the 1 expected below comes from the first of the two requests
    // alone.
    m_Device->BeginFrameStats();
    const GfxRenderTargetSetup setup = Targets({ color }, RenderSurfaceHandle());
    EXPECT_FALSE(CallsOf([&] { m_Device->SetRenderTargets(setup); }).empty());
    EXPECT_TRUE(CallsOf([&] { m_Device->SetRenderTargets(setup); }).empty());
    EXPECT_EQ(m_Device->GetFrameStats().GetStateStats().renderTexture, 1);
    Destroy({ &color });
}

// Follows what is attached for several kinds of target: more colours than draw buffers, the faces
// of a cube map, and a surface that has nothing to attach.
TEST_F(GfxDeviceGLCallsTest, AttachmentsFollowTheSurfaces)
{
    RenderSurfaceHandle a = m_Device->CreateRenderColorSurface(Texture(61), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    RenderSurfaceHandle b = m_Device->CreateRenderColorSurface(Texture(62), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    RenderSurfaceHandle c = m_Device->CreateRenderColorSurface(Texture(63), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    RenderSurfaceHandle cube = m_Device->CreateRenderColorSurface(Texture(64), 8, 8, 1, 0, static_cast<TextureDimension>(4), static_cast<RenderTextureFormat>(0), 0);
    // Made without a texture, and the counting GL gives no renderbuffer name, so the surface is
    // valid to pass but holds no storage.
    RenderSurfaceHandle empty = m_Device->CreateRenderColorSurface(TextureID(), 8, 8, 0, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);

    // One draw buffer: three targets draw only into the first.
    const std::vector<std::string> three = CallsOf([&] { m_Device->SetRenderTargets(Targets({ a, b, c }, RenderSurfaceHandle())); });
    // DrawBuffersARB is meant for several buffers. With maxMRTs at 1 the single-buffer call must
    // be used.
    EXPECT_EQ(CountOf(three, "DrawBuffersARB"), 0u);
    EXPECT_TRUE(Has(three, Call("DrawBuffer", GL_COLOR_ATTACHMENT0_EXT)));

    static std::vector<int> s_Targets;
    // Notes only real attachments to the first colour point. Calls with name 0 detach, and they
    // would spoil the count of one for each case.
    m_GL.Table().FramebufferTexture2DEXT = [](GLenum, GLenum attachment, GLenum target, GLuint name, GLint) {
        if (attachment == GL_COLOR_ATTACHMENT0_EXT && name != 0)
            s_Targets.push_back(static_cast<int>(target));
    };
    struct Case { int face; int target; };
    // The faces follow GL's order of +X, -X, +Y, -Y, +Z, -Z, so face 2 is +Y. A face outside the
    // range is clamped: -1 becomes 0, which is +X, and 7 becomes 5, which is -Z.
    const Case kCases[] = { { -1, GL_TEXTURE_CUBE_MAP_POSITIVE_X }, { 2, GL_TEXTURE_CUBE_MAP_POSITIVE_Y }, { 7, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z } };
    for (const Case& k : kCases)
    {
        s_Targets.clear();
        // The surface is the same in all three requests and only the face changes, which must be
        // enough to count as a new target.
        m_Device->SetRenderTargets(Targets({ cube }, RenderSurfaceHandle(), k.face));
        ASSERT_EQ(s_Targets.size(), 1u) << k.face;
        EXPECT_EQ(s_Targets[0], k.target) << k.face;
    }

    const std::vector<std::string> none = CallsOf([&] { m_Device->SetRenderTargets(Targets({ empty }, RenderSurfaceHandle())); });
    // With no colour attached, both reading and drawing must be set to none, since GL calls a
    // framebuffer incomplete when its draw or read buffer names an empty attachment.
    EXPECT_TRUE(Has(none, Call("ReadBuffer", GL_NONE)));
    EXPECT_TRUE(Has(none, Call("DrawBuffer", GL_NONE)));
    Destroy({ &a, &b, &c, &cube, &empty });
}

// Here the depth surface has both a texture and a renderbuffer. With the capability marked as
// buggy, the renderbuffer must be attached, to the depth and the stencil point alike, and the
// texture left alone.
TEST_F(GfxDeviceGLCallsTest, ABuggyPackedDepthStencilIsAttachedAsARenderbuffer)
{
    gGraphicsCaps.gl.hasPackedDepthStencil = true;
    gGraphicsCaps.gl.buggyPackedDepthStencil = true;
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(Texture(65), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(Texture(66), 8, 8, 1, static_cast<TextureDimension>(2), static_cast<DepthBufferFormat>(2), 0);
    // The counting GL made no renderbuffer, so a name is planted, as it is for the buffers above.
    static_cast<RenderSurfaceGL*>(depth.object)->renderBuffer = 9;
    static std::vector<std::string> s_Attached;
    s_Attached.clear();
    m_GL.Table().FramebufferRenderbufferEXT = [](GLenum, GLenum attachment, GLenum, GLuint name) {
        s_Attached.push_back("renderbuffer " + std::to_string(attachment) + " " + std::to_string(name));
    };
    m_GL.Table().FramebufferTexture2DEXT = [](GLenum, GLenum attachment, GLenum, GLuint name, GLint) {
        // Depth or stencil attached as a texture would appear in the same list and make the
        // comparison fail. The colour attachment is of no interest here.
        if (attachment != GL_COLOR_ATTACHMENT0_EXT)
            s_Attached.push_back("texture " + std::to_string(attachment) + " " + std::to_string(name));
    };
    m_Device->SetRenderTargets(Targets({ color }, depth));
    // The order is checked as well: the old stencil is detached with name 0 first, then the new
    // buffer goes to depth and to stencil.
    EXPECT_EQ(s_Attached, (std::vector<std::string>{ "renderbuffer " + std::to_string(GL_STENCIL_ATTACHMENT_EXT) + " 0",
                                                     "renderbuffer " + std::to_string(GL_DEPTH_ATTACHMENT_EXT) + " 9",
                                                     "renderbuffer " + std::to_string(GL_STENCIL_ATTACHMENT_EXT) + " 9" }));
    // Takes the planted name back, so destroying the surface doesn't release a renderbuffer that
    // GL didn't make.
    static_cast<RenderSurfaceGL*>(depth.object)->renderBuffer = 0;
    Destroy({ &color, &depth });
}

// The smaller levels can be built only when drawing into the top one is over, and the change to
// another target is the moment when that is known.
TEST_F(GfxDeviceGLCallsTest, LeavingAnAutoMipmappedTargetMakesItsMipmapsOnce)
{
    RenderSurfaceHandle mipped = m_Device->CreateRenderColorSurface(Texture(67), 8, 8, 1, 0, static_cast<TextureDimension>(2),
                                                                    static_cast<RenderTextureFormat>(0), 0x80);
    static_cast<RenderSurfaceGL*>(mipped.object)->flags = 0x82;
    RenderSurfaceHandle other = m_Device->CreateRenderColorSurface(Texture(68), 8, 8, 1, 0, static_cast<TextureDimension>(2),
                                                                   static_cast<RenderTextureFormat>(0), 0);
    m_Device->SetRenderTargets(Targets({ mipped }, RenderSurfaceHandle()));
    EXPECT_EQ(CountOf(CallsOf([&] { m_Device->SetRenderTargets(Targets({ other }, RenderSurfaceHandle())); }), "GenerateMipmapEXT"), 1u);
    // Entering the mipmapped target makes none. The target left here is the plain one, which has
    // no levels to fill.
    EXPECT_EQ(CountOf(CallsOf([&] { m_Device->SetRenderTargets(Targets({ mipped }, RenderSurfaceHandle())); }), "GenerateMipmapEXT"), 0u);
    Destroy({ &other, &mipped });
}

// Creation fails with an invalid handle and not with a half-made surface, so callers must check
// IsValid. Nothing needs destroying afterwards.
TEST_F(GfxDeviceGLCallsTest, SurfacesNeedFramebufferObjectsAndASupportedFormat)
{
    gGraphicsCaps.supportsRenderTextureFormat[2] = false;
    EXPECT_FALSE(m_Device->CreateRenderColorSurface(Texture(69), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(2), 0).IsValid());
    // Without framebuffer objects the format no longer matters: format 0 is still marked as
    // supported, yet both colour and depth are refused.
    gGraphicsCaps.hasRenderToTexture = false;
    EXPECT_FALSE(m_Device->CreateRenderColorSurface(Texture(70), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0).IsValid());
    EXPECT_FALSE(m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, static_cast<TextureDimension>(2), static_cast<DepthBufferFormat>(2), 0).IsValid());
}

// A resolve needs colour surfaces on both sides and a source with a renderbuffer to read from.
// Lacking either, it must log one warning and leave out the blit.
TEST_F(GfxDeviceGLCallsTest, ResolvingUnsuitableSurfacesCopiesNothing)
{
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 8, 8, 1, static_cast<TextureDimension>(2), static_cast<DepthBufferFormat>(0), 0);
    RenderSurfaceHandle texture = m_Device->CreateRenderColorSurface(Texture(71), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    struct Case { RenderSurfaceHandle source; RenderSurfaceHandle dest; const char* warning; };
    // The first source is a depth surface. The second is a colour one, but with only a texture
    // behind it, as the counting GL names no renderbuffer.
    const Case kCases[] = { { depth, texture, "RenderTexture: Resolving non-color surfaces." },
                            { texture, texture, "RenderTexture: Resolving NULL buffers." } };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        EXPECT_EQ(CountOf(CallsOf([&] { m_Device->ResolveColorSurface(c.source, c.dest); }), "BlitFramebufferEXT"), 0u);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ c.warning }));
    }
    Destroy({ &depth, &texture });
}

// ---------------------------------------------------------------------------
// Fixed function

namespace
{
    // Replace with argument 0 = texture; scale 1.
    const uint32_t kReplaceTexture = (1u << 24) | (1u << 16);
    // Multiply-add of (texture, previous, constant): a three-argument blend of kind 1.
    const uint32_t kMultiplyAdd = (1u << 24) | (1u << 16) | 0x8000u | (1u << 13) | (2u << 8);
}

// Colour and alpha of a stage are cached apart, so a change in one half must not send the other
// half again.
TEST_F(GfxDeviceGLCallsTest, AStageWhoseColourIsCachedSendsOnlyItsAlpha)
{
    m_GL.Table().TexEnvi = [](GLenum, GLenum name, GLint) { Calls().push_back("env " + std::to_string(name)); };
    // The colour half starts out as already sent. The -1 of the alpha half matches no combiner
    // used here, so alpha must go out.
    int cachedColor = static_cast<int>(kReplaceTexture), cachedAlpha = -1;
    const std::vector<std::string> alphaOnly = CallsOf([&] { ApplyCombinerGL(cachedColor, cachedAlpha, kReplaceTexture, kReplaceTexture); });
    // The environment mode is shared by both halves. A colour that is cached means that the mode
    // was set along with it.
    EXPECT_EQ(CountOf(alphaOnly, "env " + std::to_string(GL_TEXTURE_ENV_MODE)), 0u);
    EXPECT_TRUE(Has(alphaOnly, "env " + std::to_string(GL_COMBINE_ALPHA)));
    EXPECT_FALSE(Has(alphaOnly, "env " + std::to_string(GL_COMBINE_RGB)));
    // The first call wrote both values back through its reference parameters, so now both halves
    // match.
    EXPECT_TRUE(CallsOf([&] { ApplyCombinerGL(cachedColor, cachedAlpha, kReplaceTexture, kReplaceTexture); }).empty());
}

// NV's four-argument add computes source 0 x source 1 + source 2 x source 3. Source 3 is set to
// one minus zero, which is 1, so what is left is texture x constant + previous. With 0.5, 0.5 and
// 0.25 this gives 0.25 + 0.25 = 0.5.
TEST_F(GfxDeviceGLCallsTest, MultiplyAddUsesTheFourArgumentCombinerWithOnlyTheNVExtension)
{
    static std::vector<std::pair<int, int>> s_Env;
    m_GL.Table().TexEnvi = [](GLenum, GLenum name, GLint value) { s_Env.push_back({ static_cast<int>(name), value }); };
    // Returns the first value sent for a name, so it can't see a later change of the same
    // parameter.
    auto value = [](int name) {
        for (const auto& p : s_Env)
            if (p.first == name)
                return p.second;
        return -1;
    };
    gGraphicsCaps.gl.hasTextureEnvCombine4NV = true;
    EXPECT_TRUE(m_Device->IsCombineModeSupported(kMultiplyAdd));
    int color = -1, alpha = -1;
    s_Env.clear();
    ApplyCombinerGL(color, alpha, kMultiplyAdd, kReplaceTexture);
    EXPECT_EQ(s_Env.front(), (std::pair<int, int>(GL_TEXTURE_ENV_MODE, GL_COMBINE)));
    EXPECT_EQ(value(GL_COMBINE_RGB), GL_ADD);
    EXPECT_EQ(value(GL_SOURCE1_RGB), GL_CONSTANT) << "argument 2 is source 1";
    EXPECT_EQ(value(GL_SOURCE2_RGB), GL_PREVIOUS) << "argument 1 is source 2";
    EXPECT_EQ(value(GL_SOURCE3_RGB_NV), GL_ZERO);
    EXPECT_EQ(value(GL_OPERAND3_RGB_NV), GL_ONE_MINUS_SRC_COLOR);
    // The mode is sent more than once: GL_COMBINE comes first, as checked above, and
    // GL_COMBINE4_NV follows. A lookup would stop at the first, so the whole list is searched.
    bool combine4 = false;
    for (const auto& p : s_Env)
        combine4 = combine4 || (p.first == GL_TEXTURE_ENV_MODE && p.second == GL_COMBINE4_NV);
    EXPECT_TRUE(combine4);

    gGraphicsCaps.gl.hasTextureEnvCombine4NV = false;
    // Without the extension nothing stands in for the missing form, so the mode is reported as
    // unsupported and a set of stages that uses it isn't created.
    EXPECT_FALSE(m_Device->IsCombineModeSupported(kMultiplyAdd));
    const TextureCombinerStageGL stage = { kMultiplyAdd, kReplaceTexture, false };
    EXPECT_EQ(TextureCombinersGL::Create(1, &stage), nullptr);
}

// Creating accepts up to as many stages as there are units, here 5 of 8, but applying them uses no
// more than the first four.
TEST_F(GfxDeviceGLCallsTest, FiveStagesUseFourUnitsAndClearTheRest)
{
    const TextureID texture = Texture(80);
    TextureCombinerStageGL stages[5];
    for (TextureCombinerStageGL& stage : stages)
        stage = { kReplaceTexture, kReplaceTexture, false };
    // Marks the second stage as a lightmap. It shows up below as bit 1 of lightmapMatrixUnits, and
    // 1 << 1 is 2.
    stages[1].lightmapStage = true;
    TextureCombinersHandle handle(TextureCombinersGL::Create(5, stages));
    ASSERT_TRUE(handle.IsValid());
    TexEnvData data[5];
    Vector4f st[5];
    ColorRGBAf colors[5];
    for (int i = 0; i < 5; ++i)
    {
        data[i].textureID = texture;
        st[i] = Vector4f(1, 1, 0, 0);
        colors[i] = ColorRGBAf(0, 0, 0, 0);
    }
    m_Device->SetTextureCombinersThreadable(handle, data, st, colors);
    for (int unit = 0; unit < 4; ++unit)
        EXPECT_EQ(m_Device->GetState().textures[unit].texDim, 2) << unit;
    // The remaining units must be switched off, the fifth stage's unit among them. Otherwise a
    // texture left there by an earlier draw would still take part.
    for (int unit = 4; unit < 8; ++unit)
        EXPECT_EQ(m_Device->GetState().textures[unit].texDim, 0) << unit;
    EXPECT_EQ(m_Device->GetState().lightmapMatrixUnits, 2u);
    // The work on the units moves the active one about, so it must end on unit 0.
    EXPECT_EQ(m_Device->GetState().activeTextureUnit, 0);
    m_Device->DeleteTextureCombiners(handle);
    gGraphicsCaps.maxTexUnits = 2;
    EXPECT_EQ(TextureCombinersGL::Create(3, stages), nullptr) << "more stages than units";
}

// Checks how a light's position and cone are turned into GL's terms, and that lights past the
// count go dark.
TEST_F(GfxDeviceGLCallsTest, LightsAreSentTheWayGLWantsThem)
{
    static std::vector<std::pair<int, std::vector<float>>> s_Sent;
    m_GL.Table().Lightfv = [](GLenum, GLenum name, const GLfloat* v) { s_Sent.push_back({ static_cast<int>(name), { v[0], v[1], v[2], v[3] } }); };
    m_GL.Table().Lightf = [](GLenum, GLenum name, GLfloat v) { s_Sent.push_back({ static_cast<int>(name), { v } }); };
    auto sent = [](int name) {
        for (const auto& p : s_Sent)
            if (p.first == name)
                return p.second;
        return std::vector<float>();
    };
    GfxVertexLight light = {};
    // With w at 0 the vector is a direction. GL wants the direction toward the light, so it is
    // sent negated. The zeros may turn into negative zeros on the way, which still compare equal.
    light.position[1] = 1.0f;
    // A negative angle means that there is no cone, and GL spells that as a cutoff of 180 degrees.
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    s_Sent.clear();
    m_Device->SetLight(0, light);
    EXPECT_EQ(sent(GL_POSITION), (std::vector<float>{ 0.0f, -1.0f, 0.0f, 0.0f }));
    EXPECT_EQ(sent(GL_SPOT_CUTOFF), (std::vector<float>{ 180.0f }));

    // Only w changes and the type still says directional, yet the position now goes out without
    // negation. So it is w that decides between a direction and a point.
    light.position[3] = 1.0f;
    light.spotAngle = 60.0f;
    s_Sent.clear();
    m_Device->SetLight(1, light);
    EXPECT_EQ(sent(GL_POSITION), (std::vector<float>{ 0.0f, 1.0f, 0.0f, 1.0f }));
    // The light holds the full angle of the cone while GL takes the angle from its axis, so 60
    // becomes 30.
    EXPECT_EQ(sent(GL_SPOT_CUTOFF), (std::vector<float>{ 30.0f }));
    EXPECT_EQ(sent(GL_SPOT_EXPONENT), (std::vector<float>{ 12.0f }));

    // Lights from the count up go dark and off.
    const std::vector<std::string> calls = CallsOf([&] { m_Device->DisableLights(1); });
    // The argument is the number of lights that stay, so with 1 light 0 is left on and the
    // switching off starts at light 1.
    EXPECT_TRUE(Has(calls, Call("Disable", GL_LIGHT1)));
    EXPECT_FALSE(Has(calls, Call("Disable", GL_LIGHT0)));
    // Shaders read light colours from the built-in parameters and don't see GL's enable, so the
    // colour has to be cleared there as well.
    EXPECT_EQ(m_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0 + 1).x, 0.0f);
}

// With colour material on, GL overwrites the material's ambient and diffuse with the vertex
// colour. What was sent last then says nothing about what GL holds, so those two can't be spared.
TEST_F(GfxDeviceGLCallsTest, MaterialColoursThatColourMaterialOverridesAreSentAgain)
{
    static std::vector<int> s_Sent;
    static float s_Shininess = -1;
    m_GL.Table().Materialfv = [](GLenum, GLenum name, const GLfloat*) { s_Sent.push_back(static_cast<int>(name)); };
    m_GL.Table().Materialf = [](GLenum, GLenum, GLfloat v) { s_Shininess = v; };
    GfxMaterialParams material = {};
    material.shininess = 2.0f;
    m_Device->SetFFLighting(true, false, kColorMatAmbientAndDiffuse);
    s_Sent.clear();
    m_Device->SetFFMaterial(material);
    // GL takes exponents from 0 to 128. A shininess of 2 ends at the upper limit, and the -1
    // further down ends at 0.
    EXPECT_EQ(s_Shininess, 128.0f);
    s_Sent.clear();
    m_Device->SetFFMaterial(material);
    // The same material a second time: what colour material doesn't touch is spared, and ambient
    // and diffuse go out again.
    EXPECT_EQ(s_Sent, (std::vector<int>{ GL_AMBIENT, GL_DIFFUSE }));
    material.shininess = -1.0f;
    m_Device->SetFFMaterial(material);
    EXPECT_EQ(s_Shininess, 0.0f);
    m_Device->SetFFLighting(true, false, kColorMatDisabled);
    s_Sent.clear();
    m_Device->SetFFMaterial(material);
    EXPECT_EQ(s_Sent.size(), 4u) << "leaving colour material forgets the whole material";
}

// Each fog value is compared by itself, so moving one of them costs one call and not a whole set.
TEST_F(GfxDeviceGLCallsTest, FogIsSentOnlyWhereItChanges)
{
    GfxFogParams fog = {};
    fog.mode = kFogLinear;
    fog.start = 1;
    fog.end = 10;
    const std::vector<std::string> first = CallsOf([&] { m_Device->EnableFFFog(fog); });
    EXPECT_TRUE(Has(first, Call("Enable", GL_FOG)));
    fog.end = 20;
    // Only the end moved, from 10 to 20. The mode, the start and the enable are already in the
    // mirror.
    EXPECT_EQ(CallsOf([&] { m_Device->EnableFFFog(fog); }), (std::vector<std::string>{ Call("Fogf", GL_FOG_END) }));
    // Turning fog off sends the density before the disable, and the comparison of whole lists
    // fixes that order.
    EXPECT_EQ(CallsOf([&] { m_Device->DisableFFFog(); }), (std::vector<std::string>{ Call("Fogf", GL_FOG_DENSITY), Call("Disable", GL_FOG) }));
    EXPECT_TRUE(CallsOf([&] { m_Device->DisableFFFog(); }).empty());
}

// A check must log one assertion for an error and nothing when there is none.
TEST_F(GfxDeviceGLCallsTest, GLErrorsAreReportedByName)
{
    ExpectLogged provoked1(LogType_Assert, "Blit: invalid framebuffer operation");
    ExpectLogged provoked2(LogType_Assert, "invalid enum");
    ExpectLogged provoked3(LogType_Assert, "unknown error");
    static GLenum s_Error = GL_NO_ERROR;
    // Unlike a real GL, this fake doesn't clear the error when it is read, so each query in a case
    // gives the same answer. One check must still log just one entry.
    m_GL.Table().GetError = []() { return s_Error; };
    struct Case { GLenum error; const char* prefix; const char* message; };
    // A prefix is set before the name with a colon, and a null one leaves the name alone. A code
    // without a known name is shown in hexadecimal, so it isn't lost.
    const Case kCases[] = {
        { GL_NO_ERROR, "x", nullptr },
        { GL_INVALID_ENUM, nullptr, "invalid enum" },
        { GL_INVALID_FRAMEBUFFER_OPERATION_EXT, "Blit", "Blit: invalid framebuffer operation" },
        { 0x1234, nullptr, "unknown error 0x1234" },
    };
    for (const Case& c : kCases)
    {
        s_Error = c.error;
        TestLogCapture log;
        CheckErrorGL(c.prefix, "File.cpp", 12);
        ASSERT_EQ(log.Entries().size(), c.message != nullptr ? 1u : 0u) << c.error;
        if (c.message == nullptr)
            continue;
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_NE(log.Entries()[0].mode & kLogAssert, 0);
    }
}

// Each request lacks one thing that it needs and must be dropped before the first GL call.
// Half-made calls would leave GL and the mirror at odds.
TEST_F(GfxDeviceGLCallsTest, RequestsWithoutWhatTheyNeedChangeNothing)
{
    struct Case { const char* name; std::function<void()> request; };
    VertexStreamSource stream;
    DrawBuffersRange range;
    range.vertexCount = 3;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    RenderSurfaceHandle none;
    // Not updated after its creation, so it has no storage to draw from.
    IndexBuffer* empty = m_Device->CreateIndexBuffer();
    VertexChannelsInfo info = {};
    info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
    // A valid declaration, so the draw with the empty index buffer can fail for that reason alone.
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(info);
    // The order matters at the end: the last request switches 3D textures off for itself, and the
    // setting stays off until TearDown.
    const Case kCases[] = {
        { "draw without a declaration", [&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels); } },
        { "draw of an index buffer without storage", [&] { m_Device->DrawBuffers(empty, &stream, 1, &range, 1, declaration, channels); } },
        { "texture on a unit beyond the last", [&] { m_Device->SetTexture(kShaderFragment, 40, 40, Texture(90), static_cast<TextureDimension>(2), 0.0f); } },
        { "texture of no dimension", [&] { m_Device->SetTexture(kShaderFragment, 0, 0, Texture(91), static_cast<TextureDimension>(0), 0.0f); } },
        { "destroying no surface", [&] { m_Device->DestroyRenderSurface(none); } },
        { "grabbing into no surface", [&] { m_Device->GrabIntoRenderTexture(none, none, 0, 0, 4, 4); } },
        { "no combiners", [&] { m_Device->SetTextureCombinersThreadable(TextureCombinersHandle(), nullptr, nullptr, nullptr); } },
        { "3D upload without 3D textures", [&] { gGraphicsCaps.has3DTexture = false;
                                                  m_Device->UploadTexture3D(Texture(92), nullptr, 0, 4, 4, 4, kTexFormatRGBA32, 1, 0); } },
    };
    // CallsOf clears the list before each request, so calls can't carry over from one case to the
    // next. The textures made inside some requests are registered by hand and add no calls.
    for (const Case& c : kCases)
        EXPECT_TRUE(CallsOf(c.request).empty()) << c.name;
    m_Device->DeleteIndexBuffer(empty);
}

// An empty source is a legal program that stands for no program at all: nothing is compiled, its
// GL name stays 0, and binding it leaves the stage inactive.
TEST_F(GfxDeviceGLCallsTest, AnEmptyProgramTextIsSupportedAndBindsAsNothing)
{
    CreateGpuProgramOutput output;
    GlslGpuProgram* program = nullptr;
    EXPECT_TRUE(CallsOf([&] { program = static_cast<GlslGpuProgram*>(CreateGlslGpuProgram(std::string(), output)); }).empty());
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetGLProgram(), 0u);
    // The second slot is the fragment stage, the one asked about below. The others stay null.
    GpuProgram* programs[kShaderTypeCount] = { nullptr, program };
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderFragment));
    // The test owns the program that it created. It is deleted only after the last use by the
    // device.
    ORLIM_DELETE(program, kMemShader);
}

// sRGB writing is asked for once and stays asked for. With this capability the device must work
// out anew, at each change of target, whether GL's switch may really be on.
TEST_F(GfxDeviceGLCallsTest, SRGBTargetsAloneMayWriteSRGBWhenTheDriverSaysSo)
{
    gGraphicsCaps.hasSRGBReadWrite = true;
    // Set after the device was made, so it takes effect only because it is looked at when targets
    // change.
    gGraphicsCaps.gl.sRGBWriteOnlyForSRGBTargets = true;
    m_Device->SetSRGBWrite(true);
    RenderSurfaceHandle plain = m_Device->CreateRenderColorSurface(Texture(93), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), 0);
    RenderSurfaceHandle srgb = m_Device->CreateRenderColorSurface(Texture(94), 8, 8, 1, 0, static_cast<TextureDimension>(2), static_cast<RenderTextureFormat>(0), kSurfaceCreateSRGB);
    struct Case { RenderSurfaceHandle target; const char* expected; };
    // The targets alternate so that each step has to flip the switch, as a step that left it alone
    // would make no call to find. The back buffer counts as an sRGB target although it wasn't
    // created with the flag.
    const Case kCases[] = { { plain, "Disable" }, { srgb, "Enable" }, { plain, "Disable" },
                            { RenderSurfaceHandle(m_Device->GetBackBufferColorSurface()), "Enable" } };
    for (const Case& c : kCases)
    {
        const std::vector<std::string> calls = CallsOf([&] { m_Device->SetRenderTargets(Targets({ c.target }, RenderSurfaceHandle())); });
        EXPECT_TRUE(Has(calls, Call(c.expected, GL_FRAMEBUFFER_SRGB_EXT))) << c.expected;
    }
    Destroy({ &plain, &srgb });
}
