// The shader name registry: lookups with the old-name retry, its stored form under
// the unloading flag, and how a source's shader names resolve (unbaked through the
// registry, recording what they found; baked only against that record), fallbacks,
// used passes and dependencies included.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Gives each test its own registry, reachable through the manager context, and a recording
    // graphics device, so shaders registered by one test are not found by the next.
    class ScriptMapperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The device goes in before any shader is parsed, and the registry goes into its slot
            // because FindTechneShader is handed no mapper and has to reach it through the
            // context.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_Mapper = MakeMapper();
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
        }
        void TearDown() override
        {
            // The slot is emptied first because the registry is itself among the objects destroyed
            // next. The device pointers are cleared last, so a device is still set while the
            // shaders go away.
            SetManagerPtrInContext(kScriptMapperSlot, nullptr);
            for (Object* object : m_Made)
                DestroySingleObject(object);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        // The result is not put in the manager slot. A test can therefore make a second registry
        // to read data into, while name resolution keeps using the first.
        ScriptMapper* MakeMapper()
        {
            Object* mapper = Object::Produce(ClassID(ScriptMapper), 0, kMemManager, kObjectCreateRegisterLocked);
            m_Made.push_back(mapper);
            return static_cast<ScriptMapper*>(mapper);
        }

        // Parsed and registered under its declared name.
        Shader& MakeShader(const std::string& source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            // Parsing has to come before registration, since the declared name that AddShader
            // registers is known only once the source has been read.
            shader->SetScript(source);
            m_Mapper->AddShader(*shader);
            return *shader;
        }

        static std::string Named(const char* name) { return std::string("Shader \"") + name + "\" { SubShader { Pass { Name \"P\" } } }"; }

        GfxDeviceRecording m_Device;
        ScriptMapper* m_Mapper = nullptr;
        std::vector<Object*> m_Made;
    };
}

// The name is tried as given first, and only a miss is converted and tried again.
// "RenderFX/Skybox" misses, becomes "Skybox/6 Sided" and is found; "VertexLit" is found directly.
TEST_F(ScriptMapperTest, ALookupThatFindsNothingIsRetriedOnceUnderTheOldNamesNewName)
{
    Shader& sixSided = MakeShader(Named("Skybox/6 Sided"));
    Shader& diffuse = MakeShader(Named("Legacy Shaders/Diffuse"));
    Shader& vertexLit = MakeShader(Named("VertexLit"));
    struct Case { const char* name; Shader* expected; };
    const Case kCases[] = {
        {"RenderFX/Skybox", &sixSided},
        {" Diffuse", &diffuse},
        {"Diffuse", &diffuse},
        {"VertexLit", &vertexLit},        // an old name that is registered itself
        {"Reflective/Glossy", nullptr},   // its new name is not registered
        {"Legacy Shaders/Specular", nullptr},
        {"diffuse", nullptr},             // names compare bytewise
    };
    for (const Case& c : kCases)
        EXPECT_EQ(m_Mapper->FindShader(c.name), c.expected) << c.name;

    // A built-in registration takes the name it is given.
    m_Mapper->AddBuiltinShader("Hidden/Alias", PPtr<Shader>(&diffuse));
    // Registering the same shader under a second name moves it, as in the underlying map, so its
    // declared name stops resolving.
    EXPECT_EQ(m_Mapper->FindShader("Hidden/Alias"), &diffuse);
    EXPECT_EQ(m_Mapper->FindShader("Legacy Shaders/Diffuse"), nullptr) << "a reference holds one name";
}

TEST_F(ScriptMapperTest, TheStoredMapIsLeftOutWhenCollectingForUnloadingUnlessShadersArePreloaded)
{
    Shader& shader = MakeShader(Named("Test/Stored"));
    // The map is dropped for just one combination: the unloading flag set and preloading off.
    // Otherwise the registry's references are written, and so can be seen by whoever collects
    // them.
    struct Case { int flags; bool preload; bool mapStored; };
    const Case kCases[] = {
        {0, false, true}, {kCollectReferencesForUnloading, false, false}, {kCollectReferencesForUnloading, true, true}, {0, true, true},
    };
    for (const Case& c : kCases)
    {
        m_Mapper->SetPreloadShaders(c.preload);
        dynamic_array<uint8_t> written(kMemTempAlloc);
        // With the map, the bytes are 4 for the count, 12 for the reference, 16 for the name and 1
        // for the bool, 33 in all. The name takes 4 bytes of length, 11 characters of
        // "Test/Stored" and 1 of padding. Without the map only the bool remains.
        WriteObjectToVector(*m_Mapper, &written, c.flags);
        // Whether the map is there is decided by the value held before the field is read.
        ScriptMapper& copy = *MakeMapper();
        copy.SetPreloadShaders(c.preload);
        ReadObjectFromVector(&copy, written, c.flags);
        EXPECT_EQ(copy.GetPreloadShaders(), c.preload) << c.flags << " " << c.preload;
        // The stored reference leads back to the live shader, so a successful read returns the
        // same object and not a copy of it.
        EXPECT_EQ(copy.FindShader("Test/Stored"), c.mapStored ? &shader : nullptr) << c.flags << " " << c.preload;
        // Count, reference, name and its padding; then the bool.
        EXPECT_EQ(written.size(), c.mapStored ? 4u + 12u + 16u + 1u : 1u) << c.flags << " " << c.preload;
    }
}

TEST_F(ScriptMapperTest, UnbakedNamesResolveThroughTheRegistryAndAreRecordedOnce)
{
    Shader& diffuse = MakeShader(Named("Legacy Shaders/Diffuse"));
    ShaderDependencies dependencies;
    // Stands for an outer parse in progress, whose name a lookup in the middle of it must leave
    // alone.
    Techne::g_LastParsedShaderName = "Outer";
    // An old name resolves through the registry's retry, and the shader found is added to the
    // list. The second lookup reaches the same shader under its current name and adds nothing, and
    // the failed third one adds nothing either, so the size stays 1.
    EXPECT_EQ(FindTechneShader("Diffuse", dependencies, false), &diffuse);
    EXPECT_EQ(FindTechneShader("Legacy Shaders/Diffuse", dependencies, false), &diffuse);
    EXPECT_EQ(FindTechneShader("Nowhere", dependencies, false), nullptr);
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0].GetInstanceID(), diffuse.GetInstanceID());
    EXPECT_EQ(Techne::g_LastParsedShaderName, "Outer");
}

TEST_F(ScriptMapperTest, BakedNamesResolveOnlyAgainstTheRecordedDependenciesParsingThemOnDemand)
{
    Shader& registered = MakeShader(Named("Test/Registered"));
    // As the loading thread leaves it: the text is there, the parse is pending.
    Shader& diffuse = *static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
    m_Made.push_back(&diffuse);
    // This shader is never added to the registry, so finding it later can only be due to the
    // dependency list.
    diffuse.SetScriptDontDirty(Named("Legacy Shaders/Diffuse"));
    diffuse.AwakeFromLoadThreaded();
    ASSERT_TRUE(diffuse.NeedsParsing());

    ShaderDependencies empty;
    EXPECT_EQ(FindTechneShader("Test/Registered", empty, true), nullptr) << "the registry is not consulted";
    // The null entry comes first, so the search has to step over a reference that leads nowhere
    // before it gets to the match.
    ShaderDependencies dependencies = {PPtr<Shader>(static_cast<Shader*>(nullptr)), PPtr<Shader>(&diffuse)};
    Techne::g_LastParsedShaderName = "Outer";
    // Old names are converted for baked lookups too: "Diffuse" matches the dependency named
    // "Legacy Shaders/Diffuse". The lookup also has to finish the pending parse, as the next
    // checks show.
    EXPECT_EQ(FindTechneShader("Diffuse", dependencies, true), &diffuse);
    EXPECT_FALSE(diffuse.NeedsParsing());
    EXPECT_TRUE(diffuse.IsSupported());
    EXPECT_EQ(Techne::g_LastParsedShaderName, "Outer") << "the nested parse's name does not leak";
    EXPECT_EQ(FindTechneShader("Test/Registered", dependencies, true), nullptr);
    EXPECT_EQ(dependencies.size(), 2u) << "a baked list is never added to";
    // The same name and list with the baked flag off does resolve, which shows that the flag, not
    // the name, caused the miss above.
    EXPECT_EQ(FindTechneShader("Test/Registered", dependencies, false), &registered);
}

TEST_F(ScriptMapperTest, FallbacksAndUsedPassesShareTheNamedShadersPasses)
{
    // The base must be registered before the shader that names it, because MakeShader parses at
    // once and names are resolved during that parse.
    Shader& base = MakeShader("Shader \"Test/Base\" { SubShader { Pass { Name \"Shared\" } Pass { Name \"Other\" } } }");
    // The last part of the UsePass path names the pass and the rest names the shader. "SHARED"
    // finds the pass declared as "Shared", so case does not matter there, unlike in shader names.
    Shader& top = MakeShader("Shader \"Test/Top\" { SubShader { UsePass \"Test/Base/SHARED\" } Fallback \"Test/Base\" }");
    ASSERT_TRUE(top.IsSupported());
    const Techne::IntShader& parsed = *top.GetParsedShader();
    // One sub-shader is the shader's own and the other is appended from the fallback. Passes are
    // compared by pointer below, so an equal copy would not be enough.
    ASSERT_EQ(parsed.m_SubShaders.size(), 2u);
    const Techne::SubShader& baseSubShader = *base.GetParsedShader()->m_SubShaders[0];
    ASSERT_EQ(parsed.m_SubShaders[0]->m_Passes.size(), 1u);
    EXPECT_EQ(parsed.m_SubShaders[0]->m_Passes[0], baseSubShader.m_Passes[0]) << "a used pass is the other shader's own";
    EXPECT_EQ(parsed.m_SubShaders[1]->m_Passes[1], baseSubShader.m_Passes[1]) << "fallback sub-shaders share their passes";
    // The base is reached twice, through UsePass and through Fallback, yet it is recorded once.
    ASSERT_EQ(top.GetDependencies().size(), 1u);
    EXPECT_EQ(top.GetDependencies()[0].GetInstanceID(), base.GetInstanceID());

    TestLogCapture log;
    // Unresolved names are not fatal: the shader's own sub-shader keeps it supported, and each
    // missing name costs one log line, fallback before dependency.
    Shader& missing = MakeShader("Shader \"Test/Missing\" { SubShader { Pass { } } Fallback \"Nope\" Dependency \"Base\" = \"Gone\" }");
    EXPECT_TRUE(missing.IsSupported());
    EXPECT_EQ(missing.GetDependency("Base"), nullptr);
    EXPECT_EQ(log.ConsoleLines(), std::vector<std::string>({"Shader 'Test/Missing': fallback shader 'Nope' not found\n",
                                                            "Shader 'Test/Missing': dependency 'Base' shader 'Gone' not found\n"}));
}

TEST_F(ScriptMapperTest, TheReferenceRemapperRewritesEveryRegisteredShaderAndTheNamesFollow)
{
    Shader& first = MakeShader(Named("Test/First"));
    Shader& second = MakeShader(Named("Test/Second"));
    // Every reference moves to the other shader.
    struct Swap : PPtrRemapFunctor
    {
        int a, b;
        // IDs other than the two pass through unchanged. Because this is a swap, a reference
        // rewritten twice would end up where it began, so the checks also prove that each is
        // remapped exactly once.
        int GenerateInstanceID(int instanceID, int) override { return instanceID == a ? b : instanceID == b ? a : instanceID; }
    } swap;
    swap.a = first.GetInstanceID();
    swap.b = second.GetInstanceID();
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&swap);
    // The transfer rewrites the stored references, and the name lookup has to be brought in line
    // afterwards; otherwise "Test/First" would still give the first shader.
    m_Mapper->VirtualRedirectTransfer(transfer);
    EXPECT_EQ(m_Mapper->FindShader("Test/First"), &second);
    EXPECT_EQ(m_Mapper->FindShader("Test/Second"), &first);

    // A shader's own dependency list takes part in remapping too: an entry pointing at the first
    // shader comes out pointing at the second.
    first.GetDependencies().push_back(PPtr<Shader>(&first));
    first.VirtualRedirectTransfer(transfer);
    EXPECT_EQ(first.GetDependencies()[0].GetInstanceID(), second.GetInstanceID());
}
