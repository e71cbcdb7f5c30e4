// The GL ES / GL core device on a real context: EGL on Mesa's surfaceless platform with
// the software rasteriser. Frames and render targets are read back and compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/XvfbServer.h"

namespace
{
    // Settled at static initialisation, before a test can open a context; StartDevice asserts it.
    const bool s_NoWindowSystemForGLESTests = ChooseGLESTestDisplay();

    // Four bytes in RGBA order without padding. The tests hand arrays of it to glReadPixels and
    // CaptureScreenshot as raw bytes, so the layout must not change.
    struct PixelGLES
    {
        uint8_t r, g, b, a;
        bool operator==(const PixelGLES& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };

    // The longest result, "(255, 255, 255, 255)", is 20 characters and fits the buffer.
    std::string Describe(const PixelGLES& p)
    {
        char text[48];
        snprintf(text, sizeof(text), "(%d, %d, %d, %d)", p.r, p.g, p.b, p.a);
        return text;
    }

    // Tests call StartDevice themselves, since the level differs between them. The parameter is
    // that level and is available to TEST_P tests; TEST_F tests on this fixture must pass a level
    // of their own and not call GetParam.
    class GLESDeviceTest : public ::testing::TestWithParam<int>
    {
    protected:
        enum { kWidth = 64, kHeight = 48 };

        // A failed ASSERT in here returns from this function but not from the calling test, which
        // is why callers check m_Device again before using it.
        void StartDevice(int level, bool quiet = true)
        {
            ASSERT_TRUE(s_NoWindowSystemForGLESTests);
            // The device prints the driver report; a test that reads it keeps its own capture.
            std::unique_ptr<TestLogCapture> quietLog(quiet ? new TestLogCapture() : nullptr);
            // Saved before the device starts, because starting it fills in the global
            // capabilities; TearDown puts this copy back.
            m_SavedCaps = gGraphicsCaps;
            m_Device = StartGLESTestDevice(level, kWidth, kHeight, m_Window);
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
        }

        // Also runs after a failed start, when there is no device to stop but the shared tables
        // and the capabilities still have to be put back.
        void TearDown() override
        {
            if (m_Device != nullptr)
                StopGLESTestDevice(m_Device, m_Window);
            TranslateGLES::ResetSharedTablesForTests();
            gGraphicsCaps = m_SavedCaps;
        }

        ApiGLES& Api() { return m_Device->GetApi(); }

        // Binds through Api rather than raw GL so that its record of the binding stays true, and
        // restores the earlier read framebuffer so a check does not disturb the state under test.
        std::vector<PixelGLES> ReadFramebuffer(uint32_t framebuffer, int width, int height)
        {
            // The odd fill colour makes a read that wrote nothing distinguishable from a cleared
            // target.
            std::vector<PixelGLES> pixels(static_cast<size_t>(width) * height, PixelGLES{ 1, 2, 3, 4 });
            const uint32_t previous = Api().GetFramebufferBinding(gl::kReadFramebuffer);
            Api().BindFramebuffer(gl::kReadFramebuffer, framebuffer);
            Api().fn.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            Api().BindFramebuffer(gl::kReadFramebuffer, previous);
            return pixels;
        }

        // A colour surface over a GL texture the test makes, registered as the device's own.
        RenderSurfaceGLES* MakeColorSurface(int id, TextureDimension dim, int size)
        {
            // The surface belongs to m_Surfaces until DestroySurfaces. The caller picks the id,
            // which must not clash with another texture registered in the same test.
            RenderSurfaceGLES* surface = ORLIM_NEW(RenderSurfaceGLES, kMemGfxDevice)();
            surface->textureID.m_ID = id;
            surface->width = surface->height = size;
            surface->colorSurface = true;
            surface->dimension = dim;
            surface->internalFormat = GL_RGBA8;
            const uint32_t name = Api().CreateTexture(dim, 1, TextureFormat(4), false, 1, size, size, 1, false);
            // Registration ties the GL name to the id, which lets DestroySurfaces delete the
            // texture by id.
            m_Device->RegisterNativeTexture(surface->textureID, name);
            m_Surfaces.push_back(surface);
            return surface;
        }

        // Needs a live device, and TearDown does not call it, so a test that makes surfaces calls
        // this before it ends.
        void DestroySurfaces()
        {
            // Releasing the requested target warns and falls back to the back buffer.
            TestLogCapture log;
            for (RenderSurfaceGLES*& surface : m_Surfaces)
            {
                // Framebuffers that refer to the surface go first, then its texture, then the
                // surface itself, so nothing is left pointing at freed memory.
                m_Device->GetFramebuffer().ReleaseFramebuffer(surface);
                m_Device->DeleteTexture(surface->textureID);
                ORLIM_DELETE(surface, kMemGfxDevice);
            }
            m_Surfaces.clear();
        }

        GraphicsCaps m_SavedCaps;
        GfxDeviceGLES* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        std::vector<RenderSurfaceGLES*> m_Surfaces;
    };

    // A setup with one colour target. The default face of -1 suits 2D surfaces; for a cube it ends
    // up as the first face.
    GfxRenderTargetSetup SetupFor(RenderSurfaceBase* color, int face = -1)
    {
        GfxRenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0].object = color;
        setup.cubemapFace = face;
        return setup;
    }
}

TEST_F(GLESDeviceTest, LevelChoosesRendererAndTheLogNamesTheContextVersion)
{
    // The kind is the text between "OpenGL" and the version in the log line: " " gives "OpenGL
    // 4.5" and " ES " gives the form "OpenGL ES 2.0".
    struct Case { int level; GfxDeviceRenderer renderer; const char* kind; int reportedLevel; };
    const Case kCases[] = { { 15, kGfxRendererOpenGLCore, " ", 15 }, { 1, kGfxRendererOpenGLES20, " ES ", 1 }, { 2, kGfxRendererOpenGLES3x, " ES ", 2 } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.level);
        TestLogCapture log;
        // Not quiet, so that the creation messages reach the capture of this test instead of one
        // inside StartDevice.
        StartDevice(c.level, false);
        ASSERT_NE(m_Device, nullptr);
        EXPECT_EQ(m_Device->GetRenderer(), c.renderer);
        EXPECT_EQ(m_Device->GetDeviceLevel(), c.reportedLevel);
        const int version = Api().GetVersion();
        // A driver may answer a request for ES 2.0 with a later compatible version, so at this
        // level the device's own number is checked and the context's string is not.
        if (c.level == 1)
            EXPECT_EQ(version, 20);
        else
        {
            // The version the context itself reports.
            const std::string glVersion = Api().GetDriverString(gl::kDriverQueryVersion);
            char prefix[16];
            // The version is held as two digits, so 45 becomes "4.5". Only the start of the
            // driver's string is compared, since more text may follow the number.
            snprintf(prefix, sizeof(prefix), "%d.%d", version / 10, version % 10);
            EXPECT_EQ(glVersion.compare(0, std::strlen(prefix), prefix), 0) << glVersion;
        }
        char expected[96];
        snprintf(expected, sizeof(expected), "OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", c.kind, version / 10, version % 10);
        const std::vector<std::string> lines = log.ConsoleLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(expected)), lines.end()) << expected;
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("GLES:     0\n")), lines.end());
        // Skinning on the GPU needs transform feedback, which ES 2.0 lacks.
        EXPECT_EQ(gGraphicsCaps.hasGPUSkinning, c.level != 1);
        // At level 1 this returns null, and the delete below is still called, so deleting a null
        // pose buffer has to be accepted.
        GPUSkinPoseBuffer* pose = m_Device->CreateGPUSkinPoseBuffer();
        EXPECT_EQ(pose != nullptr, c.level != 1);
        m_Device->DeleteGPUSkinPoseBuffer(pose);
        if (c.level == 15)
        {
            EXPECT_TRUE(gGraphicsCaps.gles.isCoreLevel);
            EXPECT_STREQ(gGraphicsCaps.gles.shaderPlatformTags[0], "glcore ");
            EXPECT_EQ(std::string(expected), "OPENGL LOG: Creating OpenGL 4.5 graphics device\n") << "Mesa's core profile";
        }
        // Called by hand so that the next level starts from a stopped device and restored
        // capabilities. The pointer is then cleared so that the framework's own TearDown does not
        // stop the last device a second time.
        TearDown();
        m_Device = nullptr;
    }
}

TEST_P(GLESDeviceTest, ClearToRedFillsEveryPixelOfTheScreenshot)
{
    StartDevice(GetParam());
    ASSERT_NE(m_Device, nullptr);
    m_Device->BeginFrame();
    m_Device->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    std::vector<PixelGLES> pixels(kWidth * kHeight);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data())));
    // Mismatches are counted rather than asserted one by one, so a wrong clear gives a single
    // failure instead of up to 64 * 48 = 3072.
    int wrong = 0;
    for (const PixelGLES& p : pixels)
        wrong += p == PixelGLES{ 255, 0, 0, 255 } ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "first pixel " << Describe(pixels[0]);
    m_Device->EndFrame();
    // GL keeps an error flag until it is read, so one query at the end covers the calls made
    // before it.
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Applies to the TEST_P tests of the fixture; the TEST_F ones run once, at the level they choose.
INSTANTIATE_TEST_SUITE_P(Levels, GLESDeviceTest, ::testing::Values(1, 2, 15));

// Render targets are applied lazily: SetRenderTargets records a request, and the framebuffer is
// bound when a clear or draw needs it. A request replaced before then costs no bind.
TEST_F(GLESDeviceTest, OnlyTheLastOfTwoRenderTargetsIsBoundByTheNextClear)
{
    ExpectLogged provoked1(LogType_Error, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    RenderSurfaceGLES* first = MakeColorSurface(901, kTexDim2D, 8);
    RenderSurfaceGLES* second = MakeColorSurface(902, kTexDim2D, 8);
    GfxFramebufferGLES& framebuffer = m_Device->GetFramebuffer();
    // Taken after the surfaces are made and before the first request, so the comparison below
    // isolates what the two requests do.
    const uint32_t before = Api().GetFramebufferBinding(gl::kDrawFramebuffer);

    m_Device->SetRenderTargets(SetupFor(first));
    m_Device->SetRenderTargets(SetupFor(second));
    // Not prepared means that a request is waiting to be applied.
    EXPECT_FALSE(framebuffer.IsPrepared());
    EXPECT_EQ(Api().GetFramebufferBinding(gl::kDrawFramebuffer), before) << "nothing is bound before it is needed";
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, second);

    // The first operation that needs a target, so the pending request is bound here.
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    const uint32_t secondName = framebuffer.GetFramebufferName(SetupFor(second));
    // Looking up the framebuffer of another target must not bind it, which the binding check on
    // the next line also confirms.
    const uint32_t firstName = framebuffer.GetFramebufferName(SetupFor(first));
    EXPECT_EQ(Api().GetFramebufferBinding(gl::kDrawFramebuffer), secondName);
    // Read from GL directly, because Api answers from its own record and the two could drift
    // apart.
    GLint glBinding = 0;
    Api().fn.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &glBinding);
    EXPECT_EQ(static_cast<uint32_t>(glBinding), secondName) << "the mirror and GL agree";
    EXPECT_EQ(ReadFramebuffer(secondName, 8, 8)[0], (PixelGLES{ 0, 255, 0, 255 }));
    EXPECT_EQ(ReadFramebuffer(firstName, 8, 8)[0], (PixelGLES{ 0, 0, 0, 0 })) << "the first target was never drawn";

    // Asking again for what is already requested changes nothing.
    m_Device->SetRenderTargets(SetupFor(second));
    // An identical request leaves the prepared state alone; a rebind would have been pending
    // otherwise.
    EXPECT_TRUE(framebuffer.IsPrepared());

    // Destroying the target that is requested and bound falls back to the back buffer.
    {
        TestLogCapture log;
        framebuffer.ReleaseFramebuffer(second);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    // Requested and applied both change at once. Unlike an ordinary target switch, this one cannot
    // wait for the next draw, because the surface is about to go.
    EXPECT_TRUE(framebuffer.GetRequested().color[0].object->backBuffer);
    EXPECT_TRUE(framebuffer.GetApplied().color[0].object->backBuffer);
    EXPECT_EQ(Api().GetFramebufferBinding(gl::kDrawFramebuffer), 0u);
    Api().fn.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &glBinding);
    EXPECT_EQ(glBinding, 0);
    // This releases the second surface again, so releasing one whose framebuffers are already gone
    // has to be harmless.
    DestroySurfaces();
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLESDeviceTest, CubeFacesOutsideTheSixAttachTheNearestEnd)
{
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    RenderSurfaceGLES* cube = MakeColorSurface(903, kTexDimCUBE, 8);
    struct Case { int face; GLenum expected; };
    // The face index is clamped to 0..5 and added to the +X enum: -1 becomes 0 (+X), 2 stays 2
    // (+Y) and 7 becomes 5 (-Z).
    const Case kCases[] = { { -1, GL_TEXTURE_CUBE_MAP_POSITIVE_X }, { 2, GL_TEXTURE_CUBE_MAP_POSITIVE_Y }, { 7, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z } };
    for (const Case& c : kCases)
    {
        // The same surface is looked up with different faces. A lookup that ignored the face would
        // return the +X framebuffer for the later cases and fail them.
        const uint32_t name = m_Device->GetFramebuffer().GetFramebufferName(SetupFor(cube, c.face));
        // The attachment query reads the framebuffer currently bound for drawing, so it has to be
        // bound first.
        Api().BindFramebuffer(gl::kDrawFramebuffer, name);
        GLint face = 0;
        Api().fn.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
        EXPECT_EQ(static_cast<GLenum>(face), c.expected) << c.face;
        Api().BindFramebuffer(gl::kDrawFramebuffer, 0);
    }
    DestroySurfaces();
}

// An incomplete framebuffer reports why, naming each attachment; a complete one reports nothing.
TEST_F(GLESDeviceTest, AnIncompleteFramebufferReportsItsStatusAndAttachments)
{
    // These give just the start of each message; the full text is compared in the loop.
    ExpectLogged provoked1(LogType_Error, "OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT");
    ExpectLogged provoked2(LogType_Error, "OPENGL ERROR, framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT");
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    const uint32_t complete = Api().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 8, 8, 1, false);
    // A texture name with no image in it: attaching it leaves the framebuffer incomplete.
    GLuint empty = 0;
    Api().fn.glGenTextures(1, &empty);
    // A generated name becomes a texture object when it is first bound. No storage is given to it,
    // which is what makes the attachment incomplete.
    Api().fn.glBindTexture(GL_TEXTURE_2D, empty);
    Api().fn.glBindTexture(GL_TEXTURE_2D, 0);
    struct Case { const char* name; std::vector<AttachmentDescGLES> attachments; std::vector<std::string> errors; };
    // Built after the texture names exist, because the last expected message contains one: a name
    // of 7 would end in "Value:7".
    const Case kCases[] = {
        { "an 8x8 colour texture", { { GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, complete, 0, 1 } }, {} },
        { "nothing attached", {}, { "OPENGL ERROR, framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n" } },
        { "a texture without an image", { { GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, empty, 0, 1 } },
          { "OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\nGL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:"
            + std::to_string(empty) + "\n" } },
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        uint32_t name = Api().CreateFramebuffer(static_cast<int>(c.attachments.size()), c.attachments.data());
        // The whole list is compared, so an extra message fails as surely as a missing one, and
        // the complete framebuffer must log nothing.
        EXPECT_EQ(log.Messages(), c.errors) << c.name;
        for (const TestLogCapture::Entry& entry : log.Entries())
            EXPECT_NE(entry.mode & kLogError, 0) << c.name << ": reported as an error";
        // A usable name and an empty error list go together: a failed creation has to return 0 or
        // the invalid name.
        EXPECT_EQ(name != kGLInvalidName && name != 0, c.errors.empty()) << c.name;
        // Also reached with the result of a failed creation, which the delete must tolerate.
        Api().DeleteFramebuffer(name);
    }
    uint32_t names[2] = { complete, empty };
    for (uint32_t& texture : names)
        Api().DeleteTexture(texture);
}

TEST_F(GLESDeviceTest, ADeletedTextureIsRebornOnItsUnitsAtTheNextBind)
{
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    TextureID id;
    id.m_ID = 950;
    const uint32_t name = Api().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 4, 4, 1, false);
    m_Device->RegisterNativeTexture(id, name);
    m_Device->SetTexture(kShaderFragment, 0, 0, id, kTexDim2D, 0.0f);
    m_Device->SetTexture(kShaderFragment, 3, 0, id, kTexDim2D, 0.0f);
    // One more than the highest unit in use, not a count of textures: units 0 and 3 give 4.
    EXPECT_EQ(m_Device->GetState().textureUnitsInUse, 4);
    m_Device->DeleteTexture(id);
    EXPECT_EQ(m_Device->GetNativeTextureID(id), 0u);
    for (int unit : { 0, 3 })
    {
        // The device's state is left with the invalid name, while Api's record and GL itself both
        // go back to 0.
        EXPECT_EQ(m_Device->GetState().textures[unit].texture, kGLInvalidName) << unit;
        EXPECT_EQ(Api().GetBoundTexture(unit), 0u) << unit;
        GLint bound = -1;
        // GL_TEXTURE_BINDING_2D reports on the active unit, so each unit is selected before its
        // query.
        Api().ActiveTextureUnit(unit);
        Api().fn.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << unit;
    }
    // Naming or deleting a texture the device never had does nothing.
    TextureID unknown;
    unknown.m_ID = 951;
    m_Device->SetTextureName(unknown, "nothing");
    m_Device->DeleteTexture(unknown);
    // Setting a name on an unknown id must not create a record for it.
    EXPECT_EQ(gles::FindTextureRecord(unknown), nullptr);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    // This device ignores the request, so the getter still reports false.
    m_Device->SetWireframe(true);
    EXPECT_FALSE(m_Device->GetWireframe());
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture the game has not deleted when the device goes (a pooled render texture) leaves
// no record of the device behind: the device frees what it made.
TEST_F(GLESDeviceTest, ADeviceThatGoesFreesTheRecordsOfTexturesStillAlive)
{
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    // Counted once the device is running, so the baseline includes whatever start-up registers and
    // the final comparison covers the two textures below.
    const size_t before = TextureIdMap::GetCount();
    TextureID alive;
    alive.m_ID = 960;
    m_Device->RegisterNativeTexture(alive, Api().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 4, 4, 1, false));
    TextureID deleted;
    deleted.m_ID = 961;
    m_Device->RegisterNativeTexture(deleted, Api().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 4, 4, 1, false));
    // The ordinary way a record goes, beside the texture left alive: both have to bring the count
    // back to the baseline.
    m_Device->DeleteTexture(deleted);
    ASSERT_NE(gles::FindTextureRecord(alive), nullptr);
    // Stopped inside the test because the checks concern what remains afterwards. The id map is
    // separate from the device and can still be queried.
    StopGLESTestDevice(m_Device, m_Window);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(alive), 0) << "the record of the live texture stays in the map";
    EXPECT_EQ(TextureIdMap::GetCount(), before);
}

// A fixture of its own so that the blit test gets its own list of levels, 1 and 15, instead of the
// three used above.
class GLESBlitTest : public GLESDeviceTest {};

TEST_P(GLESBlitTest, BlitQuadUsesItsShaderTextsAndCopiesATexture)
{
    // The texts are pinned character for character. One vec4 attribute carries both position (xy)
    // and texture coordinate (zw), which the vertex data of the quad has to match.
    EXPECT_STREQ(gles::kBlitVertexShaderGLES,
                 "attribute mediump vec4 vertex;\nvarying mediump vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw;\n}\n");
    EXPECT_STREQ(gles::kBlitFragmentShaderGLES,
                 "varying mediump vec2 texCoord;\nuniform sampler2D tex;\nvoid main()\n{\n    gl_FragColor = vec4(texture2D(tex, texCoord).rgb, 1.0);\n}\n");
    StartDevice(GetParam());
    ASSERT_NE(m_Device, nullptr);
    gles::BlitFramebufferDrawQuad quad;
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(quad));
    EXPECT_NE(quad.program, 0u);
    // GL gives a uniform it cannot find the location -1, so 0 is a valid answer.
    EXPECT_GE(quad.samplerLocation, 0);

    // A 2x2 texture, left column blue and right column yellow, with a translucent alpha the quad ignores.
    TextureID id;
    id.m_ID = 960;
    const uint32_t name = Api().CreateTexture(kTexDim2D, 1, TextureFormat(4), false, 1, 2, 2, 1, false);
    m_Device->RegisterNativeTexture(id, name);
    // Two rows of two RGBA texels. The alpha of 10 should not survive, since the fragment shader
    // writes 1.0.
    const uint8_t texels[16] = { 0, 0, 255, 10, 255, 255, 0, 10, 0, 0, 255, 10, 255, 255, 0, 10 };
    Api().BindTexture(0, name, kTexDim2D);
    Api().TextureSubImage(name, kTexDim2D, 0, TextureFormat(4), false, 0, 0, 0, 2, 2, 1, sizeof(texels), texels);
    // Cleared to alpha 0, so an alpha of 255 in the picture can only have come from the quad.
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    gles::BlitFramebuffer(quad, *m_Device, id);
    std::vector<PixelGLES> pixels(kWidth * kHeight);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data())));
    // Samples on the middle row, columns 2 and 61 of 64, well away from the seam at the centre
    // where filtering could mix the two colours.
    const PixelGLES left = pixels[(kHeight / 2) * kWidth + 2];
    const PixelGLES right = pixels[(kHeight / 2) * kWidth + kWidth - 3];
    EXPECT_EQ(left, (PixelGLES{ 0, 0, 255, 255 })) << Describe(left);
    EXPECT_EQ(right, (PixelGLES{ 255, 255, 0, 255 })) << Describe(right);
    EXPECT_EQ(Api().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gles::UninitializeBlitFramebuffer(quad);
    EXPECT_EQ(quad.program, 0u);
    m_Device->DeleteTexture(id);
}

INSTANTIATE_TEST_SUITE_P(Levels, GLESBlitTest, ::testing::Values(1, 15));

// Started again by the test below with a display: the same clear on SDL's window-system
// context. Run directly it takes the headless context, which must give the same picture.
TEST_F(GLESDeviceTest, CoreDeviceClearsItsWindowToRed)
{
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    // The backend is checked just in the child run, where the variable is set; a direct run uses
    // the headless context.
    if (getenv(kGLESTestDisplayVariable) != nullptr)
    {
        EXPECT_STREQ(platform::GetGLContextBackendName(), "SDL");
    }
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
    m_Device->BeginFrame();
    m_Device->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    std::vector<PixelGLES> pixels(kWidth * kHeight);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data())));
    m_Device->EndFrame();
    // Presented after the capture, because the contents of a back buffer are not guaranteed once
    // it has been swapped.
    m_Device->PresentFrame();
    int wrong = 0;
    for (const PixelGLES& p : pixels)
        wrong += p == PixelGLES{ 255, 0, 0, 255 } ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "first pixel " << Describe(pixels[0]);
}

TEST(GLESDeviceOnAWindowSystem, UnderXvfbTheCoreDeviceClearsItsWindowToRed)
{
    // The variable marks a child run. This stops a child from starting a server and another child
    // in turn.
    ASSERT_EQ(getenv(kGLESTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    // Start reports failure as text, so an empty string means the server is up.
    ASSERT_EQ(server.Start(320, 240), "");
    int status = 0;
    const std::string output = RunGLESTestsOnDisplay(server.Display(), "GLESDeviceTest.CoreDeviceClearsItsWindowToRed", status);
    EXPECT_EQ(status, 0) << output;
    // The exit status is not enough: gtest also exits with 0 when the filter matches no test.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// Renderer 17 on SDL's window-system context under Xvfb, in a child run of this program:
// an RGBA32 texture drawn and read back exactly, a DXT5 texture native and decoded with
// "no-extensions", a mesh skinned by one bone, and a kernel read back through its buffer.
TEST(GLESDeviceOnAWindowSystem, UnderXvfbRenderer17DrawsTexturesSkinsMeshesAndRunsKernels)
{
    ASSERT_EQ(getenv(kGLESTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    ASSERT_EQ(server.Start(320, 240), "");
    int status = 0;
    // Six full test names joined by colons. The number in the passed line below must change with
    // this list, and a renamed test would otherwise drop out of the run.
    const std::string output = RunGLESTestsOnDisplay(server.Display(),
                                                     "GLESDeviceTest.CoreDeviceClearsItsWindowToRed:"
                                                     "TexturesGLESTest.AnRGBA32TextureUploadedThroughTheDeviceIsDrawnAndReadBackExactly:"
                                                     "TexturesGLESTest.ADXT5TextureReadsBackWithinOnePerChannelNativeAndDecodedWithTheWarning:"
                                                     "TexturesGLESTest.WithNoExtensionsADXT5TextureIsDecodedAndReadsBackWithinOnePerChannel:"
                                                     "SkinningGLESDevice.TheDeviceSkinsAQueuedMeshByOneBoneWhenTheLastRequestComes:"
                                                     "ComputeGLESTest.AKernelWritingTwiceItsIndexIntoAThousandElementsReadsBackThroughTheBuffer",
                                                     status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 6 tests."), std::string::npos) << output;
    // A skipped test does not make the run fail, so the output is searched for it as well.
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

namespace
{
    // File-level state, because the replacement is a plain function pointer that cannot carry any.
    int s_ClearCalls = 0;
    decltype(GLESFunctions::glClear) s_RealClear = nullptr;
    // Stands in for glClear in the function table and forwards each call, so the picture stays
    // real while the calls are counted. The real pointer must be stored before this is installed.
    void GL_APIENTRY CountingClear(GLbitfield mask)
    {
        ++s_ClearCalls;
        s_RealClear(mask);
    }
}

TEST_F(GLESDeviceTest, ATileGPUClearsTheBackBufferWhoseContentsTheFrameDoesNotNeed)
{
    // Mesa is no tile-based GPU: the family flag is set by hand, as the capabilities would.
    struct Case { bool mali; bool clearFirst; bool writesMasked; PixelGLES expected; int clears; };
    // The clear count covers what happens between BeginFrame and the capture, the test's own full
    // clear included.
    const Case kCases[] = {
        { true, false, false, { 0, 0, 0, 255 }, 1 },    // the first draw clears what the frame does not need
        { false, false, false, { 255, 0, 0, 255 }, 0 }, // elsewhere the old contents stay
        { true, true, false, { 0, 255, 0, 255 }, 1 },   // a full clear first makes the load-time clear unnecessary
        { true, false, true, { 0, 0, 0, 255 }, 1 },     // the draw's state writing no colour does not mask that clear
    };
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    GfxBlendState allColor;
    allColor.renderTargetWriteMask = kColorWriteAll;
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    s_RealClear = Api().fn.glClear;
    // Replaced in the table of this device and put back at the end of the test.
    Api().fn.glClear = &CountingClear;
    for (const Case& c : kCases)
    {
        // The red frame is drawn with the flag off, so every case starts from the same known old
        // contents.
        gGraphicsCaps.gles.isPowerVROrMali = false;
        m_Device->BeginFrame();
        m_Device->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->EndFrame();
        gGraphicsCaps.gles.isPowerVROrMali = c.mali;
        m_Device->BeginFrame();
        // Reset after BeginFrame, so neither the red frame nor the frame start is counted.
        s_ClearCalls = 0;
        if (c.clearFirst)
            m_Device->Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        m_Device->SetBlendState(m_Device->CreateBlendState(c.writesMasked ? noColor : allColor), 0.0f);
        // Makes the device ready for a draw without issuing one, which is when the load-time clear
        // happens. In the first case it turns red into black with one clear; in the third the
        // green clear has already been counted and no second one follows.
        m_Device->BeforeDrawCall();
        std::vector<PixelGLES> pixels(kWidth * kHeight);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data())));
        m_Device->EndFrame();
        // The masked case must not leave colour writes off, or the next red clear could be masked
        // too.
        m_Device->SetBlendState(m_Device->CreateBlendState(allColor), 0.0f);
        EXPECT_EQ(pixels[kWidth * 10 + 10], c.expected) << c.mali << c.clearFirst << c.writesMasked << " " << Describe(pixels[kWidth * 10 + 10]);
        EXPECT_EQ(s_ClearCalls, c.clears) << c.mali << c.clearFirst << c.writesMasked;
    }
    gGraphicsCaps.gles.isPowerVROrMali = false;
    Api().fn.glClear = s_RealClear;
}

TEST_F(GLESDeviceTest, InvalidationResetsTheFixedFunctionVectors)
{
    StartDevice(15);
    ASSERT_NE(m_Device, nullptr);
    struct Case { const char* name; Vector4f expected; };
    // Colour and shininess go back to ones, fog and texture environment to zeros, and the texture
    // transform to (1, 1, 0, 0), which is scale 1 with offset 0.
    const Case kCases[] = {
        { "_glesFFColor", Vector4f(1, 1, 1, 1) }, { "_glesFrontMaterial.shininess", Vector4f(1, 1, 1, 1) },
        { "_glesFogParams", Vector4f(0, 0, 0, 0) }, { "_glesTextureEnvColor3", Vector4f(0, 0, 0, 0) },
        { "_glesTextureST2", Vector4f(1, 1, 0, 0) },
    };
    BuiltinShaderParamValues& params = m_Device->GetBuiltinParamValues();
    for (const Case& c : kCases)
    {
        int index = -1;
        ASSERT_TRUE(IsVectorBuiltinParam(c.name, &index)) << c.name;
        // Seven differs from every component of the expected values, so a vector the invalidation
        // misses shows up.
        params.SetVectorParam(index, Vector4f(7, 7, 7, 7));
    }
    m_Device->InvalidateState();
    for (const Case& c : kCases)
    {
        int index = -1;
        IsVectorBuiltinParam(c.name, &index);
        const Vector4f& v = params.GetVectorParam(index);
        // Exact comparison is fine here because the values are assigned constants, not results of
        // arithmetic.
        EXPECT_TRUE(v.x == c.expected.x && v.y == c.expected.y && v.z == c.expected.z && v.w == c.expected.w) << c.name;
    }
}
