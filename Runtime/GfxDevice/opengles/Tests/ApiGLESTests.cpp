// The API layer's mirror, translation tables, capability reading and format tables,
// driven through a recording GL table: what reaches GL is exactly what is recorded.

#include <gtest/gtest.h>

#include <map>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingFunctionsGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    // What the fake driver answers.
    struct FakeDriverGLES
    {
        std::string vendor = "Orlim Test Vendor";
        std::string renderer = "Orlim Test Renderer";
        std::string version = "4.5 (Core Profile) Mesa";
        std::vector<std::string> extensions;
        // Limits the fake driver reports by GL name; a name with no entry reads as 0.
        std::map<GLenum, GLint> integers;
    };
    // The fakes are plain function pointers with no user data, so they find the driver through
    // this pointer. SetUp points it at the fixture's driver and TearDown sets it back to null, so
    // the fakes may be called only between the two.
    FakeDriverGLES* s_FakeDriver = nullptr;

    const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
    {
        const std::string* text = name == GL_VENDOR ? &s_FakeDriver->vendor : name == GL_RENDERER ? &s_FakeDriver->renderer
                                  : name == GL_VERSION ? &s_FakeDriver->version : nullptr;
        if (name == GL_EXTENSIONS)
        {
            // GL hands out strings that the caller does not free, so the joined list has to
            // outlive this call. The next query for GL_EXTENSIONS rewrites it, and a pointer kept
            // from an earlier query must not be used after that.
            static std::string joined;
            joined.clear();
            // Every name is followed by a space, the last one too, so two names A and B give "A B
            // ". A driver without extensions gives a string of length zero here, not null.
            for (const std::string& e : s_FakeDriver->extensions)
                joined += e + " ";
            return reinterpret_cast<const GLubyte*>(joined.c_str());
        }
        return text != nullptr ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
    }

    // The index is not checked: it has to be below the count that FakeGetIntegerv reports for
    // GL_NUM_EXTENSIONS. The name argument is ignored.
    const GLubyte* GL_APIENTRY FakeGetStringi(GLenum, GLuint index)
    {
        return reinterpret_cast<const GLubyte*>(s_FakeDriver->extensions[index].c_str());
    }

    void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
    {
        // The count comes from the extension list itself, so it cannot disagree with
        // FakeGetStringi; an entry for GL_NUM_EXTENSIONS in the integers map would have no effect.
        if (name == GL_NUM_EXTENSIONS)
        {
            *value = static_cast<GLint>(s_FakeDriver->extensions.size());
            return;
        }
        auto found = s_FakeDriver->integers.find(name);
        *value = found != s_FakeDriver->integers.end() ? found->second : 0;
    }

    void FillFakeDriverTable(ApiGLES& api)
    {
        // Fill comes first, because the three fakes below have to replace whatever it put into
        // their slots.
        recording_gles::Fill(api.fn);
        api.fn.glGetString = &FakeGetString;
        api.fn.glGetStringi = &FakeGetStringi;
        api.fn.glGetIntegerv = &FakeGetIntegerv;
    }

    // Gives each test a fresh API layer over the fake driver, with known capabilities and an empty
    // call record. A test changes m_Driver first and then calls what reads it.
    class ApiGLESTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are a global that outlives the test, so they are put aside here and
            // TearDown restores them. Tests may therefore write to gGraphicsCaps freely.
            m_SavedCaps = gGraphicsCaps;
            s_FakeDriver = &m_Driver;
            FillFakeDriverTable(m_Api);
            // The GL part starts from its defaults, so nothing an earlier test set shows through.
            // The values below must be in place before translate->Init, which is given these
            // capabilities.
            gGraphicsCaps.gles = GraphicsCapsGLES();
            gGraphicsCaps.gles.maxTexImageUnits = 8;
            gGraphicsCaps.gles.maxAttributes = 11;
            gGraphicsCaps.gles.hasSeparateReadDrawFramebuffer = true;
            gGraphicsCaps.gles.hasUniformBuffer = true;
            gGraphicsCaps.gles.maxUniformBufferBindings = 8;
            gGraphicsCaps.has3DTexture = true;
            // The translation tables are shared between layers. They are reset before Init and
            // again in TearDown, so tables made for one set of capabilities are not met by a test
            // that uses another.
            TranslateGLES::ResetSharedTablesForTests();
            m_Api.translate->Init(gGraphicsCaps, 15);
            // Drops whatever the set-up itself recorded, so the counts in a test start from zero.
            recording_gles::Calls().clear();
        }

        void TearDown() override
        {
            TranslateGLES::ResetSharedTablesForTests();
            gGraphicsCaps = m_SavedCaps;
            s_FakeDriver = nullptr;
        }

        GraphicsCaps m_SavedCaps;
        FakeDriverGLES m_Driver;
        ApiGLES m_Api;
        GfxContextGLES m_Context{ 15, 15 };
    };
}

TEST_F(ApiGLESTest, RepeatedBindsReachGLUntilTheFirstInvalidateAndNeverAfterIt)
{
    m_Api.BindTexture(2, 7, kTexDim2D);
    m_Api.BindTexture(2, 7, kTexDim2D);
    EXPECT_EQ(recording_gles::CountOf("glBindTexture"), 2u) << "caching is off before the first Invalidate";

    m_Api.Invalidate(m_Context);
    ASSERT_TRUE(m_Api.IsCaching());
    // Invalidate issues GL calls of its own, so the record is emptied before the cached binds are
    // counted.
    recording_gles::Calls().clear();
    m_Api.BindTexture(2, 7, kTexDim2D);
    m_Api.BindTexture(2, 7, kTexDim2D);
    m_Api.BindProgram(5, false);
    m_Api.BindProgram(5, false);
    m_Api.Enable(gl::kBlend);
    m_Api.Enable(gl::kBlend);
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, 3);
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, 3);
    // Each pair of equal calls has to leave one GL call. The single glActiveTexture is the step
    // from unit 0, which Invalidate leaves active, to unit 2; the second bind finds both the unit
    // and the texture in place.
    EXPECT_EQ(recording_gles::CountOf("glBindTexture"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glActiveTexture"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glUseProgram"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glEnable"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glBindFramebuffer"), 1u);
}

TEST_F(ApiGLESTest, InvalidateLeavesUnitZeroActiveWithNothingBound)
{
    m_Api.Invalidate(m_Context);
    EXPECT_EQ(m_Api.GetActiveTextureUnit(), 0);
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_EQ(m_Api.GetBoundTexture(unit), 0u) << unit;
    // Units are walked from the last down, so the last glActiveTexture names unit 0.
    std::string lastActive;
    // A match at position 0 means the line starts with the call's name. Each match overwrites the
    // one before, so the loop ends with the last glActiveTexture in the record.
    for (const std::string& call : recording_gles::Calls())
        if (call.rfind("glActiveTexture", 0) == 0)
            lastActive = call;
    EXPECT_EQ(lastActive, "glActiveTexture " + std::to_string(GL_TEXTURE0));
}

TEST_F(ApiGLESTest, DeletingATextureBoundOnTwoUnitsUnbindsBothAndKeepsTheActiveUnit)
{
    m_Api.Invalidate(m_Context);
    m_Api.BindTexture(0, 9, kTexDim2D);
    m_Api.BindTexture(5, 9, kTexDim2D);
    // Bound last, so unit 3 is the active one when texture 9 is deleted. It holds another texture,
    // which shows that units without the deleted name are left alone.
    m_Api.BindTexture(3, 4, kTexDim2D);
    recording_gles::Calls().clear();
    // DeleteTexture takes the name by reference and overwrites it with kGLInvalidName, so it needs
    // a variable and not a literal.
    uint32_t name = 9;
    m_Api.DeleteTexture(name);
    EXPECT_EQ(name, kGLInvalidName);
    EXPECT_EQ(m_Api.GetBoundTexture(0), 0u);
    EXPECT_EQ(m_Api.GetBoundTexture(5), 0u);
    EXPECT_EQ(m_Api.GetBoundTexture(3), 4u);
    EXPECT_EQ(m_Api.GetActiveTextureUnit(), 3);
    // One bind of 0 for unit 0 and one for unit 5. Unit 3 gets none, although the layer has to
    // come back to it as the active unit.
    EXPECT_EQ(recording_gles::CountOf("glBindTexture"), 2u);
    EXPECT_EQ(recording_gles::CountOf("glDeleteTextures"), 1u);
}

TEST_F(ApiGLESTest, DeletingABufferResetsEveryBindingThatHeldIt)
{
    m_Api.Invalidate(m_Context);
    // The same buffer sits in an indexed uniform binding and in the array binding, two separate
    // places in the mirror that the deletion has to reset.
    m_Api.BindUniformBuffer(3, 12);
    m_Api.BindArrayBuffer(12);
    uint32_t name = 12;
    m_Api.DeleteBuffer(name);
    EXPECT_EQ(m_Api.GetUniformBufferBinding(3), 0u);
    EXPECT_EQ(m_Api.GetBufferBinding(gl::kArrayBuffer), 0u);
    // A new buffer that reuses the name is bound for real.
    recording_gles::Calls().clear();
    // Had the mirror still held 12 in either place, that bind would pass for a repeat and be
    // dropped, and its count would be 0 instead of 1.
    m_Api.BindArrayBuffer(12);
    m_Api.BindUniformBuffer(3, 12);
    EXPECT_EQ(recording_gles::CountOf("glBindBuffer"), 1u);
    EXPECT_EQ(recording_gles::CountOf("glBindBufferBase"), 1u);
}

TEST_F(ApiGLESTest, StencilStateIsComparedByIdentityAndReference)
{
    m_Api.Invalidate(m_Context);
    // Two separate objects, because the layer compares the address of the state. The differing
    // write mask makes them differ in content as well.
    GfxStencilState first, second;
    second.writeMask = 0x0F;
    recording_gles::Calls().clear();
    m_Api.BindStencilState(&first, 1);
    m_Api.BindStencilState(&first, 1);
    EXPECT_EQ(recording_gles::CountOf("glStencilMask"), 1u);
    m_Api.BindStencilState(&first, 2);
    m_Api.BindStencilState(&second, 2);
    // One from the first bind, one for the reference going from 1 to 2 with the same object, and
    // one for the change of object at the same reference. The mask is sent again even when the
    // reference alone has changed.
    EXPECT_EQ(recording_gles::CountOf("glStencilMask"), 3u);
}

TEST_F(ApiGLESTest, DeviceLevelIsTheRequestUnderAnOpenCeilingAndTheCeilingOtherwise)
{
    struct Case { int level, ceiling, expected; };
    // Under ceiling 5 the request comes through: 3 stays 3 and 1 stays 1. Under 10 and 14 the
    // ceiling itself is the result, so this is not a minimum: a request of 7 under 14 gives 14.
    const Case kCases[] = { { 3, 5, 3 }, { 15, 10, 10 }, { 1, 5, 1 }, { 15, 15, 15 }, { 7, 14, 14 } };
    for (const Case& c : kCases)
    {
        // A new layer for each case, so that no level or cached state is carried from one Init to
        // the next.
        ApiGLES api;
        FillFakeDriverTable(api);
        TestLogCapture log;
        api.Init(m_Context, c.level, c.ceiling);
        EXPECT_EQ(api.GetDeviceLevel(), c.expected) << c.level << "/" << c.ceiling;
    }
}

TEST_F(ApiGLESTest, TheBufferMappingEntryPointOfTheExtensionFillsItsSlot)
{
    // At level 1 from the extension; at every level into a slot that is still empty.
    struct Case { int level; const char* extension; };
    const Case kCases[] = { { 1, "GL_OES_map_buffer" }, { 1, "" }, { 15, "" } };
    for (const Case& c : kCases)
    {
        m_Driver.extensions = { c.extension };
        ApiGLES api;
        FillFakeDriverTable(api);
        // The slot is emptied after the table was filled, so whatever it holds after Init was put
        // there by Init.
        api.fn.glMapBufferOES = nullptr;
        TestLogCapture log;
        api.Init(m_Context, c.level, 15);
        // A case that names the extension expects the address from the general lookup, the others
        // the one from the core lookup.
        void* const expected = c.extension[0] != '\0' ? gles::GetProcAddress("glMapBufferOES") : gles::GetProcAddress_core("glMapBufferOES");
        EXPECT_EQ(reinterpret_cast<void*>(api.fn.glMapBufferOES), expected) << c.level << " " << c.extension;
    }
    // The comparison above would also hold if both sides were null; this makes sure that the
    // extension case compared a real address.
    EXPECT_NE(gles::GetProcAddress("glMapBufferOES"), nullptr) << "the driver has the entry point";
}

TEST_F(ApiGLESTest, NoExtensionsOptionHidesEveryExtension)
{
    m_Driver.extensions = { "GL_KHR_debug", "GL_ARB_direct_state_access" };
    // Shows that the extension is visible at first. The same layer is asked again below, so the
    // option has to work even after a query has been answered.
    EXPECT_TRUE(m_Api.QueryExtension("GL_KHR_debug"));
    const char* arguments[] = { "player", "-no-extensions" };
    SetupArgv(2, arguments);
    EXPECT_FALSE(m_Api.QueryExtension("GL_KHR_debug"));
    EXPECT_FALSE(m_Api.QueryExtension("GL_ARB_direct_state_access"));
    // The arguments are seen by the whole process, so the option is taken out again, or later
    // tests would find no extensions either.
    SetupArgv(0, nullptr);
}

TEST(TranslateGLES, TablesGiveTheGLValuesAndMarkWhatGLCannotExpress)
{
    // The test runs without the fixture, on capabilities of its own and at level 1. The two flags
    // switched off here decide the "buffer label without KHR debug" and "3D without 3D textures"
    // rows.
    GraphicsCaps caps;
    caps.gles.hasDebugKHR = false;
    caps.has3DTexture = false;
    TranslateGLES::ResetSharedTablesForTests();
    TranslateGLES t;
    t.Init(caps, 1);
    struct Case { const char* what; uint32_t value, expected; };
    // The values are computed while the array is built, so Init has to come before it. A forward
    // lookup that GL cannot express gives kGLInvalidEnum, but an unknown texture target looked up
    // backwards gives kGLInvalidName. In the last row three bit fields are joined with OR into one
    // key, so none may reach into the bits of another.
    const Case kCases[] = {
        { "quads", t.Topology(kPrimitiveQuads), kGLInvalidEnum },
        { "triangles", t.Topology(kPrimitiveTriangles), GL_TRIANGLES },
        { "trilinear without mips", t.FilterMin(kTexFilterTrilinear, false), kGLInvalidEnum },
        { "trilinear with mips", t.FilterMin(kTexFilterTrilinear, true), GL_LINEAR_MIPMAP_LINEAR },
        { "fragment stage back", t.ReverseShaderStage(GL_FRAGMENT_SHADER), 4u },
        { "no stage", t.ReverseShaderStage(0x1234), kGLInvalidEnum },
        { "buffer label without KHR debug", t.ObjectType(gl::kBuffer), 0x9151u },
        { "texture label", t.ObjectType(gl::kTexture), 0x1702u },
        { "3D without 3D textures", t.TextureTarget(kTexDim3D), kGLInvalidEnum },
        { "half float at level 1", t.VertexType(1), GL_HALF_FLOAT_OES },
        { "compare disabled", t.Func(kFuncDisabled), GL_ALWAYS },
        { "logical blend op", t.BlendEquation(7), kGLInvalidEnum },
        { "advanced multiply", t.BlendEquation(21), GL_MULTIPLY_KHR },
        { "luminosity", t.BlendEquation(35), GL_HSL_LUMINOSITY_KHR },
        { "cube target back", t.ReverseTextureTarget(GL_TEXTURE_CUBE_MAP), 4u },
        { "unknown target back", t.ReverseTextureTarget(GL_TEXTURE_2D_ARRAY), kGLInvalidName },
        { "attribute key", t.VertexArrayKindBitfield(gl::kVertexArrayAttribSNorm) | t.VertexArraySizeBitfield(4) | t.VertexArrayTypeBitfield(2), 0x3Du },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.value, c.expected) << c.what;
    TranslateGLES::ResetSharedTablesForTests();
}

namespace
{
    // Looks for a whole line, including its line feed. The result points into the vector passed
    // in, so with a temporary vector it may be compared with null in the same expression but not
    // kept.
    const std::string* FindLine(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines)
            if (line == text)
                return &line;
        return nullptr;
    }
}

TEST_F(ApiGLESTest, CapabilitiesReadTheDriverStringsAndClampItsLimits)
{
    struct Case
    {
        const char* version;
        int level;
        int esVersion;
        const char* fixedVersion;
        const char* library;
    };
    // The ES version is the number after "OpenGL ES", or 0 when there is none. The library is the
    // text that follows that number: "OpenGL ES 3.0 Orlim Driver 1.2" gives 3 and "Orlim Driver
    // 1.2", while "OpenGL ES 2.0" has nothing left and gives "n/a". A version that does not start
    // with "OpenGL" gets it as a prefix.
    const Case kCases[] = {
        { "OpenGL ES 3.0 Orlim Driver 1.2", 2, 3, "OpenGL ES 3.0 Orlim Driver 1.2", "Orlim Driver 1.2" },
        { "4.1 Orlim Driver", 15, 0, "OpenGL 4.1 Orlim Driver", "n/a" },
        { "OpenGL ES", 2, 0, "OpenGL ES", "n/a" },
        { "OpenGL ES 2.0", 1, 2, "OpenGL ES 2.0", "n/a" },
        { "", 15, 0, "OpenGL ", "n/a" },
    };
    // Both are above what the layer uses: 16 attributes are cut to 11 and 80 units to 32.
    m_Driver.integers = { { GL_MAX_VERTEX_ATTRIBS, 16 }, { GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 80 } };
    for (const Case& c : kCases)
    {
        m_Driver.version = c.version;
        GraphicsCaps caps;
        TestLogCapture log;
        gles::InitCaps(&m_Api, &caps, c.level);
        EXPECT_EQ(caps.gles.driverESVersion, c.esVersion) << c.version;
        EXPECT_EQ(caps.fixedVersionString, c.fixedVersion) << c.version;
        EXPECT_EQ(caps.driverLibraryString, c.library) << c.version;
        // The log shows the driver's string as it came, without the prefix that fixedVersionString
        // may have gained.
        EXPECT_NE(FindLine(log.ConsoleLines(), std::string("Version:  ") + c.version + "\n"), nullptr) << c.version;
        EXPECT_EQ(caps.gles.maxAttributes, 11);
        EXPECT_EQ(caps.maxTexUnits, 32);
        EXPECT_EQ(caps.gles.maxTexImageUnits, 32);
    }

    struct LimitCase { GLint attributes, units, attachments; int expectedAttributes, expectedUnits, expectedTargets; };
    // Attributes have just an upper bound of 11, so 12 becomes 11 and 0 stays 0. Units are kept
    // within 1 to 32 and colour targets within 1 to 8, so 0 and negative answers become 1 and 16
    // attachments become 8.
    const LimitCase kLimits[] = { { 8, 0, 0, 8, 1, 1 }, { 11, 1, 4, 11, 1, 4 }, { 12, 32, 16, 11, 32, 8 }, { 0, -5, -1, 0, 1, 1 } };
    for (const LimitCase& c : kLimits)
    {
        // The assignment replaces the whole map, so the limits of the case before are gone and
        // other names read as 0.
        m_Driver.integers = { { GL_MAX_VERTEX_ATTRIBS, c.attributes }, { GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, c.units },
                              { GL_MAX_COLOR_ATTACHMENTS, c.attachments } };
        GraphicsCaps caps;
        TestLogCapture log;
        gles::InitCaps(&m_Api, &caps, 15);
        EXPECT_EQ(caps.gles.maxAttributes, c.expectedAttributes) << c.attributes;
        EXPECT_EQ(caps.maxTexUnits, c.expectedUnits) << c.units;
        EXPECT_EQ(caps.gles.maxTexCoords, c.expectedUnits) << c.units;
        EXPECT_EQ(caps.maxMRTs, c.expectedTargets) << c.attachments;
    }
}

TEST_F(ApiGLESTest, CapabilityReportNamesTheDriverAndItsExtensions)
{
    // The two compatibility extensions add the "gles " and "gles3 " tags to "glcore "; the layer
    // without extensions further down is left with one tag.
    m_Driver.extensions = { "GL_ARB_ES2_compatibility", "GL_ARB_ES3_compatibility", "GL_ARB_texture_storage" };
    GraphicsCaps caps;
    TestLogCapture log;
    gles::InitCaps(&m_Api, &caps, 15);
    const std::vector<std::string> lines = log.ConsoleLines();
    EXPECT_NE(FindLine(lines, "Renderer: Orlim Test Renderer\n"), nullptr);
    EXPECT_NE(FindLine(lines, "Vendor:   Orlim Test Vendor\n"), nullptr);
    EXPECT_NE(FindLine(lines, "GLES:     0\n"), nullptr);
    EXPECT_NE(FindLine(lines, "  GL_ARB_texture_storage\n"), nullptr);
    EXPECT_EQ(FindLine(lines, "glGetString(GL_EXTENSIONS) - failure\n"), nullptr);
    // Fatal on a mismatch, because the lines below index the tags.
    ASSERT_EQ(caps.gles.shaderPlatformTagCount, 3);
    EXPECT_STREQ(caps.gles.shaderPlatformTags[0], "glcore ");
    EXPECT_STREQ(caps.gles.shaderPlatformTags[1], "gles ");
    EXPECT_STREQ(caps.gles.shaderPlatformTags[2], "gles3 ");
    EXPECT_TRUE(caps.gles.hasTextureStorage);
    EXPECT_FALSE(caps.gles.requireDrawBufferNone);

    // The extension list is read once per layer: a driver without one is a new layer.
    m_Driver.extensions.clear();
    ApiGLES bareApi;
    FillFakeDriverTable(bareApi);
    GraphicsCaps bare;
    TestLogCapture bareLog;
    gles::InitCaps(&bareApi, &bare, 15);
    EXPECT_NE(FindLine(bareLog.ConsoleLines(), "glGetString(GL_EXTENSIONS) - failure\n"), nullptr);
    EXPECT_EQ(bare.gles.shaderPlatformTagCount, 1);
    EXPECT_TRUE(bare.gles.requireDrawBufferNone);
    EXPECT_FALSE(bare.gles.hasTextureStorage);
}

TEST_F(ApiGLESTest, VendorAndLevelCapabilities)
{
    // The GPU family is recognised from the renderer string; the vendor string keeps its default
    // here.
    m_Driver.renderer = "Mali-T880";
    GraphicsCaps caps;
    {
        TestLogCapture log;
        gles::InitCaps(&m_Api, &caps, 14);
    }
    EXPECT_TRUE(caps.gles.isMali);
    EXPECT_TRUE(caps.gles.isPowerVROrMali);
    EXPECT_TRUE(caps.gles.isMobileGPUFamily);
    EXPECT_FALSE(caps.gles.isPowerVROrAdreno);
    EXPECT_TRUE(caps.gles.hasQueryBuffer) << "level 14 has query buffers without an extension";
    GraphicsCaps highest;
    {
        TestLogCapture log;
        gles::InitCaps(&m_Api, &highest, 15);
    }
    // A higher level does not include everything a lower one has: the driver lists no extensions,
    // so level 14 reports query buffers and level 15 does not.
    EXPECT_FALSE(highest.gles.hasQueryBuffer) << "level 15 needs the extension";
    // The shader target does not grow with the level: 2 gives 40 but 6 gives 30. Code must not
    // derive one from the other by comparing levels.
    EXPECT_EQ(gles::GetShaderTargetLevel(1), 30);
    EXPECT_EQ(gles::GetShaderTargetLevel(2), 40);
    EXPECT_EQ(gles::GetShaderTargetLevel(11), 40);
    EXPECT_EQ(gles::GetShaderTargetLevel(12), 50);
    EXPECT_EQ(gles::GetShaderTargetLevel(6), 30);
}

TEST_F(ApiGLESTest, FormatTables)
{
    // The format functions used below take no capabilities as an argument, so the test sets the
    // global ones; TearDown puts them back.
    gGraphicsCaps.gles.hasSRGB = true;
    gGraphicsCaps.gles.sRGBAlphaFormat = GL_SRGB_ALPHA_EXT;
    gGraphicsCaps.gles.sRGBFormat = GL_SRGB8;
    gGraphicsCaps.gles.hasSizedTexImageFormats = false;
    EXPECT_EQ(gles::FullInternalFormat(TextureFormat(4), true), static_cast<uint32_t>(GL_SRGB_ALPHA_EXT));
    EXPECT_EQ(gles::BaseInternalFormatForTexImage(GL_SRGB_ALPHA_EXT), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(gles::FullInternalFormat(TextureFormat(3), true), static_cast<uint32_t>(GL_SRGB8));
    EXPECT_EQ(gles::DataTypeFromFullInternal(GL_SRGB8), static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(gles::TextureFormatFromFullInternal(GL_SRGB8), static_cast<uint32_t>(GL_RGB));
    // 0 marks a format that has no internal format here.
    EXPECT_EQ(gles::FullInternalFormat(TextureFormat(5), false), 0u);
    // The smallest mip depends on the dimension as well as on the format: the same PVRTC format
    // gives 8 for a 2D texture and 16 for a cube, while uncompressed RGBA8 gives 2.
    EXPECT_EQ(gles::MinTextureMipSize(kTexDim2D, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 8);
    EXPECT_EQ(gles::MinTextureMipSize(kTexDimCUBE, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 16);
    EXPECT_EQ(gles::MinTextureMipSize(kTexDim2D, GL_RGBA8), 2);
    EXPECT_FALSE(gles::IsCompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    EXPECT_TRUE(gles::IsCompressedFormat(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    // An internal format that is not in the table falls back to 4 and is not reported as an error.
    EXPECT_EQ(gles::OrlimTextureFormatFromInternal(0x1234), 4);
    EXPECT_EQ(gles::OrlimTextureFormatFromInternal(GL_COMPRESSED_RGBA_ASTC_12x12_KHR), 53);
    EXPECT_EQ(gles::OrlimRTFormatFromInternal(GL_RGB10_A2), static_cast<RenderTextureFormat>(8));
    EXPECT_EQ(gles::FullInternalFormat(static_cast<RenderTextureFormat>(9)), static_cast<uint32_t>(GL_R11F_G11F_B10F));

    // With format 12 unsupported, the upload falls back to format 4 and logs one warning.
    gGraphicsCaps.supportsTextureFormat[12] = false;
    TestLogCapture log;
    EXPECT_EQ(gles::UploadFormat(TextureFormat(12)), 4);
    // Copied before the next UploadFormat calls, so anything those log does not count.
    const std::vector<std::string> lines = log.ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARNING: DXT texture format is not supported, decompressing texture\n");
    EXPECT_EQ(gles::UploadFormat(TextureFormat(2)), 13);
    EXPECT_EQ(gles::UploadFormat(TextureFormat(8)), 3);
}

TEST_F(ApiGLESTest, HalfFloatFormatsAreOffOnIntelAtLevelOne)
{
    m_Driver.extensions = { "GL_EXT_texture_rg", "GL_OES_texture_half_float", "GL_OES_texture_float" };
    struct Case { const char* renderer; bool supported; };
    const Case kCases[] = { { "Intel HD", false }, { "Orlim GPU", true } };
    for (const Case& c : kCases)
    {
        m_Driver.renderer = c.renderer;
        GraphicsCaps caps;
        TestLogCapture log;
        // The layer is the same for both cases and reads its extensions once, but the renderer is
        // read again by each InitCaps, which is what makes the cases differ.
        // InitTextureFormatSupport has to follow, as it works on the capabilities filled here.
        gles::InitCaps(&m_Api, &caps, 1);
        gles::InitTextureFormatSupport(&m_Api, &caps);
        for (int format : { 15, 16, 17 })
            EXPECT_EQ(caps.supportsTextureFormat[format], c.supported) << c.renderer << " " << format;
        // Format 18 stays on for both renderers: the exclusion covers the half float formats and
        // not the full float one.
        EXPECT_TRUE(caps.supportsTextureFormat[18]) << c.renderer;
    }
}
