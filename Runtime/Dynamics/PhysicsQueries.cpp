// The physics manager's scene queries: one filter for all of them (layer mask,
// triggers, ignore lists, an actor to leave out), the kit's hits turned into the
// engine's. Main thread only: the buffers and result arrays are the manager's.
#include "Runtime/Dynamics/PhysicsManager.h"

#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Dynamics/CastFilter.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"

using namespace physx;

namespace
{
const float kLargestDistance = std::numeric_limits<float>::max();

// Brings infinity down to the largest finite float, so callers may ask for an endless ray. 100
// stays 100, and infinity becomes about 3.4e38.
float ClampDistance(float distance)
{
    return distance >= kLargestDistance ? kLargestDistance : distance;
}

// Cooking may reorder triangles, so the kit's face index is not the mesh's own. The remap table
// leads back: with a table of 2, 0, 1 a hit on face 0 is reported as triangle 2. Shapes that are
// not triangle meshes, meshes without a table and indices out of range give 0xFFFFFFFF, meaning no
// face.
uint32_t FaceIDOf(const PxQueryHit& hit)
{
    PxTriangleMeshGeometry geometry;
    if (hit.shape == nullptr || !hit.shape->getTriangleMeshGeometry(geometry) || geometry.triangleMesh == nullptr)
        return 0xFFFFFFFF;
    const PxU32* remap = geometry.triangleMesh->getTrianglesRemap();
    if (remap == nullptr || hit.faceIndex >= geometry.triangleMesh->getNbTriangles())
        return 0xFFFFFFFF;
    return remap[hit.faceIndex];
}

// Gathers any number of touching hits through a buffer of fixed size. The kit calls processTouches
// when the buffer fills and once more for what is left, and each batch is appended to the results.
// With a buffer of 64 and 150 touches, the batches are 64, 64 and 22.
template<class Hit>
class HitCollector : public PxHitCallback<Hit>
{
public:
    HitCollector(Hit* buffer, PxU32 size, std::vector<RaycastHit>& results) : PxHitCallback<Hit>(buffer, size), m_Results(results) {}
    bool processTouches(const Hit* buffer, PxU32 count) override
    {
        m_Results.reserve(m_Results.size() + count);
        for (PxU32 i = 0; i < count; ++i)
        {
            m_Results.emplace_back();
            PxToRaycastHit(buffer[i], m_Results.back());
        }
        // True asks the kit to go on; false would end the query with the hits found so far.
        return true;
    }
private:
    std::vector<RaycastHit>& m_Results;
};

// The same batching for overlaps, which have no position or distance, so only the collider behind
// each shape is kept.
class OverlapCollector : public PxOverlapCallback
{
public:
    OverlapCollector(PxOverlapHit* buffer, PxU32 size, std::vector<Collider*>& results) : PxOverlapCallback(buffer, size), m_Results(results) {}
    bool processTouches(const PxOverlapHit* buffer, PxU32 count) override
    {
        m_Results.reserve(m_Results.size() + count);
        // Relies on every shape having its Collider stored in userData, which is also what
        // PxLocationHitToRaycastHit expects.
        for (PxU32 i = 0; i < count; ++i)
            m_Results.push_back(static_cast<Collider*>(buffer[i].shape->userData));
        return true;
    }
private:
    std::vector<Collider*>& m_Results;
};

// Kit capsules lie along x: turn x onto the segment between the two points.
PxTransform ToPxCapsule(const Vector3f& p0, const Vector3f& p1, float radius, PxCapsuleGeometry& geometry)
{
    // The rotation is built as a half-way quaternion: the cross product of x and d goes in the
    // vector part and their dot product plus the length of d in w, then it is normalised. For p0
    // (0,0,0) and p1 (0,2,0) the half height is 1, the centre (0,1,0), w is 2 and q becomes (0, 0,
    // 0.707, 0.707), a quarter turn about z.
    const Vector3f d = p1 - p0;
    const float length = Magnitude(d);
    geometry = PxCapsuleGeometry(radius, length * 0.5f);
    PxTransform pose(ToPx((p0 + p1) * 0.5f));
    const float w = d.x + length;
    // When d points along negative x the cross product vanishes and w is close to 0, leaving
    // nothing to normalise. A half turn about z is then the right answer.
    if (w < 1e-4f)
    {
        pose.q = PxQuat(0, 0, 1, 0);
    }
    else
    {
        PxQuat q(0, -d.z, d.y, w);
        const float magnitude = std::sqrt(q.y * q.y + q.z * q.z + q.w * q.w);
        if (magnitude != 0)
            q = PxQuat(0, q.y / magnitude, q.z / magnitude, q.w / magnitude);
        pose.q = q;
    }
    return pose;
}

const PxHitFlags kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
// Both filter stages run for rays and sweeps: preFilter picks shapes before the exact test,
// postFilter judges the hit that came out of it.
const PxQueryFlags kClosestFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
const PxQueryFlags kAnyFlags = kClosestFlags | PxQueryFlag::eANY_HIT;
// No ePOSTFILTER here: postFilter reads a distance, and overlap hits have none.
const PxQueryFlags kOverlapFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
// Yes-or-no overlap tests: eANY_HIT stops at the first accepted shape, as nobody needs the
// nearest.
const PxQueryFlags kOverlapAnyFlags = kOverlapFlags | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK;
}

// Decides per shape, before the exact test, whether the query sees it. The answer also shapes the
// result: eBLOCK makes the kit keep the closest hit, while eTOUCH lets every hit through to a
// collector.
PxQueryHitType::Enum CastFilter::preFilter(const PxFilterData& queryData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags&)
{
    if (actor == m_IgnoredActor)
        return PxQueryHitType::eNONE;
    // Whether triggers count is a setting of the manager, read for each shape, so a change applies
    // from the next query on.
    if (!GetPhysicsManager().GetRaycastsHitTriggers() && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
        return PxQueryHitType::eNONE;
    // In a shape's query data word0 carries the layer, while word1 and word3 together carry the
    // Collider pointer. Code that fills these words has to keep to that layout.
    const PxFilterData data = shape->getQueryFilterData();
    const Collider* querying = Collider::WordsToPointer(queryData.word1, queryData.word3);
    const Collider* other = Collider::WordsToPointer(data.word1, data.word3);
    // Ignore lists matter only when the query itself comes from a collider. The queries here pass
    // default filter data instead of a collider's words.
    if (querying != nullptr && other != nullptr && querying->ShouldIgnoreCollision(*other))
        return PxQueryHitType::eNONE;
    // One bit per layer. With mask 5, layers 0 and 2 pass and layer 1 is dropped. The remainder
    // keeps the shift within 32 bits.
    if ((m_LayerMask & (1u << (data.word0 % 32))) == 0)
        return PxQueryHitType::eNONE;
    return m_Block ? PxQueryHitType::eBLOCK : PxQueryHitType::eTOUCH;
}

// Drops hits at distance 0, which is how the kit reports a shape that the ray or sweep already
// starts in. A cast beginning inside a box thus passes over that box and can report the wall
// behind it. The downcast needs a hit with a location, so this filter belongs to rays and sweeps
// only.
PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    return static_cast<const PxLocationHit&>(hit).distance > 0 ? m_PostResult : PxQueryHitType::eNONE;
}

void PxLocationHitToRaycastHit(const PxLocationHit& from, RaycastHit& to)
{
    to.collider = from.shape != nullptr ? static_cast<Collider*>(from.shape->userData) : nullptr;
    to.point = FromPx(from.position);
    to.normal = FromPx(from.normal);
    to.faceID = FaceIDOf(from);
    to.distance = from.distance;
    // Sweeps have no barycentric coordinates, so zero is the default. The raycast overload must
    // overwrite it after this call, not before.
    to.barycentricCoordinate = Vector2f(0, 0);
}

void PxToRaycastHit(const PxRaycastHit& from, RaycastHit& to)
{
    PxLocationHitToRaycastHit(from, to);
    to.barycentricCoordinate = Vector2f(from.u, from.v);
}

void PxToRaycastHit(const PxSweepHit& from, RaycastHit& to)
{
    PxLocationHitToRaycastHit(from, to);
}

// Finds the closest hit. On false, hit is left untouched, so callers must not read it then.
bool PhysicsManager::Raycast(const Ray& ray, float distance, RaycastHit& hit, int mask)
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return false;
    // Blocking hits in both stages, no ignored actor: the kit keeps shortening the ray to the
    // nearest accepted hit.
    CastFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, true);
    PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampDistance(distance), buffer, kHitFlags, PxQueryFilterData(PxFilterData(), kClosestFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    PxToRaycastHit(buffer.block, hit);
    return true;
}

bool PhysicsManager::RaycastTest(const Ray& ray, float distance, int mask)
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, true);
    PxRaycastBuffer buffer;
    // Asks for no hit details and stops at the first accepted shape, which makes it cheaper than
    // Raycast when only the answer counts.
    return scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampDistance(distance), buffer, 0, PxQueryFilterData(PxFilterData(), kAnyFlags), &filter);
}

// Returns every hit along the ray, in no promised order. The list is a member that CapsuleCastAll
// and SweepRigidbodyTestAll also use, so the next of these calls overwrites it; copy it to keep
// it.
const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float distance, int mask)
{
    // Cleared ahead of the scene check, so that without a scene the caller gets an empty list and
    // not the previous answer.
    m_QueryResults.clear();
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return m_QueryResults;
    // Touching hits do not shorten the ray, so shapes behind the first one are reported as well.
    CastFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, false);
    HitCollector<PxRaycastHit> collector(m_RaycastHits, kQueryBufferSize, m_QueryResults);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), ClampDistance(distance), collector, kHitFlags, PxQueryFilterData(PxFilterData(), kClosestFlags), &filter);
    return m_QueryResults;
}

// The capsule runs between the sphere centres p0 and p1, so its full length is their distance plus
// twice the radius. As in Raycast, hit is written only on success.
bool PhysicsManager::CapsuleCast(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float distance, RaycastHit& hit, int mask)
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return false;
    PxCapsuleGeometry capsule;
    const PxTransform pose = ToPxCapsule(p0, p1, radius, capsule);
    CastFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, true);
    PxSweepBuffer buffer;
    scene->sweep(capsule, pose, ToPx(direction), distance, buffer, kHitFlags, PxQueryFilterData(PxFilterData(), kClosestFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    PxToRaycastHit(buffer.block, hit);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::CapsuleCastAll(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float distance, int mask)
{
    m_QueryResults.clear();
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return m_QueryResults;
    PxCapsuleGeometry capsule;
    const PxTransform pose = ToPxCapsule(p0, p1, radius, capsule);
    CastFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, false);
    HitCollector<PxSweepHit> collector(m_SweepHits, kQueryBufferSize, m_QueryResults);
    // No post-filter: shapes the capsule overlaps at its start are kept.
    scene->sweep(capsule, pose, ToPx(direction), distance, collector, kHitFlags | PxHitFlag::eMESH_BOTH_SIDES, PxQueryFilterData(PxFilterData(), kOverlapFlags), &filter);
    return m_QueryResults;
}

bool PhysicsManager::CapsuleTest(const Vector3f& p0, const Vector3f& p1, float radius, int mask)
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return false;
    PxCapsuleGeometry capsule;
    const PxTransform pose = ToPxCapsule(p0, p1, radius, capsule);
    CastFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, true);
    PxOverlapBuffer buffer;
    // The return value is the whole answer; the buffer only satisfies the call and is never read.
    return scene->overlap(capsule, pose, buffer, PxQueryFilterData(PxFilterData(), kOverlapAnyFlags), &filter);
}

bool PhysicsManager::SphereTest(const Vector3f& centre, float radius, int mask)
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, nullptr, mask, true);
    PxOverlapBuffer buffer;
    return scene->overlap(PxSphereGeometry(radius), PxTransform(ToPx(centre)), buffer, PxQueryFilterData(PxFilterData(), kOverlapAnyFlags), &filter);
}

// Lists the collider of each shape that touches the sphere. It has a result list of its own, so a
// raycast in between does not disturb it, but the next OverlapSphere does.
const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& centre, float radius, int mask)
{
    m_OverlapResults.clear();
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return m_OverlapResults;
    CastFilter filter(PxQueryHitType::eTOUCH, nullptr, mask, false);
    OverlapCollector collector(m_OverlapHits, kQueryBufferSize, m_OverlapResults);
    scene->overlap(PxSphereGeometry(radius), PxTransform(ToPx(centre)), collector, PxQueryFilterData(PxFilterData(), kOverlapFlags), &filter);
    return m_OverlapResults;
}

// Moves the body's own shapes along the direction and reports the first thing they would meet,
// without moving the body itself.
bool PhysicsManager::SweepRigidbodyTest(PxRigidActor* body, const Vector3f& direction, float distance, RaycastHit& hit, int layer)
{
    PxScene* scene = GetDynamicsScene();
    // The type test protects the cast to PxRigidBody further down: a static actor is no such
    // object. It comes after the null test because it reads the body.
    if (body == nullptr || scene == nullptr || body->getType() != PxActorType::eRIGID_DYNAMIC)
        return false;
    // The matrix row of a layer is already a mask of the layers it collides with. A layer outside
    // the range gives -1, all 32 bits set, so every layer counts.
    const int mask = layer >= 0 && layer < kMaxLayers ? int(m_LayerCollisionMatrix[layer]) : -1;
    // The body is passed as the actor to ignore; otherwise the sweep would run into the body's own
    // shapes.
    CastFilter filter(PxQueryHitType::eBLOCK, body, mask, true);
    PxSweepHit closest;
    PxU32 shapeIndex = 0;
    if (!PxRigidBodyExt::linearSweepSingle(static_cast<PxRigidBody&>(*body), *scene, ToPx(direction), ClampDistance(distance), kHitFlags, closest, shapeIndex,
                                           PxQueryFilterData(PxFilterData(), kClosestFlags), &filter))
        return false;
    PxToRaycastHit(closest, hit);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::SweepRigidbodyTestAll(PxRigidActor* body, const Vector3f& direction, float distance, int layer)
{
    m_QueryResults.clear();
    PxScene* scene = GetDynamicsScene();
    // These refusals come after the clear, so they give an empty list.
    if (body == nullptr || scene == nullptr || body->getType() != PxActorType::eRIGID_DYNAMIC)
        return m_QueryResults;
    const int mask = layer >= 0 && layer < kMaxLayers ? int(m_LayerCollisionMatrix[layer]) : -1;
    CastFilter filter(PxQueryHitType::eTOUCH, body, mask, false);
    PxSweepHit block;
    PxI32 blockIndex = -1;
    bool overflow = false;
    PxU32 shapeIndices[kQueryBufferSize];
    // Unlike the collectors, this writes one fixed array, so at most kQueryBufferSize hits come
    // back. The array is shared with CapsuleCastAll and is converted below before anything can
    // reuse it.
    const PxU32 count = PxRigidBodyExt::linearSweepMultiple(static_cast<PxRigidBody&>(*body), *scene, ToPx(direction), ClampDistance(distance), kHitFlags, m_SweepHits,
                                                            shapeIndices, kQueryBufferSize, block, blockIndex, overflow,
                                                            PxQueryFilterData(PxFilterData(), kClosestFlags), &filter);
    m_QueryResults.resize(count);
    for (PxU32 i = 0; i < count; ++i)
        PxToRaycastHit(m_SweepHits[i], m_QueryResults[i]);
    return m_QueryResults;
}

namespace
{
// One vertex's first two floats of a texture-coordinate channel.
Vector2f ReadUv(const Mesh& mesh, int channel, const dynamic_array<float>& converted, uint32_t vertex)
{
    // Converted values are packed in pairs, so vertex 3 sits at 6 and 7. An empty array means the
    // channel holds floats already; then the stride leads to the vertex, 96 bytes in for vertex 3
    // and a stride of 32.
    if (!converted.empty())
        return Vector2f(converted[2 * vertex], converted[2 * vertex + 1]);
    const VertexData& data = mesh.GetVertexData();
    const float* values = reinterpret_cast<const float*>(data.GetChannelDataPtr(channel) + size_t(data.GetChannelStride(channel)) * vertex);
    return Vector2f(values[0], values[1]);
}
}

// Turns a hit into a texture coordinate. faceID must be the mesh's own triangle index, as FaceIDOf
// delivers it, and barycentric the pair from the raycast. Whatever cannot be resolved gives (0,
// 0).
Vector2f CalculateRaycastTexcoord(Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t faceID, int texcoordSet)
{
    if (collider != nullptr && collider->IsDerivedFrom(ClassID(TerrainCollider)))
    {
        // Where on the terrain's rectangle the point lies.
        const Collider& terrain = *collider;
        ITerrainManager* manager = GetITerrainManager();
        ITerrainPhysics* terrainPhysics = GetITerrainPhysics();
        Object* data = terrainPhysics != nullptr ? terrainPhysics->GetTerrainColliderData(terrain) : nullptr;
        const Vector3f size = manager != nullptr && data != nullptr ? manager->Heightmap_GetSize(data) : Vector3f::zero;
        const Vector3f origin = terrain.GetGameObject().QueryComponent<Transform>()->GetPosition();
        // A missing terrain or a zero side makes the scale 0 instead of dividing by it. With a
        // width of 200, an origin at 100 and a point at 150, x comes out as 0.25. The terrain's
        // rotation plays no part, and neither does texcoordSet.
        const float x = size.x != 0 ? 1.0f / size.x : 0.0f, z = size.z != 0 ? 1.0f / size.z : 0.0f;
        return Vector2f((point.x - origin.x) * x, (point.z - origin.z) * z);
    }
    if (collider == nullptr || !collider->IsDerivedFrom(MeshCollider::GetClassIDStatic()))
        return Vector2f(0, 0);
    Mesh* mesh = static_cast<MeshCollider*>(collider)->GetSharedMesh();  // loads the mesh when needed
    uint32_t corners[3];
    if (mesh == nullptr || !mesh->ExtractTriangle(faceID, corners))
        return Vector2f(0, 0);
    // Set 1 is used only if the mesh has it; any other request falls back to set 0.
    const int set = texcoordSet == 1 && mesh->HasChannel(kShaderChannelTexCoord1) ? 1 : 0;
    const int channel = kShaderChannelTexCoord0 + set;
    const VertexData& data = mesh->GetVertexData();
    // ReadUv always reads two floats, so a channel with fewer components is refused, as is a mesh
    // without vertex data in memory.
    if (!mesh->HasChannel(channel) || data.GetDataPtr() == nullptr || data.GetChannel(channel).dimension < 2)
        return Vector2f(0, 0);
    // Checked before any read, because the corners index straight into the vertex data.
    for (uint32_t corner : corners)
        if (corner >= mesh->GetVertexCount())
            return Vector2f(0, 0);
    // Float coordinates are read in place; other formats are converted once.
    dynamic_array<float> converted(kMemTempAlloc);
    if (data.GetChannel(channel).format != kChannelFormatFloat)
    {
        // Room for two floats per vertex, so 100 vertices need 200. The whole channel is converted
        // although three vertices are read.
        converted.resize_uninitialized(size_t(mesh->GetVertexCount()) * 2);
        mesh->ExtractUvArray(set, converted.data(), 2);
    }
    const Vector2f uv0 = ReadUv(*mesh, channel, converted, corners[0]);
    const Vector2f uv1 = ReadUv(*mesh, channel, converted, corners[1]);
    const Vector2f uv2 = ReadUv(*mesh, channel, converted, corners[2]);
    // The weights follow the kit's convention: x belongs to the second corner, y to the third, and
    // the first gets the rest. For (0.25, 0.5) the corners weigh 0.25, 0.25 and 0.5 in order.
    return uv1 * barycentric.x + uv2 * barycentric.y + uv0 * (1 - barycentric.x - barycentric.y);
}
