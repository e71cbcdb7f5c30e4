/*
 * Gives each mesh test a fresh recording device and default capabilities, and takes them away
 * again in an order that lets objects go while the device still exists. Meshes and game objects
 * made through the helpers are kept in lists that TearDown empties, so a test must not destroy
 * them itself. Write and Read pass an object through the binary stream code in memory.
 */
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    // Registered during static initialisation, so the object model starts once before the first
    // test and is cleaned up after the last. The test framework owns and deletes the instance.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // As engine clean-up does: what the classes made for themselves goes with them.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

void MeshTest::SetUp()
{
    m_SavedCaps = gGraphicsCaps;
    gGraphicsCaps = GraphicsCaps();
    m_Device = new GfxDeviceRecording();
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
    // Drops whatever was recorded while the device was made current, so a test sees only its own
    // calls.
    m_Device->ClearLog();
}

void MeshTest::TearDown()
{
    // Meshes go first, while the device is still current; the global device pointers are cleared
    // before the device is deleted.
    for (Mesh* mesh : m_Meshes)
        DestroySingleObject(mesh);
    m_Meshes.clear();
    // The cached vertex formats hold declarations of this test's device, which goes with it.
    GetMeshVertexFormatManager().ReleaseAll();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete m_Device;
    gGraphicsCaps = m_SavedCaps;
}

void MeshSceneTest::TearDown()
{
    // Game objects and their components go before the meshes they may use, and the renderer update
    // has to run before the base TearDown deletes the device.
    for (Orlim::GameObject* gameObject : m_GameObjects)
        DestroyGameObjectAndComponents(*gameObject);
    m_GameObjects.clear();
    Renderer::UpdateAllRenderersInternal();
    MeshTest::TearDown();
}

Orlim::GameObject& MeshSceneTest::NewGameObject()
{
    Orlim::GameObject& gameObject = NewGameObjectWithTransform();
    gameObject.Activate();
    m_GameObjects.push_back(&gameObject);
    return gameObject;
}

Mesh& MeshTest::NewMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    m_Meshes.push_back(mesh);
    return *mesh;
}

Mesh& MeshTest::NewQuad()
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(10, 20, 30, 40)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Both triangles share the diagonal from 0 to 2 and wind counter-clockwise seen from +z, which
    // agrees with the normals.
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetName("Quad");
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetColors(colors, 4);
    mesh.SetUv(0, uvs, 4);
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    return mesh;
}

std::vector<std::string> MeshTest::DeviceCalls(const std::vector<std::string>& prefixes) const
{
    return m_Device->GetCallsStartingWith(prefixes);
}

MeshBytes MeshTest::Write(Object& object, int flags)
{
    MeshBytes data(kMemTempAlloc);
    MemoryCacheWriter sink(data);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
    cache.InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    // Completes the cached write before the bytes are returned; Read then takes data.size() as the
    // extent of the stream.
    cache.CompleteWriting();
    return data;
}

void MeshTest::Read(Object& object, const MeshBytes& data, int flags)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
    cache.InitRead(source, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    cache.End();
}
