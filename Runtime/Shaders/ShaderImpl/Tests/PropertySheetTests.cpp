// Property sheets and texture environments over real textures on a recording device:
// companions of texture properties, placement, registration with the texture and the
// lookups of textures for unbound properties.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"

using Techne::FastPropertyName;
using Techne::PropertySheet;
using Techne::TexEnv;

namespace
{
    // Starts the object model once, before the first test of the whole program, so tests in other
    // files rely on it too. The registration below runs during static initialization, and gtest
    // takes ownership of the object.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // The classes' clean-up ends the threads they started: none is left running at exit.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // A 2D texture whose UV scale a test can move, as render textures do.
    class ScaledTexture : public Texture2D
    {
    public:
        ScaledTexture() : Texture2D(kMemBaseObject, kObjectCreateRegisterLocked) {}
        void SetUVScale(float x, float y)
        {
            m_UVScaleX = x;
            m_UVScaleY = y;
            // Sent after both fields are written, so that the bindings which react to it read the
            // new pair and not one old and one new value.
            NotifyUVScaleChanged();
        }
    };

    // Compares with gtest's float tolerance of 4 units in the last place, one component at a time,
    // so a failure shows which component is off.
    void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what)
    {
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
        EXPECT_FLOAT_EQ(v.z, z) << what;
        EXPECT_FLOAT_EQ(v.w, w) << what;
    }

    // An address to compare, never to dereference. A hook that used the owner as a real material
    // would crash on it, which is why CountDirty is installed.
    Orlim::Material* const kSomeMaterial = reinterpret_cast<Orlim::Material*>(0x1000);
    // Shared by all tests of the program, so a test that counts has to set it to zero first.
    int s_DirtyCalls = 0;
    void CountDirty(Orlim::Material* owner)
    {
        EXPECT_EQ(owner, kSomeMaterial);
        ++s_DirtyCalls;
    }

    class PropertySheetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = gGraphicsCaps;
            // Defaults first, so that nothing set by an earlier test gets through, then the two
            // values the textures here are created under.
            gGraphicsCaps = GraphicsCaps();
            gGraphicsCaps.npot = 2;
            gGraphicsCaps.maxTextureSize = 4096;
            m_Device = new GfxDeviceRecording();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Sheet = ORLIM_NEW(PropertySheet, kMemShader)();
            // Only the pointer is kept, for TearDown to put back after tests that install a global
            // sheet of their own.
            m_SavedGlobals = Techne::GetGlobalTexEnvProperties();
            // The owners here are stand-ins, not materials: the materials' own hook would follow them.
            PropertySheet::SetOwnerDirtyFunction(&CountDirty);
        }
        void TearDown() override
        {
            // The sheet goes before the textures: its environments are registered in the textures'
            // user lists and must leave them while the textures still exist.
            m_Sheet->Release();
            // Textures are destroyed while the device is still set, and before it is deleted.
            for (Texture2D* texture : m_Textures)
                DestroySingleObject(texture);
            // The table is global, and the test of prepared stages fills some of its entries.
            for (TextureID& id : builtintex::gDefaultTextures)
                id = TextureID();
            Techne::SetGlobalTexEnvProperties(m_SavedGlobals);
            // Both pointers are cleared before the device is deleted, so neither is left pointing
            // at freed memory.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // The fixture owns the texture and destroys it in TearDown. The vector holds pointers, so
        // the returned reference stays valid when more textures are added.
        Texture2D& NewTexture(int width, int height)
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->InitTexture(width, height, kTexFormatRGBA32, 0);
            m_Textures.push_back(texture);
            return *texture;
        }

        ScaledTexture& NewScaledTexture(int width, int height)
        {
            ScaledTexture* texture = ORLIM_NEW(ScaledTexture, kMemBaseObject)();
            // This texture is made with ORLIM_NEW and not through Object::Produce, so it needs its
            // instance ID assigned here.
            Object::AllocateAndAssignInstanceID(texture);
            texture->InitTexture(width, height, kTexFormatRGBA32, 0);
            m_Textures.push_back(texture);
            return *texture;
        }

        // Looks in the sheet's own vectors only. Companions that are built-in parameters are kept
        // by the device and would come back as missing.
        const Vector4f& Vector(const char* name) const
        {
            // Static because a reference to it is returned. An absent name yields -99 in each
            // component, so the comparison fails instead of reading past the end of the map.
            static const Vector4f kMissing(-99, -99, -99, -99);
            const PropertySheet::Vectors& vectors = m_Sheet->GetVectorMap();
            PropertySheet::Vectors::const_iterator it = vectors.find(FastPropertyName(name));
            return it != vectors.end() ? it->second : kMissing;
        }

        GfxDeviceRecording* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        PropertySheet* m_Sheet = nullptr;
        const PropertySheet* m_SavedGlobals = nullptr;
        std::vector<Texture2D*> m_Textures;
    };
}

TEST_F(PropertySheetTest, ATexturePropertyBringsItsThreeCompanions)
{
    // Setting no texture still creates the property and its companions, with neutral values.
    m_Sheet->SetTexture(FastPropertyName("_Empty"), nullptr);
    ExpectVector(Vector("_Empty_ST"), 1, 1, 0, 0, "scale and offset");
    ExpectVector(Vector("_Empty_TexelSize"), 1, 1, 1, 1, "texel size");
    // The expected values come from the same function the engine offers, called for the case
    // without a texture, so the test does not fix the numbers themselves.
    const Vector4f decode = GetTextureDecodeValues(0, kTexColorSpaceLinear, 1.0f);
    ExpectVector(Vector("_Empty_HDR"), decode.x, decode.y, decode.z, decode.w, "decode values");

    // The companion is written before its texture property exists. Creating the property must then
    // find it and not reset it to 1, 1, 0, 0.
    m_Sheet->SetVector(FastPropertyName("_Kept_ST"), Vector4f(2, 2, 0.5f, 0.5f));
    m_Sheet->GetOrCreateTextureProperty(FastPropertyName("_Kept"));
    ExpectVector(Vector("_Kept_ST"), 2, 2, 0.5f, 0.5f, "an existing companion keeps its value");

    Texture2D& texture = NewTexture(256, 128);
    m_Sheet->SetTexture(FastPropertyName("_MainTex"), &texture);
    // Texel size holds one over width and height, then width and height: 1/256, 1/128, 256, 128.
    ExpectVector(Vector("_MainTex_TexelSize"), 1.0f / 256, 1.0f / 128, 256, 128, "the texture's size");
    ExpectVector(Vector("_MainTex_ST"), 1, 1, 0, 0, "placement");
    const PropertySheet::TextureProperty* property = m_Sheet->FindTextureProperty(FastPropertyName("_MainTex"));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->texEnv->GetResolvedTextureID(), texture.GetTextureID());
    EXPECT_EQ(property->texEnv->GetTexDim(), kTexDim2D);
    // One binding makes one entry in the texture's user list, the list through which it reports
    // its changes.
    EXPECT_EQ(texture.GetTexEnvUserCount(), 1u);
}

TEST_F(PropertySheetTest, BuiltinCompanionsLiveInTheDevice)
{
    Texture2D& texture = NewTexture(64, 32);
    m_Sheet->SetTexture(FastPropertyName("orlim_Lightmap"), &texture);
    // A companion whose name is a built-in parameter gets no entry in the sheet. Its value goes to
    // the device's parameters instead.
    EXPECT_EQ(m_Sheet->GetVectorMap().count(FastPropertyName("orlim_Lightmap_TexelSize")), 0u);
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("orlim_Lightmap_TexelSize", &index));
    ExpectVector(m_Device->GetBuiltinParamValues().GetVectorParam(index), 1.0f / 64, 1.0f / 32, 64, 32, "built-in texel size");
    // The property keeps a pointer straight into the device's storage, so later writes through it
    // change the built-in value.
    EXPECT_EQ(m_Sheet->FindTextureProperty(FastPropertyName("orlim_Lightmap"))->texelSizeValue,
              &m_Device->GetBuiltinParamValues().GetVectorParam(index));
    EXPECT_EQ(m_Sheet->GetVectorMap().count(FastPropertyName("orlim_Lightmap_ST")), 1u) << "not a built-in: an entry of the sheet";
}

TEST_F(PropertySheetTest, AWrongDimensionIsReportedTwiceAndStaysBound)
{
    ExpectLogged provoked1(LogType_Error, "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match");
    ExpectLogged provoked2(LogType_Error, "Error assigning 2D texture to cubemap texture property: Dimensions must match");
    Texture2D& texture = NewTexture(4, 4);
    PropertySheet::TextureProperty* property = m_Sheet->GetOrCreateTextureProperty(FastPropertyName("_Cube"));
    // The expected dimension is set by hand, as no declared shader property supplies it here.
    property->texEnv->SetExpectedTexDim(kTexDimCUBE);
    TestLogCapture log;
    m_Sheet->SetTexture(FastPropertyName("_Cube"), &texture);
    // The vector also fixes the order: the message without the property name comes first, then the
    // one that names it.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Error assigning 2D texture to cubemap texture property: Dimensions must match",
                                                        "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match"}));
    // The mismatch is only reported. The binding goes ahead with the 2D texture.
    EXPECT_EQ(property->texEnv->GetTexture(), &texture);
    EXPECT_EQ(property->texEnv->GetResolvedTextureID(), texture.GetTextureID());
}

TEST_F(PropertySheetTest, PlacementTakesTheTexturesUVScale)
{
    ScaledTexture& texture = NewScaledTexture(8, 8);
    texture.SetUVScale(0.5f, 1.0f);
    const FastPropertyName name("_Placed");
    m_Sheet->SetTexture(name, &texture);
    m_Sheet->SetTextureScale(name, 2, 3);
    // The environment keeps the scale as it was given, 2 and 3. Only the companion vector holds
    // the product with the texture's UV scale.
    const float* placement = m_Sheet->FindTextureProperty(name)->texEnv->GetPlacement();
    EXPECT_FLOAT_EQ(placement[0], 2);
    EXPECT_FLOAT_EQ(placement[1], 3);
    // 2 * 0.5 = 1 and 3 * 1 = 3.
    ExpectVector(Vector("_Placed_ST"), 1, 3, 0, 0, "scale times UV scale");
    m_Sheet->SetTextureOffset(name, 0.25f, 0.75f);
    ExpectVector(Vector("_Placed_ST"), 1, 3, 0.25f, 0.75f, "offset unscaled");
    // Index 0 replaces the x scale alone: 4 * 0.5 = 2, while y and both offsets stay.
    m_Sheet->SetTextureScaleAndOffsetIndexed(name, 0, 4);
    ExpectVector(Vector("_Placed_ST"), 2, 3, 0.25f, 0.75f, "indexed scale");

    // The texture moves its UV scale: the binding rewrites its companion.
    texture.SetUVScale(0.25f, 0.5f);
    // Worked out from the stored scale 4, 3 and not from the previous product: 4 * 0.25 = 1 and 3
    // * 0.5 = 1.5.
    ExpectVector(Vector("_Placed_ST"), 1, 1.5f, 0.25f, 0.75f, "after the texture changed");

    m_Sheet->SetTextureWithPlacement(FastPropertyName("_WithPlacement"), &texture, Vector2f(2, 2), Vector2f(0.5f, 0));
    // The texture's UV scale is now 0.25, 0.5, so a scale of 2, 2 gives 0.5, 1. The offset passes
    // through unchanged.
    ExpectVector(Vector("_WithPlacement_ST"), 0.5f, 1, 0.5f, 0, "given placement");
}

TEST_F(PropertySheetTest, ClearingATexturePropertyStopsHearingFromTheOldTexture)
{
    ScaledTexture& texture = NewScaledTexture(8, 8);
    const FastPropertyName name("_Cleared");
    m_Sheet->SetTexture(name, &texture);
    ASSERT_EQ(texture.GetTexEnvUserCount(), 1u);
    // The property stays in the sheet with an empty environment, which leaves the old texture's
    // user list.
    m_Sheet->SetTexture(name, nullptr);
    EXPECT_EQ(texture.GetTexEnvUserCount(), 0u);
    EXPECT_EQ(m_Sheet->FindTextureProperty(name)->texEnv->GetTexture(), nullptr);
    ExpectVector(Vector("_Cleared_TexelSize"), 1, 1, 1, 1, "no texture");
    // Were the environment still registered, this would turn the scale into 0.5, 0.5.
    texture.SetUVScale(0.5f, 0.5f);
    ExpectVector(Vector("_Cleared_ST"), 1, 1, 0, 0, "the old texture no longer rewrites the placement");
}

TEST_F(PropertySheetTest, RawDeviceTexturesBindWithTheirGivenSizes)
{
    const FastPropertyName name("_Surface");
    // The used area is 320 by 200 of a 512 by 256 surface, so the UV scale is 320/512 = 0.625 and
    // 200/256 = 0.78125.
    m_Sheet->SetRectTextureID(name, TextureID(4242), 320, 200, 1.0f / 512, 1.0f / 256, 0.625f, 0.78125f);
    const TexEnv& env = *m_Sheet->FindTextureProperty(name)->texEnv;
    EXPECT_EQ(env.GetResolvedTextureID(), TextureID(4242));
    EXPECT_EQ(env.GetTexDim(), kTexDim2D);
    // The texel size is taken as given, 1/512, and is not derived from the width of 320.
    ExpectVector(Vector("_Surface_TexelSize"), 1.0f / 512, 1.0f / 256, 320, 200, "given texel size");
    ExpectVector(Vector("_Surface_ST"), 0.625f, 0.78125f, 0, 0, "UV scale in the placement");
    // For an invalid id the zero sizes passed along are ignored and the texel size becomes 1, 1,
    // 1, 1, as for a null texture.
    m_Sheet->SetRectTextureID(name, TextureID(), 0, 0, 0, 0, 1, 1);
    ExpectVector(Vector("_Surface_TexelSize"), 1, 1, 1, 1, "nothing bound");
}

TEST_F(PropertySheetTest, ValuesIndexedLerpedAndCounted)
{
    // The vector does not exist yet, so the three components not named start at zero.
    m_Sheet->SetVectorIndexed(FastPropertyName("_V"), 2, 5.0f);
    ExpectVector(Vector("_V"), 0, 0, 5, 0, "created from zero");
    // A gamma tag is kept apart from the values: the name has a tag but still does not count as a
    // property.
    m_Sheet->SetGammaTag(FastPropertyName("_OnlyTagged"));
    EXPECT_FALSE(m_Sheet->HasProperty(FastPropertyName("_OnlyTagged")));
    EXPECT_TRUE(m_Sheet->GetGammaTag(FastPropertyName("_OnlyTagged")));
    m_Sheet->SetComputeBuffer(FastPropertyName("_Buffer"), ComputeBufferID(3));
    EXPECT_TRUE(m_Sheet->HasProperty(FastPropertyName("_Buffer")));

    PropertySheet* a = ORLIM_NEW(PropertySheet, kMemShader)();
    PropertySheet* b = ORLIM_NEW(PropertySheet, kMemShader)();
    a->SetFloat(FastPropertyName("_Both"), 4);
    b->SetFloat(FastPropertyName("_Both"), 8);
    a->SetFloat(FastPropertyName("_OnlyA"), 4);
    b->SetFloat(FastPropertyName("_OnlyB"), 8);
    a->SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    // The first sheet decides which names appear, and one missing from the second blends towards
    // zero. At 0.25, _Both is 4 + (8 - 4) * 0.25 = 5 and _OnlyA is 4 * 0.75 = 3, while _OnlyB is
    // left out.
    m_Sheet->LerpProperties(*a, *b, 0.25f);
    EXPECT_FLOAT_EQ(m_Sheet->GetFloatsMap().at(FastPropertyName("_Both")), 5);
    EXPECT_FLOAT_EQ(m_Sheet->GetFloatsMap().at(FastPropertyName("_OnlyA")), 3);
    EXPECT_EQ(m_Sheet->GetFloatsMap().count(FastPropertyName("_OnlyB")), 0u);
    ExpectVector(Vector("_Color"), 0.75f, 0, 0, 0.75f, "a vector missing from b");
    // Into one of its own inputs.
    a->LerpProperties(*a, *b, 0.5f);
    // Halfway from 4 to 8. The target is also the first input, so a blend that emptied its target
    // before reading would lose the 4.
    EXPECT_FLOAT_EQ(a->GetFloatsMap().at(FastPropertyName("_Both")), 6);

    const size_t before = a->GetMemoryUsage();
    a->SetMatrix(FastPropertyName("_M"), Matrix4x4f::identity);
    // Only growth is checked, since the exact size depends on the containers.
    EXPECT_GT(a->GetMemoryUsage(), before);
    a->Release();
    b->Release();
}

TEST_F(PropertySheetTest, ACopyHasNewBindingsOfTheSameTexturesAndNoOwner)
{
    ScaledTexture& texture = NewScaledTexture(16, 16);
    // Set before copying, so that the copy's null owner shows that the owner is deliberately not
    // carried over.
    m_Sheet->SetOwner(kSomeMaterial);
    m_Sheet->SetTexture(FastPropertyName("_MainTex"), &texture);
    m_Sheet->SetTextureOffset(FastPropertyName("_MainTex"), 0.5f, 0);
    PropertySheet* copy = ORLIM_NEW(PropertySheet, kMemShader)(*m_Sheet);
    EXPECT_EQ(copy->GetOwner(), nullptr);
    // The copy made an environment of its own, and that one registered with the texture too.
    EXPECT_EQ(texture.GetTexEnvUserCount(), 2u);
    const PropertySheet::TextureProperty& original = *m_Sheet->FindTextureProperty(FastPropertyName("_MainTex"));
    const PropertySheet::TextureProperty& copied = *copy->FindTextureProperty(FastPropertyName("_MainTex"));
    EXPECT_NE(copied.texEnv, original.texEnv);
    EXPECT_EQ(copied.texEnv->GetTexture(), &texture);
    // The companion pointer has to lead into the copy's own map. A pointer carried over would
    // write to the original sheet and dangle once that sheet is gone.
    EXPECT_EQ(copied.scaleOffsetValue, &copy->GetVectorMap().at(FastPropertyName("_MainTex_ST")));
    EXPECT_FLOAT_EQ(copied.scaleOffsetValue->z, 0.5f);
    // The copy's environment has no placement value attached until its texture is set again.
    texture.SetUVScale(0.5f, 0.5f);
    // The UV change reaches only the original: its scale becomes 1 * 0.5 while the copy stays at
    // 1.
    EXPECT_FLOAT_EQ(copied.scaleOffsetValue->x, 1.0f);
    EXPECT_FLOAT_EQ(original.scaleOffsetValue->x, 0.5f);
    copy->Release();
    EXPECT_EQ(texture.GetTexEnvUserCount(), 1u) << "a destroyed sheet leaves the texture's list";
}

TEST_F(PropertySheetTest, TextureChangesMarkTheOwningMaterial)
{
    PropertySheet::SetOwnerDirtyFunction(&CountDirty);
    s_DirtyCalls = 0;
    Texture2D& texture = NewTexture(4, 4);
    m_Sheet->SetTexture(FastPropertyName("_Biased"), &texture);
    texture.SetMipMapBias(-0.5f);
    EXPECT_EQ(s_DirtyCalls, 0) << "a sheet without an owner marks nothing";
    // The owner is set after the texture was bound and still gets marked, so it is looked up when
    // a change arrives and not stored at binding time.
    m_Sheet->SetOwner(kSomeMaterial);
    texture.SetMipMapBias(-1.0f);
    EXPECT_EQ(s_DirtyCalls, 1);
    // The notification also refreshed the bias held by the environment, not just the owner's mark.
    EXPECT_FLOAT_EQ(m_Sheet->FindTextureProperty(FastPropertyName("_Biased"))->texEnv->GetMipBias(), -1.0f);
    PropertySheet::SetOwnerDirtyFunction(nullptr);
}

// ---------------------------------------------------------------------------
// Texture environments

TEST_F(PropertySheetTest, PlacementSnapsToIdentityWithinAMillionth)
{
    struct Case { float x, y; bool scale; float ex, ey; };
    // The limit is 1e-6 and the pair snaps as a whole. 5e-7 off in both components becomes exactly
    // 1, 1, while 1e-5 off is kept. In the last row x is close enough, but y is 0.5, so x stays at
    // 5e-7.
    const Case kCases[] = {
        {1.0f + 5e-7f, 1.0f - 5e-7f, true, 1.0f, 1.0f},
        {1.0f + 1e-5f, 1.0f, true, 1.0f + 1e-5f, 1.0f},
        {5e-7f, 0.0f, false, 0.0f, 0.0f},
        {5e-7f, 0.5f, false, 5e-7f, 0.5f},
    };
    for (const Case& c : kCases)
    {
        TexEnv env;
        if (c.scale)
            env.SetTextureScale(c.x, c.y);
        else
            env.SetTextureOffset(c.x, c.y);
        // The placement is four floats, scale x and y and then offset x and y, so the offset
        // starts at element 2.
        const float* p = env.GetPlacement() + (c.scale ? 0 : 2);
        // Compared exactly: 1 + 5e-7 is only about four float steps above 1, and the tolerant
        // comparison could pass a value that was never snapped.
        EXPECT_EQ(p[0], c.ex) << c.x;
        EXPECT_EQ(p[1], c.ey) << c.y;
    }
}

TEST_F(PropertySheetTest, UnboundPropertiesResolveTheirDefaultTexture)
{
    Texture2D& white = NewTexture(4, 4);
    int whiteSlot = -1;
    ASSERT_TRUE(IsTexEnvBuiltinParam("white", &whiteSlot));
    // The null pointers and -1 indices ask for the slot's texture only, with no texel size or
    // decode values published.
    m_Device->GetBuiltinParamValues().GetWritableTexEnvParam(whiteSlot).InitFromTexture(&white, nullptr, -1, nullptr, -1);

    Techne::ParserTextureProperty declared;
    declared.defaultName = "white";
    declared.dimension = kTexDim2D;
    TexEnv toWhite(declared);
    // Nothing is bound, so the resolved texture comes from the declared default name, here the
    // built-in slot "white".
    toWhite.SetTextureInfo(TextureID(), kTexDimNone, nullptr, nullptr);
    EXPECT_EQ(toWhite.GetResolvedTextureID(), white.GetTextureID());

    Texture2D& global = NewTexture(4, 4);
    PropertySheet* globals = ORLIM_NEW(PropertySheet, kMemShader)();
    globals->SetTexture(FastPropertyName("_GlobalNoise"), &global);
    // A default name can also be that of a texture property in the global sheet, so the sheet must
    // be installed before it is resolved.
    Techne::SetGlobalTexEnvProperties(globals);
    declared.defaultName = "_GlobalNoise";
    TexEnv toGlobal(declared);
    toGlobal.SetTextureInfo(TextureID(), kTexDimNone, nullptr, nullptr);
    EXPECT_EQ(toGlobal.GetResolvedTextureID(), global.GetTextureID());
    declared.defaultName = "_NoSuchGlobal";
    TexEnv toNothing(declared);
    toNothing.SetTextureInfo(TextureID(), kTexDimNone, nullptr, nullptr);
    // A name found neither among the built-ins nor in the global sheet leaves the environment
    // without a texture.
    EXPECT_FALSE(toNothing.GetResolvedTextureID().IsValid());
    // The global pointer is cleared before the sheet is released, since it would otherwise point
    // at a freed object.
    Techne::SetGlobalTexEnvProperties(nullptr);
    globals->Release();
}

TEST_F(PropertySheetTest, PreparedStagesFallBackToTheDefaultTextureOfTheirDimension)
{
    builtintex::gDefaultTextures[kTexDim2D] = TextureID(802);
    builtintex::gDefaultTextures[kTexDimCUBE] = TextureID(804);
    builtintex::gDefaultTextures[kTexDimAny] = TextureID(802);
    struct Case { TextureDimension expected; TextureID id; int dim; };
    // The id follows the expected dimension, with kTexDimAny going to its own entry. The dimension
    // written is kTexDim2D in both rows.
    const Case kCases[] = {{kTexDimCUBE, TextureID(804), kTexDim2D}, {kTexDimAny, TextureID(802), kTexDim2D}};
    for (const Case& c : kCases)
    {
        TexEnv env;
        env.SetExpectedTexDim(c.expected);
        TexEnvData data;
        // These bits are filled in beforehand to show that the dimension is merged in: the result
        // is 0xF0 combined with the dimension.
        data.textureDimension = 0xF0u;
        env.PrepareData(&data);
        EXPECT_EQ(data.textureID, c.id) << c.expected;
        EXPECT_EQ(data.textureDimension, 0xF0u | unsigned(c.dim)) << "the other bits stay";
        // Preparing the data has a lasting effect: the default found is stored in the environment
        // as its resolved texture.
        EXPECT_EQ(env.GetResolvedTextureID(), c.id) << "the resolution is kept";
    }
    Texture2D& texture = NewTexture(4, 4);
    texture.SetMipMapBias(0.75f);
    TexEnv bound;
    bound.SetTextureInfo(texture.GetTextureID(), kTexDim2D, &texture, nullptr);
    TexEnvData data;
    bound.PrepareData(&data);
    EXPECT_EQ(data.textureID, texture.GetTextureID());
    // A bound texture brings its own bias with it, set before the environment was attached.
    EXPECT_FLOAT_EQ(data.mipBias, 0.75f);
}

TEST_F(PropertySheetTest, EnvironmentsLeaveTheirTexturesListWhenDestroyed)
{
    Texture2D& texture = NewTexture(4, 4);
    TexEnv* envs[3];
    // A reference to the pointer, so that the loop fills the array itself.
    for (TexEnv*& env : envs)
    {
        env = ORLIM_NEW(TexEnv, kMemShader)();
        env->SetTextureInfo(texture.GetTextureID(), kTexDim2D, &texture, nullptr);
    }
    // The middle one goes first because that is the hard case: whichever environment fills the gap
    // must have its slot number updated.
    ORLIM_DELETE(envs[1], kMemShader);
    ASSERT_EQ(texture.GetTexEnvUserCount(), 2u);
    // Each environment remembers its place in the list in order to remove itself, so slot and
    // index must agree or a later removal takes out the wrong one.
    for (size_t i = 0; i < texture.GetTexEnvUserCount(); ++i)
        EXPECT_EQ(texture.GetTexEnvUser(i)->GetUserSlot(), i);
    TexEnv copy(*envs[0]);
    EXPECT_EQ(texture.GetTexEnvUserCount(), 3u) << "a copy registers with the same texture";
    // A raw id replaces the texture object, so the copy leaves the user list although it lives on.
    copy.OverrideTextureInfo(TextureID(99), 0.5f, 0.5f);
    EXPECT_EQ(texture.GetTexEnvUserCount(), 2u);
    EXPECT_EQ(copy.GetResolvedTextureID(), TextureID(99));
    ORLIM_DELETE(envs[0], kMemShader);
    ORLIM_DELETE(envs[2], kMemShader);
    // The copy is still alive here but no longer registered, so the list is empty and its own
    // destruction has nothing to remove.
    EXPECT_EQ(texture.GetTexEnvUserCount(), 0u);
}

TEST_F(PropertySheetTest, BuiltinSlotsPublishTheirTexturesSizeAndDecodeValues)
{
    Texture2D& texture = NewTexture(32, 16);
    int slot = -1, texel = -1, hdr = -1;
    ASSERT_TRUE(IsTexEnvBuiltinParam("gray", &slot));
    ASSERT_TRUE(IsVectorBuiltinParam("gray_TexelSize", &texel));
    ASSERT_TRUE(IsVectorBuiltinParam("gray_HDR", &hdr));
    Vector4f texelOut(0, 0, 0, 0);
    // The texel size goes both to the out vector and to the built-in index. The decode values are
    // given no target.
    m_Device->GetBuiltinParamValues().GetWritableTexEnvParam(slot).InitFromTexture(&texture, &texelOut, texel, nullptr, -1);
    ExpectVector(texelOut, 1.0f / 32, 1.0f / 16, 32, 16, "out vector");
    ExpectVector(m_Device->GetBuiltinParamValues().GetVectorParam(texel), 1.0f / 32, 1.0f / 16, 32, 16, "built-in vector");
    ExpectVector(m_Device->GetBuiltinParamValues().GetVectorParam(hdr), 0, 0, 0, 0, "an index of -1 writes nothing");
    // Capabilities here are the defaults plus the two values from SetUp. With them a 3D texture is
    // refused while a 2D one is accepted.
    EXPECT_FALSE(TexEnv::IsTexEnvSupported(FastPropertyName("_Volume"), kTexDim3D));
    EXPECT_TRUE(TexEnv::IsTexEnvSupported(FastPropertyName("_Volume"), kTexDim2D));
}
