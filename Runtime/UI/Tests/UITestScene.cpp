/*
 * Gives the UI tests a small world to run in and a way to observe the messages objects receive. A
 * global gtest environment registers the classes and message handlers once, before any test builds
 * a scene. Each UIScene then installs a screen and a tag manager globally, creates objects under
 * them and takes everything down in its destructor. Messages that reach a DimensionsLog component
 * go to a process-wide log, a process-wide hook, or both, and the scene's destructor empties the
 * two. Because the managers, log and hook are shared, only one scene should be alive at a time.
 */
#include "Runtime/UI/Tests/UITestScene.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/StoredSortingLayers.h"
#include "Runtime/Testing/LogCapture.h"

using Orlim::GameObject;

namespace
{
    const int kDimensionsLogClassID = 7;

    // Holds no state of its own: it exists so that handlers registered under its class ID have a
    // receiver. That registration is also why RunHook can cast the receiver to Component.
    class DimensionsLog : public Orlim::Component
    {
        ORLIM_DECLARE_OBJECT_CLASS(DimensionsLog, Orlim::Component, kDimensionsLogClassID)
    public:
        DimensionsLog(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    };
    ORLIM_IMPLEMENT_OBJECT_CLASS(DimensionsLog, false)

    void RunHook(Object* receiver, int messageID)
    {
        if (UIMessageHook())
            UIMessageHook()(*static_cast<Orlim::Component*>(receiver), GameObject::GetMessageHandler().MessageIDToName(messageID));
    }

    void RecordMessage(Object* receiver, int messageID, MessageData&)
    {
        // The entry has the form "name:message" and is written before the hook runs, since the
        // hook may destroy objects, the receiver's own among them.
        UIMessageLog().push_back(std::string(receiver->GetName()) + ":" + GameObject::GetMessageHandler().MessageIDToName(messageID));
        RunHook(receiver, messageID);
    }

    // Heard only by the hook: the log's existing readers never saw this message.
    void HookMessage(Object* receiver, int messageID, MessageData&) { RunHook(receiver, messageID); }

    class UIEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            InitializeBatchDelete();
            RegisterAllClasses();
            RegisterInitializeClassCallback(kDimensionsLogClassID, &DimensionsLog::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            GameObject::RegisterMessageHandler(kDimensionsLogClassID, kOnRectTransformDimensionsChange, &RecordMessage, 0);
            GameObject::RegisterMessageHandler(kDimensionsLogClassID, kCanvasGroupChanged, &RecordMessage, 0);
            GameObject::RegisterMessageHandler(kDimensionsLogClassID, kCanvasHierarchyChanged, &HookMessage, 0);
            GameObject::RegisterMessageHandler(kDimensionsLogClassID, kOnRectTransformRemoved, &HookMessage, 0);
            // Stays in scope until SetUp returns, so it captures only what
            // InitializeMessageHandlers logs.
            TestLogCapture quiet;
            GameObject::InitializeMessageHandlers();
        }
        void TearDown() override
        {
            Object::CleanupAllClasses();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new UIEnvironment);

    // The cast is unchecked, so T must already be registered under its class ID, which SetUp takes
    // care of. The caller has to arrange the object's destruction.
    template<class T> T& ProduceReset(MemLabelId label)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, label, kObjectCreateRegisterLocked));
        object->Reset();
        return *object;
    }

    TestScreen& MakeScreen()
    {
        TestScreen* screen = ORLIM_NEW(TestScreen, kMemManager)();
        SetScreenManager(screen);
        return *screen;
    }

    TagManager& MakeTags()
    {
        TagManager& tags = ProduceReset<TagManager>(kMemManager);
        tags.RegisterDefaultTagsAndLayerMasks();
        tags.AddDefaultLayerIfNeeded();
        SetManagerPtrInContext(kTagManagerSlot, &tags);
        return tags;
    }
}

std::vector<std::string>& UIMessageLog()
{
    static std::vector<std::string> log;
    return log;
}

std::function<void(Orlim::Component&, const char*)>& UIMessageHook()
{
    static std::function<void(Orlim::Component&, const char*)> hook;
    return hook;
}

// Replaces whatever hook was set. The message text is copied, but listener, victim and count are
// held by reference, so they must stay valid for as long as the hook can use them. The count must
// start at 0, or nothing is ever destroyed.
void DestroyOnceOnHearing(const char* message, GameObject& listener, Object& victim, int& count)
{
    const std::string wanted = message;
    UIMessageHook() = [wanted, &listener, &victim, &count](Orlim::Component& receiver, const char* heard) {
        if (count != 0 || wanted != heard || receiver.GetGameObjectPtr() != &listener)
            return;
        // Counted before destroying, so that a message sent during the destruction finds 1 here
        // and returns instead of destroying the victim again.
        ++count;
        DestroyObjectHighLevel(&victim);
        FlushBatchDelete();
    };
}

UIScene::UIScene() : screen(MakeScreen()), tags(MakeTags()) {}

UIScene::~UIScene()
{
    // Last root first: A, B, C go as C, B, A. Roots are kept as instance IDs, so one that a test
    // has already destroyed looks up as null and is skipped.
    for (size_t i = m_Roots.size(); i-- > 0;)
        if (GameObject* root = static_cast<GameObject*>(Object::IDToPointer(m_Roots[i])))
            DestroyGameObjectHierarchy(*root);
    SetManagerPtrInContext(kTagManagerSlot, nullptr);
    DestroySingleObject(&tags);
    SetScreenManager(nullptr);
    // Cleared after the roots are gone, because destroying them can still send messages that fill
    // the log or call the hook.
    UIMessageLog().clear();
    UIMessageHook() = nullptr;
}

// Only parentless objects are remembered as roots, since destroying a root's hierarchy takes its
// children along. Activation comes last, when the transform and parent are in place.
GameObject& UIScene::AddObject(const char* name, GameObject* parent, bool rectTransform)
{
    GameObject& gameObject = ProduceReset<GameObject>(kMemBaseObject);
    gameObject.SetName(name);
    Transform& transform = rectTransform ? static_cast<Transform&>(ProduceReset<UI::RectTransform>(kMemBaseObject)) : ProduceReset<Transform>(kMemBaseObject);
    gameObject.AddComponentInternal(&transform);
    if (parent != nullptr)
        transform.SetParent(static_cast<Transform*>(parent->QueryComponentTransform()), Transform::kNoSetParentOption);
    else
        m_Roots.push_back(gameObject.GetInstanceID());
    gameObject.Activate();
    return gameObject;
}

Orlim::Component& UIScene::Add(GameObject& gameObject, int classID)
{
    std::string error;
    Orlim::Component* component = AddComponent(gameObject, classID, nullptr, &error);
    EXPECT_NE(component, nullptr) << error;
    return *component;
}

// Valid only for objects added with rectTransform true; the cast doesn't check.
UI::RectTransform& UIScene::Rect(GameObject& gameObject)
{
    return *static_cast<UI::RectTransform*>(gameObject.QueryComponentTransform());
}

void UIScene::SetSortingLayers(const std::vector<SortingLayerEntry>& layers) { ReadStoredSortingLayers(tags, layers); }

void AddDimensionsLog(UIScene& scene, GameObject& gameObject)
{
    scene.Add(gameObject, kDimensionsLogClassID);
}

void MakeQuad(UI::UIVertex vertices[4], float x, float y, float width, float height)
{
    // Starts at the (x, y) corner and goes up the left edge first: for 0, 0, 10, 5 the corners are
    // (0,0), (0,5), (10,5), (10,0).
    const Vector3f corners[4] = { {x, y, 0}, {x, y + height, 0}, {x + width, y + height, 0}, {x + width, y, 0} };
    for (int i = 0; i < 4; ++i)
    {
        vertices[i] = UI::DefaultUIVertex();
        vertices[i].position = corners[i];
    }
}

void ExpectBatchIndicesInside(const Mesh& mesh)
{
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    uint64_t counted = 0;
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sm = mesh.GetSubMesh(s);
        // Must precede the reads below, which trust the sub-mesh's range. A failed ASSERT leaves
        // this function only, and the calling test goes on.
        ASSERT_TRUE(SubMeshRangeIsInside(sm, indexBytes)) << "sub-mesh " << s;
        counted += sm.indexCount;
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data() + sm.firstByte);
        for (uint32_t i = 0; i < sm.indexCount; ++i)
            ASSERT_LT(indices[i], mesh.GetVertexCount()) << "sub-mesh " << s << " index " << i;
    }
    // Two bytes per 16-bit index: sub-meshes of 6 and 12 indices need a buffer of exactly 36
    // bytes, so spare bytes at the end fail too.
    EXPECT_EQ(counted * 2, indexBytes);
}
