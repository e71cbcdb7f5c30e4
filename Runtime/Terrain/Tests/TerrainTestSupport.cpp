/*
 * Brings up the object model once for the whole test program and gives each test a tracker for the
 * objects it makes. A global environment registers and initializes the classes before the tests
 * and cleans them up afterwards. Probes on game objects turn terrain-change messages into entries
 * of one shared log, which the tracker empties when it is destroyed, along with the objects it
 * still finds alive.
 */
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TerrainChangeProbe, false)

namespace
{
    // The entry is written before the hook runs, so it is in the log whatever onChanged then does
    // to the probe or the list of users. A game object "A" told of flags 4 logs "A:4".
    void RecordTerrainChanged(Object* receiver, int, MessageData& data)
    {
        TerrainChangeProbe& probe = *static_cast<TerrainChangeProbe*>(receiver);
        TerrainChangeLog().push_back(std::string(probe.GetGameObject().GetName()) + ":" + std::to_string(data.GetInt()));
        if (probe.onChanged)
            probe.onChanged(probe, data.GetInt());
    }

    class TerrainEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // The order matters: the probe class is registered before the classes are initialized,
            // and its InitializeClass, which registers a message handler, runs after the message
            // identifiers are set up and before the handler tables are.
            RegisterAllClasses();
            RegisterInitializeClassCallback(kTerrainChangeProbeClassID, &TerrainChangeProbe::RegisterClass, &TerrainChangeProbe::InitializeClass,
                                            nullptr, nullptr);
            Object::InitializeAllClasses();
            Orlim::GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            Orlim::GameObject::InitializeMessageHandlers();
            InitializeBatchDelete();
            // Wind forces read the time since the scene loaded.
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject,
                                                                     kObjectCreateRegisterLocked));
        }
        void TearDown() override
        {
            CleanupBatchDelete();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TerrainEnvironment);

    template<class T> T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }
}

void TerrainChangeProbe::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kTerrainChangeProbeClassID, kTerrainChanged, &RecordTerrainChanged, kMessageParameterInt);
}

std::vector<std::string>& TerrainChangeLog()
{
    static std::vector<std::string> log;
    return log;
}

TerrainTestObjects::~TerrainTestObjects()
{
    // Newest first, looking each ID up again because a test may have destroyed the object already.
    // For a user the probe comes up first and is left alone, being on a game object; the game
    // object comes next and takes the probe with it.
    for (size_t i = m_Objects.size(); i-- > 0;)
        if (Object* object = Object::IDToPointer(m_Objects[i]))
            Destroy(object);
    // The log is one static shared by all tests, so entries left here would show up in the next
    // test.
    TerrainChangeLog().clear();
}

TerrainData& TerrainTestObjects::NewTerrainData(int resolution)
{
    TerrainData* data = Produce<TerrainData>();
    data->GetHeightmap().SetResolution(resolution);
    // The ID is kept, not the pointer, so the entry may outlive the object: a later lookup then
    // finds nothing.
    m_Objects.push_back(data->GetInstanceID());
    return *data;
}

Orlim::GameObject& TerrainTestObjects::NewGameObject(const char* name)
{
    Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

Orlim::GameObject& TerrainTestObjects::NewUser(const char* name)
{
    Orlim::GameObject& gameObject = NewGameObject(name);
    TerrainChangeProbe* probe = Produce<TerrainChangeProbe>();
    gameObject.AddComponentInternal(probe);
    m_Objects.push_back(probe->GetInstanceID());
    return gameObject;
}

TerrainChangeProbe& TerrainTestObjects::ProbeOf(Orlim::GameObject& gameObject)
{
    // The game object must carry a probe, as those from NewUser do, because the result is
    // dereferenced directly.
    return *gameObject.QueryComponent<TerrainChangeProbe>();
}

void TerrainTestObjects::Destroy(Object* object)
{
    // A component on a game object goes with it; one that never joined a game object alone.
    if (object->Is<Orlim::GameObject>())
        DestroyObjectHighLevel(object, false);
    else if (!object->Is<Orlim::Component>() || static_cast<Orlim::Component*>(object)->GetGameObjectPtr() == nullptr)
        DestroySingleObject(object);
}
