/*
 * Builds and maintains the physics shapes of a terrain: a height-field shape and static actors
 * that carry the trees' colliders. Create tears down what exists, has the collider base make
 * m_Shape, links the node into the heightmap's list and then runs CreateTrees, which copies flags,
 * offsets and filter data from m_Shape and so has to come last. Pose changes move the shape and
 * the tree actors together, and Cleanup drops both and unlinks the node. The terrain data is held
 * as an instance ID and resolved again at each use.
 */
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(TerrainCollider, false)

namespace
{
// The stored reference's type name; the asset class is the terrain module's.
struct TerrainData
{
    static const char* GetClassStringStatic() { return "TerrainData"; }
};

// The query result is dereferenced unchecked, so the component has to sit on a game object that
// has a Transform.
Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

// The cast relies on InitializeClass registering this handler under TerrainCollider's own class
// ID.
void OnTerrainChanged(Object* receiver, int, MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->TerrainChanged(data.GetInt());
}

// Only the position goes in, so the rotation stays identity. The height field and the tree actors
// share this pose, which keeps them aligned.
PxTransform TerrainPose(const Transform& transform)
{
    return PxTransform(ToPx(transform.GetPosition()));
}

// A collider of a tree prototype's prefab, with its pose under the prefab's root.
struct TreePrototypeCollider
{
    int classID;
    // Borrowed from the prefab and used only while CreateTrees runs.
    Collider* collider;
    Matrix4x4f pose;
    int layer;
};
}

TerrainCollider::TerrainCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_EnableTreeColliders(true), m_HeightmapNode(this)
{
}

TerrainCollider::~TerrainCollider()
{
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    // The member is a PPtr<Object>, so a typed reference stands in for it during the transfer to
    // give the stored type name. Its ID is copied back afterwards, which is how a read or a
    // remapped ID reaches the member.
    PPtr<TerrainData> stored(m_TerrainData.GetInstanceID());
    transfer.Transfer(stored, "m_TerrainData");
    m_TerrainData.SetInstanceID(stored.GetInstanceID());
    // A remapping transfer deals only with references, so the bool is compiled out for it.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TerrainCollider)

void TerrainCollider::InitializeClass()
{
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTerrainChanged, &OnTerrainChanged, kMessageParameterInt);
}

void TerrainCollider::TerrainChanged(int changedFlags)
{
    // The match is exact: 256 alone tears the collider down, and any other value does nothing
    // here.
    if (changedFlags == kTerrainDataDestroyed)
        Cleanup();
}

void TerrainCollider::SetIsTrigger(bool)
{
    WarningStringWithInstanceID("TerrainColliders can no longer act as triggers since Orlim 5.0", GetInstanceID());
}

void TerrainCollider::SetTerrainData(int instanceID)
{
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    // Set before Create, which resolves the asset through this ID. An ID that resolves to nothing
    // leaves the collider cleaned up and without a shape.
    m_TerrainData.SetInstanceID(instanceID);
    Create(nullptr);
}

Object* TerrainCollider::GetTerrainData() const
{
    return PPtrDereference(m_TerrainData.GetInstanceID());
}

// The factor is 1/64, and adding just under 1 before truncating rounds most roots up. For 1000
// trees the root is 3.95, the sum 4.95 and the side 4, so 16 cells hold about 62 trees each. No
// trees give side 0.
int TerrainCollider::TreeGridSide(int treeCount)
{
    // In single precision, as the sum rounds: 64 trees give 1 + 0.99999994 = 2.
    const float sum = std::sqrt(float(treeCount) * 0.015625f) + 0.99999994f;
    return int(sum);
}

void TerrainCollider::Create(const Rigidbody* ignoreRigidbody)
{
    // Runs before the early returns, so a collider whose terrain data or height field is gone
    // keeps no old shapes.
    Cleanup();
    Object* terrainData = GetTerrainData();
    ITerrainManager* terrain = GetITerrainManager();
    if (terrainData == nullptr || terrain == nullptr)
        return;
    PxHeightField* field = terrain->Heightmap_GetPxHeightField(terrainData);
    if (field == nullptr)
        return;
    const Vector3f scale = terrain->Heightmap_GetScale(terrainData);
    // PhysX multiplies each stored sample by the height scale, so a sample of 32766 reaches
    // scale.y: with scale.y 600, sample 16383 stands 300 high.
    const PxHeightFieldGeometry geometry(field, 0, scale.y / 32766.0f, scale.x, scale.z);

    // On a body's actor it rides the body; on a moving one the collider base keeps it out of
    // the simulation, so it only answers queries.
    FinalizeCreate(geometry, ignoreRigidbody);
    // Without a shape there is nothing to link, and the trees would have no settings to copy.
    if (m_Shape == nullptr)
        return;
    m_HeightmapNode.RemoveFromList();
    terrain->Heightmap_LinkCollider(terrainData, m_HeightmapNode);
    // A change through SetEnableTreeColliders takes effect here, at the next Create, and not at
    // once.
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTrees();
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    CleanupTreeColliders();
    // Once unlinked, the heightmap no longer finds this collider in its list when it rebuilds.
    m_HeightmapNode.RemoveFromList();
}

void TerrainCollider::ReleaseTreeActors()
{
    for (PxRigidStatic* actor : m_TreeActors)
    {
        // Cells that no tree fell into hold null.
        if (actor != nullptr)
            actor->release();
    }
    // Swapping with an empty vector also gives the memory back, which clear() need not do.
    std::vector<PxRigidStatic*>().swap(m_TreeActors);
}

void TerrainCollider::CleanupTreeColliders()
{
    ReleaseTreeActors();
}

// First gathers the usable prefab colliders per prototype, then adds one shape per collider and
// tree to the actor of the tree's grid cell. Existing tree actors have to be released beforehand,
// because the grid's assign overwrites their pointers.
void TerrainCollider::CreateTrees()
{
    Object* terrainData = GetTerrainData();
    ITerrainManager* terrain = GetITerrainManager();
    PxPhysics* sdk = GetDynamicsSDK();
    if (terrainData == nullptr || terrain == nullptr || sdk == nullptr || m_Shape == nullptr)
        return;
    const Vector3f size = terrain->Heightmap_GetSize(terrainData);

    // The prefab colliders of each prototype, gathered once.
    const int prototypeCount = terrain->GetTreePrototypeCount(terrainData);
    // Clamped because a negative count would turn into a huge unsigned size.
    std::vector<std::vector<TreePrototypeCollider> > prototypes(std::max(prototypeCount, 0));
    bool any = false;
    for (int p = 0; p < prototypeCount; ++p)
    {
        Orlim::GameObject* prefab = terrain->GetTreePrototypePrefab(terrainData, p);
        // A missing prefab keeps its empty list, so the later entries still line up with the
        // trees' prototypeIndex.
        if (prefab == nullptr)
            continue;
        Transform& root = *prefab->QueryComponent<Transform>();
        std::vector<Orlim::Component*> found;
        GetComponentsInChildrenImpl<false>(*prefab, Collider::kClassID, found);
        for (Orlim::Component* component : found)
        {
            Collider& collider = *static_cast<Collider*>(component);
            if (!collider.GetEnabled() || !collider.GetGameObject().IsActiveIgnoreImplicitPrefab())
                continue;
            const int classID = collider.GetClassID();
            // This filter is what lets the shape code below treat everything that is neither
            // sphere nor capsule as a box. An unsupported collider is reported and skipped, while
            // the prefab's other colliders still count.
            if (classID != SphereCollider::kClassID && classID != CapsuleCollider::kClassID && classID != BoxCollider::kClassID)
            {
                char message[256];
                snprintf(message, sizeof(message), "TerrainCollider: %s is not supported on terrain at the moment.", collider.GetClassName());
                WarningStringWithInstanceID(message, prefab->GetInstanceID());
                continue;
            }
            TreePrototypeCollider record { classID, &collider, Matrix4x4f(), int(collider.GetGameObject().GetLayer()) };
            collider.GetRelativePositionAndRotation(root, record.pose);
            prototypes[p].push_back(record);
            any = true;
        }
    }
    // With no usable collider in any prototype, no actors are made at all.
    if (!any)
        return;

    const int treeCount = terrain->GetTreeInstanceCount(terrainData);
    const int n = TreeGridSide(treeCount);
    // Slots start null and an actor is made when the first tree lands in its cell. With no trees
    // the grid is empty and the loop below never runs.
    m_TreeActors.assign(size_t(n) * size_t(n), nullptr);
    const PxTransform pose = TerrainPose(TransformOf(*this));
    // A collider without a material borrows the first one the SDK holds. If there is none either,
    // the grid stays all null, which the other loops over it skip.
    PxMaterial* material = GetPxMaterial();
    if (material == nullptr)
        sdk->getMaterials(&material, 1, 0);
    if (material == nullptr)
        return;
    const PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;

    for (int i = 0; i < treeCount; ++i)
    {
        TerrainTreeInstance tree;
        if (!terrain->GetTreeInstance(terrainData, i, tree))
            continue;
        const float w = tree.widthScale, h = tree.heightScale;
        // Positions are fractions of the terrain's size. With n = 4, x = 0.6 and z = 0.3 give 1 *
        // 4 + 2 = 6, and x = z = 1 gives 20, which the clamp turns into 15. The cell decides only
        // which actor holds the shapes, not where they stand.
        int cell = int(float(n) * tree.position.z) * n + int(float(n) * tree.position.x);
        cell = std::clamp(cell, 0, n * n - 1);
        // A reference into the grid, so the new actor is stored at once. ReleaseTreeActors empties
        // the vector under it, so the failure paths return right after that call.
        PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = sdk->createRigidStatic(pose);
            if (actor == nullptr)
            {
                ErrorStringWithInstanceID("Could not create tree colliders. Maybe there are more trees than PhysX can handle?", GetInstanceID());
                // A failure drops the trees already made as well, so the terrain has either a full
                // set or none. The height-field shape stays.
                ReleaseTreeActors();
                return;
            }
            GetDynamicsScene()->addActor(*actor);
        }
        if (tree.prototypeIndex < 0 || tree.prototypeIndex >= prototypeCount)
            continue;
        for (const TreePrototypeCollider& record : prototypes[size_t(tree.prototypeIndex)])
        {
            // Width scales x and z, height scales y.
            const Vector3f s(w, h, w);
            PxShape* shape = nullptr;
            if (record.classID == SphereCollider::kClassID)
            {
                shape = actor->createShape(PxSphereGeometry(static_cast<SphereCollider*>(record.collider)->GetScaledRadius(s)), *material, flags);
            }
            else if (record.classID == CapsuleCollider::kClassID)
            {
                float radius, length;
                static_cast<CapsuleCollider*>(record.collider)->GetGlobalExtents(s, radius, length);
                // PhysX takes half the length: 3 becomes 1.5.
                shape = actor->createShape(PxCapsuleGeometry(radius, length * 0.5f), *material, flags);
            }
            else
            {
                shape = actor->createShape(PxBoxGeometry(ToPx(static_cast<BoxCollider*>(record.collider)->GetGlobalExtents(s))), *material, flags);
            }
            if (shape == nullptr)
            {
                ErrorString("Could not create tree colliders. Maybe there are more Trees than PhysX can handle?");
                ReleaseTreeActors();
                return;
            }
            Quaternionf rotation;
            MatrixToQuaternion(record.pose, rotation);
            const Vector3f t = record.pose.GetPosition();
            // The tree's place plus the collider's scaled offset, relative to the terrain's
            // position. With size.x 1000, position.x 0.25, t.x 2 and w 1.5, x is 250 + 3 = 253.
            const Vector3f local(tree.position.x * size.x + t.x * w, tree.position.y * size.y + t.y * h, tree.position.z * size.z + t.z * w);
            shape->setLocalPose(ToPxTransform(local, rotation));
            // Replaces the creation flags with those of the height field, so trees follow whatever
            // the collider base decided for the terrain.
            shape->setFlags(m_Shape->getFlags());
            // PhysX wants the contact offset above the rest offset, so the larger one is set
            // first.
            shape->setContactOffset(m_Shape->getContactOffset());
            shape->setRestOffset(m_Shape->getRestOffset());
            // Sharing userData makes a hit on a tree lead to the same object as a hit on the
            // ground.
            shape->userData = m_Shape->userData;
            PxFilterData simulation = m_Shape->getSimulationFilterData();
            PxFilterData query = m_Shape->getQueryFilterData();
            // The low 8 bits of word0 carry the layer and are replaced by that of the prefab's
            // collider; the rest stays the terrain's. For example, 0x1203 with layer 8 becomes
            // 0x1208.
            simulation.word0 = (simulation.word0 & ~0xFFu) | (uint32_t(record.layer) & 0xFF);
            query.word0 = (query.word0 & ~0xFFu) | (uint32_t(record.layer) & 0xFF);
            shape->setSimulationFilterData(simulation);
            shape->setQueryFilterData(query);
        }
    }
}

void TerrainCollider::FetchPoseFromTransform()
{
    const PxTransform pose = TerrainPose(TransformOf(*this));
    if (m_Shape != nullptr)
    {
        PxRigidActor& actor = *m_Shape->getActor();
        // A body's pose is its own: on its actor only the height field's place follows the terrain.
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
        {
            Matrix4x4f relative;
            if (GetRelativePositionAndRotation(TransformOf(*body), relative))
                SetShapeLocalPoseAndWakeUpActor(*m_Shape, actor, relative);
        }
        else
            actor.setGlobalPose(pose, true);
    }
    // Tree actors are static and belong to no body, so they take the terrain's position in either
    // case above.
    for (PxRigidStatic* actor : m_TreeActors)
    {
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
    }
}

void TerrainCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape != nullptr)
        FetchPoseFromTransform();
}

void TerrainCollider::MainThreadCleanup()
{
    // Unlinked before the base cleans up, so the heightmap's list keeps no pointer to an object
    // that is going away.
    m_HeightmapNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void RegisterClass_TerrainCollider()
{
    RegisterInitializeClassCallback(TerrainCollider::kClassID, &TerrainCollider::RegisterClass, &TerrainCollider::InitializeClass,
                                    &TerrainCollider::CleanupClass, nullptr);
}
