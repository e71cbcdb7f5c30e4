// A program of its own: it brings the object model up itself, which the engine-boot
// scenarios must not share.
// A scene of a few hundred game objects with transforms, a hierarchy and a
// component of its own, written by the content writer in both byte orders and
// loaded back through the persistent manager.

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

using Orlim::GameObject;

namespace
{
    // Builds scenes and object trees in memory and checks what comes back from two paths: a write
    // and reload of a file, and a clone. The global environment registers and initialises the
    // classes once for the whole program, and only then can objects be produced. In the file tests
    // WriteScene builds, writes and destroys a scene, and Load reads it back through the fixture's
    // manager into plain facts keyed by node name. The clone tests use no file and compare the
    // copy with live originals. Both groups share the score component, whose awakenings collect in
    // gAwakes.
    enum { kScoreClassID = 10 };
    // Grows by one entry for each awakening, in call order, across tests. A test that counts
    // entries clears it directly before the load or clone it measures, or earlier awakenings would
    // be counted too.
    std::vector<std::pair<int, int> > gAwakes; // (instance ID, mode) of every score component

    // A component with a value and a reference to another game object of the scene.
    class Score : public Orlim::Component
    {
        ORLIM_DECLARE_OBJECT_CLASS(Score, Orlim::Component, kScoreClassID)
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        Score(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
        void AwakeFromLoad(AwakeFromLoadMode mode) override { gAwakes.push_back({ GetInstanceID(), int(mode) }); }
        // One template body serves both the writer and the loader, so a field added here is
        // covered in both directions. Super::Transfer has to stay, because it carries the base
        // component's own data.
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            Super::Transfer(transfer);
            transfer.Transfer(points, "m_Points");
            transfer.Transfer(target, "m_Target");
        }
        int points = 0;
        PPtr<GameObject> target;
    };
}

ORLIM_IMPLEMENT_OBJECT_CLASS(Score, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Score)

namespace
{
    class IntegrationEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            // The score registers after the built-in classes, which include its base, and before
            // InitializeAllClasses, so the initialisation steps that follow treat it like the
            // others.
            RegisterInitializeClassCallback(kScoreClassID, &Score::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            GameObject::InitializeMessageHandlers();
        }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new IntegrationEnvironment);

    // The expectations derive from this count: 300 nodes give 300 / 5 = 60 scores, and the last
    // node with children is Node99.
    const int kGameObjects = 300;

    // T must be registered by the time this runs. The cast is unchecked and relies on the class ID
    // and T belonging together.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    class SceneFileTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // The read manager comes up before the persistent manager and goes down after it, so
            // the manager has it for its whole life; TearDown mirrors this order.
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
            manager = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            gAwakes.clear();
        }
        void TearDown() override
        {
            // The instance IDs are gathered into a list first, so the loop does not walk the set
            // of live objects while unloading changes it. This happens before the manager is
            // deleted. Only positive IDs are unloaded here.
            std::vector<int> live;
            Object::FindAllDerivedObjects(0, &live);
            for (int instanceID : live)
                if (instanceID > 0)
                    UnloadObject(Object::IDToPointer(instanceID));
            ORLIM_DELETE(manager, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // Game object i is "Node<i>", child of node (i - 1) / 3; every fifth carries a score
        // aimed at the root. Written in creation order, then destroyed.
        std::string WriteScene(const std::string& name, bool bigEndian)
        {
            // "nodes" finds a parent by index and drives the destruction; "all" also holds the
            // components and fixes the order in which objects reach the writer.
            std::vector<GameObject*> nodes;
            std::vector<Object*> all;
            for (int i = 0; i < kGameObjects; ++i)
            {
                GameObject* node = Produce<GameObject>();
                node->SetName(("Node" + std::to_string(i)).c_str());
                Transform* transform = Produce<Transform>();
                node->AddComponentInternal(transform);
                transform->SetLocalPosition(Vector3f(float(i), 0.5f * float(i), -1.0f));
                // Both transforms must already be attached to their nodes. The parent exists by
                // now because (i - 1) / 3 is smaller than i: Node7 goes under Node2, since (7 - 1)
                // / 3 = 2, and Node1 to Node3 go under Node0.
                if (i > 0)
                    transform->SetParent(static_cast<Transform*>(nodes[size_t((i - 1) / 3)]->QueryComponentTransform()));
                all.push_back(node);
                all.push_back(transform);
                if (i % 5 == 0)
                {
                    Score* score = Produce<Score>();
                    // Added after the transform, so the score sits at component index 1; the
                    // expected class list depends on that order.
                    node->AddComponentInternal(score);
                    score->points = i * 10;
                    // The node joins the list only at the end of the pass. For i = 0 the list is
                    // still empty and the root aims at itself, while later scores aim at nodes[0],
                    // the same object.
                    score->target = PPtr<GameObject>(nodes.empty() ? node->GetInstanceID() : nodes[0]->GetInstanceID());
                    all.push_back(score);
                }
                nodes.push_back(node);
            }
            SerializedFileWriterOptions options;
            options.bigEndian = bigEndian;
            SerializedFileWriter writer(PathOf(name), options);
            for (Object* object : all)
                writer.AddObject(*object);
            // The result is kept and checked after the clean-up. The function returns a value, so
            // it can use EXPECT but not ASSERT, which needs a void function.
            const bool written = writer.WriteToFile(PathOf(name));
            // Children have higher indices than their parents, so counting down destroys each
            // child before its parent. The scene is gone before loading, so what Load finds cannot
            // be these originals.
            for (int i = kGameObjects - 1; i >= 0; --i)
            {
                GameObject* node = nodes[size_t(i)];
                // Going from the last component to the first keeps the remaining indices valid.
                // Each component leaves the node before it is destroyed, so the node keeps no
                // pointer to a dead object.
                for (int c = node->GetComponentCount() - 1; c >= 0; --c)
                {
                    Object* component = node->GetComponentPtrAtIndex(c);
                    node->RemoveComponentAtIndex(c);
                    DestroySingleObject(component);
                }
                DestroySingleObject(node);
            }
            EXPECT_TRUE(written);
            return PathOf(name);
        }

        // Everything a scene check compares, by node name.
        struct NodeFacts
        {
            // Empty for a root. Names stand in for instance IDs, which differ between two loaded
            // copies of the same scene.
            std::string parent;
            int children;
            std::vector<int> componentClasses;
            float x;
            int points;
            // Empty both for a node without a score and for a score whose reference is null.
            std::string target;
        };
        std::map<std::string, NodeFacts> Load(const std::string& path)
        {
            // A return value of 0 stands for success.
            EXPECT_EQ(manager->LoadFileCompletely(path), 0);
            std::map<std::string, NodeFacts> facts;
            std::vector<int64_t> ids;
            manager->GetAllFileIDs(path, ids);
            for (int64_t id : ids)
            {
                // The file IDs cover transforms and scores as well; the cast turns those into null
                // and they are skipped. An object that was not loaded is null too, so a missing
                // node shows up as a map that is too small.
                GameObject* node = dynamic_cast<GameObject*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, id)));
                if (node == nullptr)
                    continue;
                // Value-initialised, so a node without a score reports 0 points and compares equal
                // between two loads.
                NodeFacts fact{};
                Transform* transform = static_cast<Transform*>(node->QueryComponentTransform());
                EXPECT_NE(transform, nullptr) << node->GetName();
                if (transform == nullptr)
                    continue;
                fact.parent = transform->GetParent() != nullptr ? transform->GetParent()->GetGameObject().GetName() : "";
                fact.children = transform->GetChildrenCount();
                fact.x = transform->GetLocalPosition().x;
                for (int c = 0; c < node->GetComponentCount(); ++c)
                {
                    fact.componentClasses.push_back(node->GetComponentClassIDAtIndex(c));
                    // Checks the link back from component to game object, which has to be restored
                    // as well as the node's own list.
                    EXPECT_EQ(&node->GetComponentPtrAtIndex(c)->GetGameObject(), node);
                    if (Score* score = dynamic_cast<Score*>(node->GetComponentPtrAtIndex(c)))
                    {
                        fact.points = score->points;
                        fact.target = score->target.IsNull() ? "" : score->target->GetName();
                    }
                }
                // A second node with the same name would replace the first, so the names must be
                // unique for the size check to mean anything.
                facts[node->GetName()] = fact;
            }
            return facts;
        }

        PathNamePersistentManager* manager = nullptr;
    };
}

TEST_F(SceneFileTest, SceneComesBackWithNamesHierarchyComponentsAndAwakeOrder)
{
    const std::string path = WriteScene("level0", false);
    // Drops whatever building the scene may have recorded, so only the load is counted.
    gAwakes.clear();
    const std::map<std::string, NodeFacts> facts = Load(path);
    ASSERT_EQ(facts.size(), size_t(kGameObjects));
    for (int i = 0; i < kGameObjects; ++i)
    {
        const NodeFacts& fact = facts.at("Node" + std::to_string(i));
        EXPECT_EQ(fact.parent, i == 0 ? "" : "Node" + std::to_string((i - 1) / 3)) << i;
        const int firstChild = 3 * i + 1;
        // Node i has children 3i + 1 to 3i + 3, cut off at the end of the scene. Node98 has 295 to
        // 297, all three; Node99 starts at 298 and gets 300 - 298 = 2; Node100 would start at 301,
        // and -1 is raised to 0.
        EXPECT_EQ(fact.children, std::max(0, std::min(3, kGameObjects - firstChild))) << i;
        EXPECT_EQ(fact.x, float(i));
        EXPECT_EQ(fact.componentClasses, i % 5 == 0 ? (std::vector<int>{ 4, kScoreClassID }) : (std::vector<int>{ 4 })) << i;
        if (i % 5 == 0)
        {
            EXPECT_EQ(fact.points, i * 10);
            EXPECT_EQ(fact.target, "Node0");
        }
    }
    // Loaded components wake once each, with the persistent manager's mode, by ascending instance ID.
    ASSERT_EQ(gAwakes.size(), size_t(kGameObjects / 5));
    for (size_t i = 0; i < gAwakes.size(); ++i)
    {
        EXPECT_EQ(gAwakes[i].second, 3);
        if (i > 0)
        {
            // Strictly less, so a component that woke twice would fail here as well as one out of
            // order.
            EXPECT_LT(gAwakes[i - 1].first, gAwakes[i].first);
        }
    }
}

TEST_F(SceneFileTest, BigEndianTwinYieldsTheSameScene)
{
    const std::string little = WriteScene("little", false);
    const std::string big = WriteScene("big", true);
    const std::map<std::string, NodeFacts> a = Load(little);
    const std::map<std::string, NodeFacts> b = Load(big);
    // Equal sizes together with a successful lookup of each name of "a" in "b" mean that both maps
    // hold the same names. at() throws on a missing name, which fails the test.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& entry : a)
    {
        const NodeFacts& other = b.at(entry.first);
        EXPECT_EQ(entry.second.parent, other.parent) << entry.first;
        EXPECT_EQ(entry.second.children, other.children) << entry.first;
        EXPECT_EQ(entry.second.componentClasses, other.componentClasses) << entry.first;
        EXPECT_EQ(entry.second.x, other.x) << entry.first;
        EXPECT_EQ(entry.second.points, other.points) << entry.first;
        EXPECT_EQ(entry.second.target, other.target) << entry.first;
    }
}

// Cloning lives on the same objects: game objects, transforms and scores.
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    class CloneTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // Holds roots only, and the latest made goes first, so clones go before the originals
            // they were made from.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                DestroyTree(*it);
        }
        // A node with a parent is not listed for clean-up, since DestroyTree reaches it through
        // its root. The transform is attached first because SetParent works on it.
        GameObject* Node(const char* name, GameObject* parent = nullptr)
        {
            GameObject* node = Produce<GameObject>();
            node->SetName(name);
            node->AddComponentInternal(Produce<Transform>());
            if (parent != nullptr)
                TransformOf(*node)->SetParent(TransformOf(*parent));
            else
                m_Made.push_back(node);
            return node;
        }
        static Transform* TransformOf(GameObject& node) { return static_cast<Transform*>(node.QueryComponentTransform()); }
        Score* AddScore(GameObject& node, GameObject* target)
        {
            Score* score = Produce<Score>();
            node.AddComponentInternal(score);
            // A null target is stored as instance ID 0, the null reference.
            score->target = PPtr<GameObject>(target != nullptr ? target->GetInstanceID() : 0);
            return score;
        }
        // Takes the root of a clone. A child passed here as well would be destroyed a second time.
        void Keep(GameObject* root) { m_Made.push_back(root); }
        static void DestroyTree(GameObject* node)
        {
            Transform* transform = TransformOf(*node);
            // Detaching the last child lowers the count, so the loop ends, and the recursion then
            // works on a root of its own. Children go before the node's components because the
            // transform is one of those.
            while (transform != nullptr && transform->GetChildrenCount() > 0)
            {
                GameObject* child = &transform->GetChild(transform->GetChildrenCount() - 1).GetGameObject();
                TransformOf(*child)->SetParentInternal(nullptr);
                DestroyTree(child);
            }
            for (int c = node->GetComponentCount() - 1; c >= 0; --c)
            {
                Object* component = node->GetComponentPtrAtIndex(c);
                node->RemoveComponentAtIndex(c);
                DestroySingleObject(component);
            }
            DestroySingleObject(node);
        }
        std::vector<GameObject*> m_Made;
    };
}

TEST_F(CloneTest, CloningAComponentCopiesItsGameObjectHierarchyAndRedirectsInsideReferences)
{
    GameObject* top = Node("Top");
    GameObject* enemy = Node("Enemy", top);
    GameObject* gun = Node("Gun", enemy);
    GameObject* sight = Node("Sight", enemy);
    Score* aim = AddScore(*enemy, gun);
    Score* outside = AddScore(*gun, top);
    aim->points = 42;
    TransformOf(*gun)->SetLocalPosition(Vector3f(1, 2, 3));

    Score* clone = dynamic_cast<Score*>(CloneObject(*aim));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, aim);
    GameObject& enemyClone = clone->GetGameObject();
    // Handed over before the further checks, so a failing ASSERT below still leaves the copy to
    // TearDown.
    Keep(&enemyClone);
    EXPECT_STREQ(enemyClone.GetName(), "Enemy(Clone)");
    EXPECT_EQ(TransformOf(enemyClone)->GetParent(), nullptr);
    ASSERT_EQ(TransformOf(enemyClone)->GetChildrenCount(), 2);
    GameObject& gunClone = TransformOf(enemyClone)->GetChild(0).GetGameObject();
    EXPECT_STREQ(gunClone.GetName(), "Gun");
    EXPECT_STREQ(TransformOf(enemyClone)->GetChild(1).GetGameObject().GetName(), "Sight");
    EXPECT_NE(&gunClone, gun);
    EXPECT_EQ(TransformOf(gunClone)->GetLocalPosition().y, 2.0f);
    EXPECT_EQ(clone->points, 42);
    // Inside the copied set: the clone; outside it: the old target.
    EXPECT_EQ(clone->target.GetInstanceID(), gunClone.GetInstanceID());
    // Index 0 is the transform that Node attached, so the score added later is at 1.
    Score* outsideClone = dynamic_cast<Score*>(gunClone.GetComponentPtrAtIndex(1));
    ASSERT_NE(outsideClone, nullptr);
    EXPECT_NE(outsideClone, outside);
    EXPECT_EQ(outsideClone->target.GetInstanceID(), top->GetInstanceID());
    // The copy of "Enemy" has its own children; the original keeps its two.
    EXPECT_EQ(TransformOf(*enemy)->GetChildrenCount(), 2);
    (void)sight;
}

TEST_F(CloneTest, ClonesAreRenamedEachTimeAndComeOutWithoutHideFlags)
{
    GameObject* enemy = Node("Enemy");
    enemy->SetHideFlags(4);
    GameObject* first = dynamic_cast<GameObject*>(CloneObject(*enemy));
    ASSERT_NE(first, nullptr);
    Keep(first);
    GameObject* second = dynamic_cast<GameObject*>(CloneObject(*first));
    ASSERT_NE(second, nullptr);
    Keep(second);
    EXPECT_STREQ(first->GetName(), "Enemy(Clone)");
    // The suffix is added to whatever name the source has, even one that already ends in it.
    EXPECT_STREQ(second->GetName(), "Enemy(Clone)(Clone)");
    EXPECT_EQ(first->GetHideFlags(), 0);
    EXPECT_EQ(TransformOf(*first)->GetHideFlags(), 0);
}

TEST_F(CloneTest, InstantiatePlacesTheCloneAndALooseObjectMakesOneClone)
{
    GameObject* enemy = Node("Enemy");
    TempRemapTable remap;
    GameObject* placed = dynamic_cast<GameObject*>(InstantiateObject(*enemy, Vector3f(5, 6, 7), Quaternionf::identity(), remap));
    ASSERT_NE(placed, nullptr);
    Keep(placed);
    // One entry for the game object and one for its transform.
    EXPECT_EQ(remap.size(), 2u);
    EXPECT_EQ(TransformOf(*placed)->GetPosition().x, 5.0f);
    // After InstantiateObject the test wakes the clones itself, from the table the call filled.
    // The CloneObject calls need no such step: the score cloned below has woken by the time the
    // call returns.
    AwakeAndActivateClonedObjects(remap);

    // This score belongs to no game object, so there is no hierarchy to copy and exactly one
    // awakening is expected. Its recorded mode is 4, where objects loaded from a file record 3.
    Score* loose = Produce<Score>();
    loose->points = 3;
    gAwakes.clear();
    Score* looseClone = dynamic_cast<Score*>(CloneObject(*loose));
    ASSERT_NE(looseClone, nullptr);
    EXPECT_EQ(looseClone->points, 3);
    ASSERT_EQ(gAwakes.size(), 1u);
    EXPECT_EQ(gAwakes[0].first, looseClone->GetInstanceID());
    EXPECT_EQ(gAwakes[0].second, 4);
    // DestroyTree starts from a game object, so these two are destroyed directly.
    DestroySingleObject(loose);
    DestroySingleObject(looseClone);
}
