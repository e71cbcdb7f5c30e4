// The debug companion of the GL ES / GL core API layer on the headless context: what the
// detected capabilities leave live, the driver's messages on the console and in the log
// file, the error drain, and the checks of the mirror against GL.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Runs during static initialisation, so the display choice is already made when a test creates
    // its context. Start() asserts on the result.
    const bool s_NoWindowSystemForDebugTests = ChooseGLESTestDisplay();

    // The replacement entry points are plain functions that can't capture anything, so they report
    // through these file-level variables. They keep their values from test to test, so a test must
    // clear them before it counts.
    int s_DebugCalls = 0;
    std::vector<std::string> s_Labels;
    void GL_APIENTRY CountPushGroup(GLenum, GLuint, GLsizei, const GLchar*) { ++s_DebugCalls; }
    void GL_APIENTRY CountPop() { ++s_DebugCalls; }
    void GL_APIENTRY CountInsert(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*) { ++s_DebugCalls; }
    void GL_APIENTRY CountPushMarker(GLsizei, const GLchar*) { ++s_DebugCalls; }
    void GL_APIENTRY CountObjectLabel(GLenum, GLuint, GLsizei, const GLchar*) { ++s_DebugCalls; }
    // Ignores the length argument and reads the label up to its terminator, so the caller must
    // pass a null-terminated string.
    void GL_APIENTRY RecordLabelEXT(GLenum, GLuint, GLsizei, const GLchar* label) { s_Labels.push_back(label); }

    std::vector<GLenum> s_PendingErrors;
    // Replacement for glGetError that hands out the queued codes oldest first, one per call, then
    // GL_NO_ERROR for good. That final value is what lets a loop draining errors come to an end.
    GLenum GL_APIENTRY QueuedError()
    {
        if (s_PendingErrors.empty())
            return GL_NO_ERROR;
        const GLenum error = s_PendingErrors.front();
        s_PendingErrors.erase(s_PendingErrors.begin());
        return error;
    }

    // A folder of its own as the game's cache folder, removed afterwards.
    class TemporaryCacheFolderGLES
    {
    public:
        TemporaryCacheFolderGLES()
        {
            // mkdtemp writes the generated name over the X's, so this has to be a writable array
            // and not a pointer to a literal. If it fails, the path is left empty, which the test
            // using this class checks for.
            char pattern[] = "/tmp/orlim-gles-debug-XXXXXX";
            Path() = mkdtemp(pattern) != nullptr ? pattern : "";
            m_Sources.dataFolder = &Empty;
            m_Sources.persistentDataBase = &Empty;
            m_Sources.temporaryCacheBase = &Base;
            m_Sources.gameIdentity = &NoIdentity;
            m_Sources.applicationBundleIdentifier = &Identifier;
            // Registers the address of a member, so this object must stay in place while it is
            // registered. The returned pointer is kept for the destructor to put back.
            m_Previous = SetApplicationPathSources(&m_Sources);
        }
        ~TemporaryCacheFolderGLES()
        {
            // The earlier sources come back first, so the path functions no longer lead to the
            // folder when it is deleted.
            SetApplicationPathSources(m_Previous);
            std::error_code error;
            // The overload taking an error code reports a failed removal there instead of throwing
            // out of a destructor.
            std::filesystem::remove_all(Path(), error);
        }
        static std::string& Path()
        {
            // Held in a function-local static because Base() is static and has no object to read
            // it from. Two instances alive together would therefore share one path.
            static std::string path;
            return path;
        }
    private:
        static std::string Empty() { return std::string(); }
        static std::string Base() { return Path(); }
        static bool NoIdentity(std::string&, std::string&, std::string&) { return false; }
        static std::string Identifier() { return "com.orlim.glesdebugtests"; }
        ApplicationPathSources m_Sources = {};
        const ApplicationPathSources* m_Previous = nullptr;
    };

    class DebugGLESTest : public ::testing::Test
    {
    protected:
        // A failed ASSERT here returns from Start() only and the test body carries on, which is
        // why each test checks m_Device again right after the call.
        void Start()
        {
            ASSERT_TRUE(s_NoWindowSystemForDebugTests);
            m_SavedCaps = gGraphicsCaps;
            TestLogCapture quiet;
            m_Device = StartGLESTestDevice(15, 16, 16, m_Window);
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
            // Copied once the device exists, so it holds the driver's loaded entry points. Tests
            // can then overwrite any of them in Api().fn.
            m_SavedFunctions = Api().fn;
        }
        void TearDown() override
        {
            // A null device means Start() did not get far enough to install or replace anything on
            // it.
            if (m_Device == nullptr)
                return;
            // The real entry points return before anything else, so that the calls below and the
            // device's shutdown reach the driver and not a test's replacement.
            Api().fn = m_SavedFunctions;
            // The callback is removed while the context is still alive. The entry point can be
            // null on a driver without KHR debug, hence the test.
            if (Api().fn.glDebugMessageCallback != nullptr)
                Api().fn.glDebugMessageCallback(nullptr, nullptr);
            StopGLESTestDevice(m_Device, m_Window);
            // Last, so the device shuts down under the same capabilities the test ran it with.
            gGraphicsCaps = m_SavedCaps;
        }
        ApiGLES& Api() { return m_Device->GetApi(); }

        GraphicsCaps m_SavedCaps;
        GLESFunctions m_SavedFunctions;
        GfxDeviceGLES* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
    };

    // A file that can't be opened gives an empty string, so a missing log shows up as a failed
    // comparison.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST_F(DebugGLESTest, WithTheDetectedCapabilitiesNoCallbackRunsMarkersAreSilentAndLabelsTakeTheEXTCall)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    EXPECT_FALSE(caps.hasDebugKHR);
    EXPECT_FALSE(caps.hasDebugOutput);
    EXPECT_FALSE(caps.hasDebugMarker);
    EXPECT_FALSE(Api().fn.glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS)) << "debug output was never installed";

    s_DebugCalls = 0;
    s_Labels.clear();
    GLESFunctions& fn = Api().fn;
    // Both the KHR and the EXT forms are replaced and share one counter, so a total of zero proves
    // that neither route was taken for the marker or the message.
    fn.glPushDebugGroup = &CountPushGroup;
    fn.glPopDebugGroup = &CountPop;
    fn.glPopGroupMarkerEXT = &CountPop;
    fn.glDebugMessageInsert = &CountInsert;
    fn.glPushGroupMarkerEXT = &CountPushMarker;
    fn.glObjectLabel = &CountObjectLabel;
    fn.glLabelObjectEXT = &RecordLabelEXT;
    Api().DebugPushMarker("Frame");
    Api().DebugPopMarker();
    Api().debug.Log("a line");
    EXPECT_EQ(s_DebugCalls, 0);

    // A driver that reports "GL_EXT_debug_label".
    gGraphicsCaps.gles.hasDebugLabel = true;
    Api().DebugLabel(gl::kTexture, 5, "Sky");
    EXPECT_EQ(s_Labels, std::vector<std::string>{ "Sky" });
    EXPECT_EQ(s_DebugCalls, 0) << "the KHR label call is for drivers with KHR debug";
}

TEST_F(DebugGLESTest, ADriverMessageIsPrintedAndAppendedToTheLogInTheGamesCacheFolderOnly)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    ASSERT_NE(Api().fn.glDebugMessageInsert, nullptr) << "Mesa's core profile has KHR debug";
    const std::string above = (std::filesystem::current_path().parent_path() / "orlim_gl_log.txt").string();
    // Noted beforehand and compared at the end, so a file left there by something else does not
    // fail the test.
    const bool existedAbove = std::filesystem::exists(above);
    // Must come before Init() and the path query, so that the log path resolves inside the
    // temporary folder.
    TemporaryCacheFolderGLES cache;
    ASSERT_FALSE(cache.Path().empty());
    // Detection leaves both flags false, so they are forced on before Init() to get the callback
    // installed.
    gGraphicsCaps.gles.hasDebugKHR = true;
    gGraphicsCaps.gles.hasDebugOutput = true;
    Api().debug.Init();
    const std::string path = GetDebugLogPathGLES();
    // rfind with start position 0 can only match at the beginning, so a result of 0 means the path
    // starts with the cache folder.
    ASSERT_EQ(path.rfind(cache.Path(), 0), 0u) << path;
    EXPECT_EQ(std::filesystem::path(path).filename(), "orlim_gl_log.txt");

    const char* const line = "OPENGL DEBUG: Application: performance(medium) 7: slow path\n";
    TestLogCapture log;
    // GL accepts only the application and third-party sources for inserted messages, so these two
    // are used. A length of -1 tells it the text is null-terminated. Source, type, severity, id 7
    // and the text then appear in that order in the expected line.
    Api().fn.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 7, GL_DEBUG_SEVERITY_MEDIUM, -1, "slow path");
    Api().fn.glDebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_ERROR, 3, GL_DEBUG_SEVERITY_HIGH, -1, "broken");
    // The device's own line is a notification of type other, which the control switches off.
    Api().debug.Log("OPENGL LOG: quiet\n");
    const std::vector<std::string> lines = log.ConsoleLines();
    const std::vector<std::string> expected = { line, "OPENGL DEBUG: Third Party: error(high) 3: broken\n" };
    EXPECT_EQ(lines, expected);
    // The file must equal the two lines joined, so this also proves that no header was written and
    // that the quiet line stayed out.
    EXPECT_EQ(ReadFile(path), std::string(line) + expected[1]);
    EXPECT_EQ(std::filesystem::exists(above), existedAbove) << "nothing is written above the working folder";
}

TEST_F(DebugGLESTest, TwelvePendingErrorsReportElevenThenStopAndTheTwelfthStaysPending)
{
    ExpectLogged provoked1(LogType_Assert, "Draw: GL_INVALID_ENUM: enum argument out of range");
    ExpectLogged provoked2(LogType_Assert, "Draw: GL_OUT_OF_MEMORY: Not enough memory left to execute command");
    ExpectLogged provoked3(LogType_Assert, "Draw: Unknown error");
    ExpectLogged provoked4(LogType_Assert, "GL_INVALID_ENUM: enum argument out of range");
    Start();
    ASSERT_NE(m_Device, nullptr);
    // Twelve codes: the first is GL_INVALID_ENUM, the second and third are replaced below, and
    // nine more GL_INVALID_ENUM follow. 0x1234 is not a GL error code, so it takes the
    // unknown-error text.
    s_PendingErrors.assign(12, GL_INVALID_ENUM);
    s_PendingErrors[1] = GL_OUT_OF_MEMORY;
    s_PendingErrors[2] = 0x1234;
    // Installed after Start(), so creating the device still talked to the real glGetError.
    Api().fn.glGetError = &QueuedError;
    TestLogCapture log;
    CheckOpenGLESError(&Api(), "Draw", "Device.cpp", 42);
    ASSERT_EQ(log.Entries().size(), 11u);
    for (const TestLogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.mode, kLogAssert);
    EXPECT_EQ(log.Entries()[0].message, "Draw: GL_INVALID_ENUM: enum argument out of range");
    EXPECT_EQ(log.Entries()[1].message, "Draw: GL_OUT_OF_MEMORY: Not enough memory left to execute command");
    EXPECT_EQ(log.Entries()[2].message, "Draw: Unknown error");
    const std::vector<std::string> lines = log.ConsoleLines();
    // The eleventh error takes the count past 10 and ends the loop. The notice is looked for among
    // the console lines, as the eleven entries are all error reports.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GLES: error count exceeds 10, stop reporting errors\n"), lines.end());
    // 12 queued minus 11 read leaves one, which the next call picks up.
    EXPECT_EQ(s_PendingErrors.size(), 1u);

    TestLogCapture second;
    CheckOpenGLESError(&Api(), nullptr, "Device.cpp", 43);
    ASSERT_EQ(second.Entries().size(), 1u);
    EXPECT_EQ(second.Entries()[0].message, "GL_INVALID_ENUM: enum argument out of range") << "no prefix, no colon";
}

TEST_F(DebugGLESTest, ChecksHoldWhileTheMirrorMatchesAndFailWhenGLWasChangedBehindIt)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    ApiGLES& api = Api();
    ASSERT_TRUE(api.IsCaching());
    // These objects are made through the raw entry points, so the mirror knows nothing of them and
    // binding them directly puts GL out of step with it.
    GLuint framebuffer = 0, buffer = 0;
    api.fn.glGenFramebuffers(1, &framebuffer);
    api.fn.glGenBuffers(1, &buffer);
    const GLuint program = api.fn.glCreateProgram();
    // A linked program the layer makes current, for GL to be changed behind it.
    const char* const kernel = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ComputeProgramHandle current = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kernel), std::strlen(kernel));
    ASSERT_TRUE(current.IsValid());
    // Bound through the layer, so the mirror and GL both hold a non-zero program. Without it,
    // glUseProgram(0) in the program case might change nothing and the check would not fail.
    api.BindProgram(static_cast<ComputeProgramGLES*>(current.object)->program, false);
    // One piece of mirrored state: check compares it with GL, disturb changes GL directly, and
    // restore sends the mirror's own value back to GL. The name also picks out the case that has
    // no disturbance.
    struct Case
    {
        const char* name;
        std::function<bool()> check;
        std::function<void()> disturb;
        std::function<void()> restore;
    };
    const Case kCases[] = {
        { "framebuffers", [&] { return api.debug.FramebufferBindings(); }, [&] { api.fn.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer); },
          [&] { api.fn.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, api.GetFramebufferBinding(gl::kDrawFramebuffer)); } },
        { "program", [&] { return api.debug.ProgramBinding(); }, [&] { api.fn.glUseProgram(0); },
          [&] { api.fn.glUseProgram(api.GetProgram()); } },
        { "active texture", [&] { return api.debug.ActiveTexture(); }, [&] { api.fn.glActiveTexture(GL_TEXTURE3); },
          [&] { api.fn.glActiveTexture(GL_TEXTURE0 + api.GetActiveTextureUnit()); } },
        { "buffers", [&] { return api.debug.BufferBindings(); }, [&] { api.fn.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, buffer); },
          [&] { api.fn.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, api.GetIndexedBufferBinding(gl::kShaderStorageBuffer, 2)); } },
        { "cull", [&] { return api.debug.CullMode(); }, [&] { api.fn.glEnable(GL_CULL_FACE); api.fn.glCullFace(GL_FRONT); },
          [&] { api.fn.glDisable(GL_CULL_FACE); } },
        { "samplers", [&] { return api.debug.SamplerBindings(); }, [] {}, [] {} },
    };
    // Puts the mirror and GL at culling off before the loop. The cull case restores only the
    // enable flag and leaves the face at GL_FRONT, so its final check also shows that the face
    // does not matter while culling is off.
    api.SetCullMode(kCullOff);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check());
        c.disturb();
        // The sampler case disturbs nothing, so its check is expected to hold throughout.
        if (std::string(c.name) != "samplers")
        {
            EXPECT_FALSE(c.check());
        }
        c.restore();
        EXPECT_TRUE(c.check());
    }
    EXPECT_TRUE(api.debug.ShaderDeleteStatus(0));
    // Must run before glDeleteProgram below, while the program is not yet flagged for deletion.
    // The line above covers name 0, which stands for no shader.
    EXPECT_TRUE(api.debug.ProgramDeleteStatus(program));
    // Needs every case restored first, since one binding left disturbed would make the combined
    // check fail.
    EXPECT_TRUE(api.debug.Verify());
    api.fn.glDeleteProgram(program);
    m_Device->DestroyComputeProgram(current);
    api.fn.glDeleteFramebuffers(1, &framebuffer);
    api.fn.glDeleteBuffers(1, &buffer);
    // GL keeps an error until it is read, so this also catches one raised by the raw calls or the
    // deletions above.
    EXPECT_EQ(api.fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
