// The legacy device's capabilities read from a fake context: its strings and limits
// come from the test, every other GL call is only counted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/Tests/CountingGLTable.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Holds what the two fake query functions answer with, by default a plain 2.1 driver without
    // extensions. A test edits the fields, calls Init to run the real capability detection against
    // them, and checks the returned caps or the captured console lines. Integers are kept as lists
    // because some GL queries return several values at once.
    struct FakeContext
    {
        std::string version = "2.1 Test Driver";
        std::string renderer = "Test Renderer";
        std::string vendor = "Test Vendor";
        std::string extensions;
        std::map<GLenum, std::vector<GLint>> integers;
    };
    // GL entry points are plain functions with no room for user data, so the fakes find their
    // context through this pointer. SetUp has to set it before anything queries GL.
    FakeContext* s_Context = nullptr;

    const GLubyte* GLAPIENTRY FakeGetString(GLenum name)
    {
        const std::string* text = name == GL_VERSION ? &s_Context->version : name == GL_RENDERER ? &s_Context->renderer
                                : name == GL_VENDOR ? &s_Context->vendor : name == GL_EXTENSIONS ? &s_Context->extensions : nullptr;
        // The pointer refers to the test's own string and is good only until that string is
        // changed. Names other than these four return null.
        return text != nullptr ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
    }

    void GLAPIENTRY FakeGetIntegerv(GLenum name, GLint* values)
    {
        // A name with no entry leaves the caller's memory untouched, so the result is whatever the
        // caller put there beforehand. A list is copied whole, which is why a count and its list
        // have to be set to match.
        auto found = s_Context->integers.find(name);
        if (found != s_Context->integers.end())
            std::copy(found->second.begin(), found->second.end(), values);
    }

    class GraphicsCapsGLTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved = gGraphicsCaps;
            s_Context = &m_Context;
            // The scope member has already installed the counting table, and only these two
            // entries are replaced.
            m_GL.Table().GetString = &FakeGetString;
            m_GL.Table().GetIntegerv = &FakeGetIntegerv;
            // A value in the environment of the machine running the tests would otherwise switch
            // the workarounds off.
            unsetenv("ORLIM_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        }
        void TearDown() override
        {
            gGraphicsCaps = m_Saved;
            s_Context = nullptr;
            unsetenv("ORLIM_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        }

        // Reads the capabilities into a fresh object, so one test can call it repeatedly with no
        // carry-over. The console lines replace those of the previous call, and Printed looks at
        // the latest run alone.
        GraphicsCaps Init()
        {
            TestLogCapture log;
            GraphicsCaps caps;
            caps.InitGL();
            m_Console = log.ConsoleLines();
            return caps;
        }
        // Lines are compared whole, including indentation and the final newline.
        bool Printed(const std::string& line) const { return std::find(m_Console.begin(), m_Console.end(), line) != m_Console.end(); }

        counting_gl::Scope m_GL;
        FakeContext m_Context;
        GraphicsCaps m_Saved;
        std::vector<std::string> m_Console;
    };
}

TEST_F(GraphicsCapsGLTest, VersionStringGivesVersionShaderLevelAndFixedText)
{
    struct Case { const char* version; int glVersion; int shaderLevel; const char* fixed; };
    // The number is the major version times ten plus the first digit after the point: "12.34"
    // gives 12 * 10 + 3 = 123. A missing minor counts as 0, so "3." is 30, and an empty string
    // gives 0 with the lower shader level.
    const Case kCases[] = {
        { "2.1 NVIDIA-8.24.11", 21, 30, "OpenGL 2.1 [2.1 NVIDIA-8.24.11]" },
        { "1.4", 14, 20, "OpenGL 1.4 [1.4]" },
        { "4.5 (Compatibility Profile) Mesa 22.3.6", 45, 30, "OpenGL 4.5 [4.5 (Compatibility Profile) Mesa 22.3.6]" },
        { "3.", 30, 30, "OpenGL 3.0 [3.]" },
        { "12.34", 123, 30, "OpenGL 12.3 [12.34]" },
        { "", 0, 20, "OpenGL 0.0 []" },
    };
    for (const Case& c : kCases)
    {
        m_Context.version = c.version;
        const GraphicsCaps caps = Init();
        EXPECT_EQ(caps.gl.glVersion, c.glVersion) << c.version;
        EXPECT_EQ(caps.shaderCaps, c.shaderLevel) << c.version;
        EXPECT_EQ(caps.fixedVersionString, c.fixed) << c.version;
        EXPECT_EQ(caps.driverLibraryString, c.version);
    }
}

TEST_F(GraphicsCapsGLTest, TheConsoleReportNamesTheDevice)
{
    m_Context.extensions = "GL_A GL_B";
    Init();
    // The fake supplies no memory size, and the report then says 64 MB.
    for (const char* line : { "OpenGL:\n", "    Version:  OpenGL 2.1 [2.1 Test Driver]\n", "    Renderer: Test Renderer\n",
                              "    Vendor:   Test Vendor\n", "    VRAM:     64 MB\n", "    Extensions: GL_A GL_B\n" })
        EXPECT_TRUE(Printed(line)) << line;
}

TEST_F(GraphicsCapsGLTest, OnlySiSCardsWithTheBrokenDriverAreTreatedAsGL11)
{
    struct Case { const char* vendor; const char* renderer; const char* version; int expected; };
    // All three parts have to match before the version drops to 11: a vendor that begins with SiS,
    // one of the two listed renderers, and version 2.0 or later. The last three rows each break
    // one of these and keep the version they reported.
    const Case kCases[] = {
        { "SiS", "SiS 630/730", "2.0", 11 },
        { "SiS Inc", "Compatible VGA", "2.1", 11 },
        { "SiS", "SiS 630/730", "1.5", 15 },
        { "Not SiS", "SiS 630/730", "2.0", 20 },
        { "SiS", "SiS 661", "2.0", 20 },
    };
    for (const Case& c : kCases)
    {
        m_Context.vendor = c.vendor;
        m_Context.renderer = c.renderer;
        m_Context.version = c.version;
        EXPECT_EQ(Init().gl.glVersion, c.expected) << c.vendor << " " << c.renderer;
    }
}

TEST_F(GraphicsCapsGLTest, CompressedTexturesNeedAllThreeFormats)
{
    m_Context.extensions = "GL_EXT_texture_compression_s3tc";
    // The extension is present, but the format list lacks 0x83F2 and has just two entries, so
    // compression stays off.
    m_Context.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = { 2 };
    m_Context.integers[GL_COMPRESSED_TEXTURE_FORMATS] = { 0x83F0, 0x83F3 };
    EXPECT_FALSE(Init().gl.hasS3TCCompression);
    m_Context.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = { 3 };
    // The same formats plus 0x83F2, in another order: membership counts, not position.
    m_Context.integers[GL_COMPRESSED_TEXTURE_FORMATS] = { 0x83F3, 0x83F2, 0x83F0 };
    EXPECT_TRUE(Init().gl.hasS3TCCompression);
}

TEST_F(GraphicsCapsGLTest, LimitsAreClampedToWhatTheDeviceUses)
{
    // Values above what the device uses are cut (16 lights to 8, 64 image units to 32, 32
    // attributes to 16), and 0 texture units is raised to 1. The texture size passes through and
    // also sets the render texture size.
    m_Context.integers[GL_MAX_LIGHTS] = { 16 };
    m_Context.integers[GL_MAX_TEXTURE_UNITS] = { 0 };
    m_Context.integers[GL_MAX_TEXTURE_IMAGE_UNITS] = { 64 };
    m_Context.integers[GL_MAX_VERTEX_ATTRIBS] = { 32 };
    m_Context.integers[GL_MAX_TEXTURE_SIZE] = { 8192 };
    const GraphicsCaps caps = Init();
    EXPECT_EQ(caps.gl.maxLights, 8);
    EXPECT_EQ(caps.maxTexUnits, 1);
    EXPECT_EQ(caps.gl.maxTexImageUnits, 32);
    EXPECT_EQ(caps.gl.maxVertexAttribs, 16);
    EXPECT_EQ(caps.maxTextureSize, 8192);
    EXPECT_EQ(caps.maxRenderTextureSize, 8192);
    EXPECT_EQ(caps.maxMRTs, 1);
}

TEST_F(GraphicsCapsGLTest, FloatFormatsFollowVersionAndExtensions)
{
    m_Context.version = "3.0";
    m_Context.extensions = "GL_EXT_framebuffer_object";
    GraphicsCaps caps = Init();
    // Version 3.0 alone brings texture format 20. Format 18 is absent here and appears below once
    // the float extensions are listed.
    EXPECT_TRUE(caps.supportsTextureFormat[20]);
    EXPECT_FALSE(caps.supportsTextureFormat[18]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[2]);
    m_Context.version = "2.1";
    m_Context.extensions = "GL_ARB_texture_rg";
    caps = Init();
    EXPECT_FALSE(caps.supportsTextureFormat[20]);
    // GL_ARB_texture_rg is listed, but this context has no framebuffer object extension and is
    // below 3.0, so the render format stays off.
    EXPECT_FALSE(caps.supportsRenderTextureFormat[16]);
    m_Context.extensions = "GL_ARB_texture_float GL_ARB_texture_rg GL_ARB_half_float_pixel GL_EXT_framebuffer_object";
    caps = Init();
    EXPECT_TRUE(caps.supportsTextureFormat[18]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[2]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[13]);
    // Format 12 stays unsupported even with the full list of extensions.
    EXPECT_FALSE(caps.supportsRenderTextureFormat[12]);
}

TEST_F(GraphicsCapsGLTest, WorkaroundsMatchRenderersExactlyAndCanBeSwitchedOff)
{
    m_Context.renderer = "NVIDIA GeForce GT 650M OpenGL Engine";
    m_Context.integers[GL_MAX_TEXTURE_SIZE] = { 16384 };
    // The reported 16384 is cut to 4096 because of the renderer's name.
    EXPECT_EQ(Init().maxTextureSize, 4096);
    EXPECT_TRUE(Printed("GL: Detected 64 MB VRAM\n"));

    // The trailing space is part of the test: names are compared whole, so this string matches no
    // entry and automatic mipmap generation stays on.
    m_Context.renderer = "NVIDIA GeForce 8600M GT OpenGL Engine ";
    EXPECT_TRUE(Init().gl.hasAutoMipMapGeneration);

    m_Context.renderer = "NVIDIA GeForce GT 650M OpenGL Engine";
    // The renderer is the one from the first step, so the variable alone accounts for the
    // different results. TearDown removes it again.
    setenv("ORLIM_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "YES", 1);
    const GraphicsCaps caps = Init();
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_TRUE(Printed("GL: disabling graphics workarounds\n"));
    EXPECT_FALSE(Printed("GL: Detected 64 MB VRAM\n"));
    EXPECT_FALSE(caps.gl.sRGBWriteOnlyForSRGBTargets);
}

TEST_F(GraphicsCapsGLTest, AMDPackedDepthStencilIsTreatedAsBuggy)
{
    m_Context.vendor = "ATI Technologies Inc.";
    m_Context.extensions = "GL_EXT_packed_depth_stencil";
    const GraphicsCaps caps = Init();
    EXPECT_TRUE(caps.gl.isAMD);
    // The extension is offered, yet on this vendor it counts as buggy, which also rules out
    // stencil in render textures and selects the deferred workaround.
    EXPECT_TRUE(caps.gl.buggyPackedDepthStencil);
    EXPECT_TRUE(caps.gl.noStencilInRenderTextures);
    EXPECT_TRUE(caps.gl.amdDeferredWorkaround);
    EXPECT_TRUE(Printed("GL: buggy packed depth stencil; Deferred rendering will use slower rendering path\n"));
}
