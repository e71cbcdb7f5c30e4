// Command buffers against the surface-making recording device: the recorded stream,
// execution and what it restores, temporary textures and the event lists that own buffers.

#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    const char* const kTwoPassShader =
        "Shader \"Test/TwoPasses\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } Pass { } } }";

    class CommandBufferTest : public RenderTextureTest
    {
    protected:
        void SetUp() override
        {
            RenderTextureTest::SetUp();
            // Each warning is logged once per process; every test expects its own.
            ClearRepeatingLogMessageState();
            InitRenderBufferManager();
            m_Buffer = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
        }
        void TearDown() override
        {
            m_Buffer->ReleaseTempRTs();
            m_Buffer->Release();
            m_Context.properties.MainThreadCleanup();
            GetRenderBufferManager().Cleanup();
            CleanupRenderBufferManager();
            for (Object* object : m_Made)
                DestroySingleObject(object);
            RenderTextureTest::TearDown();
        }

        Material& TwoPassMaterial()
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            shader->SetScript(std::string(kTwoPassShader));
            Material* material = Material::CreateMaterial(*shader, 0);
            m_Made.push_back(material);
            return *material;
        }

        Mesh& Triangle()
        {
            Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            mesh->Reset();
            const Vector3f positions[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
            mesh->SetVertices(positions, 3);
            const uint16_t indices[3] = { 0, 1, 2 };
            mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
            m_Made.push_back(mesh);
            return *mesh;
        }

        int32_t WordAt(size_t offset) const
        {
            int32_t value;
            std::memcpy(&value, m_Buffer->GetData() + offset, sizeof(value));
            return value;
        }

        Texture* SheetTexture(const char* name) const
        {
            const Techne::PropertySheet::TextureProperty* property = m_Context.properties.FindTextureProperty(FastPropertyName(name));
            return property != nullptr && property->texEnv != nullptr ? property->texEnv->GetTexture() : nullptr;
        }

        RenderingCommandBuffer* m_Buffer = nullptr;
        Techne::ShaderPassContext m_Context;
        std::vector<Object*> m_Made;
    };

    RenderTextureParam Named(const char* name)
    {
        RenderTextureParam param;
        param.nameID = FastPropertyName(name).index;
        return param;
    }

    RenderTextureParam Builtin(int type)
    {
        RenderTextureParam param;
        param.type = type;
        return param;
    }
}

TEST_F(CommandBufferTest, CommandsStartOnFourBytesAndTheIndirectRecordOnEight)
{
    m_Buffer->AddReleaseTempRT(FastPropertyName("_A"));
    // Code at 8, record after padding at 16: matrix, three words, pad, the 64-bit buffer.
    m_Buffer->AddDrawProceduralIndirect(Matrix4x4f::identity, nullptr, 1, kPrimitiveTriangles, ComputeBufferID(0x123456789), 4, nullptr);
    EXPECT_EQ(WordAt(0), kRenderCommandReleaseTemporaryRT);
    EXPECT_EQ(WordAt(8), kRenderCommandDrawProceduralIndirect);
    EXPECT_EQ(WordAt(16 + 64 + 4), 1) << "pass";
    int64_t handle;
    std::memcpy(&handle, m_Buffer->GetData() + 16 + 80, sizeof(handle));
    EXPECT_EQ(handle, 0x123456789);
    EXPECT_EQ(m_Buffer->GetSizeInBytes(), 16u + 100u);

    // A block's records and values follow the draw's record; no block, no arrays.
    m_Buffer->ClearCommands();
    MaterialPropertyBlock block;
    block.AddPropertyVector(FastPropertyName("_Tint"), Vector4f(1, 2, 3, 4));
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, -1, &block);
    EXPECT_EQ(WordAt(4 + 76), 1) << "property count";
    EXPECT_EQ(WordAt(4 + 80), 4) << "value count";
    EXPECT_EQ(m_Buffer->GetSizeInBytes(), 4u + 84u + 16u + 16u);
    m_Buffer->ClearCommands();
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, -1, nullptr);
    EXPECT_EQ(WordAt(4 + 76), 0);
    EXPECT_EQ(WordAt(4 + 80), 0);
    EXPECT_EQ(m_Buffer->GetSizeInBytes(), 4u + 84u);
}

TEST_F(CommandBufferTest, AGlobalValueOnlyChangesTheSheetAndLeavesTheTargets)
{
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_TRUE(m_Device->GetCallsStartingWith({""}).empty()) << "an empty buffer touches nothing";

    RenderTexture& previous = NewRenderTexture();
    ASSERT_TRUE(RenderTexture::SetActive(&previous));
    const int setups = m_Device->setupCount;
    Techne::g_GlobalAllowShaderStencil = false;
    m_Buffer->AddSetGlobalFloat(FastPropertyName("_Wind"), 2.5f);
    m_Buffer->AddSetGlobalVector(FastPropertyName("_Sun"), Vector4f(1, 0, 0, 1));
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_EQ(m_Context.properties.GetFloatsMap().at(FastPropertyName("_Wind")), 2.5f);
    EXPECT_EQ(m_Context.properties.GetVectorMap().at(FastPropertyName("_Sun")), Vector4f(1, 0, 0, 1));
    EXPECT_EQ(m_Device->setupCount, setups) << "targets are not restored when no command changed them";
    EXPECT_FALSE(Techne::g_GlobalAllowShaderStencil) << "the stencil switch is restored";
}

TEST_F(CommandBufferTest, TargetsAreResolvedAndTheOldOnesComeBack)
{
    RenderTexture& previous = NewRenderTexture();
    ASSERT_TRUE(RenderTexture::SetActive(&previous));
    TestLogCapture log;
    m_Buffer->AddGetTempRT(FastPropertyName("_Temp"), 64, 32, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(1), 0, 1);
    m_Buffer->AddSetRenderTarget(Named("_Temp"));
    m_Buffer->ExecuteCommandBuffer(m_Context);
    RenderTexture* temp = m_Buffer->FindTempRT(FastPropertyName("_Temp"));
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->GetWidth(), 64);
    EXPECT_EQ(temp->GetFilterMode(), 1);
    EXPECT_EQ(SheetTexture("_Temp"), temp);
    EXPECT_EQ(RenderTexture::GetActive(), &previous) << "the saved target is active again";
    EXPECT_TRUE(log.Entries().empty());

    // Camera target without a camera is the back buffer; missing names and built-in buffers fail.
    struct Case { RenderTextureParam target; const char* warning; };
    const Case kCases[] = {
        { Builtin(2), nullptr },
        { Named("_Missing"), "CommandBuffer: temporary render texture _Missing not found while executing Culling (SetRenderTarget)" },
        { Builtin(5), "CommandBuffer: built-in render texture type 5 not found while executing Culling (SetRenderTarget)" },
    };
    m_Buffer->SetName("Culling");
    for (const Case& c : kCases)
    {
        m_Buffer->ClearCommands();
        m_Buffer->AddSetRenderTarget(c.target);
        m_Device->ClearLog();
        const size_t logged = log.Entries().size();
        m_Buffer->ExecuteCommandBuffer(m_Context);
        if (c.warning == nullptr)
        {
            EXPECT_EQ(log.Entries().size(), logged);
            EXPECT_EQ(m_Device->GetCallsStartingWith({"SetRenderTargets"}).size(), 2u) << "set, then restored";
            continue;
        }
        ASSERT_EQ(log.Entries().size(), logged + 1);
        EXPECT_EQ(log.Entries().back().message, c.warning);
        EXPECT_EQ(log.Entries().back().mode, int(kLogScriptWarning));
        EXPECT_TRUE(m_Device->GetCallsStartingWith({"SetRenderTargets"}).empty());
    }
    EXPECT_EQ(RenderTexture::GetActive(), &previous);
}

TEST_F(CommandBufferTest, ReleasingATemporaryTextureTakesItOutOfTheSheet)
{
    const FastPropertyName name("_Blur");
    m_Buffer->AddGetTempRT(name, 32, 32, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->AddGetTempRT(name, 16, 16, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->AddReleaseTempRT(name);
    m_Buffer->ExecuteCommandBuffer(m_Context);
    // Two entries under one name; the release returned the older, the newer stays bound.
    ASSERT_EQ(m_Buffer->GetTempRTs().size(), 1u);
    RenderTexture* newer = m_Buffer->FindTempRT(name);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->GetWidth(), 16);
    EXPECT_EQ(SheetTexture("_Blur"), newer);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 1);

    m_Buffer->ClearCommands();
    m_Buffer->AddReleaseTempRT(name);
    m_Buffer->AddReleaseTempRT(FastPropertyName("_NeverTaken"));
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_TRUE(m_Buffer->GetTempRTs().empty());
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    EXPECT_EQ(SheetTexture("_Blur"), nullptr) << "the pool's next user must not find it bound here";

    m_Buffer->ClearCommands();
    m_Buffer->AddGetTempRT(name, 8, 8, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->ExecuteCommandBuffer(m_Context);
    m_Buffer->ReleaseTempRTs();
    EXPECT_TRUE(m_Buffer->GetTempRTs().empty());
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}

TEST_F(CommandBufferTest, DrawsRunTheirPassesAndSkipWhatIsGone)
{
    ExpectLogged provoked1(LogType_Error, "RenderingCommandBuffer: invalid pass index 5 in DrawMesh");
    Material& material = TwoPassMaterial();
    ASSERT_EQ(material.GetPassCount(), 2);
    Mesh& mesh = Triangle();
    TestLogCapture log;
    struct Case { int pass; size_t draws; const char* error; };
    const Case kCases[] = {
        { -1, 2, nullptr },
        { 1, 1, nullptr },
        { 5, 0, "RenderingCommandBuffer: invalid pass index 5 in DrawMesh" },
    };
    for (const Case& c : kCases)
    {
        m_Buffer->ClearCommands();
        m_Buffer->AddDrawMesh(Matrix4x4f::identity, &mesh, &material, 0, c.pass, nullptr);
        m_Device->ClearLog();
        m_Buffer->ExecuteCommandBuffer(m_Context);
        EXPECT_EQ(m_Device->GetCallsStartingWith({"DrawBuffers("}).size(), c.draws) << c.pass;
        // An empty block is applied before each draw.
        EXPECT_EQ(m_Device->GetCallsStartingWith({"SetMaterialProperties"}).size(), c.draws) << c.pass;
        if (c.error != nullptr)
        {
            ASSERT_FALSE(log.Entries().empty());
            EXPECT_EQ(log.Entries().back().message, c.error);
        }
    }

    // A renderer's draw goes through its Render with the mapped sub-mesh.
    Scene scene;
    BoxRenderer& renderer = scene.AddComponent<BoxRenderer>(scene.Add("box"));
    m_Buffer->ClearCommands();
    m_Buffer->AddDrawRenderer(&renderer, &material, 0, -1);
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_EQ(renderer.renders, 2);

    // Mirrored since the last draw: the transform type goes with the matrix refreshed for it.
    Transform& boxTransform = *renderer.GetGameObject().QueryComponent<Transform>();
    boxTransform.SetLocalScale(Vector3f(-1, 1, 1));
    m_Device->ClearLog();
    m_Buffer->ExecuteCommandBuffer(m_Context);
    const std::vector<std::string> placed = m_Device->GetCallsStartingWith({"SetWorldMatrixAndType("});
    ASSERT_FALSE(placed.empty());
    const int type = std::atoi(placed.back().c_str() + placed.back().rfind(',') + 1);
    EXPECT_NE(type & kScaleOddNegative, 0) << placed.back();

    // Destroyed objects skip their commands without a message.
    const size_t logged = log.Entries().size();
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &mesh));
    DestroySingleObject(&mesh);
    m_Buffer->ClearCommands();
    m_Buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, &material, 0, -1, nullptr);
    m_Buffer->AddDrawRenderer(nullptr, &material, 0, -1);
    m_Device->ClearLog();
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_TRUE(m_Device->GetCallsStartingWith({"DrawBuffers("}).empty());
    EXPECT_EQ(log.Entries().size(), logged);
}

TEST_F(CommandBufferTest, AnUnknownCodeStopsTheRestAndNamesThePreviousCommand)
{
    ExpectLogged provoked1(LogType_Error, "Unknown RenderingCommandBuffer command: 14 (previous command: 10) in Unnamed command buffer");
    ExpectLogged provoked2(LogType_Error, "Unknown RenderingCommandBuffer command: 14 (previous command: 14) in Unnamed command buffer");
    TestLogCapture log;
    struct Case { bool afterAFloat; const char* error; };
    const Case kCases[] = {
        { false, "Unknown RenderingCommandBuffer command: 14 (previous command: 14) in Unnamed command buffer" },
        { true, "Unknown RenderingCommandBuffer command: 14 (previous command: 10) in Unnamed command buffer" },
    };
    for (const Case& c : kCases)
    {
        m_Buffer->ClearCommands();
        if (c.afterAFloat)
            m_Buffer->AddSetGlobalFloat(FastPropertyName("_Before"), 1.0f);
        const size_t bad = m_Buffer->GetSizeInBytes();
        m_Buffer->AddReleaseTempRT(FastPropertyName("_X"));
        m_Buffer->AddSetGlobalFloat(FastPropertyName("_After"), 1.0f);
        const int32_t unknown = 14;
        std::memcpy(const_cast<uint8_t*>(m_Buffer->GetData()) + bad, &unknown, sizeof(unknown));
        m_Buffer->ExecuteCommandBuffer(m_Context);
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries().back().message, c.error);
        EXPECT_EQ(m_Context.properties.GetFloatsMap().count(FastPropertyName("_After")), 0u) << "nothing after it runs";
    }
}

TEST_F(CommandBufferTest, EventListsHoldOneReferencePerEntry)
{
    RenderEventsContext events(23);
    m_Buffer->AddSetGlobalFloat(FastPropertyName("_Event"), 3.0f);
    RenderingCommandBuffer* other = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    events.AddCommandBuffer(4, m_Buffer);
    events.AddCommandBuffer(4, other);
    events.AddCommandBuffer(4, m_Buffer);
    events.AddCommandBuffer(20, m_Buffer);
    events.AddCommandBuffer(4, nullptr);
    EXPECT_EQ(m_Buffer->GetRefCount(), 4);
    EXPECT_EQ(events.GetCommandBufferCount(), 4);

    events.ExecuteCommandBuffers(4, m_Context, "", 0);
    EXPECT_EQ(m_Context.properties.GetFloatsMap().at(FastPropertyName("_Event")), 3.0f);

    // Both entries of one event go, the other buffer keeps its place.
    events.RemoveCommandBuffer(4, m_Buffer);
    EXPECT_EQ(m_Buffer->GetRefCount(), 2);
    ASSERT_EQ(events.GetCommandBuffers(4).size(), 1u);
    EXPECT_EQ(events.GetCommandBuffers(4)[0], other);

    // The list's reference is the other buffer's last: removing all frees it.
    other->Release();
    events.RemoveAllCommandBuffers();
    EXPECT_EQ(events.GetCommandBufferCount(), 0);
    EXPECT_EQ(m_Buffer->GetRefCount(), 1);
}

TEST_F(CommandBufferTest, ABlitDrawsAQuadPerPassIntoItsDestination)
{
    ExpectLogged provoked1(LogType_Error, "Invalid pass number (5) for Graphics.Blit. Material=Test/TwoPasses, npasses=2");
    ExpectLogged provoked2(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    const bool madeContext = Techne::g_SharedPassContext == nullptr;
    if (madeContext)
        Techne::ShaderPassContextStaticInitialize();
    Material& material = TwoPassMaterial();
    RenderTexture& destination = NewRenderTexture(64, 64);
    RenderTexture& previous = NewRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(&previous));
    RenderTextureParam target;
    target.instanceID = destination.GetInstanceID();
    TestLogCapture log;

    m_Buffer->AddGetTempRT(FastPropertyName("_Source"), 16, 16, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->AddBlitRenderTarget(Named("_Source"), target, &material, -1);
    m_Device->ClearLog();
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_EQ(m_Device->GetCallsStartingWith({"ImmediateBegin"}).size(), 2u);
    EXPECT_EQ(m_Device->m_Setup.color[0], previous.GetColorSurfaceHandle()) << "the previous target is back";
    EXPECT_TRUE(destination.IsCreated()) << "the destination was drawn into";
    EXPECT_EQ(material.GetTexture(FastPropertyName("_MainTex")), nullptr) << "the source is unbound afterwards";
    EXPECT_TRUE(log.Entries().empty());

    // An invalid pass draws nothing; a destroyed material falls back to the plain copy.
    struct Case { int pass; bool destroyed; const char* error; };
    const Case kCases[] = {
        { 5, false, "Invalid pass number (5) for Graphics.Blit. Material=Test/TwoPasses, npasses=2" },
        { 0, true, "Unable to use Blit. Shader is not yet initialized!" },
    };
    for (const Case& c : kCases)
    {
        Material* used = &material;
        if (c.destroyed)
        {
            used = Material::CreateMaterial(material, 0);
            m_Buffer->ClearCommands();
            m_Buffer->AddBlitRenderTarget(Named("_Source"), target, used, c.pass);
            DestroySingleObject(used);
        }
        else
        {
            m_Buffer->ClearCommands();
            m_Buffer->AddBlitRenderTarget(Named("_Source"), target, used, c.pass);
        }
        m_Device->ClearLog();
        m_Buffer->ExecuteCommandBuffer(m_Context);
        EXPECT_TRUE(m_Device->GetCallsStartingWith({"ImmediateBegin"}).empty()) << c.pass;
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries().back().message, c.error);
    }
    if (madeContext)
        Techne::ShaderPassContextStaticDestroy();
}

TEST_F(CommandBufferTest, SeveralTargetsAreSetTogetherOrNotAtAll)
{
    RenderTexture& depth = NewRenderTexture(64, 64);
    RenderTextureParam depthTarget;
    depthTarget.instanceID = depth.GetInstanceID();
    const RenderTextureParam colors[2] = { Named("_A"), Named("_B") };
    m_Buffer->AddGetTempRT(FastPropertyName("_A"), 64, 64, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->AddGetTempRT(FastPropertyName("_B"), 64, 64, RenderTextureFormat(0), DepthBufferFormat(0), TextureFilterMode(0), 0, 1);
    m_Buffer->AddSetRenderTarget(2, colors, depthTarget);
    m_Device->setups.clear();
    m_Buffer->ExecuteCommandBuffer(m_Context);
    RenderTexture* a = m_Buffer->FindTempRT(FastPropertyName("_A"));
    RenderTexture* b = m_Buffer->FindTempRT(FastPropertyName("_B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->IsCreated());
    EXPECT_TRUE(b->IsCreated());
    EXPECT_TRUE(depth.IsCreated());
    // Both colours and the depth set at once, then the single back buffer again.
    ASSERT_EQ(m_Device->setups.size(), 2u);
    const GfxRenderTargetSetup& both = m_Device->setups[0];
    EXPECT_EQ(both.colorCount, 2);
    EXPECT_EQ(both.color[0], a->GetColorSurfaceHandle());
    EXPECT_EQ(both.color[1], b->GetColorSurfaceHandle());
    EXPECT_EQ(both.depth, depth.GetDepthSurfaceHandle());
    EXPECT_EQ(m_Device->setups[1].colorCount, 1) << "restored afterwards";

    // One colour that cannot be resolved: none of them is set, and nothing needs restoring.
    TestLogCapture log;
    const RenderTextureParam broken[2] = { Named("_A"), Named("_Missing") };
    m_Buffer->ClearCommands();
    m_Buffer->AddSetRenderTarget(2, broken, depthTarget);
    const int setups = m_Device->setupCount;
    m_Buffer->ExecuteCommandBuffer(m_Context);
    EXPECT_EQ(m_Device->setupCount, setups);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().message,
              "CommandBuffer: temporary render texture _Missing not found while executing Unnamed command buffer (SetRenderTarget color buffer)");
}
