// Shader warm-up: which passes and variants a collection, all shaders and the graphics
// settings prepare on the device, and when they prepare nothing.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Stands for the legacy device's programs: notes each text compiled.
    class WarmupTestProgram : public GpuProgram
    {
    public:
        void ApplyGpuProgram(const GpuProgramParameters&, const unsigned char*) override {}
    };
    // Shared by the whole file because the factory is a plain function and cannot reach the
    // fixture; SetUp empties it for each test.
    std::vector<std::string> s_CompiledTexts;
    // Installed in both factory slots, so the texts of vertex and fragment programs land in one
    // list.
    GpuProgram* MakeWarmupTestProgram(const std::string& text, CreateGpuProgramOutput&)
    {
        s_CompiledTexts.push_back(text);
        return ORLIM_NEW(WarmupTestProgram, kMemShader)();
    }

    // Runs warm-up against a recording device instead of a real one, so that a test can count the
    // draws it causes. The devices, the program factories, the LOD limit and the render-to-texture
    // capability are process-wide: SetUp replaces or saves them, and TearDown clears them or puts
    // them back.
    class ShaderWarmupTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Device.SetRenderer(kGfxRendererOpenGL);
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            SetGpuProgramFactories(&MakeWarmupTestProgram, &MakeWarmupTestProgram);
            s_CompiledTexts.clear();
            m_SavedLOD = Shader::GetGlobalMaximumShaderLOD();
            m_SavedRenderToTexture = gGraphicsCaps.hasRenderToTexture;
            gGraphicsCaps.hasRenderToTexture = true;
            gGraphicsCaps.hasGrabIntoRenderTexture = true;
        }
        void TearDown() override
        {
            Shader::SetGlobalMaximumShaderLOD(m_SavedLOD);
            gGraphicsCaps.hasRenderToTexture = m_SavedRenderToTexture;
            // The objects go while the recording device is still set; once it is taken away below,
            // their clean-up would have no device to use.
            for (Object* object : m_Made)
                DestroySingleObject(object);
            Shader::HandleShadersWithErrors();
            SetGpuProgramFactories(nullptr, nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        Shader& MakeShader(const std::string& body)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            // m_Made already holds the new shader, so the first object of a test is named
            // Test/Warmup1 and no two shaders of a test share a name.
            shader->SetScript("Shader \"Test/Warmup" + std::to_string(m_Made.size()) + "\" { " + body + " }");
            return *shader;
        }
        ShaderVariantCollection& MakeCollection()
        {
            Object* object = Object::Produce(ClassID(ShaderVariantCollection), 0, kMemBaseObject, kObjectCreateRegisterLocked);
            m_Made.push_back(object);
            return *static_cast<ShaderVariantCollection*>(object);
        }
        // One draw chunk is recorded for each variant warmed, so this count stands for warmed
        // variants. It covers the calls since the last ClearLog; rfind with position 0 tests just
        // the start of the call text.
        int Draws() const
        {
            int draws = 0;
            for (const std::string& call : m_Device.GetCalls())
                draws += call.rfind("DynamicVBO::DrawChunk", 0) == 0 ? 1 : 0;
            return draws;
        }
        static ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
        {
            ShaderKeywordSet set;
            for (const char* name : names)
                set.Enable(keywords::Create(name));
            return set;
        }

        GfxDeviceRecording m_Device;
        std::vector<Object*> m_Made;
        int m_SavedLOD = 0;
        bool m_SavedRenderToTexture = false;
    };

    // Two passes, which the tests address by pass type: 4 for ForwardBase and 5 for ForwardAdd.
    const char* const kForwardPasses =
        "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } } Pass { Tags { \"LightMode\"=\"ForwardAdd\" } } }";
}

TEST_F(ShaderWarmupTest, ACollectionDrawsEachListedVariantOnceUntilItChanges)
{
    Shader& shader = MakeShader(kForwardPasses);
    ShaderVariantCollection& collection = MakeCollection();
    ASSERT_TRUE(collection.AddVariant(&shader, 4, ShaderKeywordSet()));
    ASSERT_TRUE(collection.AddVariant(&shader, 4, Keywords({"WARMUP_A"})));
    ASSERT_TRUE(collection.AddVariant(&shader, 5, ShaderKeywordSet()));
    ASSERT_TRUE(collection.AddVariant(&shader, 8, ShaderKeywordSet())) << "no pass of this type: warms nothing";
    // Warm-up works with the keywords of the shared pass context, so they are noted here to
    // compare afterwards.
    const ShaderKeywordSet before = Techne::g_SharedPassContext->keywords;

    collection.WarmupShaders();
    // Two variants of pass type 4 and one of type 5; type 8 finds no pass.
    EXPECT_EQ(Draws(), 3);
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_EQ(Techne::g_SharedPassContext->keywords, before) << "the caller's keywords come back";
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame begun for the warm-up is ended";

    m_Device.ClearLog();
    collection.WarmupShaders();
    EXPECT_EQ(Draws(), 0) << "a second warm-up draws nothing";

    ASSERT_TRUE(collection.AddVariant(&shader, 5, Keywords({"WARMUP_A"})));
    EXPECT_FALSE(collection.IsWarmedUp());
    collection.WarmupShaders();
    // The three from before and the new one. The warmed state belongs to the collection, not to
    // its variants, so one edit repeats them all.
    EXPECT_EQ(Draws(), 4) << "a changed collection warms all its variants again";
}

TEST_F(ShaderWarmupTest, GrabPassesAndSubShadersAboveTheLODLimitAreNotWarmedByACollection)
{
    // The first pass of the type decides: a grab pass of type ALWAYS hides the later ordinary one.
    Shader& grab = MakeShader("SubShader { GrabPass { } Pass { } }");
    // LOD 300 lies above the limit of 200 set below, so the collection passes this subshader over.
    Shader& detailed = MakeShader("SubShader { LOD 300 Pass { } }");
    ShaderVariantCollection& collection = MakeCollection();
    // Type 0 is the type of a pass without a LightMode tag.
    collection.AddVariant(&grab, 0, ShaderKeywordSet());
    collection.AddVariant(&detailed, 0, ShaderKeywordSet());
    Shader::SetGlobalMaximumShaderLOD(200);
    // Makes sure that the first pass really is the grab pass, without which the zero draws below
    // would prove little.
    EXPECT_NE(grab.GetParsedShader()->m_SubShaders[0]->m_Passes[0]->m_Type, Techne::Pass::kPassNormal);
    TestLogCapture log;
    collection.WarmupShaders();
    EXPECT_EQ(Draws(), 0);
    EXPECT_TRUE(log.Entries().empty());

    m_Device.ClearLog();
    ShaderVariantCollection::WarmupAllShaders();
    // At least 2 and not exactly 2, because other shaders alive in the process are warmed too. The
    // two are the ordinary pass behind the grab pass and the pass of the LOD 300 subshader.
    EXPECT_GE(Draws(), 2) << "warming all shaders ignores the LOD limit";
}

TEST_F(ShaderWarmupTest, WarmingAllShadersDrawsEveryVariantOfTheRicherProgramAndPrintsTheCount)
{
    TestLogCapture log;
    ShaderVariantCollection::WarmupAllShaders();
    // Shaders that are already alive draw as well; their count is taken first and subtracted
    // below.
    const int before = Draws();
    m_Device.ClearLog();
    // The vertex program has three keyword variants and the fragment program one, so the richer
    // side gives three draws; the second pass adds one.
    MakeShader("SubShader { Pass { Program \"vp\" {"
               " SubProgram { Keywords { \"WARMUP_V1\" } \"!!GLSLone\" }"
               " SubProgram { Keywords { \"WARMUP_V2\" } \"!!GLSLtwo\" }"
               " SubProgram { Keywords { \"WARMUP_V3\" } \"!!GLSLthree\" } }"
               " Program \"fp\" { SubProgram { \"!!GLSLonly\" } } } Pass { } }");
    std::vector<Object*> shaders;
    Object::FindObjectsOfType(ClassID(Shader), &shaders);
    // Shaders without a parsed form are left out of the printed count, so they are left out here.
    int withRuntimeShader = 0;
    for (Object* object : shaders)
        withRuntimeShader += static_cast<Shader*>(object)->GetParsedShader() != nullptr ? 1 : 0;
    ShaderVariantCollection::WarmupAllShaders();
    EXPECT_EQ(Draws() - before, 4) << "three vertex variants and one pass without programs";
    // The fragment text must be compiled too, although it adds no draw of its own.
    for (const char* text : {"one", "two", "three", "only"})
        EXPECT_NE(std::find(s_CompiledTexts.begin(), s_CompiledTexts.end(), text), s_CompiledTexts.end()) << text << " compiled";
    // Draws() covers the whole second warm-up here, older shaders included, as the printed line
    // does.
    const std::string expected = "Shader warmup: " + std::to_string(withRuntimeShader) + " shaders " +
                                 std::to_string(Draws()) + " combinations ";
    const std::vector<std::string> lines = log.ConsoleLines();
    ASSERT_FALSE(lines.empty());
    // The comparison stops after the counts, since the line goes on behind them.
    EXPECT_EQ(lines.back().rfind(expected, 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().back(), '\n');
}

TEST_F(ShaderWarmupTest, TheNullDeviceWarmsNothingButTheCollectionCountsAsWarmed)
{
    Shader& shader = MakeShader(kForwardPasses);
    ShaderVariantCollection& collection = MakeCollection();
    collection.AddVariant(&shader, 4, ShaderKeywordSet());
    // Switched after the shader is parsed, so that the warm-up itself is what meets the null
    // renderer.
    m_Device.SetRenderer(kGfxRendererNull);
    TestLogCapture log;
    collection.WarmupShaders();
    ShaderVariantCollection::WarmupAllShaders();
    EXPECT_EQ(Draws(), 0);
    // The collection is marked as warmed although nothing was drawn.
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(log.ConsoleLines().empty()) << "no count without a warm-up";
}

TEST_F(ShaderWarmupTest, TheGraphicsSettingsWarmTheirPreloadedCollectionsAndSkipMissingOnes)
{
    Shader& shader = MakeShader(kForwardPasses);
    ShaderVariantCollection& first = MakeCollection();
    ShaderVariantCollection& second = MakeCollection();
    first.AddVariant(&shader, 4, ShaderKeywordSet());
    second.AddVariant(&shader, 5, ShaderKeywordSet());
    GraphicsSettings& settings = *static_cast<GraphicsSettings*>(
        Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Made.push_back(&settings);
    PPtr<ShaderVariantCollection> missing;
    // An id that no object is expected to have, unlike the null reference listed before it.
    missing.SetInstanceID(987654321);
    settings.SetPreloadedShaders({PPtr<ShaderVariantCollection>(), missing, PPtr<ShaderVariantCollection>(&first),
                                  PPtr<ShaderVariantCollection>(&second)});
    TestLogCapture log;
    settings.WarmupPreloadedShaders();
    // One draw from each live collection; the two entries before them add none and do not stop the
    // loop.
    EXPECT_EQ(Draws(), 2);
    EXPECT_TRUE(first.IsWarmedUp());
    EXPECT_TRUE(second.IsWarmedUp());
    EXPECT_TRUE(log.Entries().empty()) << "a collection that cannot be loaded is skipped quietly";
}
