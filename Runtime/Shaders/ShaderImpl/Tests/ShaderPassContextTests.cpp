// Resolving property names for drawing: built-in values, the material's sheet, the
// global values, defaults; texture environments that fit the wanted dimension; the
// per-camera time and colour-space vectors.
#include <gtest/gtest.h>
#include <climits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
// The object model is started by this program's environment (PropertySheetTests).

using Techne::FastPropertyName;
using Techne::PropertySheet;
using Techne::ShaderPassContext;
using Techne::TexEnv;
namespace props = Techne::shaderprops;

namespace
{
    class PassContextTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            gGraphicsCaps.npot = 2;
            gGraphicsCaps.maxTextureSize = 4096;
            m_Device = new GfxDeviceRecording();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            // Creates the default environments and the shared context. It follows the device
            // set-up and is matched by CleanupTechne in TearDown.
            Techne::InitTechne();
            m_Sheet = ORLIM_NEW(PropertySheet, kMemShader)();
            m_Context = ORLIM_NEW(ShaderPassContext, kMemShader)();
        }
        void TearDown() override
        {
            m_Sheet->Release();
            // The context holds its sheet by value, so the sheet is cleaned up explicitly before
            // the context is deleted. Both sheets let go of their textures before those are
            // destroyed below.
            m_Context->properties.MainThreadCleanup();
            ORLIM_DELETE(m_Context, kMemShader);
            for (Texture2D* texture : m_Textures)
                DestroySingleObject(texture);
            Techne::CleanupTechne();
            // Cleared after CleanupTechne, so the device is present throughout that clean-up, and
            // before the device itself is deleted.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // The size never matters in these tests, only which texture an environment holds. The
        // fixture destroys it in TearDown.
        Texture2D& NewTexture()
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
            m_Textures.push_back(texture);
            return *texture;
        }

        int BuiltinVectorIndex(const char* name) const
        {
            int index = -1;
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one. An unknown name is reported and -1 is
            // handed back.
            EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
            return index;
        }
        // Returns a reference into the device's parameters, so each call shows what was published
        // last.
        const Vector4f& BuiltinVector(const char* name) const
        {
            return m_Device->GetBuiltinParamValues().GetVectorParam(BuiltinVectorIndex(name));
        }

        GfxDeviceRecording* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        PropertySheet* m_Sheet = nullptr;
        ShaderPassContext* m_Context = nullptr;
        std::vector<Texture2D*> m_Textures;
    };

    // Uses an absolute tolerance of 1e-4, since the time vectors pass through sine and modulo and
    // need not match to the last digit.
    void ExpectPassVector(const Vector4f& v, float x, float y, float z, float w, const char* what)
    {
        EXPECT_NEAR(v.x, x, 1e-4f) << what;
        EXPECT_NEAR(v.y, y, 1e-4f) << what;
        EXPECT_NEAR(v.z, z, 1e-4f) << what;
        EXPECT_NEAR(v.w, w, 1e-4f) << what;
    }
}

TEST_F(PassContextTest, ScalarLookupsPreferBuiltinThenMaterialThenGlobal)
{
    // One name for each outcome: in both sheets, in the global sheet only, in neither, and a
    // built-in parameter.
    const FastPropertyName both("_Both"), globalOnly("_GlobalOnly"), nowhere("_Nowhere"), time("_Time");
    m_Sheet->SetFloat(both, 1.0f);
    m_Context->properties.SetFloat(both, 2.0f);
    m_Context->properties.SetFloat(globalOnly, 3.0f);
    // Put in the sheet only to be beaten: the built-in value set on the next line must win.
    m_Sheet->SetVector(time, Vector4f(9, 9, 9, 9));
    m_Device->GetBuiltinParamValues().SetVectorParam(BuiltinVectorIndex("_Time"), Vector4f(5, 6, 7, 8));

    struct Case { FastPropertyName name; const PropertySheet* sheet; float value; props::PropertyLocation location; };
    // _Both gives the sheet's 1, or the global 2 when no sheet is passed. Missing and null names
    // both read as 0 but report different locations. _Time is a vector, and read as a float it
    // gives its x, 5.
    const Case cases[] = {
        {both, m_Sheet, 1.0f, props::kLocalProperty},
        {both, nullptr, 2.0f, props::kGlobalProperty},
        {globalOnly, m_Sheet, 3.0f, props::kGlobalProperty},
        {nowhere, m_Sheet, 0.0f, props::kNotFound},
        {FastPropertyName(), m_Sheet, 0.0f, props::kNullName},
        {time, m_Sheet, 5.0f, props::kBuiltinProperty},
    };
    for (const Case& c : cases)
    {
        props::PropertyLocation location = props::kLocalProperty;
        // The lookup returns a pointer that can be followed even for missing or null names,
        // because it then leads to a default value.
        EXPECT_EQ(*props::GetFloat(c.sheet, *m_Context, c.name, location), c.value) << c.name.index;
        EXPECT_EQ(location, c.location) << c.name.index;
    }

    props::PropertyLocation location;
    ExpectPassVector(*props::GetVector(m_Sheet, *m_Context, time, location), 5, 6, 7, 8, "a built-in vector beats the sheet's");
    EXPECT_EQ(location, props::kBuiltinProperty);
    // A missing matrix reads as identity, where a missing float reads as zero.
    EXPECT_TRUE(props::GetMatrix(m_Sheet, *m_Context, nowhere, location)->IsIdentity());
    EXPECT_EQ(location, props::kNotFound);

    // A null buffer handle counts as missing, so the global one shows through.
    const FastPropertyName buffer("_Buffer");
    // The sheet does have an entry under this name, but with a null handle. Stopping at that entry
    // would hide the global buffer.
    m_Sheet->SetComputeBuffer(buffer, ComputeBufferID());
    m_Context->properties.SetComputeBuffer(buffer, ComputeBufferID(7));
    EXPECT_EQ(props::GetComputeBuffer(m_Sheet, *m_Context, buffer, location)->m_ID, 7);
    EXPECT_EQ(location, props::kGlobalProperty);
}

TEST_F(PassContextTest, ValueOrPropertyTypesResolveThroughTheLookups)
{
    m_Sheet->SetFloat(FastPropertyName("_ZWrite"), 1.0f);
    m_Context->properties.SetVector(FastPropertyName("_Tint"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    // A literal has no property name, so it returns 0.75 whatever the sheets contain.
    Techne::FloatVal literal(0.75f);
    Techne::FloatVal bound;
    bound.name = FastPropertyName("_ZWrite");
    EXPECT_EQ(literal.Get(m_Sheet, *m_Context), 0.75f);
    EXPECT_EQ(bound.Get(m_Sheet, *m_Context), 1.0f);

    Techne::VectorVal components(1, 2, 3, 4);
    // Each component resolves by itself: z now reads _ZWrite, which is 1, while x, y and w stay
    // literals.
    components.z = bound;
    ExpectPassVector(components.Get(m_Sheet, *m_Context), 1, 2, 1, 4, "per-component values");
    Techne::VectorVal whole(1, 2, 3, 4);
    // With a vector name set, the components 1, 2, 3, 4 are ignored. _Tint exists only among the
    // global values, so the fallback applies to vectors too.
    whole.name = FastPropertyName("_Tint");
    ExpectPassVector(whole.Get(m_Sheet, *m_Context), 0.1f, 0.2f, 0.3f, 0.4f, "the vector name wins over the components");
}

TEST_F(PassContextTest, TextureLookupsTakeOnlyEnvironmentsThatFit)
{
    Texture2D& white = NewTexture();
    int whiteSlot = -1;
    ASSERT_TRUE(IsTexEnvBuiltinParam("white", &whiteSlot));
    m_Device->GetBuiltinParamValues().GetWritableTexEnvParam(whiteSlot).InitFromTexture(&white, nullptr, -1, nullptr, -1);
    // A pointer to the device's own slot, since the rows below compare identities of environments
    // and not their contents.
    const TexEnv* whiteEnv = &m_Device->GetBuiltinParamValues().GetTexEnvParam(whiteSlot);

    // A declared property with nothing bound, standing in with "white".
    Techne::ParserTextureProperty declared;
    declared.defaultName = "white";
    declared.dimension = kTexDim2D;
    const FastPropertyName unbound("_Unbound");
    PropertySheet::TextureProperty* property = m_Sheet->GetOrCreateTextureProperty(unbound);
    // The property owns its environment, so the one just created is deleted before another takes
    // its place. The new one uses the same memory label because the sheet will free it.
    ORLIM_DELETE(property->texEnv, kMemShader);
    property->texEnv = ORLIM_NEW(TexEnv, kMemShader)(declared);
    // The environment has a fitting dimension but no texture, which makes the lookup go on to its
    // default.
    property->texEnv->SetTextureInfo(TextureID(), kTexDim2D, nullptr, nullptr);

    Texture2D& mainTexture = NewTexture();
    const FastPropertyName mainTex("_MainTex");
    m_Sheet->SetTexture(mainTex, &mainTexture);
    Texture2D& globalTexture = NewTexture();
    const FastPropertyName globalTex("_GlobalTex");
    m_Context->properties.SetTexture(globalTex, &globalTexture);

    struct Case { FastPropertyName name; TextureDimension wanted; const TexEnv* env; props::PropertyLocation location; };
    // _MainTex is 2D, so it serves 2D and "any", while asking for a cube map gives the default
    // cube environment, reported as not found. _Unbound is in the sheet, yet it yields the
    // environment of "white" and a built-in location.
    const Case cases[] = {
        {mainTex, kTexDim2D, m_Sheet->FindTextureProperty(mainTex)->texEnv, props::kLocalProperty},
        {mainTex, kTexDimAny, m_Sheet->FindTextureProperty(mainTex)->texEnv, props::kLocalProperty},
        {mainTex, kTexDimCUBE, Techne::g_DefaultTexEnvs[kTexDimCUBE], props::kNotFound},
        {unbound, kTexDim2D, whiteEnv, props::kBuiltinProperty},
        {globalTex, kTexDim2D, m_Context->properties.FindTextureProperty(globalTex)->texEnv, props::kGlobalProperty},
        {FastPropertyName("white"), kTexDimAny, whiteEnv, props::kBuiltinProperty},
        {FastPropertyName("_Missing"), kTexDim3D, Techne::g_DefaultTexEnvs[kTexDim3D], props::kNotFound},
    };
    for (const Case& c : cases)
    {
        // No row expects kNullName, so a lookup that forgot to write the location would fail.
        props::PropertyLocation location = props::kNullName;
        EXPECT_EQ(props::GetTexEnv(m_Sheet, *m_Context, c.name, c.wanted, location), c.env) << c.name.GetName() << " " << c.wanted;
        EXPECT_EQ(location, c.location) << c.name.GetName() << " " << c.wanted;
    }

    TextureDimension dim;
    EXPECT_TRUE(props::GetTexEnvInfo(m_Sheet, *m_Context, mainTex, dim));
    EXPECT_EQ(dim, kTexDim2D);
    EXPECT_FALSE(props::GetTexEnvInfo(m_Sheet, *m_Context, FastPropertyName("_Missing"), dim));
    // Compared as an int, because -1 is the mark for "no texture found" and not a dimension.
    EXPECT_EQ(int(dim), -1);
}

TEST_F(PassContextTest, DefaultEnvironmentsHaveTheirDimensionAndNoTexture)
{
    // Each dimension has its own environment at the index of its value, which lets a failed lookup
    // return one that still fits the request.
    for (int d = 0; d < kTexDimCount; ++d)
    {
        ASSERT_NE(Techne::g_DefaultTexEnvs[d], nullptr);
        EXPECT_EQ(Techne::g_DefaultTexEnvs[d]->GetTexDim(), d);
        EXPECT_EQ(Techne::g_DefaultTexEnvs[d]->GetExpectedTexDim(), d);
        // No texture is stored in them: which texture stands in is decided when the environment is
        // resolved.
        EXPECT_FALSE(Techne::g_DefaultTexEnvs[d]->GetGivenTextureID().IsValid());
    }
    // A repeat start-up keeps the same environments; a clean-up frees them.
    const TexEnv* first = Techne::g_DefaultTexEnvs[2];
    // Changed so that the repeat start-up can be seen to do nothing: had it run in full, the limit
    // would be INT_MAX again.
    Techne::g_GlobalMaximumShaderLOD = 100;
    Techne::InitTechne();
    EXPECT_EQ(Techne::g_DefaultTexEnvs[2], first);
    EXPECT_EQ(Techne::g_GlobalMaximumShaderLOD, 100);
    Techne::g_LastParsedShaderName = "Some/Shader";
    Techne::CleanupTechne();
    // Clean-up sets the pointers to null as well as freeing the environments, so a later start-up
    // knows it has to make new ones.
    EXPECT_EQ(Techne::g_DefaultTexEnvs[2], nullptr);
    EXPECT_TRUE(Techne::g_LastParsedShaderName.empty());
    // A start-up after a clean-up runs in full and resets the limit. It also restores the state
    // that TearDown takes down.
    Techne::InitTechne();
    EXPECT_EQ(Techne::g_GlobalMaximumShaderLOD, INT_MAX);
}

TEST_F(PassContextTest, TheSharedContextIsTheGlobalTextureSourceFromStartUp)
{
    ASSERT_NE(Techne::g_SharedPassContext, nullptr);
    EXPECT_GE(Techne::g_SharedPassContext->keywordWordCount, 1);
    // The address is the same, so a texture set in the shared context is at once visible to
    // lookups of global textures.
    EXPECT_EQ(Techne::GetGlobalTexEnvProperties(), &Techne::g_SharedPassContext->properties);
    Texture2D& texture = NewTexture();
    const FastPropertyName name("_SharedGlobal");
    Techne::g_SharedPassContext->properties.SetTexture(name, &texture);
    TextureDimension dim;
    // No sheet is passed, so the texture can only come from the shared context.
    EXPECT_TRUE(Techne::GetTexEnvInfoFromName(name, dim, nullptr));
    EXPECT_EQ(dim, kTexDim2D);
}

TEST_F(PassContextTest, FrameValuesPublishTimeAndClampedDeltas)
{
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    // UpdateGlobalShaderProperties gets its time manager from this slot, so it has to be filled
    // before the first update.
    SetManagerPtrInContext(kTimeManagerSlot, time);

    Techne::UpdateGlobalShaderProperties(10.0f);
    // For time t the vector is t/20, t, 2t, 3t: with 10 that is 0.5, 10, 20, 30.
    ExpectPassVector(BuiltinVector("_Time"), 0.5f, 10, 20, 30, "_Time");
    // The sines are taken of t/8, t/4, t/2 and t.
    ExpectPassVector(BuiltinVector("_SinTime"), sinf(1.25f), sinf(2.5f), sinf(5.0f), sinf(10.0f), "_SinTime");
    // Holds t, 2t, 3t and 4t, each reduced modulo pi.
    ExpectPassVector(BuiltinVector("_PiTime"), fmodf(10, 3.1415927f), fmodf(20, 3.1415927f), fmodf(30, 3.1415927f), fmodf(40, 3.1415927f), "_PiTime");
    // No player settings: the project renders in gamma space.
    ExpectPassVector(BuiltinVector("orlim_ColorSpaceGrey"), 0.5f, 0.5f, 0.5f, 0.5f, "grey");
    ExpectPassVector(BuiltinVector("orlim_ColorSpaceLuminance"), 0.22f, 0.707f, 0.071f, 0.0f, "luminance");

    struct Case { float delta; float published; float inverse; };
    // The delta is limited to the range 0.005 to 0.2, and the inverse is that of the limited
    // value: 0.001 becomes 0.005 with inverse 200, and 1 becomes 0.2 with inverse 5. 0.05 lies
    // inside and passes unchanged.
    const Case cases[] = {{0.001f, 0.005f, 200.0f}, {1.0f, 0.2f, 5.0f}, {0.05f, 0.05f, 20.0f}};
    for (const Case& c : cases)
    {
        // Sets the manager's delta directly, so no frame has to be run or waited for.
        time->SetDeltaTimeHack(c.delta);
        Techne::UpdateGlobalShaderProperties(1.0f);
        EXPECT_FLOAT_EQ(BuiltinVector("orlim_DeltaTime").x, c.published) << c.delta;
        EXPECT_FLOAT_EQ(BuiltinVector("orlim_DeltaTime").y, c.inverse) << c.delta;
    }

    // A negative time reads the time since the scene loaded.
    time->SetTime(4.0);
    Techne::UpdateGlobalShaderProperties(-1.0f);
    // Compared with what the manager reports, so the test does not assume when the level was
    // loaded.
    EXPECT_FLOAT_EQ(BuiltinVector("_Time").y, float(time->GetTimeSinceLevelLoad()));

    // The slot is emptied before the manager is deleted, so nothing can reach it through the
    // context afterwards.
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
}
