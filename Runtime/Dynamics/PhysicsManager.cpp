/*
 * Keeps the 3D physics settings and drives the physics scene. Each fixed step saves poses for
 * interpolation, updates the vehicles, simulates, writes the results to the transforms and then
 * sends the messages recorded by the event callbacks. The frame update afterwards shows
 * interpolated bodies between or ahead of those steps. The collision filter reads the layer matrix
 * and the colliders' ignore lists, so a change to either must re-filter the actors concerned.
 * Vehicles are kept in parallel file-level arrays, indexed by a number that is also stamped into
 * their shapes' filter data.
 */
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"

#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"

#include <algorithm>
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/Word.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(PhysicsManager, false)

namespace
{
// A set bit in a matrix row means that the two layers collide, so this value lets a layer collide
// with all 32.
const uint32_t kAllLayers = 0xFFFFFFFFu;
const char* kLayerRangeError = "layer numbers must be between 0 and %d";
const char* kContactOffsetError = "The default contact offset must be greater than zero";

void LogLayerRangeError()
{
    char message[64];
    snprintf(message, sizeof(message), kLayerRangeError, 31);
    ErrorString(message);
}

bool LayerInRange(int layer)
{
    return layer >= 0 && layer < PhysicsManager::kMaxLayers;
}

// The game object's one Transform, found by its class IDs: the write-back asks for it
// once a body and step, and no class but the rect transform derives from it.
Transform& TransformOf(const Orlim::Component& component)
{
    return *static_cast<Transform*>(component.GetGameObject().QueryComponentTransform());
}

// Whether the two layers of the shader's words are off in the matrix; out-of-range
// layers log and collide.
bool LayersAreOff(const uint32_t* matrix, uint32_t layer0, uint32_t layer1)
{
    // The callers mask the layer to eight bits, so values up to 255 can arrive. They must be
    // stopped here, as they would read past the matrix and shift a 32-bit value too far.
    if (layer0 > 31 || layer1 > 31)
    {
        LogLayerRangeError();
        return false;
    }
    // Reads one row only and so relies on IgnoreCollision keeping both halves of the matrix equal.
    return (matrix[layer0] & (1u << layer1)) == 0;
}

// The shader has no user data: it reads the matrix of the manager in the context.
const uint32_t* ShaderLayerMatrix()
{
    // Stands in while no manager is in the context. It is static because the caller keeps a
    // pointer to it after this function returns.
    static uint32_t s_AllCollide[PhysicsManager::kMaxLayers] = {
        kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers,
        kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers,
        kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers,
        kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers, kAllLayers };
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetLayerCollisionMatrix() : s_AllCollide;
}
}

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_SimulatedTime(0)
    , m_TransformMessageEnabled(true)
    , m_RigidbodiesRegistered(Object::ClassIDToRTTI(Rigidbody::kClassID) != nullptr)
    , m_Gravity(0, -9.81f, 0)
    , m_SleepThreshold(0.005f)
    , m_DefaultContactOffset(0.01f)
    , m_BounceThreshold(2.0f)
    , m_RaycastsHitTriggers(true)
    , m_EnableAdaptiveForce(false)
    , m_CachedDefaultMaterial(nullptr)
    , m_SolverIterationCount(6)
{
    std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kMaxLayers, kAllLayers);
    m_QueryResults.reserve(kQueryBufferSize);
    m_OverlapResults.reserve(kQueryBufferSize);
    m_StoredLayerCollisionMatrix.assign(kMaxLayers, kAllLayers);
    // Without the SDK the object still holds its settings, but it sets up no default material,
    // receives no events and leaves the list of collider classes empty.
    if (GetDynamicsSDK() == nullptr)
        return;
    SetupDefaultMaterial();
    CreateReports();
    // This list is what SetCollidersTransformMessageEnabled walks: the message switch works per
    // class, so the derived collider classes have to be known by ID.
    Object::FindAllDerivedClasses(Collider::kClassID, m_ColliderClassIDs, true);
}

PhysicsManager::~PhysicsManager()
{
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", kDontAnimate | kQuaternionNodeFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kDontAnimate);
    // The default material is the last reference to another object here; the rest are plain values
    // that a remapping pass has no use for.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", kDontAnimate);

    // These three values pass through locals so that a read can't put them straight into the
    // fields. The contact offset and iteration count then go through their setters: a stored
    // offset of 0 is refused and a stored count of 0 becomes 1. Without the SDK the values read
    // are dropped and the fields stay as they were.
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if (TransferFunction::IsReading() && GetDynamicsSDK() != nullptr)
    {
        m_SleepThreshold = sleepThreshold;
        SetDefaultContactOffset(contactOffset);
        SetSolverIterationCount(iterations);
    }
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    // The fixed array is stored by way of a vector, which is refreshed from the live rows before
    // writing. On reading, ResolveLayerMatrix carries it the other way.
    if (!TransferFunction::IsReading())
        m_StoredLayerCollisionMatrix.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kMaxLayers);
    transfer.Transfer(m_StoredLayerCollisionMatrix, "m_LayerCollisionMatrix");
    if (TransferFunction::IsReading())
        ResolveLayerMatrix();
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PhysicsManager)

void PhysicsManager::ResolveLayerMatrix()
{
    // Rows a stored matrix lacks collide with everything; rows beyond 32 are dropped.
    for (int row = 0; row < kMaxLayers; ++row)
        m_LayerCollisionMatrix[row] = row < static_cast<int>(m_StoredLayerCollisionMatrix.size()) ? m_StoredLayerCollisionMatrix[row] : kAllLayers;
    // Brings the vector back to exactly 32 rows. If 8 rows were read, rows 8 to 31 have just been
    // filled with ones, and the vector now shows that too.
    m_StoredLayerCollisionMatrix.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kMaxLayers);
}

// Transfer changes the fields only, so the scene gets the loaded gravity and bounce threshold
// here.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    PxScene* scene = GetDynamicsScene();
    if (GetDynamicsSDK() == nullptr || scene == nullptr)
        return;
    scene->setGravity(ToPx(m_Gravity));
    scene->setBounceThresholdVelocity(m_BounceThreshold);
    // The default kit material is shared, so a manager that isn't the one in the context must not
    // overwrite its values.
    if (GetPhysicsManagerPtr() == this)
        SetupDefaultMaterial();
}

// Restores fields without touching the scene, which receives gravity and bounce threshold in
// AwakeFromLoad. The trigger pairs are forgotten without exit messages.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (GetDynamicsSDK() == nullptr)
        return;
    m_Gravity = Vector3f(0, -9.81f, 0);
    m_BounceThreshold = 2.0f;
    std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kMaxLayers, kAllLayers);
    m_SolverIterationCount = 6;
    m_TriggerStayStates.clear();
    m_TriggerEnterCache.clear();
}

void PhysicsManager::MainThreadCleanup()
{
    // The bodies and colliders own their nodes: unlink, do not free.
    while (!m_InterpolationList.empty())
        m_InterpolationList.begin().GetNode()->RemoveFromList();
    for (List<Rigidbody>& list : m_BodyLists)
    {
        while (!list.empty())
            list.begin().GetNode()->RemoveFromList();
    }
    while (!m_DeferredErrors.empty())
        m_DeferredErrors.begin().GetNode()->RemoveFromList();
    // Records and trigger maps name colliders that may go with this manager.
    m_RecordedTriggers.clear();
    m_Contacts.clear();
    m_BrokenJoints.clear();
    m_TriggerStayStates.clear();
    m_TriggerEnterCache.clear();
    // The scene holds a plain pointer to this object as its event callback, so it must be detached
    // before the object goes away.
    CleanupReports();
    Super::MainThreadCleanup();
}

// The shared default material takes its values from the referenced asset or, when the reference
// doesn't resolve, falls back to 0.6 for both frictions and no bounce.
void PhysicsManager::SetupDefaultMaterial()
{
    m_CachedDefaultMaterial = ResolvePhysicMaterial(m_DefaultMaterial);
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->CopyMaterialToDefault();
        return;
    }
    PxMaterial* material = GetDefaultPxMaterial();
    if (material == nullptr)
        return;
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0.0f);
}

// Releases the kit side of all loaded material assets and hands back the list of them. Whatever
// the caller's vector held before is discarded.
void PhysicsManager::ReleasePxMaterials(std::vector<PhysicMaterial*>& materials)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(PhysicMaterial::kClassID, &found);
    materials.clear();
    for (Object* object : found)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(object);
        material->ReleasePxMaterial();
        materials.push_back(material);
    }
}

// Takes the first material in the SDK's list as the default, so the default has to be the first
// one created. Gives null without an SDK or when the list is empty.
PxMaterial* PhysicsManager::GetDefaultPxMaterial()
{
    PxPhysics* sdk = GetDynamicsSDK();
    PxMaterial* material = nullptr;
    if (sdk == nullptr || sdk->getMaterials(&material, 1, 0) == 0)
        return nullptr;
    return material;
}

// Setting the same value again returns early and so wakes nothing. Without a scene the value is
// still stored, and AwakeFromLoad can pass it on later.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    scene->setGravity(ToPx(gravity));
    // A new gravity alone doesn't wake sleeping bodies; a crate at rest would go on hanging or
    // lying where it is.
    WakeUpScene();
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (GetDynamicsSDK() == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (PxScene* scene = GetDynamicsScene())
        scene->setBounceThresholdVelocity(threshold);
}

// Changes the stored value only; bodies that already exist are not visited.
void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (GetDynamicsSDK() != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetDynamicsSDK() == nullptr)
        return;
    // The negated test refuses NaN along with zero and negative offsets.
    if (!(offset > 0))
    {
        ErrorString(kContactOffsetError);
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    // Out-of-range counts are pulled to the nearest limit without an error: 0 becomes 1 and 250
    // becomes 100.
    if (GetDynamicsSDK() != nullptr)
        m_SolverIterationCount = std::clamp(count, 1, 100);
}

void PhysicsManager::SetTransformMessageEnabled(bool enable)
{
    SetCollidersTransformMessageEnabled(enable, false);
}

// Switches the transform-changed message for whole classes, not for single objects. While it is
// off, no collider of these classes hears of a moved transform, whoever moved it, so each
// switch-off needs its matching switch-on.
void PhysicsManager::SetCollidersTransformMessageEnabled(bool enable, bool includeBodies)
{
    MessageHandler& handler = Orlim::GameObject::GetMessageHandler();
    for (int classID : m_ColliderClassIDs)
        handler.SetMessageCallbackEnabled(classID, kTransformChanged.messageID, enable);
    if (includeBodies)
        handler.SetMessageCallbackEnabled(Rigidbody::kClassID, kTransformChanged.messageID, enable);
    m_TransformMessageEnabled = enable;
}

// Reaches the bodies that AddBody has put in the depth lists; those without an actor are passed
// over.
void PhysicsManager::WakeUpScene()
{
    for (List<Rigidbody>& list : m_BodyLists)
    {
        for (Rigidbody& body : list)
        {
            if (PxRigidDynamic* actor = body.GetActor())
                actor->wakeUp();
        }
    }
}

void PhysicsManager::CreateReports()
{
    if (PxScene* scene = GetDynamicsScene())
    {
        scene->setSimulationEventCallback(nullptr);
        scene->setSimulationEventCallback(this);
    }
}

// Counterpart of CreateReports: from here on the scene no longer calls back into this manager.
void PhysicsManager::CleanupReports()
{
    if (PxScene* scene = GetDynamicsScene())
        scene->setSimulationEventCallback(nullptr);
}

// ---------------------------------------------------------------------------
// Collision switches

bool PhysicsManager::GetIgnoreCollision(int layer1, int layer2) const
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRangeError();
        return false;
    }
    // A clear bit means "ignored". With row 8 at 0xFFFFFBFF, bit 10 is clear, so layers 8 and 10
    // ignore each other and the result is true.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreCollision(int layer1, int layer2, bool ignore)
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRangeError();
        return;
    }
    // Leaves early when nothing changes, which saves the walk over all dynamic actors below.
    if (GetIgnoreCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        // Both rows are changed together because the filter looks at just one of them, and which
        // one depends on the order of the pair. For equal layers the two lines clear the same bit.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }

    // The scene keeps the filter's verdict for pairs it already tracks, so the new matrix wouldn't
    // reach touching objects until they are filtered again.
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    // Static actors pair with dynamic ones only: re-filtering the dynamic side covers them.
    std::vector<PxActor*> actors(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    if (!actors.empty())
        scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors.data(), static_cast<PxU32>(actors.size()));
    for (PxActor* actor : actors)
    {
        PxRigidActor& rigid = static_cast<PxRigidActor&>(*actor);
        const PxU32 count = rigid.getNbShapes();
        for (PxU32 i = 0; i < count; ++i)
        {
            PxShape* shape = nullptr;
            rigid.getShapes(&shape, 1, i);
            // The layer sits in the low byte of word0, the same place SimulationFilterShader reads
            // it from.
            const int layer = static_cast<int>(shape->getSimulationFilterData().word0 & 0xFF);
            if (layer == layer1 || layer == layer2)
            {
                // Resetting covers the whole actor, so the first shape on one of the two layers is
                // enough and the others needn't be looked at.
                scene->resetFiltering(rigid);
                break;
            }
        }
    }
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    // The shapes are needed to reach the actors whose pairs have to be filtered again.
    if (a.GetShape() == nullptr || b.GetShape() == nullptr)
    {
        ErrorString("Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision");
        return;
    }
    if (a.ShouldIgnoreCollision(b) == ignore)
        return;
    if (PxScene* scene = GetDynamicsScene())
    {
        // This marks the actors for filtering in the next simulation step and runs no filter now,
        // so the ignore lists may be updated after it.
        scene->resetFiltering(*a.GetShape()->getActor());
        scene->resetFiltering(*b.GetShape()->getActor());
    }
    // Recorded on both colliders, because the filter asks only the first of a pair and either one
    // can come first.
    a.IgnoreCollision(b, ignore);
    b.IgnoreCollision(a, ignore);
}

// Each collider's pointer travels in two 32-bit filter words and is put together again here. A
// shape whose words give no collider is never ignored by this test. The filter calls this during
// the step, so the ignore lists must not change while the scene simulates.
bool PhysicsManager::GetIgnoreCollision(const PxFilterData& a, const PxFilterData& b)
{
    const Collider* first = Collider::WordsToPointer(a.word1, a.word3);
    const Collider* second = Collider::WordsToPointer(b.word1, b.word3);
    return first != nullptr && second != nullptr && first->ShouldIgnoreCollision(*second);
}

// Decides how the kit treats a pair. The low byte of word0 is the layer, the bits above it are
// pair flags that the shape asks for, and bit 0x10 in either word2 switches the pair off. A
// suppressed pair can come back once IgnoreCollision resets the filtering.
PxFilterFlags PhysicsManager::SimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                     PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                     PxPairFlags& pairFlags, const void*, PxU32)
{
    const bool layersOff = LayersAreOff(ShaderLayerMatrix(), filterData0.word0 & 0xFF, filterData1.word0 & 0xFF);
    const bool ignored = GetIgnoreCollision(filterData0, filterData1);
    if (((filterData0.word2 | filterData1.word2) & 0x10) != 0 || layersOff || ignored)
        return PxFilterFlag::eSUPPRESS;
    // Either side's wish is enough, as the flags are joined before the layer byte is shifted out:
    // 0x408 and 0x00A join to 0x40A, which leaves 0x4.
    pairFlags = static_cast<PxPairFlags>((filterData0.word0 | filterData1.word0) >> 8);
    // Triggers report the start and end of an overlap but get no contact response; the persisting
    // overlap is tracked by the manager's own stay map.
    if (((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0)
        pairFlags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags |= PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    // Bit n+2 on one side has to meet bit n on the other, and both directions are tried so that
    // the order of the pair doesn't matter. With words 0x4 and 0x1, 0x4 >> 2 gives 0x1, which
    // matches and turns on continuous detection. The mask leaves out bits 2, 3 and those from 14
    // up.
    const uint32_t continuous = ((filterData0.word2 >> 2) & filterData1.word2) | ((filterData1.word2 >> 2) & filterData0.word2);
    if ((continuous & 0x3FF3) != 0)
        pairFlags |= PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eDETECT_CCD_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// ---------------------------------------------------------------------------
// Trigger caches

namespace
{
template<class Match>
void EraseTriggerPairs(PhysicsManager::TriggerStayStates& states, Match match)
{
    // The loop header doesn't advance, because erase already returns the element after the removed
    // one; stepping again would skip a pair.
    for (PhysicsManager::TriggerStayStates::iterator it = states.begin(); it != states.end();)
        it = match(it->second) ? states.erase(it) : std::next(it);
}
}

// Forgets the remembered enters of this collider without sending exits. The stay map is left
// alone.
void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Collider& collider)
{
    EraseTriggerPairs(m_TriggerEnterCache, [&](const TriggerStayState& state) {
        return state.triggerCollider == &collider || state.otherCollider == &collider;
    });
}

// Finds the pairs through the colliders' present rigidbody, so it must run while they still belong
// to the body.
void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body)
{
    EraseTriggerPairs(m_TriggerEnterCache, [&](const TriggerStayState& state) {
        return (state.triggerCollider != nullptr && state.triggerCollider->GetRigidbody() == &body) ||
               (state.otherCollider != nullptr && state.otherCollider->GetRigidbody() == &body);
    });
}

namespace
{
// Moves the enter-cache pairs that match into the stay map; the cache keeps them.
template<class Match>
void MoveIntoStayStates(const PhysicsManager::TriggerStayStates& cache, PhysicsManager::TriggerStayStates& stay, Match match)
{
    for (const PhysicsManager::TriggerStayStates::value_type& entry : cache)
    {
        Collider* trigger = entry.second.triggerCollider;
        Collider* other = entry.second.otherCollider;
        if (trigger == nullptr || other == nullptr || !match(*trigger, *other))
            continue;
        // Indexing creates the entry or overwrites it, so running this twice for the same pairs
        // adds no duplicates.
        PhysicsManager::TriggerStayState& state = stay[PhysicsManager::ShapePair(trigger->GetShape(), other->GetShape())];
        state.fresh = true;
        state.triggerCollider = trigger;
        state.otherCollider = other;
    }
}
}

// Serves objects that start to want stay messages while an overlap is already going on. Their
// enter was put in the cache, and without this step they would get no stay until the pair
// separated and touched again.
void PhysicsManager::AddToTriggerStayStatesIfRequired(Collider& collider)
{
    MoveIntoStayStates(m_TriggerEnterCache, m_TriggerStayStates, [&](Collider& a, Collider& b) { return &a == &collider || &b == &collider; });
}

void PhysicsManager::AddToTriggerStayStatesIfRequired(Rigidbody& body)
{
    MoveIntoStayStates(m_TriggerEnterCache, m_TriggerStayStates,
                       [&](Collider& a, Collider& b) { return a.GetRigidbody() == &body || b.GetRigidbody() == &body; });
}

// ---------------------------------------------------------------------------
// Frame work

void PhysicsManager::AddBody(int depth, ListNode<Rigidbody>& node)
{
    // Bodies deeper than the last list share that list, where parents are no longer sure to come
    // before their children. The error is logged for the last level itself as well.
    if (depth >= kMaxDepth)
        depth = kMaxDepth - 1;
    if (depth == kMaxDepth - 1)
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    // Unlinked first, so that adding a body again moves it to its new depth.
    node.RemoveFromList();
    m_BodyLists[std::max(depth, 0)].push_front(node);
}

void PhysicsManager::ReportDeferredErrors()
{
    while (!m_DeferredErrors.empty())
    {
        DeferredError& entry = *m_DeferredErrors.begin();
        std::string text = entry.message != nullptr ? entry.message : "";
        std::string path = entry.object != nullptr ? GetSceneHierarchyPathDescriptive(entry.object) : std::string();
        if (entry.object != nullptr && entry.object->IsDerivedFrom(MeshCollider::kClassID))
        {
            // The player keeps no asset paths: the mesh is named by its name.
            const Mesh* mesh = static_cast<MeshCollider*>(entry.object)->GetSharedMesh();
            path = ConcatWithSeparator(path, ", ", "Mesh asset path \"\"");
            path = ConcatWithSeparator(path, " ", std::string("Mesh name \"") + (mesh != nullptr ? mesh->GetName() : "") + "\"");
        }
        text = ConcatWithSeparator(text, " ", path);
        // An entry without an object is logged with instance ID 0 and an empty path.
        ErrorStringWithInstanceID(text, entry.object != nullptr ? entry.object->GetInstanceID() : 0);
        // Taking the entry off the list is what ends the loop. It comes last because the entry is
        // read up to here, and the entry itself isn't freed.
        entry.node.RemoveFromList();
    }
}

// Waits for the step to finish, so the contact, trigger and constraint callbacks have filled their
// lists by the time it returns.
void PhysicsManager::StepScene(float dt)
{
    PxScene* scene = GetDynamicsScene();
    SimulateAndWait(*scene, GetSceneCompletionTask(), dt);
    m_SimulatedTime += dt;
}

namespace
{
// The write-back reads, for every awake body, chains of objects that lie all over the
// heap: the body, its actor, the actor's backend and Bullet body; its game object, the
// components and the transform. At each body the loop asks, for bodies ahead in the
// list, for one hop of those chains each: the hop before was asked for two bodies
// earlier, which is about as long as a line takes to come. The bodies ahead are found
// from the current one at every iteration: they are all in the list, so alive,
// whatever the messages did before.
const int kHopSpacing = 2;
// Four hops at a spacing of two make eight bodies of look-ahead.
const int kWriteBackAhead = 4 * kHopSpacing;

void PrefetchWriteBack(const List<Rigidbody>& list, const ListNode<Rigidbody>& current)
{
    // The distances 2, 4, 6 and 8 become hops 0 to 3. Seen from one body, the order is reversed:
    // at eight ahead its own memory is requested, at six its game object, at four the component
    // list and at two the transform. The actor's chain advances alongside, with levels 0, 1 and 2.
    const ListNode<Rigidbody>* node = &current;
    for (int distance = 1; distance <= kWriteBackAhead; ++distance)
    {
        node = node->GetNext();
        // The list is a ring closed by its head, which belongs to no body. Stopping here also
        // keeps the look-ahead inside the current depth list.
        if (list.IsHead(*node))
            return;
        if (distance % kHopSpacing != 0)
            continue;
        // Hop 3, the farthest, asks for the body around its node without reading it;
        // each nearer hop reads what the one before asked for.
        const int hop = distance / kHopSpacing - 1;
        if (hop == 3)
        {
            const char* bytes = reinterpret_cast<const char*>(node);
            // The node is embedded in the body, so 256 bytes starting 128 before it cover the
            // surroundings that the next hop reads.
            PrefetchObject(bytes - 128, 256);
            continue;
        }
        const Rigidbody& body = *node->GetData();
        if (const physx::PxRigidDynamic* actor = body.GetActor())
            actor->prefetchGlobalPose(static_cast<physx::PxU32>(2 - hop));
        const Orlim::GameObject* gameObject = body.GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        if (hop == 2)
            PrefetchObject(gameObject, sizeof(Orlim::GameObject));
        else if (hop == 1)
            PrefetchLine(gameObject->GetComponentContainer().begin());
        else if (const Orlim::Component* transform = gameObject->QueryComponentTransform())
            PrefetchObject(transform, sizeof(Transform));
    }
}
}

void PhysicsManager::FixedUpdate()
{
    // Done before the check for a scene, so that collected errors come out even when no step can
    // run.
    ReportDeferredErrors();
    const TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    if (GetDynamicsSDK() == nullptr || GetDynamicsScene() == nullptr || time == nullptr)
        return;
    const float dt = time->GetFixedDeltaTime();

    // Remembers the pose before the step as the starting point for Update's blending.
    // Extrapolating bodies start from their current pose and need none saved. Any suspension of
    // interpolation ends here as well.
    for (InterpolationInfo& info : m_InterpolationList)
    {
        info.disableInterpolation = 0;
        if (info.body->GetInterpolation() == kInterpolate)
        {
            info.position = info.body->GetPosition();
            info.rotation = info.body->GetRotation();
        }
    }

    // Has to precede the step, since the vehicle update acts on the actors that the step then
    // moves.
    UpdateVehicles(dt);
    StepScene(dt);

    // The poses written below come from the simulation itself, so colliders must not treat them as
    // moves made from outside. Unlike in Update, the message stays on for the bodies.
    SetCollidersTransformMessageEnabled(false, false);
    // Parents first: a nested body is placed after the body above it has moved.
    for (List<Rigidbody>& list : m_BodyLists)
    {
        for (Rigidbody& body : list)
        {
            PrefetchWriteBack(list, body.GetSortedBodyNode());
            PxRigidDynamic* actor = body.GetActor();
            // A sleeping body hasn't moved, so its transform needs no new pose.
            if (actor == nullptr || actor->isSleeping())
                continue;
            // Applied before the pose is read, so that whatever it changes on the actor already
            // shows in the transform.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            if ((body.GetKinematicTargetFlags() & Rigidbody::kKinematicTargetFlag) != 0)
                continue;
            const PxTransform pose = actor->getGlobalPose();
            TransformOf(body).SetPositionAndRotationSafe(FromPx(pose.p), FromPx(pose.q));
            Orlim::GameObject& gameObject = body.GetGameObject();
            if ((gameObject.GetSupportedMessages() & 0x20) != 0)
            {
                // The message carries the address of this local, so a receiver that wants to keep
                // the velocity must copy it.
                Vector3f velocity = FromPx(actor->getLinearVelocity());
                MessageData data;
                data.SetData(&velocity, kMessageParameterVelocity);
                gameObject.SendMessageAny(kDidVelocityChange, data);
            }
        }
    }
    // Switched on again before any reports go out: a script that moves an object from a collision
    // message needs its colliders to follow.
    SetCollidersTransformMessageEnabled(true, false);

    // Comes after the last transform is written, so handlers see all objects where this step has
    // left them.
    ProcessRecordedReports();
}

// Adding the same cloth twice leaves one entry. The list holds plain pointers, so a cloth has to
// be removed before it is destroyed.
void PhysicsManager::AddCloth(Orlim::Cloth& cloth)
{
    if (std::find(m_Cloths.begin(), m_Cloths.end(), &cloth) == m_Cloths.end())
        m_Cloths.push_back(&cloth);
}

void PhysicsManager::RemoveCloth(Orlim::Cloth& cloth)
{
    m_Cloths.erase(std::remove(m_Cloths.begin(), m_Cloths.end(), &cloth), m_Cloths.end());
}

void PhysicsManager::Update()
{
    const TimeManager* clock = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    if (!m_RigidbodiesRegistered || clock == nullptr)
        return;
    // Here the bodies are silenced too: the poses written below are meant for display and must not
    // flow back into the simulation as moves.
    SetCollidersTransformMessageEnabled(false, true);
    const TimeManager& time = *clock;
    // Elapsed time in double: at the float precision of a long-running clock the
    // difference of two large times would lose most of a step.
    const double elapsedSeconds = time.GetCurTime() - time.GetFixedTime();
    const float elapsed = static_cast<float>(elapsedSeconds);
    const float step = time.GetFixedDeltaTime();
    // With a fixed step of 0.02 and 0.005 seconds since the last one, the fraction is 0.25. A step
    // of zero shows the current pose and avoids the division.
    float fraction = step > 0 ? static_cast<float>(elapsedSeconds / step) : 1.0f;
    // Keeps a late frame from blending past the newest pose. The elapsed time used for
    // extrapolation isn't limited this way.
    fraction = std::clamp(fraction, 0.0f, 1.0f);

    for (InterpolationInfo& info : m_InterpolationList)
    {
        Rigidbody& body = *info.body;
        // A sleeping body has nothing to blend, and a body with interpolation suspended waits
        // until the next fixed step clears the mark.
        if (info.disableInterpolation != 0 || body.IsSleeping())
            continue;
        const int mode = body.GetInterpolation();
        Vector3f position;
        Quaternionf rotation;
        if (mode == kExtrapolate)
        {
            // Carries the body on along its velocity: at (2, 0, 0) and 0.01 seconds it is shown
            // 0.02 further along x.
            position = body.GetPosition() + body.GetVelocity() * elapsed;
            const Vector3f omega = body.GetAngularVelocity();
            const float w = std::sqrt(omega.x * omega.x + omega.y * omega.y + omega.z * omega.z);
            rotation = body.GetRotation();
            // Below this speed the rotation is kept as it is, which also avoids dividing by almost
            // zero.
            if (w > 1e-5f)
            {
                const float half = elapsed * w * 0.5f;
                // A quaternion takes half the angle, and dividing by w here turns omega into a
                // unit axis in the same multiplication. For omega (0, 2, 0) and 0.01 seconds, half
                // is 0.01, s is about 0.005 and q is about (0, 0.01, 0, 1).
                const float s = std::sin(half) / w;
                Quaternionf q(omega.x * s, omega.y * s, omega.z * s, std::cos(half));
                const float length = Magnitude(q);
                q = length >= 1e-5f ? q / length : Quaternionf(0, 0, 0, 1);
                // The turn goes on the left because the angular velocity is given in world space,
                // not along the body's own axes.
                rotation = q * rotation;
            }
        }
        else if (mode == kInterpolate)
        {
            // A fraction of 0.25 takes three quarters of the saved pose and one quarter of the
            // current one, so the display runs up to one step behind the simulation.
            position = info.position * (1.0f - fraction) + body.GetPosition() * fraction;
            rotation = Slerp(info.rotation, body.GetRotation(), fraction);
        }
        else
        {
            continue;
        }
        TransformOf(body).SetPositionAndRotationSafe(position, rotation);
    }
    SetCollidersTransformMessageEnabled(true, true);
}

// Puts the transforms of listed, awake bodies back to their simulated pose. It sends no
// notification, because undoing a displayed pose isn't a move that colliders or bodies should
// react to.
void PhysicsManager::ResetInterpolatedTransformPosition()
{
    for (InterpolationInfo& info : m_InterpolationList)
    {
        Rigidbody& body = *info.body;
        if (body.IsSleeping())
            continue;
        TransformOf(body).SetPositionAndRotationSafeWithoutNotification(body.GetPosition(), body.GetRotation());
    }
}

// Dereferences without a test, so it needs a manager in the context; callers that may run without
// one use the pointer version below.
PhysicsManager& GetPhysicsManager()
{
    return *static_cast<PhysicsManager*>(GetManagerFromContext(kPhysicsManagerSlot));
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerFromContext(kPhysicsManagerSlot));
}

void RegisterClass_PhysicsManager()
{
    RegisterInitializeClassCallback(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, &PhysicsManager::InitializeClass, nullptr,
                                    &PhysicsManager::CleanupClass);
}

// ---------------------------------------------------------------------------
// Vehicles

namespace
{
// Entry i here and entry i of the query results belong to the same vehicle. The kit receives both
// as plain arrays with one count, so they must grow, shrink and swap together.
std::vector<PxVehicleNoDrive*> gVehicles;
std::vector<PxVehicleWheelQueryResult> gVehicleWheelQueryResults;
std::vector<uint32_t> gDirtyVehicles;
std::vector<bool> gDirtyVehiclesBitset;
int gNumVehicleWheels = 0;

// The list says which numbers to stamp, and the bit keeps a number from being queued twice. Number
// 5 with a bitset of size 3 grows it to 6 first.
void MarkVehicleDirty(uint32_t number)
{
    if (gDirtyVehiclesBitset.size() < number + 1)
        gDirtyVehiclesBitset.resize(number + 1, false);
    if (gDirtyVehiclesBitset[number])
        return;
    gDirtyVehicles.push_back(number);
    gDirtyVehiclesBitset[number] = true;
}

PxU32 StampVehicleNumber(PxU32 word2, uint32_t number)
{
    // The upper half holds the number plus one, so that zero means "no vehicle", and the lower
    // half is kept. Number 4 turns 0x00000012 into 0x00050012. Numbers up to 65534 fit.
    return (word2 & 0xFFFFu) | ((number + 1) << 16);
}

// Skips the vehicle's own shapes, triggers, and what the layers or ignore lists keep apart.
class VehicleWheelRaycastPreFilter : public PxQueryFilterCallback
{
public:
    PxQueryHitType::Enum preFilter(const PxFilterData& q, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        const PxFilterData o = shape->getQueryFilterData();
        // The zero test comes first: shapes that belong to no vehicle all carry zero, and equal
        // zeros must not count as the same vehicle.
        if ((q.word2 >> 16) != 0 && (q.word2 >> 16) == (o.word2 >> 16))
            return PxQueryHitType::eNONE;
        const Collider* collider = Collider::WordsToPointer(o.word1, o.word3);
        if (collider != nullptr && collider->SupportsTrigger() && collider->GetIsTrigger())
            return PxQueryHitType::eNONE;
        const bool layersOff = LayersAreOff(ShaderLayerMatrix(), q.word0 & 0xFF, o.word0 & 0xFF);
        // The same layer, ignore-list and 0x10 rules as in SimulationFilterShader, so that wheels
        // rest on what the vehicle's body could collide with.
        if (layersOff || PhysicsManager::GetIgnoreCollision(q, o) || ((q.word2 | o.word2) & 0x10) != 0)
            return PxQueryHitType::eNONE;
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
};
}

// Returns the number that RemoveVehicle wants back. The registry keeps the results pointer without
// copying, so that array has to stay in place as long as the vehicle is registered.
int PhysicsManager::AddVehicle(PxVehicleNoDrive* vehicle, int wheelCount, PxWheelQueryResult* results)
{
    // Rounded up to a multiple of four: six wheels added to a total of 0 give 9 & ~3, which is 8.
    gNumVehicleWheels = (gNumVehicleWheels + static_cast<int>(vehicle->mWheelsSimData.getNbActiveWheels()) + 3) & ~3;
    const uint32_t number = static_cast<uint32_t>(gVehicles.size());
    gVehicles.push_back(vehicle);
    PxVehicleWheelQueryResult range;
    range.wheelQueryResults = results;
    range.nbWheelQueryResults = static_cast<PxU32>(wheelCount);
    gVehicleWheelQueryResults.push_back(range);
    MarkVehicleDirty(number);
    return static_cast<int>(number);
}

void PhysicsManager::RemoveVehicle(PxVehicleNoDrive* vehicle, int number)
{
    // A number that is out of date or belongs to another vehicle changes nothing, so removing
    // twice does no harm.
    if (number < 0 || number >= static_cast<int>(gVehicles.size()) || gVehicles[number] != vehicle)
        return;
    gNumVehicleWheels = std::max(0, (gNumVehicleWheels - static_cast<int>(vehicle->mWheelsSimData.getNbActiveWheels())) & ~3);
    const int last = static_cast<int>(gVehicles.size()) - 1;
    if (number < last)
    {
        // The last vehicle fills the gap, which keeps the arrays dense without shifting the rest.
        // Its number changes by this, so it is queued for new stamps and its body is told;
        // otherwise the next vehicle added could share its old number.
        gVehicles[number] = gVehicles[last];
        gVehicleWheelQueryResults[number] = gVehicleWheelQueryResults[last];
        MarkVehicleDirty(static_cast<uint32_t>(number));
        if (PxRigidDynamic* actor = gVehicles[number]->getRigidDynamicActor())
        {
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicleNumber(number);
        }
    }
    // This number is no longer in use. It may still be in the dirty list, and the cleared bit
    // makes UpdateVehicles pass over it.
    if (static_cast<int>(gDirtyVehiclesBitset.size()) > last)
        gDirtyVehiclesBitset[last] = false;
    gVehicles.pop_back();
    gVehicleWheelQueryResults.pop_back();
}

int PhysicsManager::GetVehicleCount()
{
    return static_cast<int>(gVehicles.size());
}

// Numbers still held by bodies become invalid here. A later RemoveVehicle with one of them fails
// its range or pointer check and returns.
void PhysicsManager::ForgetVehicles()
{
    // The bodies own their vehicles; the registry only lets go of them.
    gVehicles.clear();
    gVehicleWheelQueryResults.clear();
    gDirtyVehicles.clear();
    gDirtyVehiclesBitset.clear();
    gNumVehicleWheels = 0;
}

void PhysicsManager::UpdateVehicles(float dt)
{
    for (uint32_t number : gDirtyVehicles)
    {
        // The list can hold numbers of vehicles removed since, and a number twice when it was
        // freed and given out again. The range and bit tests drop the first kind, and clearing the
        // bit below makes the second run once.
        if (number >= gVehicles.size() || number >= gDirtyVehiclesBitset.size() || !gDirtyVehiclesBitset[number])
            continue;
        gDirtyVehiclesBitset[number] = false;
        PxVehicleNoDrive& vehicle = *gVehicles[number];
        if (PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
        {
            PxShape* shapes[8];
            // Shapes are fetched in batches through a fixed buffer: 19 shapes come as 8, 8 and 3.
            for (PxU32 first = 0; first < actor->getNbShapes(); first += 8)
            {
                const PxU32 count = actor->getShapes(shapes, 8, first);
                for (PxU32 i = 0; i < count; ++i)
                {
                    PxFilterData data = shapes[i]->getQueryFilterData();
                    data.word2 = StampVehicleNumber(data.word2, number);
                    shapes[i]->setQueryFilterData(data);
                }
            }
        }
        // The wheels' ray queries get the same number as the shapes above, which is how the
        // pre-filter recognises the vehicle's own parts.
        for (PxU32 wheel = 0; wheel < vehicle.getNbWheels(); ++wheel)
        {
            if (vehicle.mWheelsSimData.getIsWheelDisabled(wheel))
                continue;
            PxFilterData data = vehicle.mWheelsSimData.getSceneQueryFilterData(wheel);
            data.word2 = StampVehicleNumber(data.word2, number);
            vehicle.mWheelsSimData.setSceneQueryFilterData(wheel, data);
        }
    }
    gDirtyVehicles.clear();
    std::fill(gDirtyVehiclesBitset.begin(), gDirtyVehiclesBitset.end(), false);

    PxScene* scene = GetDynamicsScene();
    // Comes after the stamping, so the dirty list is emptied even when there is nothing to
    // simulate.
    if (gVehicles.empty() || scene == nullptr)
        return;
    // The filter has no state of its own, so one object serves all calls.
    static VehicleWheelRaycastPreFilter preFilter;
    const PxU32 count = static_cast<PxU32>(gVehicles.size());
    // The suspension rays must be cast first, because the update below works with the ground hits
    // they find.
    PxVehicleSuspensionRaycasts(*scene, &preFilter, count, gVehicles.data(), gVehicleWheelQueryResults.data());
    PxVehicleUpdates(dt, scene->getGravity(), count, gVehicles.data(), gVehicleWheelQueryResults.data());
}
