// Materials on the recording device: saved and runtime values, creation and copies,
// the stored form, keywords and tags, and the cache of recorded pass set-ups (the
// device here hands out display lists that count their replays).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"

using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    // Starts the object model once before the first test and cleans the classes up after the last
    // one. The tests create shaders, materials and settings through Object::Produce, which needs
    // the classes registered.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // The classes' clean-up ends the threads they started: none is left running at exit.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // Counts replays across all lists. It is a global because the lists end up in the materials'
    // caches, out of the tests' direct reach; a test that reads it sets it to 0 first.
    int s_ListCalls = 0;

    // A replay does nothing but raise the counter, so a higher count proves that a material used
    // its recording instead of applying the pass again.
    class CountingDisplayList : public GfxDisplayList
    {
    public:
        CountingDisplayList() : GfxDisplayList(kMemGfxDevice) {}
        void Call(const Techne::ShaderPassContext&) override { ++s_ListCalls; }
    };

    // Records when asked to; what it records is only counted when replayed.
    class DisplayListDevice : public GfxDeviceRecording
    {
    public:
        // The base call puts BeginRecording in the log, which the tests count. Returning true
        // tells the caller that a recording has started.
        bool BeginRecording() override
        {
            GfxDeviceRecording::BeginRecording();
            m_IsRecording = true;
            return true;
        }
        // Hands out a list only when a recording was begun. Clearing the flag makes a second end
        // without a new begin return false.
        bool EndRecording(GfxDisplayList** outList, const Techne::ShaderPassContext& context) override
        {
            GfxDeviceRecording::EndRecording(outList, context);
            if (!m_IsRecording)
                return false;
            m_IsRecording = false;
            *outList = ORLIM_NEW(CountingDisplayList, kMemGfxDevice)();
            return true;
        }
        // The value-or-property forms a recording takes instead of resolved values.
        void RecordSetBlendState(const DeviceBlendState*, const Techne::FloatVal&, const Techne::PropertySheet*,
                                 const Techne::ShaderPassContext&) override
        {
            ++m_RecordedForms;
        }
        void RecordSetFFColor(const Techne::VectorVal&, const Techne::PropertySheet*, const Techne::ShaderPassContext&) override
        {
            ++m_RecordedForms;
        }
        void RecordEnableFFFog(FogMode, const Techne::FloatVal&, const Techne::FloatVal&, const Techne::FloatVal&,
                               const Techne::VectorVal&, const Techne::PropertySheet*, const Techne::ShaderPassContext&) override
        {
            ++m_RecordedForms;
        }
        // Matches by prefix, so a logged call with a longer name that begins the same way is
        // counted too. ClearLog starts the count afresh.
        int Count(const char* prefix) const { return int(GetCallsStartingWith({prefix}).size()); }
        // Clearing the log does not reset this. It starts at 0 in each test because the fixture,
        // and the device inside it, is built anew for every test.
        int m_RecordedForms = 0;
    };

    // The tests rely on its details: pass 0 is an ordinary pass and pass 1 the shadow caster, the
    // queue is Transparent, which reads as 3000, and there is no RenderType tag.
    const char* const kColorShader =
        "Shader \"Test/Color\" { Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) _Shininess (\"Shininess\", Float) = 0.5"
        " _MainTex (\"Base\", 2D) = \"white\" {} }"
        " SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } } }";
    // Has no property in common with the colour shader, so switching to it shows what a material
    // drops and what it keeps.
    const char* const kPlainShader = "Shader \"Test/Plain\" { Properties { _Cutoff (\"Cutoff\", Float) = 0.25 } SubShader { Pass { } } }";

    // Installs a fresh recording device for each test and owns the objects the test makes. Objects
    // should be created through the helpers or passed to Keep, so that TearDown destroys them.
    class MaterialTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // Tests change the global fog mode, and TearDown puts this value back for the next
            // one.
            m_SavedFogMode = Techne::g_GlobalFogMode;
        }
        void TearDown() override
        {
            // Objects go first, while the device is still installed, because destroying them may
            // call into it.
            for (Object* object : m_Made)
                DestroySingleObject(object);
            Shader::HandleShadersWithErrors();
            Techne::g_GlobalFogMode = m_SavedFogMode;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        // The shader is noted for destruction before its source is parsed, so it is cleaned up
        // whatever the source does.
        Shader& MakeShader(const char* source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            shader->SetScript(std::string(source));
            return *shader;
        }
        // Passes the material to the fixture for destruction. Give it each material once: a second
        // entry for the same object would be destroyed twice.
        Material& Keep(Material* material)
        {
            m_Made.push_back(material);
            return *material;
        }
        Material& MakeMaterial(Shader& shader) { return Keep(Material::CreateMaterial(shader, 0)); }

        DisplayListDevice m_Device;
        std::vector<Object*> m_Made;
        int m_SavedFogMode = 0;
    };

    // Linear colour space for the scope: settings that ask for it on a device that can.
    class LinearColorSpace
    {
    public:
        LinearColorSpace()
        {
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Settings->SetDesiredColorSpace(kLinearColorSpace);
            // Saved before the sRGB flag is forced on, so the destructor restores what the device
            // really reported.
            m_Caps = gGraphicsCaps;
            gGraphicsCaps.hasSRGBReadWrite = true;
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
        }
        ~LinearColorSpace()
        {
            // Cleared before the settings are destroyed, so that the context is not left pointing
            // at a dead object.
            SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
            DestroySingleObject(m_Settings);
            gGraphicsCaps = m_Caps;
        }

    private:
        PlayerSettings* m_Settings;
        GraphicsCaps m_Caps;
    };

    // Writes the value's Transfer output alone into bytes. The data goes through a cache, so bytes
    // can be relied on only after CompleteWriting.
    template<class T> void WriteToBytes(T& value, dynamic_array<uint8_t>& bytes)
    {
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        MemoryCacheWriter memory(bytes);
        cache.InitWrite(memory);
        value.Transfer(writer);
        cache.CompleteWriting();
    }
}

// ---------------------------------------------------------------------------
// Saved properties

TEST_F(MaterialTest, ShaderDefaultsAreSavedWithoutTheDefaultTextureOrTheTexturesCompanions)
{
    Shader& shader = MakeShader(kColorShader);
    OrlimPropertySheet saved;
    // MakeProperties returns a sheet that the caller has to Release.
    Techne::PropertySheet* defaults = shader.MakeProperties();
    // The result tells whether anything was added, so the same sheet gives true once and then
    // false.
    EXPECT_TRUE(saved.AddNewTechneProps(*defaults));
    EXPECT_FALSE(saved.AddNewTechneProps(*defaults)) << "nothing new the second time";
    defaults->Release();

    // Asked with count first, because operator[] would add a missing name and hide the failure.
    ASSERT_EQ(saved.m_TexEnvs.count(FastPropertyName("_MainTex")), 1u);
    const OrlimTexEnv& texEnv = saved.m_TexEnvs[FastPropertyName("_MainTex")];
    // The shader's default texture is not saved as a reference; instance ID 0 means that no
    // texture was chosen.
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(texEnv.m_Scale, Vector2f(1, 1));
    EXPECT_EQ(texEnv.m_Offset, Vector2f(0, 0));
    // The sheet's _ST and _TexelSize vectors belong to the texture. Scale and offset are already
    // kept in its saved entry, so a colour entry would store them a second time.
    EXPECT_EQ(saved.m_Colors.count(FastPropertyName("_MainTex_ST")), 0u);
    EXPECT_EQ(saved.m_Colors.count(FastPropertyName("_MainTex_TexelSize")), 0u);
    EXPECT_EQ(saved.m_Colors[FastPropertyName("_Color")], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(saved.m_Floats[FastPropertyName("_Shininess")], 0.5f);
}

TEST_F(MaterialTest, SavedSetsMergeWithoutOverwritingAndReachOnlyDeclaredProperties)
{
    OrlimPropertySheet a, b;
    a.m_Floats[FastPropertyName("_Shininess")] = 1.0f;
    b.m_Floats[FastPropertyName("_Shininess")] = 2.0f;
    b.m_Floats[FastPropertyName("_Undeclared")] = 3.0f;
    // Both sets hold _Shininess, and a keeps its own 1. Only the name it lacked, _Undeclared, is
    // taken from b.
    a.AddNewSerializedProps(b);
    EXPECT_EQ(a.m_Floats[FastPropertyName("_Shininess")], 1.0f);
    EXPECT_EQ(a.m_Floats[FastPropertyName("_Undeclared")], 3.0f);

    Shader& shader = MakeShader(kColorShader);
    Techne::PropertySheet* sheet = shader.MakeProperties();
    // Writes only to names the sheet already has: _Shininess goes from the default 0.5 to 1, while
    // _Undeclared is passed over.
    a.AssignDefinedPropertiesTo(*sheet);
    EXPECT_EQ(sheet->GetFloatsMap().at(FastPropertyName("_Shininess")), 1.0f);
    EXPECT_EQ(sheet->GetFloatsMap().count(FastPropertyName("_Undeclared")), 0u);
    sheet->Release();
}

TEST_F(MaterialTest, SavedSetsWriteTheirNamesInTextOrderWhateverOrderTheyWereInterned)
{
    OrlimPropertySheet saved;
    // Interned in this order for the first time here.
    saved.m_Floats[FastPropertyName("_WriteOrderC")] = 3.0f;
    // The names get their indices in the order C, A, B, so output sorted by index would differ
    // from the text order expected below.
    saved.m_Floats[FastPropertyName("_WriteOrderA")] = 1.0f;
    saved.m_Floats[FastPropertyName("_WriteOrderB")] = 2.0f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteToBytes(saved, bytes);

    // No textures, the floats (count, then name length, text padded to 4, value), no colours.
    ASSERT_EQ(bytes.size(), size_t(4 + 4 + 3 * (4 + 12 + 4) + 4));
    const char* expected[] = {"_WriteOrderA", "_WriteOrderB", "_WriteOrderC"};
    for (int i = 0; i < 3; ++i)
    {
        // The first 8 bytes are the texture count and the float count. Each entry then takes 20
        // bytes: 4 for the length, 12 for the name, which needs no padding, and 4 for the value.
        const uint8_t* entry = bytes.data() + 8 + i * 20;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 4), 12), expected[i]);
        float value;
        // Copied out as bytes, since the buffer holds raw bytes and not float objects.
        std::memcpy(&value, entry + 16, 4);
        // Value 1 belongs to A, 2 to B and 3 to C, so this also shows that each value moved with
        // its name.
        EXPECT_EQ(value, float(i + 1));
    }
}

// ---------------------------------------------------------------------------
// Materials

TEST_F(MaterialTest, SavedValuesSurviveAShaderWithoutThemAndUndeclaredRuntimeValuesDoNot)
{
    Shader& colored = MakeShader(kColorShader);
    Shader& plain = MakeShader(kPlainShader);
    Material& material = MakeMaterial(colored);
    EXPECT_STREQ(material.GetName(), "Test/Color");
    // The name is already among the saved values, taken from the shader's defaults, so this
    // changes both the runtime and the saved colour.
    material.SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
    material.SetFloat(FastPropertyName("_NotDeclared"), 7.0f);
    EXPECT_EQ(material.GetFloat(FastPropertyName("_NotDeclared")), 7.0f);
    EXPECT_EQ(material.GetSavedProperties().m_Floats.count(FastPropertyName("_NotDeclared")), 0u) << "setters add no saved entries";

    // The runtime values are rebuilt for the new shader. The saved blue stays, though the plain
    // shader has no _Color, and the undeclared float is lost because it was never saved.
    material.SetShader(&plain);
    EXPECT_FALSE(material.HasProperty(FastPropertyName("_Color")));
    EXPECT_EQ(material.GetColor(FastPropertyName("_Color")), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(FastPropertyName("_Color")), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(material.GetFloat(FastPropertyName("_NotDeclared")), 0.0f);

    // Going back finds the saved blue again instead of the shader's default red.
    material.SetShader(&colored);
    EXPECT_EQ(material.GetColor(FastPropertyName("_Color")), ColorRGBAf(0, 0, 1, 1));
    material.SetFloat(FastPropertyName("_NotDeclared"), 7.0f);
    // Clearing drops a runtime value that has no saved entry, just as a change of shader does.
    material.ClearProperties();
    EXPECT_EQ(material.GetFloat(FastPropertyName("_NotDeclared")), 0.0f);
}

TEST_F(MaterialTest, TheStoredFormKeepsTagsKeywordsQueueFlagsAndValuesUnderTheirNames)
{
    Shader& shader = MakeShader(kColorShader);
    Material& source = MakeMaterial(shader);
    source.SetOverrideTag("RenderType", "Opaque");
    // The extra space is ignored, and the names come back in the set's own order, joined by single
    // spaces.
    source.SetShaderKeywords(std::string("SHADOWS_SCREEN  FOG_EXP2"));
    EXPECT_EQ(source.GetShaderKeywords(), "FOG_EXP2 SHADOWS_SCREEN");
    source.SetCustomRenderQueue(0);
    source.SetGlobalIlluminationFlags(kMaterialBakedEmissive);
    source.SetFloat(FastPropertyName("_Shininess"), 0.75f);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(source, &bytes, 0);
    // Made bare, without CreateMaterial and its shader, so what is checked below can only have
    // come from the bytes.
    Material& read = Keep(static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kObjectCreateRegisterLocked)));
    ReadObjectFromVector(&read, bytes, 0);
    // Has to follow the read, because it prepares the material from the data just loaded.
    read.AwakeFromLoad(kDefaultAwakeFromLoad);

    EXPECT_EQ(read.GetShader(), &shader);
    EXPECT_EQ(read.GetTag("RenderType", false, "none"), "Opaque") << "the shader has no such tag";
    EXPECT_EQ(read.GetShaderKeywordSet(), source.GetShaderKeywordSet());
    EXPECT_EQ(read.GetActualRenderQueue(), 0) << "queue 0 is the material's own";
    EXPECT_EQ(read.GetGlobalIlluminationFlags(), MaterialGlobalIlluminationFlags(kMaterialBakedEmissive));
    EXPECT_EQ(read.GetFloat(FastPropertyName("_Shininess")), 0.75f);
    EXPECT_EQ(read.ComputeCRC(), source.ComputeCRC());

    read.SetOverrideTag("RenderType", "");
    EXPECT_EQ(read.GetTag("RenderType", false, "none"), "none");
    // -1 means no queue of its own, which is why 0 above counts as a real choice.
    read.SetCustomRenderQueue(-1);
    EXPECT_EQ(read.GetActualRenderQueue(), 3000) << "the shader's queue";
    // A texture the material does not have reads as scale 1 and offset 0, which leaves texture
    // coordinates unchanged.
    EXPECT_EQ(read.GetTextureScale(FastPropertyName("_NoSuchTexture")), Vector2f(1, 1));
    EXPECT_EQ(read.GetTextureOffset(FastPropertyName("_NoSuchTexture")), Vector2f(0, 0));
}

TEST_F(MaterialTest, CopiesAndInstancesDrawAsTheirSourceAndAnOwnersInstanceIsNotCopiedAgain)
{
    // Declared first because the last instance below is made outside play mode, which logs this
    // error.
    ExpectLogged provoked1(LogType_Error, "Instantiating material due to calling renderer.material during edit mode. This will leak materials");
    Shader& shader = MakeShader(kColorShader);
    Material& source = MakeMaterial(shader);
    source.SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
    source.EnableKeyword("TEST_COPY");
    source.SetCustomRenderQueue(2450);
    source.SetOverrideTag("RenderType", "Opaque");
    source.SetGlobalIlluminationFlags(kMaterialRealtimeEmissive);

    // The plain copy takes over colour, keywords, queue and tags but not the emission flags. The
    // instance made further down does keep those flags.
    Material& copy = Keep(Material::CreateMaterial(source, 0));
    EXPECT_EQ(copy.GetShader(), &shader);
    EXPECT_EQ(copy.GetColor(FastPropertyName("_Color")), ColorRGBAf(0, 1, 0, 1));
    EXPECT_TRUE(copy.IsKeywordEnabled("TEST_COPY"));
    EXPECT_EQ(copy.GetActualRenderQueue(), 2450);
    EXPECT_EQ(copy.GetTag("RenderType", false, ""), "Opaque");
    EXPECT_EQ(copy.GetGlobalIlluminationFlags(), MaterialGlobalIlluminationFlags(5)) << "emission flags are not copied";

    // An owner can be any Object; a second material serves here.
    Object& owner = MakeMaterial(shader);
    TestLogCapture log;
    // In play mode making an instance is normal and must log nothing.
    SetIsWorldPlaying(true);
    Material* instance = Material::GetInstantiatedMaterial(&source, owner, false);
    Keep(instance);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_STREQ(instance->GetName(), "Test/Color (Instance)");
    EXPECT_EQ(instance->GetOwnerInstanceID(), owner.GetInstanceID());
    EXPECT_EQ(instance->GetColor(FastPropertyName("_Color")), ColorRGBAf(0, 1, 0, 1));
    EXPECT_TRUE(instance->IsKeywordEnabled("TEST_COPY"));
    EXPECT_EQ(instance->GetTag("RenderType", false, ""), "Opaque");
    EXPECT_EQ(instance->GetGlobalIlluminationFlags(), MaterialGlobalIlluminationFlags(kMaterialRealtimeEmissive));
    // The instance already belongs to this owner, so it comes back as it is. A new copy would leak
    // the first, and its name would gain a second suffix.
    EXPECT_EQ(Material::GetInstantiatedMaterial(instance, owner, false), instance);
    EXPECT_STREQ(instance->GetName(), "Test/Color (Instance)");

    SetIsWorldPlaying(false);
    // The source does not belong to the owner, so a new instance is made even though one exists.
    // It is a different object, so it gets its own Keep.
    Keep(Material::GetInstantiatedMaterial(&source, owner, false));
    // The capture has been running since before the first instance, so exactly one message means
    // that only the edit-mode call logged.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("Instantiating material due to calling renderer.material during edit mode."), std::string::npos);
}

TEST_F(MaterialTest, GammaColoursAreConvertedForDrawingInLinearSpaceButSavedAsGiven)
{
    // Linear space is set up before the material exists, because colours are converted when they
    // are written. It ends with the test body, before TearDown destroys the material.
    LinearColorSpace linear;
    Shader& shader = MakeShader(kColorShader);
    Material& material = MakeMaterial(shader);
    material.SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // The runtime sheet holds what is drawn, here 0.5 turned into about 0.214, while the saved set
    // keeps the 0.5 that was given.
    const Vector4f& stored = material.GetProperties().GetVectorMap().at(FastPropertyName("_Color"));
    EXPECT_NEAR(stored.x, 0.214f, 0.001f);
    EXPECT_EQ(stored.w, 0.5f);
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(FastPropertyName("_Color")), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const ColorRGBAf back = material.GetColor(FastPropertyName("_Color"));
    EXPECT_NEAR(back.r, 0.5f, 0.0005f);
    EXPECT_EQ(back.a, 0.5f);

    // Writes one component, counted from 0 for red. Component 3 is stored as it is, while
    // component 0 below goes through the conversion.
    material.SetColorIndexed(FastPropertyName("_Color"), 3, 0.25f);
    EXPECT_EQ(material.GetProperties().GetVectorMap().at(FastPropertyName("_Color")).w, 0.25f) << "alpha is never converted";
    material.SetColorIndexed(FastPropertyName("_Color"), 0, 0.5f);
    EXPECT_NEAR(material.GetProperties().GetVectorMap().at(FastPropertyName("_Color")).x, 0.214f, 0.001f);
    // Writes to a single component reach the saved colour as well, in gamma form.
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(FastPropertyName("_Color")).a, 0.25f);
}

TEST_F(MaterialTest, KeywordChangesDirtyTheHashesOnlyWhenTheSetChanges)
{
    Shader& shader = MakeShader(kColorShader);
    Material& material = MakeMaterial(shader);
    // Clears the dirty flag left by creation, so that the next check sees just the keyword change.
    material.UpdateHashes();
    material.EnableKeyword("TEST_KEYWORD_A");
    EXPECT_TRUE(material.GetHashesDirty());
    material.UpdateHashes();
    // The keyword is already on, so the set stays the same and the hashes remain valid.
    material.EnableKeyword("TEST_KEYWORD_A");
    EXPECT_FALSE(material.GetHashesDirty());
    // Replaces the whole set. A was already on, so it is the added B that dirties the hashes.
    material.SetShaderKeywordNames({"TEST_KEYWORD_B", "TEST_KEYWORD_A"});
    EXPECT_TRUE(material.GetHashesDirty());
    EXPECT_EQ(material.GetShaderKeywordNames(), (std::vector<std::string>{"TEST_KEYWORD_A", "TEST_KEYWORD_B"}));
    material.DisableKeyword("TEST_KEYWORD_A");
    EXPECT_EQ(material.GetShaderKeywords(), "TEST_KEYWORD_B");
}

TEST_F(MaterialTest, OnlyValuesTheShadowCasterOrTheStateBlocksReadDirtyTheHashes)
{
    // The caster's program reads _Cutoff; the state blocks read _ZWrite; _Color neither.
    Shader& shader = MakeShader(
        "Shader \"Test/Caster\" { Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) _Cutoff (\"Cutoff\", Float) = 0.5"
        " _ZWrite (\"ZWrite\", Float) = 1 }"
        " SubShader { Pass { ZWrite [_ZWrite] } Pass { Tags { \"LightMode\" = \"ShadowCaster\" }"
        " Program \"vp\" { SubProgram { \"caster\" Float 0 [_Cutoff] } } } } }");
    // Without a caster pass _Cutoff would have no reader that matters to the hashes.
    ASSERT_NE(shader.GetShadowCasterPass(), nullptr);
    Material& material = MakeMaterial(shader);
    struct Case { const char* name; bool dirty; };
    const Case cases[] = { { "_Color", false }, { "_Cutoff", true }, { "_ZWrite", true } };
    for (const Case& c : cases)
    {
        material.UpdateHashes();
        // Each case has to start clean, or a flag left by the previous one would pass for its own.
        ASSERT_FALSE(material.GetHashesDirty());
        if (std::strcmp(c.name, "_Color") == 0)
            material.SetColor(FastPropertyName(c.name), ColorRGBAf(0, 1, 0, 1));
        else
            material.SetFloat(FastPropertyName(c.name), 0.75f);
        // The values set above differ from the shader's defaults, so a clean flag for _Color means
        // the name does not matter, not that nothing changed.
        EXPECT_EQ(material.GetHashesDirty(), c.dirty) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Pass set-up

TEST_F(MaterialTest, ARepeatedPassReplaysItsRecordingUntilAValueOrTheFogModeChanges)
{
    Shader& shader = MakeShader(kColorShader);
    Material& material = MakeMaterial(shader);
    // The same shared context is used for every call, so only the value or fog change under test
    // can make a recording out of date.
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    s_ListCalls = 0;
    m_Device.ClearLog();

    // The arguments are pass, context and sub-shader. The first call finds no recording and makes
    // one; the second replays it and returns the same channel pointer.
    const ChannelAssigns* first = material.SetPass(0, context, 0);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 1);
    const ChannelAssigns* second = material.SetPass(0, context, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(s_ListCalls, 1);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 1) << "a replay records nothing";
    // The pass statistic is reported for both calls, whether the pass was recorded or replayed.
    EXPECT_EQ(m_Device.Count("AddSetPassStat"), 2);

    material.SetFloat(FastPropertyName("_Shininess"), 0.9f);
    material.SetPass(0, context, 0);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 2) << "a changed value records anew";

    // Fog is global and no part of the material, so the recording has to remember the mode it was
    // made under.
    Techne::g_GlobalFogMode = 3;
    material.SetPass(0, context, 0);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 3) << "another fog mode records anew";
    // The last argument turns recording off. The pass is then neither recorded nor replayed, and
    // the stored recording is left alone for the next call.
    material.SetPass(0, context, 0, false);
    EXPECT_EQ(s_ListCalls, 1) << "without recording the pass is applied";
    material.SetPass(0, context, 0);
    EXPECT_EQ(s_ListCalls, 2) << "and the recording is still there";

    // A texture change the sheet reports, and a device tear-down releasing every sheet.
    const_cast<Techne::PropertySheet&>(material.GetProperties()).SetOwnerDisplayListsDirty();
    material.SetPass(0, context, 0);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 4);
    // Takes the sheet away from every material. The next SetPass must build a new one and record
    // again, as the old recording belonged to the released sheet.
    Material::ReleaseAllMaterialsPropertySheets();
    EXPECT_EQ(material.GetPropertiesPtr(), nullptr);
    material.SetPass(0, context, 0);
    EXPECT_NE(material.GetPropertiesPtr(), nullptr);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 5);
    // The running totals are five recordings, for first use, value, fog, dirty sheet and release,
    // against two replays.
    EXPECT_EQ(s_ListCalls, 2);
}

TEST_F(MaterialTest, ShadowCastersIgnoreFogAndTheCallersKeywordsComeBack)
{
    Shader& shader = MakeShader(kColorShader);
    Material& material = MakeMaterial(shader);
    material.EnableKeyword("TEST_MATERIAL_KEYWORD");
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    // A copy by value, so it still shows the caller's keywords if the call below changes the
    // context.
    const ShaderKeywordSet callers = context.keywords;
    s_ListCalls = 0;
    m_Device.ClearLog();

    // The material's keywords are in force only while the pass is set up, and the context must
    // have the caller's set again on return.
    material.SetShadowCasterPass(0, context);
    EXPECT_EQ(context.keywords, callers);
    Techne::g_GlobalFogMode = 2;
    // The fog mode differs from the one recorded, yet the recording is replayed, unlike for an
    // ordinary pass.
    material.SetShadowCasterPass(0, context);
    EXPECT_EQ(s_ListCalls, 1);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 1);

    const std::vector<Material::CachedSubShader>& cached = material.GetCachedSubShaders();
    ASSERT_EQ(cached.size(), 1u);
    const int index = keywords::Create("TEST_MATERIAL_KEYWORD");
    ShaderKeywordSet recorded;
    // The cache keeps the keywords as plain words, so they are copied into a set to ask for one by
    // index.
    recorded.m_Bits[0] = cached[0].shadowCasterPass.keywords[0];
    recorded.m_Bits[1] = cached[0].shadowCasterPass.keywords[1];
    EXPECT_TRUE(recorded.IsEnabled(index)) << "recorded under the material's keywords";
    EXPECT_EQ(context.keywords, callers);
}

TEST_F(MaterialTest, ChangingAShadersSourceDropsEveryMaterialsRecordings)
{
    Shader& shader = MakeShader(kColorShader);
    Material& a = MakeMaterial(shader);
    // A second material on the same shader shows that the change reaches all users and not just
    // one.
    Material& b = MakeMaterial(shader);
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    a.SetPass(0, context, 0);
    b.SetPass(0, context, 0);
    // Makes sure there was a recording to lose; otherwise the null checks below would prove
    // nothing.
    ASSERT_NE(a.GetCachedSubShaders()[0].passes[0].displayList, nullptr);
    // The text is the same as before, yet setting it still drops the recordings. The cache entries
    // stay and lose just their display lists.
    shader.SetScript(std::string(kColorShader));
    EXPECT_EQ(a.GetCachedSubShaders()[0].passes[0].displayList, nullptr);
    EXPECT_EQ(b.GetCachedSubShaders()[0].passes[0].displayList, nullptr);
}

TEST_F(MaterialTest, PassesReadingUndeclaredPropertiesAreNeverRecorded)
{
    // The pass reads a name that the shader does not declare, so the shader is not fit for
    // recording. Both calls apply the pass directly, which gives two statistics and no recording.
    Shader& shader = MakeShader("Shader \"Test/Undeclared\" { SubShader { Pass { Cull [_Undeclared] } } }");
    Material& material = MakeMaterial(shader);
    m_Device.ClearLog();
    material.SetPass(0, *Techne::g_SharedPassContext, 0);
    material.SetPass(0, *Techne::g_SharedPassContext, 0);
    EXPECT_EQ(m_Device.Count("BeginRecording"), 0);
    EXPECT_EQ(m_Device.Count("AddSetPassStat"), 2);
}

TEST_F(MaterialTest, ARecordedPassTakesTheValueFormsAndAnAppliedOneTheValues)
{
    Shader& shader = MakeShader(kColorShader);
    Material& material = MakeMaterial(shader);
    m_Device.ClearLog();
    material.SetPass(0, *Techne::g_SharedPassContext, 0);
    // While recording, the device gets values that may still refer to a property, together with
    // the sheet, and the plain setters are not called. The fog form would raise this count too.
    EXPECT_EQ(m_Device.m_RecordedForms, 2) << "blend state and fixed-function colour";
    EXPECT_EQ(m_Device.Count("SetBlendState"), 0);
    EXPECT_EQ(m_Device.Count("SetFFColor"), 0);
    // With recording turned off the same pass sends resolved values through the plain setters, and
    // the count of recorded forms stays at 2.
    material.SetPass(0, *Techne::g_SharedPassContext, 0, false);
    EXPECT_EQ(m_Device.m_RecordedForms, 2);
    EXPECT_EQ(m_Device.Count("SetBlendState"), 1);
    EXPECT_EQ(m_Device.Count("SetFFColor"), 1);
}

TEST_F(MaterialTest, PassesOutsideTheSubShaderAreRefusedAndThoseOfTheActiveOneAreRecorded)
{
    // Sub-shader 0 is above the limit and has one pass; the active one has three.
    Shader& shader = MakeShader("Shader \"Test/LODPasses\" { SubShader { LOD 500 Pass { } } SubShader { LOD 100 Pass { } Pass { } Pass { } } }");
    const int savedLOD = Shader::GetGlobalMaximumShaderLOD();
    // The limit of 200 rules out the sub-shader at LOD 500, so the one at LOD 100 becomes active.
    // It is set before the material is made.
    Shader::SetGlobalMaximumShaderLOD(200);
    Material& material = MakeMaterial(shader);
    ASSERT_EQ(material.GetActiveSubShaderIndex(), 1);
    ASSERT_EQ(material.GetPassCount(), 3);
    Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
    m_Device.ClearLog();

    // Pass 2 exists in the active sub-shader but not in sub-shader 0, so the pass number must be
    // checked against the sub-shader asked for. Pass 0 of sub-shader 0 does exist and is applied,
    // even though that sub-shader is not the active one.
    const struct { int subShader; int pass; bool applied; } kCases[] = {
        {0, 2, false}, {0, -1, false}, {2, 0, false}, {-1, 0, false}, {1, 3, false}, {1, 2, true}, {0, 0, true},
    };
    for (const auto& c : kCases)
    {
        EXPECT_EQ(shader.CanPassBeRecorded(c.subShader, c.pass), c.applied) << c.subShader << "/" << c.pass;
        // A refused pass returns null instead of channels, and must agree with CanPassBeRecorded
        // for the same pair.
        EXPECT_EQ(material.SetPass(c.pass, context, c.subShader) != nullptr, c.applied) << c.subShader << "/" << c.pass;
    }
    EXPECT_EQ(m_Device.Count("BeginRecording"), 2) << "only the passes that exist are recorded";
    // The limit is global, so it is put back for the tests that follow.
    Shader::SetGlobalMaximumShaderLOD(savedLOD);
}
