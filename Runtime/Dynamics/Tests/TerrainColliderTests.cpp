// The terrain collider over a stand-in terrain module: its height field at the
// transform's position, the heightmap's re-creation of its colliders, trigger
// refusal, the tree colliders on their grid of static actors, and the module.
#include <cmath>
#include <limits>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

using Orlim::GameObject;

namespace
{
// The terrain module as the collider sees it: heightmaps of stand-in assets, built
// into height fields on first use, with their collider lists and trees.
class StandInTerrain : public ITerrainManager
{
public:
    // One asset's samples together with what was built from them. The field stays null until a
    // collider first asks for it, so heights written before that go into the first build, while
    // later edits need Rebuild to show.
    struct Heightmap
    {
        Object* asset = nullptr;
        int rows = 0, columns = 0;
        // Stored row by row: the sample at (row, column) has the index row * columns + column.
        // Rows run along x and columns along z, as Heightmap_GetSize lays them out.
        std::vector<int16_t> heights;
        Vector3f scale;
        physx::PxHeightField* field = nullptr;
        // Holds the colliders' own list nodes, linked in by Heightmap_LinkCollider. The destructor
        // deletes maps, not colliders.
        List<TerrainCollider> colliders;
        std::vector<GameObject*> prototypes;
        std::vector<TerrainTreeInstance> trees;
        // Counts calls of Build, which lets a test tell a shared height field from one made a
        // second time.
        int builds = 0;
    };

    // The terrain is a member of the fixture, so this runs after TearDown. GetIPhysics() must
    // still answer then for the fields to be released.
    ~StandInTerrain() override
    {
        for (Heightmap* map : m_Maps)
        {
            if (map->field != nullptr)
                GetIPhysics()->ReleaseHeightField(*map->field);
            delete map;
        }
    }
    // Each map is allocated on its own and the vector holds pointers, so the returned reference
    // stays valid when further maps are added. The fixture relies on this by keeping it as m_Map.
    Heightmap& Add(Object& asset, int rows, int columns, const Vector3f& scale)
    {
        Heightmap* map = new Heightmap();
        map->asset = &asset;
        map->rows = rows;
        map->columns = columns;
        map->heights.assign(size_t(rows) * columns, 0);
        map->scale = scale;
        m_Maps.push_back(map);
        return *map;
    }
    // As the heightmap does after its heights change: a new field, and its colliders made again.
    void Rebuild(Heightmap& map)
    {
        // Build overwrites map.field without looking at it, so the previous field has to be
        // released here or it would leak.
        if (map.field != nullptr)
            GetIPhysics()->ReleaseHeightField(*map.field);
        map.field = nullptr;
        Build(map);
        // Create can link a collider again through Heightmap_LinkCollider, which pushes onto the
        // very list being walked. Gathering the pointers first keeps the second loop independent
        // of such changes.
        std::vector<TerrainCollider*> colliders;
        for (TerrainCollider& collider : map.colliders)
            colliders.push_back(&collider);
        for (TerrainCollider* collider : colliders)
            collider->Create(nullptr);
    }

    bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    // Builds on first demand and then hands out the same field, so two colliders on one asset
    // share it. An unknown asset gives null.
    physx::PxHeightField* Heightmap_GetPxHeightField(Object* asset) override
    {
        Heightmap* map = Find(asset);
        if (map == nullptr)
            return nullptr;
        if (map->field == nullptr)
            Build(*map);
        return map->field;
    }
    Vector3f Heightmap_GetScale(Object* asset) override { return Find(asset) != nullptr ? Find(asset)->scale : Vector3f::zero; }
    Vector3f Heightmap_GetSize(Object* asset) override
    {
        Heightmap* map = Find(asset);
        // Five samples span four intervals: with a scale of (2, 10, 2) the size is (8, 10, 8). The
        // height is scale.y itself, not multiplied by a sample count.
        return map != nullptr ? Vector3f((map->rows - 1) * map->scale.x, map->scale.y, (map->columns - 1) * map->scale.z) : Vector3f::zero;
    }
    void Heightmap_LinkCollider(Object* asset, ListNode<TerrainCollider>& node) override
    {
        if (Heightmap* map = Find(asset))
            map->colliders.push_front(node);
    }
    int GetTreePrototypeCount(Object* asset) override { return Find(asset) != nullptr ? int(Find(asset)->prototypes.size()) : 0; }
    // Unlike the two counts, this does not check for an unknown asset. The caller must pass a
    // known one and an index below GetTreePrototypeCount.
    GameObject* GetTreePrototypePrefab(Object* asset, int prototype) override { return Find(asset)->prototypes[size_t(prototype)]; }
    int GetTreeInstanceCount(Object* asset) override { return Find(asset) != nullptr ? int(Find(asset)->trees.size()) : 0; }
    // The same precondition holds here: a known asset and an index below GetTreeInstanceCount.
    bool GetTreeInstance(Object* asset, int index, TerrainTreeInstance& tree) override
    {
        tree = Find(asset)->trees[size_t(index)];
        return true;
    }

private:
    // Assets are told apart by address alone and nothing is read from them, so any Object can
    // serve as a heightmap's key.
    Heightmap* Find(Object* asset)
    {
        for (Heightmap* map : m_Maps)
            if (map->asset == asset)
                return map;
        return nullptr;
    }
    void Build(Heightmap& map)
    {
        // Each sample the stored height with the tessellation flag set.
        std::vector<uint32_t> samples(map.heights.size());
        // The cast through uint16_t stops a negative height from spreading its sign bits over the
        // upper half, where the flag sits. The height 32766 (0x7FFE) becomes 0x00807FFE.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint32_t(uint16_t(map.heights[i])) + 0x800000u;
        physx::PxHeightFieldDesc desc;
        desc.nbRows = uint32_t(map.rows);
        desc.nbColumns = uint32_t(map.columns);
        // The descriptor only points into the local vector, so samples must live until
        // CreateNxHeightField has returned.
        desc.samples.data = samples.data();
        desc.samples.stride = 4;
        desc.thickness = -1;
        desc.convexEdgeThreshold = 4;
        map.field = GetIPhysics()->CreateNxHeightField(desc);
        ++map.builds;
    }
    std::vector<Heightmap*> m_Maps;
};
}

// Installs one shared heightmap for every test. A test may edit m_Map's heights, prototypes and
// trees freely before its first call of Terrain, because that call is what builds the field and
// the tree actors.
class TerrainColliders : public PhysicsScene
{
protected:
    void SetUp() override
    {
        PhysicsScene::SetUp();
        // The manager is installed before the terrain module starts and removed after the module
        // is cleaned up, so the module never runs without one.
        SetITerrainManager(&m_Terrain);
        InitializeModule_TerrainPhysics();
        // The asset is a Mesh merely because some registered Object with an instance ID is needed:
        // the terrain compares its address, and SetTerrainData takes its ID.
        m_Asset = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Asset->Reset();
        // 5 × 5 samples 2 apart, 10 high: a ramp rising along x, 0 to 32766.
        m_Map = &m_Terrain.Add(*m_Asset, 5, 5, Vector3f(2, 10, 2));
        // Integer division gives 0, 8191, 16383, 24574 and 32766 for the five rows. Row 2 is
        // exactly half of the maximum, hence a height of exactly 5 in the middle of the field.
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column)
                m_Map->heights[size_t(row * 5 + column)] = int16_t(row * 32766 / 4);
    }
    void TearDown() override
    {
        // The scene goes down first, while the module and the terrain manager are still in place
        // for whatever its colliders ask of them. The asset outlives both.
        PhysicsScene::TearDown();
        CleanupModule_TerrainPhysics();
        SetITerrainManager(nullptr);
        DestroySingleObject(m_Asset);
        // One test switches playing off. Restoring it here keeps that from reaching the next test
        // if it ends early.
        SetIsWorldPlaying(true);
    }
    // Creates the collider by way of the module interface, as opposed to AddComponent, so the
    // asset is already set when the collider is returned.
    TerrainCollider& Terrain(const Vector3f& position, GameObject** out = nullptr)
    {
        GameObject& gameObject = Make("Terrain", position);
        GetITerrainPhysics()->AttachTerrainCollider(gameObject, m_Asset);
        if (out != nullptr)
            *out = &gameObject;
        return *gameObject.QueryComponent<TerrainCollider>();
    }
    // Casts from y = 100 down to y = -100 on every layer. The miss value -1000 lies outside that
    // range, so it cannot be confused with a hit.
    float HeightBelow(float x, float z, Collider** hitCollider = nullptr)
    {
        RaycastHit hit;
        if (!m_Physics->Raycast(Ray(Vector3f(x, 100, z), Vector3f(0, -1, 0)), 200, hit, -1))
            return -1000;
        if (hitCollider != nullptr)
            *hitCollider = hit.collider;
        return hit.point.y;
    }
    // Lies 50 below the terrain, so the prototype's own colliders stay under the field and a ray
    // from above meets the terrain or its trees first.
    GameObject& Prefab(const char* name)
    {
        GameObject& prefab = Make(name, Vector3f(0, -50, 0));
        return prefab;
    }

    StandInTerrain m_Terrain;
    StandInTerrain::Heightmap* m_Map = nullptr;
    Mesh* m_Asset = nullptr;
};

TEST_F(TerrainColliders, TheHeightFieldLiesAtThePositionNeverTurnedOrScaled)
{
    GameObject* gameObject = nullptr;
    TerrainCollider& collider = Terrain(Vector3f(10, 1, 20), &gameObject);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), physx::PxGeometryType::eHEIGHTFIELD);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    EXPECT_EQ(collider.GetTerrainData(), m_Asset);
    physx::PxHeightFieldGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    // The largest sample, 32766, has to come out at the terrain's full height: 32766 * (10 /
    // 32766) = 10.
    EXPECT_FLOAT_EQ(geometry.heightScale, 10.0f / 32766.0f);
    EXPECT_EQ(geometry.rowScale, 2.0f);
    EXPECT_EQ(geometry.columnScale, 2.0f);

    Collider* hit = nullptr;
    // Row 2 of 4 at x = 10 + 4: half the height, 5, over the position's 1.
    EXPECT_NEAR(HeightBelow(14, 24, &hit), 6.0f, 1e-3f);
    EXPECT_EQ(hit, &collider);
    // x = 11 is 1 into a field 8 long, halfway between the samples at 0 and 2, so the ramp stands
    // at 10 / 8 = 1.25 above the position's 1. The ramp does not vary along z.
    EXPECT_NEAR(HeightBelow(11, 21), 1.0f + 10.0f / 8.0f, 1e-3f) << "between samples the surface is interpolated";
    EXPECT_EQ(HeightBelow(9, 21), -1000) << "outside the field";
    RaycastHit onTerrain;
    // The point (12, 26) is (2, 6) from the terrain's corner at (10, 20). Divided by the size of 8
    // that gives the texture coordinates 0.25 and 0.75.
    ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(12, 50, 26), Vector3f(0, -1, 0)), 100, onTerrain, -1));
    const Vector2f uv = CalculateRaycastTexcoord(onTerrain.collider, onTerrain.barycentricCoordinate, onTerrain.point, onTerrain.faceID, 0);
    EXPECT_NEAR(uv.x, 2.0f / 8.0f, 1e-5f) << "where on the terrain's rectangle";
    EXPECT_NEAR(uv.y, 6.0f / 8.0f, 1e-5f);

    Transform& transform = TransformOf(*gameObject);
    // The quaternion is a turn of 45 degrees about y. Had the field followed it, the point (4, 4)
    // would lie at a local x of 0 or 5.66 instead of 4, and the height there would be 0 or about
    // 7.1 instead of 5.
    transform.SetRotation(Quaternionf(0, 0.38268343f, 0, 0.92387953f));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    transform.SetPosition(Vector3f(0, 0, 0));
    EXPECT_NEAR(HeightBelow(4, 4), 5.0f, 1e-3f) << "moved, but not turned or scaled";
    EXPECT_NEAR(HeightBelow(7.9f, 0.5f), 10.0f * 7.9f / 8.0f, 1e-2f);
}

TEST_F(TerrainColliders, TheHeightmapRecreatesItsCollidersAndTheSameAssetChangesNothing)
{
    TerrainCollider& first = Terrain(Vector3f(0, 0, 0));
    // The two fields cover x from 0 to 8 and from 20 to 28, so the later rays at x = 4 and x = 24
    // each meet the middle of a different one.
    TerrainCollider& second = Terrain(Vector3f(20, 0, 0));
    EXPECT_EQ(m_Map->builds, 1) << "one height field for both";
    EXPECT_EQ(m_Map->colliders.size(), 2u);
    physx::PxShape* shape = first.GetShape();
    // The setter takes an instance ID. An unchanged shape pointer shows that setting the same
    // asset again did not go through a new creation.
    first.SetTerrainData(m_Asset->GetInstanceID());
    EXPECT_EQ(first.GetShape(), shape) << "the same asset is not made again";

    for (int16_t& height : m_Map->heights)
        height = 32766;
    // Writing the heights alone changes nothing in the physics scene; the rebuild makes the second
    // field and puts both colliders on it.
    m_Terrain.Rebuild(*m_Map);
    EXPECT_EQ(m_Map->builds, 2);
    EXPECT_NEAR(HeightBelow(4, 4), 10.0f, 1e-3f);
    EXPECT_NEAR(HeightBelow(24, 4), 10.0f, 1e-3f);
    // Being made again must not link a collider twice, nor drop it from the list.
    EXPECT_EQ(m_Map->colliders.size(), 2u);

    // Other changes leave the shape; the asset's destruction takes it away.
    MessageData data;
    data.SetInt(1);
    // The integer in the message says what changed. With this value the collider keeps its shape,
    // with kTerrainDataDestroyed it gives it up.
    second.GetGameObject().SendMessageAny(kTerrainChanged, data);
    EXPECT_NE(second.GetShape(), nullptr);
    data.SetInt(TerrainCollider::kTerrainDataDestroyed);
    second.GetGameObject().SendMessageAny(kTerrainChanged, data);
    EXPECT_EQ(second.GetShape(), nullptr);
    // The second collider has left the heightmap's list too, so a later rebuild would no longer
    // reach it.
    EXPECT_EQ(m_Map->colliders.size(), 1u);

    // An ID of 0 stands for no asset: the shape goes and GetTerrainData answers null.
    first.SetTerrainData(0);
    EXPECT_EQ(first.GetShape(), nullptr);
    EXPECT_EQ(first.GetTerrainData(), nullptr);
}

TEST_F(TerrainColliders, RidesTheBodyOfItsObjectOrAnAncestorAndIsNeverATrigger)
{
    GameObject& parent = Make("Body", Vector3f(0, 0, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(parent, "Rigidbody"));
    GameObject& child = Make("Terrain", Vector3f(0, 0, 0), &TransformOf(parent));
    GetITerrainPhysics()->AttachTerrainCollider(child, m_Asset);
    TerrainCollider& collider = *child.QueryComponent<TerrainCollider>();
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), &body) << "an ancestor's body";
    EXPECT_EQ(collider.GetShape()->getActor(), body.GetActor());
    // PhysX does not allow a height field as a simulation shape on a dynamic actor that is not
    // kinematic, so the flag has to stay off while raycasts still find the shape.
    EXPECT_EQ(collider.GetShape()->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0) << "a moving body's height field only answers queries";
    Step(3);

    // The switch to kinematic has to reach a shape that already exists, because nothing creates
    // the collider again in between.
    body.SetIsKinematic(true);
    EXPECT_NE(collider.GetShape()->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0) << "a kinematic body's height field collides";
    // The argument names a body to pass over in the search for an owner. The parent's body is the
    // only one above the child, so none remains.
    collider.RecreateCollider(&body);
    EXPECT_EQ(collider.GetRigidbody(), nullptr) << "ignoring its only body: a static actor of its own";
    EXPECT_EQ(collider.GetShape()->getActor()->getType(), physx::PxActorType::eRIGID_STATIC);

    // Both calls log, the one with false as well: the setter refuses whatever the value is, hence
    // the count of 2.
    collider.SetIsTrigger(false);
    collider.SetIsTrigger(true);
    EXPECT_EQ(CountLogged(*m_Log, "TerrainColliders can no longer act as triggers since Orlim 5.0"), 2);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(collider.GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE, 0);
}

TEST_F(TerrainColliders, ABodyMovedByAScriptKeepsItsPoseAndCarriesItsTerrainChildAlong)
{
    // Provoked by the NaN offset at the end of the test.
    ExpectLogged provoked1(LogType_Error, "Infinity or nan floating point numbers appear when calculating matrices for collider.");
    GameObject& parent = Make("Body", Vector3f(0, 0, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(parent, "Rigidbody"));
    body.SetIsKinematic(true);
    const Quaternionf turned(0, 0.38268343f, 0, 0.92387953f);
    TransformOf(parent).SetRotation(turned);
    GameObject& child = Make("Terrain", Vector3f(10, 0, 0), &TransformOf(parent));
    GetITerrainPhysics()->AttachTerrainCollider(child, m_Asset);
    TerrainCollider& collider = *child.QueryComponent<TerrainCollider>();
    ASSERT_NE(collider.GetShape(), nullptr);
    ASSERT_EQ(collider.GetShape()->getActor(), body.GetActor());

    // Moving the parent changes the child's transform as well. The collider's answer to that must
    // not disturb the pose of the actor it shares with the body.
    TransformOf(parent).SetPosition(Vector3f(0, 5, 0));
    const physx::PxTransform pose = body.GetActor()->getGlobalPose();
    EXPECT_NEAR(pose.p.x, 0.0f, 1e-4f) << "the body stays where the script put it";
    EXPECT_NEAR(pose.p.y, 5.0f, 1e-4f);
    EXPECT_NEAR(pose.p.z, 0.0f, 1e-4f);
    // A quaternion and its negative are the same rotation, so the signs are dropped before
    // comparing.
    EXPECT_NEAR(std::fabs(pose.q.y), turned.y, 1e-4f) << "and keeps its rotation";
    EXPECT_NEAR(std::fabs(pose.q.w), turned.w, 1e-4f);
    // A shape's pose is relative to its actor; the product is the field's place in the world, to
    // be compared with the child's transform.
    const physx::PxTransform field = pose * collider.GetShape()->getLocalPose();
    const Vector3f terrain = TransformOf(child).GetPosition();
    EXPECT_NEAR(field.p.x, terrain.x, 1e-3f) << "the height field lies where its terrain is";
    EXPECT_NEAR(field.p.y, terrain.y, 1e-3f);
    EXPECT_NEAR(field.p.z, terrain.z, 1e-3f);
    EXPECT_NEAR(terrain.y, 5.0f, 1e-4f);

    // A child offset that is not a number is refused: the field stays where it was.
    const size_t logged = m_Log->Entries().size();
    TransformOf(child).SetLocalPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The search starts at the entry count taken before the bad offset and matches both text and
    // instance ID, so an earlier message or another object's cannot satisfy it.
    bool refused = false;
    for (size_t i = logged; i < m_Log->Entries().size(); ++i)
        refused = refused || (m_Log->Entries()[i].message.find("Infinity or nan floating point numbers appear when calculating matrices for collider.") != std::string::npos &&
                              m_Log->Entries()[i].instanceID == collider.GetInstanceID());
    EXPECT_TRUE(refused);
    const physx::PxTransform kept = body.GetActor()->getGlobalPose() * collider.GetShape()->getLocalPose();
    EXPECT_TRUE(kept.p.isFinite());
    EXPECT_NEAR(kept.p.x, field.p.x, 1e-3f);
    EXPECT_NEAR(body.GetActor()->getGlobalPose().p.y, 5.0f, 1e-4f);
}

TEST_F(TerrainColliders, TreeGridsGrowWithTheSquareRootOfTheTreeCount)
{
    // The rows fit floor(sqrt(trees) / 8) + 1, with 0 for no trees: 255 gives 15.97 / 8, so 1 + 1
    // = 2, while 256 gives 16 / 8, so 2 + 1 = 3. Most rows sit on either side of a step.
    const struct { int trees; int side; } kCases[] = { { 0, 0 }, { 1, 1 }, { 63, 1 }, { 64, 2 }, { 255, 2 }, { 256, 3 }, { 576, 4 } };
    for (const auto& c : kCases)
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;
}

TEST_F(TerrainColliders, TreePrototypeCollidersAreCopiedOntoEveryTree)
{
    // A prototype with a box, a mesh collider, a disabled sphere and a capsule on an inactive child.
    GameObject& prefab = Prefab("Tree");
    BoxCollider& trunk = *static_cast<BoxCollider*>(AddComponent(prefab, "BoxCollider"));
    // Four high and centred at 2, the box stands on the tree's base and reaches from 0 to 4.
    trunk.SetSize(Vector3f(1, 4, 1));
    trunk.SetCenter(Vector3f(0, 2, 0));
    prefab.SetLayer(9);
    AddComponent(prefab, "MeshCollider");
    static_cast<Collider*>(AddComponent(prefab, "SphereCollider"))->SetEnabled(false);
    GameObject& hidden = Make("Hidden", Vector3f(0, -50, 0), &TransformOf(prefab));
    AddComponent(hidden, "CapsuleCollider");
    hidden.SetSelfActive(false);
    m_Map->prototypes.push_back(&prefab);
    for (int i = 0; i < 64; ++i)
    {
        TerrainTreeInstance tree;
        // Tree positions are fractions of the terrain's size. On a field 8 wide, tree i stands at
        // x = i % 8 and z = i / 8, so tree 9 is at (1, 1).
        tree.position = Vector3f((i % 8) / 8.0f, 0, (i / 8) / 8.0f);
        tree.widthScale = 1;
        tree.heightScale = i == 63 ? 2.0f : 1.0f;
        m_Map->trees.push_back(tree);
    }
    TerrainTreeInstance corner;
    // A fraction of exactly 1 times 2 cells would give cell 2, one past the end, so this tree
    // tests that the index is held to the last cell.
    corner.position = Vector3f(1, 0, 1);
    m_Map->trees.push_back(corner);
    // A flat terrain under the trees.
    for (int16_t& height : m_Map->heights)
        height = 0;

    TerrainCollider& collider = Terrain(Vector3f(0, 0, 0));
    // Logged once for the prototype, not once for each of the 65 trees.
    EXPECT_EQ(CountLogged(*m_Log, "TerrainCollider: MeshCollider is not supported on terrain at the moment."), 1);
    ASSERT_EQ(collider.GetTreeActors().size(), 4u) << "65 trees on a 2 x 2 grid";
    size_t shapes = 0;
    for (physx::PxRigidStatic* actor : collider.GetTreeActors())
    {
        ASSERT_NE(actor, nullptr);
        shapes += actor->getNbShapes();
        physx::PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        // The shape points back to the terrain collider, so a ray that strikes a tree reports the
        // terrain. The layer comes from the prefab instead.
        EXPECT_EQ(shape->userData, &collider);
        EXPECT_EQ(shape->getQueryFilterData().word0 & 0xFF, 9u) << "the prefab collider's layer";
    }
    EXPECT_EQ(shapes, 65u) << "one box per tree, nothing of the skipped colliders";
    // The last cell holds the 4 x 4 trees whose column and row are 4 to 7, which is 16, and the
    // corner tree. The other three cells have 16 each: 48 + 17 = 65.
    EXPECT_EQ(collider.GetTreeActors()[3]->getNbShapes(), 17u) << "the corner tree falls into the last cell";

    // Tree 63 at (7/8, 7/8) of the 8 x 8 field, twice as tall: its box reaches 8 high.
    Collider* hit = nullptr;
    // The height scale applies to the box's centre and size alike: centre 2 * 2 = 4, half height 2
    // * 2 = 4, top at 8.
    EXPECT_NEAR(HeightBelow(7, 7, &hit), 8.0f, 1e-2f);
    EXPECT_EQ(hit, &collider);
    EXPECT_NEAR(HeightBelow(1, 1), 4.0f, 1e-2f);

    // Moved terrain: the trees move with it.
    TransformOf(collider.GetGameObject()).SetPosition(Vector3f(100, 0, 0));
    EXPECT_NEAR(HeightBelow(101, 1), 4.0f, 1e-2f);
}

TEST_F(TerrainColliders, NoTreesWhenSwitchedOffOrNotPlaying)
{
    GameObject& prefab = Prefab("Tree");
    AddComponent(prefab, "BoxCollider");
    m_Map->prototypes.push_back(&prefab);
    m_Map->trees.push_back(TerrainTreeInstance());
    // Must be set before the collider is made, since it is during creation that the tree actors
    // are left out.
    SetIsWorldPlaying(false);
    TerrainCollider& quiet = Terrain(Vector3f(0, 0, 0));
    EXPECT_TRUE(quiet.GetTreeActors().empty());
    SetIsWorldPlaying(true);
    GameObject& gameObject = Make("Off", Vector3f(50, 0, 0));
    TerrainCollider& off = *static_cast<TerrainCollider*>(AddComponent(gameObject, "TerrainCollider"));
    // Switched off before the asset is set, so the first creation already goes without trees
    // although the world is playing.
    off.SetEnableTreeColliders(false);
    off.SetTerrainData(m_Asset->GetInstanceID());
    EXPECT_NE(off.GetShape(), nullptr);
    EXPECT_TRUE(off.GetTreeActors().empty());
    off.SetEnableTreeColliders(true);
    // Creating the collider again applies the switch; the single tree makes a 1 x 1 grid with one
    // actor.
    off.ReCreate();
    EXPECT_EQ(off.GetTreeActors().size(), 1u);
}

namespace
{
// Writes stored data under the collider's type name but with the field name m_CreateTreeColliders.
// Its value is false because the collider's own default is true, so a field that was not read
// would show.
struct StoredTerrainCollider
{
    bool createTreeColliders = false;
    static const char* GetTypeString() { return "TerrainCollider"; }
    template<class T> void Transfer(T& t) { t.Transfer(createTreeColliders, "m_CreateTreeColliders"); }
};
}

TEST_F(TerrainColliders, TheOldFieldNameLoadsIntoTheTreeSwitch)
{
    GameObject& gameObject = Make("Stored", Vector3f(0, 0, 0));
    TerrainCollider& collider = *static_cast<TerrainCollider*>(AddComponent(gameObject, "TerrainCollider"));
    ASSERT_TRUE(collider.GetEnableTreeColliders());
    StoredTerrainCollider stored;
    ReadStored(stored, collider);
    EXPECT_FALSE(collider.GetEnableTreeColliders());
}
