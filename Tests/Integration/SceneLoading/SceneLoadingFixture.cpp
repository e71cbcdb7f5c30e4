/*
 * Registers the engine's and the test's classes once for the whole program, then gives each test
 * its own persistent manager, asynchronous reading and manager slots, and takes them down in an
 * order that keeps loads from outliving what they use. A test first writes a folder, then calls
 * StartPlayer, which makes that folder the current directory and loads the managers and scene 0
 * from it; later loads advance through Frame. Probes append to one shared event list as they awake
 * or get messages, which lets tests check order across objects. Log lines go to a separate shared
 * list under a lock.
 */
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ManagerContextLoading.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/LoadSceneOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

// TestMesh is absent from the object-class macros, because it defines PRODUCE and RegisterClass by
// hand to choose its parent class ID.
ORLIM_IMPLEMENT_OBJECT_CLASS(Probe, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Probe)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestAsset, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TestAsset)

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TestMesh)

Object* TestMesh::PRODUCE(MemLabelId label, ObjectCreationMode mode)
{
    return ORLIM_NEW(TestMesh, label)(label, mode);
}

// Names class 43 as the parent although the C++ base is NamedObject. Checks by class ID therefore
// see a kind of mesh, but the object has no Mesh members and must not be cast to Mesh.
void TestMesh::RegisterClass()
{
    const int kMeshClassID = 43;
    Object::RegisterClass(kTestMeshClassID, kMeshClassID, "TestMesh", sizeof(TestMesh), &TestMesh::PRODUCE, false, false);
}

void TestMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ++m_Awakenings;
    // The flag is sticky: one awakening off the main thread keeps it true, whatever thread later
    // ones come on.
    m_AwokeOffMainThread |= !Thread::CurrentThreadIsMainThread();
}

// One list for the whole program, built on first use. It carries over between tests unless
// cleared, which SetUp does.
std::vector<std::string>& ProbeEvents()
{
    static std::vector<std::string> events;
    return events;
}

void Probe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The event needs the game object's name, so a probe that is attached to none records nothing.
    if (GetGameObjectPtr() != nullptr)
        ProbeEvents().push_back(std::string(GetGameObject().GetName()) + ":Awake");
}

namespace
{
    void OnLevelWasLoaded(Object* receiver, int, MessageData& data)
    {
        // The cast holds because this handler is registered for the probe's class ID only.
        Probe& probe = *static_cast<Probe*>(receiver);
        ProbeEvents().push_back(std::string(probe.GetGameObject().GetName()) + ":OnLevelWasLoaded " + std::to_string(data.GetInt()));
    }

    void OnDimensionsChange(Object* receiver, int, MessageData&)
    {
        ProbeEvents().push_back(std::string(static_cast<Probe*>(receiver)->GetGameObject().GetName()) + ":OnRectTransformDimensionsChange");
    }

    // The loading thread prints while the test reads the lines.
    std::mutex gConsoleLinesLock;
    // Points at the shared list while a ConsoleLines lives and is null otherwise; read and written
    // under the lock above.
    std::vector<std::string>* gConsoleLines = nullptr;

    // Formats into a local buffer before taking the lock, so the lock covers only the append. A
    // line longer than 2047 characters is cut there.
    bool RecordLine(LogType, const char* format, va_list args)
    {
        char line[2048];
        vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(gConsoleLinesLock);
        // A call that was already under way when the handler was removed can get here after the
        // list was detached.
        if (gConsoleLines != nullptr)
            gConsoleLines->push_back(line);
        return false;
    }

    class SceneLoadingEnvironment : public ::testing::Environment
    {
    public:
        // The order matters. The test classes are added before InitializeAllClasses so that it
        // covers them too, and message identifiers exist before CallInitializeClass, through which
        // the probe registers its message handlers. InitializeMessageHandlers comes last, once
        // those registrations are in.
        void SetUp() override
        {
            Thread::mainThreadId = Thread::GetCurrentThreadID();
            InitializeBatchDelete();
            RegisterAllClasses();
            RegisterInitializeClassCallback(kProbeClassID, &Probe::RegisterClass, &Probe::InitializeClass, nullptr, nullptr);
            RegisterInitializeClassCallback(kTestAssetClassID, &TestAsset::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(kTestMeshClassID, &TestMesh::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            ConsoleLines quiet;
            Orlim::GameObject::InitializeMessageHandlers();
        }
        void TearDown() override
        {
            Object::CleanupAllClasses();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new SceneLoadingEnvironment);
}

void Probe::InitializeClass()
{
    // The loaded message carries the scene index as an int, which the handler reads with GetInt;
    // the dimensions message is registered with 0, and its handler ignores the data.
    Orlim::GameObject::RegisterMessageHandler(kProbeClassID, kSceneWasLoaded, &OnLevelWasLoaded, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kProbeClassID, kOnRectTransformDimensionsChange, &OnDimensionsChange, 0);
}

// One instance at a time: all share the static list, and the end of an inner one would leave the
// outer with a null list. SetUp, StartPlayer and TearDown each make their own, so a test creates
// one only after StartPlayer has returned.
ConsoleLines::ConsoleLines()
{
    static std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(gConsoleLinesLock);
        lines.clear();
        gConsoleLines = &lines;
    }
    SetLogEntryHandler(&RecordLine);
}

// The handler goes first, then the list, so new lines stop arriving before the pointer is cleared.
ConsoleLines::~ConsoleLines()
{
    SetLogEntryHandler(nullptr);
    std::lock_guard<std::mutex> lock(gConsoleLinesLock);
    gConsoleLines = nullptr;
}

std::vector<std::string> ConsoleLines::Lines() const
{
    std::lock_guard<std::mutex> lock(gConsoleLinesLock);
    return *gConsoleLines;
}

// Searches a copy taken once, so the lock is free during the search and lines printed meanwhile
// are not seen.
bool ConsoleLines::Contains(const std::string& text) const
{
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// --- Fixture ----------------------------------------------------------------------------

void SceneLoadingTest::SetUp()
{
    FileSystemTest::SetUp();
    InitializeAsyncReadManager();
    m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    ManagerContextInitializeClasses();
    // No managed runtime in this program: the scripting manager's slot stays unbound,
    // as do the slots of classes whose code this player lacks.
    ManagerContext& context = GetManagerContext();
    context.m_ManagerClassIDs[kScriptingManagerSlot] = -1;
    ConsoleLines quiet;
    // Tries each bound slot by producing one object and destroying it at once. Where nothing is
    // produced the slot becomes -1; the reference in the loop is what writes it back to the
    // context.
    for (int& classID : context.m_ManagerClassIDs)
    {
        Object* manager = classID != -1 ? Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked) : nullptr;
        if (manager == nullptr)
            classID = -1;
        else
            DestroySingleObject(manager);
    }
    // StartPlayer changes the directory of the whole process, so TearDown needs this one to return
    // to.
    m_SavedDirectory = File::GetCurrentDirectory();
    ProbeEvents().clear();
}

void SceneLoadingTest::TearDown()
{
    // Released before the objects and the persistent manager, which its loads work with.
    ReleasePreloadManager();
    {
        ConsoleLines quiet;
        CleanupAllObjects();
    }
    GetSceneLoading().ResetLoadScene(-1);
    ORLIM_DELETE(m_Persistent, kMemManager);
    CleanupAsyncReadManager();
    // Leaves the test's folder before the base class tears down.
    File::SetCurrentDirectory(m_SavedDirectory);
    FileSystemTest::TearDown();
}

// Scene indexes follow the order of the AddScene calls. Scene 0 is stored in mainData and scene n
// in level(n - 1), so Level2, scene 2, is in level1.
void SceneLoadingTest::WriteStandardFolder()
{
    DataFolderWriter writer(m_Folder);
    writer.AddScene("Assets/Boot.scene");
    writer.AddScene("Assets/Scenes/Level1.scene");
    writer.AddScene("Assets/Scenes/Level2.scene");

    writer.AddComponent(0, writer.CreateGameObject(0, "Boot"), kProbeClassID);

    TestAsset* a = static_cast<TestAsset*>(writer.Create(kTestAssetClassID));
    TestAsset* b = static_cast<TestAsset*>(writer.Create(kTestAssetClassID));
    TestAsset* c = static_cast<TestAsset*>(writer.Create(kTestAssetClassID));
    a->SetName("A");
    b->SetName("B");
    c->SetName("C");
    a->m_Reference = PPtr<Object>(b);
    writer.AddSharedAsset(1, *a);
    writer.AddSharedAsset(1, *b, false);
    writer.AddSharedAsset(1, *c, false);

    Orlim::GameObject& hero = writer.CreateGameObject(1, "Hero");
    Probe* heroProbe = static_cast<Probe*>(writer.AddComponent(1, hero, kProbeClassID));
    heroProbe->m_Asset = PPtr<Object>(a);
    Orlim::GameObject& child = writer.CreateGameObject(1, "HeroChild", hero.QueryComponent<Transform>());
    writer.AddComponent(1, child, kProbeClassID);
    writer.AddComponent(1, writer.CreateGameObject(1, "Enemy"), kProbeClassID);

    writer.AddComponent(2, writer.CreateGameObject(2, "Tree"), kProbeClassID);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(writer.Write());
    // Components made in code were woken as they were added; only loading counts here.
    ProbeEvents().clear();
}

void SceneLoadingTest::StartPlayer()
{
    // The names passed below are relative, so the folder has to be current before anything is
    // opened.
    File::SetCurrentDirectory(m_Folder);
    ConsoleLines quiet;
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    AwakeFromLoadQueue empty(kMemTempAlloc);
    LoadManagers(empty);
    GetSceneLoading().ResetLoadScene(0);
    LoadSceneOperation* operation = LoadSceneOperation::LoadScene("mainData", "sharedassets0.assets", 0, LoadSceneOperation::kLoadMainData, true);
    // Blocks until the queue is empty, so scene 0 is active on return without a call to Frame.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    // The reference is given up only after IsDone has been read, since the operation may not
    // survive it.
    operation->Release();
}

void SceneLoadingTest::Frame()
{
    GetPreloadManager().UpdatePreloading();
}

// Loads are activated from Frame, so waiting without it would not end; the yield gives the loading
// thread time. There is no time limit: an operation whose activation is held back would keep this
// looping for ever.
void SceneLoadingTest::FramesUntilDone(AsyncOperation& operation)
{
    while (!operation.IsDone())
    {
        Frame();
        std::this_thread::yield();
    }
}

// Returns the first match or null. With a name used twice, which object comes back depends on the
// order of the search.
Orlim::GameObject* SceneLoadingTest::FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(Orlim::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return static_cast<Orlim::GameObject*>(object);
    return nullptr;
}

// Looks through every kind of NamedObject, not only TestAsset, so callers check the type before
// they cast.
Object* SceneLoadingTest::FindAsset(const std::string& name)
{
    std::vector<Object*> assets;
    Object::FindObjectsOfType(NamedObject::GetClassIDStatic(), &assets);
    for (Object* object : assets)
        if (name == object->GetName())
            return object;
    return nullptr;
}

// Sorted, so tests can compare whole lists without relying on the order in which objects are
// found. Children are listed beside their parents.
std::vector<std::string> SceneLoadingTest::SceneGameObjectNames()
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(Orlim::GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<std::string> names;
    for (Object* object : gameObjects)
        names.push_back(object->GetName());
    std::sort(names.begin(), names.end());
    return names;
}
