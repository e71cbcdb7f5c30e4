/*
 * Gives the navigation component tests a running object model, a navigation manager and helpers
 * for mesh data, game objects and frames. The global environment starts the engine services once
 * for the test program, while SetUp and TearDown handle what belongs to a single test. Load and
 * Object record what they create in m_Data and m_Objects, and TearDown releases it from there.
 */
#include "Runtime/AI/Internal/Components/Tests/NavComponentTestFixture.h"

#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    const NavMeshParams kParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f };

    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            InitializeBatchDelete();
            // The transform write-back runs on the job workers as in the player.
            CreateJobSystem();
            StartObjectModel();
        }
        void TearDown() override
        {
            // Classes are cleaned up while the job system still exists, and batch deletion,
            // started first, is closed last.
            Object::CleanupAllClasses();
            DestroyJobSystem();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

// Counts log entries, not occurrences: an entry that holds the text twice adds one.
int CountLogged(const TestLogCapture& log, const std::string& text)
{
    int n = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        n += entry.message.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void NavComponentTest::SetUp()
{
    m_WasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    // Remembered so that TearDown destroys only a manager this fixture created.
    m_OwnManager = GetNavMeshManager() == nullptr;
    if (m_OwnManager)
        InitializeNavMeshManager();
}

void NavComponentTest::TearDown()
{
    // Objects are kept by ID, so one the test already destroyed is simply not found. They go
    // before the manager, which lets their components unregister. The leading :: is needed because
    // Object names a fixture method here.
    for (int id : m_Objects)
        if (::Object* object = ::Object::IDToPointer(id))
            DestroyObjectHighLevel(static_cast<Orlim::GameObject*>(object), true);
    m_Objects.clear();
    Unload();
    if (m_OwnManager)
        CleanupNavMeshManager();
    // Puts the engine's allocators back in case a test installed its own.
    dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
    SetIsWorldPlaying(m_WasPlaying);
}

void NavComponentTest::Load(std::vector<NavTileDescription> tiles)
{
    // Overwrites m_Data, so call Unload before loading a second time in one test.
    m_Data = static_cast<NavMeshData*>(::Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Data->SetNavMeshParams(kParams);
    for (const NavTileDescription& description : tiles)
    {
        std::vector<uint8_t> block = WriteNavMeshTile(description);
        NavMeshTileData tile;
        tile.m_MeshData.assign(block.begin(), block.end());
        m_Data->GetNavMeshTiles().push_back(tile);
    }
    // A failed ASSERT only returns from Load; the calling test carries on unless it checks for the
    // failure.
    ASSERT_GT(Manager().LoadData(*m_Data), 0);
}

void NavComponentTest::Unload()
{
    if (m_Data == nullptr)
        return;
    // The manager lets go of the data before the object is destroyed.
    Manager().PurgeData(*m_Data);
    DestroySingleObject(m_Data);
    m_Data = nullptr;
}

Orlim::GameObject& NavComponentTest::Object(const char* name, const Vector3f& position, const Vector3f& scale)
{
    Orlim::GameObject& object = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(object.GetInstanceID());
    Transform& transform = TransformOf(object);
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    return object;
}

Transform& NavComponentTest::TransformOf(Orlim::GameObject& object)
{
    return *object.QueryComponent<Transform>();
}

// Each round updates the manager first and the crowd second; dt is passed to the crowd step only.
void NavComponentTest::Frames(int count, float dt)
{
    for (int i = 0; i < count; ++i)
    {
        Manager().Update();
        Manager().UpdateCrowdSystem(dt);
    }
}
