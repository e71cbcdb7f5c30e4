/*
 * Builds cloth fabrics from triangle meshes and moves cloth by position-based steps on the CPU.
 * PxClothFabricCreate turns a mesh into rest-length pairs and tethers, and PxCreateCloth joins
 * that fabric to a starting set of particles. Setters then store constraints, collision shapes and
 * stiffness in the cloth's ClothData, which simulate reads together with the fabric's FabricData.
 * Particles live in the cloth's local frame, and their speed exists only as the difference between
 * current and previous positions. A cloth borrows its fabric through a plain pointer, so the
 * fabric must outlive each cloth made from it.
 */
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"

#include <algorithm>
#include <map>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

namespace physx
{
namespace
{
// What a fabric keeps behind its void pointer. It is filled once at creation and simulate only
// reads it, so several cloths can share one fabric. A pair's rest length is the distance between
// its two points in the source mesh.
struct FabricData
{
    std::vector<PxClothFabric::Pair> phases[PxClothFabricPhaseType::eCOUNT];
    std::vector<PxClothFabric::Tether> tethers; // one per particle; anchor = self when none
};

// The mutable state of one cloth behind its void pointer. The particles and previous arrays run in
// parallel, index for index, and keep the size they got at creation. The motion and separation
// arrays are either empty or exactly as long as the particles, which lets simulate index particles
// by constraint number. Capsules hold indices into spheres.
struct ClothData
{
    std::vector<PxClothParticle> particles, previous;
    std::vector<PxClothParticleMotionConstraint> motion, separation;
    std::vector<PxClothCollisionSphere> spheres;
    std::vector<std::pair<PxU32, PxU32> > capsules;
    std::vector<PxU32> virtualIndices; // four per entry
    std::vector<PxVec3> virtualWeights;
    PxClothStretchConfig configs[PxClothFabricPhaseType::eCOUNT];
};

inline FabricData& FabricOf(void* data) { return *static_cast<FabricData*>(data); }
inline ClothData& ClothOf(void* data) { return *static_cast<ClothData*>(data); }

// Reads the i-th corner of the whole index list as a 16-bit value, stepping by stride so that
// triangles may have padding between them. For example, i = 7 reads corner 1 of triangle 2.
PxU32 ReadClothIndex(const PxClothMeshDesc& desc, PxU32 i)
{
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data) + (i / 3) * desc.triangles.stride;
    return reinterpret_cast<const PxU16*>(base)[i % 3];
}

// The point on segment ab nearest p, and the weight of b in it.
PxVec3 ClosestOnClothSegment(const PxVec3& a, const PxVec3& b, const PxVec3& p, float& t)
{
    const PxVec3 ab = b - a;
    const float length2 = ab.dot(ab);
    // The clamp keeps the result between the ends, and a segment of zero length yields a with t =
    // 0 instead of dividing by zero. With a = (0,0,0), b = (4,0,0) and p = (1,2,0), t is 4 / 16 =
    // 0.25 and the point is (1,0,0).
    t = length2 > 0.0f ? std::clamp((p - a).dot(ab) / length2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}
}

PxU32 PxClothFabric::getNbPairs(PxClothFabricPhaseType::Enum phase) const
{
    return phase < PxClothFabricPhaseType::eCOUNT ? PxU32(FabricOf(m_Data).phases[phase].size()) : 0;
}

PxU32 PxClothFabric::getNbTethers() const
{
    PxU32 count = 0;
    const FabricData& data = FabricOf(m_Data);
    // A tether anchored to its own particle stands for no tether, so it is left out of the count.
    // The array itself has an entry for each particle, which simulate relies on when it indexes by
    // particle.
    for (PxU32 i = 0; i < data.tethers.size(); ++i)
        count += data.tethers[i].anchor != i ? 1 : 0;
    return count;
}

void PxClothFabric::release() { KitDelete(this); }
// m_Data is a void pointer, so it must be cast back to its real type for the vectors inside to be
// destroyed.
PxClothFabric::~PxClothFabric() { KitDelete(static_cast<FabricData*>(m_Data)); }

// Returns null for an empty mesh, for indices not flagged as 16-bit, for a triangle stride too
// small for three such indices (6 bytes), or for an index beyond the points. On success the caller
// owns the fabric and gives it up through release.
PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDirection, bool)
{
    const PxU32 count = desc.points.count;
    if (count == 0 || desc.points.data == nullptr || (desc.flags & PxMeshFlag::e16_BIT_INDICES) == 0 || desc.triangles.stride < 6)
        return nullptr;
    std::vector<PxVec3> points(count);
    // Without an inverse mass array each particle counts as free, so no tethers come out of the
    // last step.
    std::vector<float> invMass(count, 1.0f);
    for (PxU32 i = 0; i < count; ++i)
    {
        points[i] = *reinterpret_cast<const PxVec3*>(static_cast<const uint8_t*>(desc.points.data) + i * desc.points.stride);
        if (desc.invMasses.data != nullptr)
            invMass[i] = *reinterpret_cast<const float*>(static_cast<const uint8_t*>(desc.invMasses.data) + i * desc.invMasses.stride);
    }
    const PxU32 indexCount = desc.triangles.count * 3;
    // All indices are checked before anything is allocated, so this early return has nothing to
    // free and the loops below can index points directly.
    for (PxU32 i = 0; i < indexCount; ++i)
        if (ReadClothIndex(desc, i) >= count)
            return nullptr;

    FabricData* data = KitNew<FabricData>();
    // Edges of the triangles stretch; the two far corners across a shared edge bend.
    // An edge more along gravity than across it is vertical, any other horizontal.
    std::map<std::pair<PxU32, PxU32>, PxU32> edgeOpposite; // edge → opposite corner of its first triangle
    const float gravityLength = gravityDirection.magnitude();
    // Only the direction of gravity matters here. A zero vector falls back to negative y, so edges
    // can still be sorted into vertical and horizontal.
    const PxVec3 down = gravityLength > 0.0f ? gravityDirection * (1.0f / gravityLength) : PxVec3(0, -1, 0);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        const PxU32 corners[3] = { ReadClothIndex(desc, t * 3), ReadClothIndex(desc, t * 3 + 1), ReadClothIndex(desc, t * 3 + 2) };
        for (int e = 0; e < 3; ++e)
        {
            // Ordering the two ends gives an edge the same key whichever way its triangle winds,
            // so the neighbouring triangle finds it again.
            const PxU32 a = std::min(corners[e], corners[(e + 1) % 3]);
            const PxU32 b = std::max(corners[e], corners[(e + 1) % 3]);
            const PxU32 opposite = corners[(e + 2) % 3];
            auto found = edgeOpposite.find(std::make_pair(a, b));
            // Only the first sight of an edge adds a stretch pair, so a shared edge is not solved
            // twice. Triangles (0,1,2) and (2,1,3) give five stretch pairs, and the second visit
            // to edge 1-2 adds the bending pair 0-3.
            if (found == edgeOpposite.end())
            {
                edgeOpposite[std::make_pair(a, b)] = opposite;
                const PxVec3 edge = points[b] - points[a];
                const float length = edge.magnitude();
                const float along = length > 0.0f ? std::fabs(edge.dot(down)) / length : 0.0f;
                // The limit is the cosine of 45 degrees. With gravity along negative y, an edge
                // (1,-2,0) has along = 2 / 2.236 = 0.89 and is vertical. An edge of zero length
                // gets 0 and counts as horizontal.
                const PxClothFabricPhaseType::Enum phase = along > 0.70710678f ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL;
                data->phases[phase].push_back(PxClothFabric::Pair { a, b, length });
            }
            else if (found->second != opposite)
            {
                data->phases[PxClothFabricPhaseType::eBENDING].push_back(
                    PxClothFabric::Pair { found->second, opposite, (points[opposite] - points[found->second]).magnitude() });
            }
        }
    }
    // Tethers: each free particle to its nearest fixed one, by straight distance.
    data->tethers.resize(count);
    // Compares each free particle with every fixed one, so the cost grows with the product of the
    // two counts. It is paid once, at creation.
    for (PxU32 i = 0; i < count; ++i)
    {
        // The default is the particle itself, and it stays for fixed particles and for meshes with
        // no fixed point.
        data->tethers[i] = PxClothFabric::Tether { i, 0.0f };
        if (invMass[i] == 0.0f)
            continue;
        float best = -1.0f;
        for (PxU32 j = 0; j < count; ++j)
        {
            if (invMass[j] != 0.0f)
                continue;
            const float d = (points[j] - points[i]).magnitude();
            // A negative best means nothing has been found yet. The strict comparison keeps the
            // lowest index when two fixed particles are equally near.
            if (best < 0.0f || d < best)
            {
                best = d;
                data->tethers[i] = PxClothFabric::Tether { j, d };
            }
        }
    }
    PxClothFabric* fabric = KitNew<PxClothFabric>();
    fabric->m_Data = data;
    fabric->m_NumParticles = count;
    return fabric;
}

// Gives the lock back to the cloth and clears the pointers. A second call finds no owner and does
// nothing to the cloth.
void PxClothParticleData::unlock()
{
    if (m_Owner != nullptr)
        m_Owner->m_Locked = false;
    m_Owner = nullptr;
    particles = previousParticles = nullptr;
}

// Copies as many particles as the fabric has, so the array passed in must hold at least that many.
// Returns null when it is null.
PxCloth* PxCreateCloth(PxPhysics&, const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles, PxU32 flags)
{
    if (particles == nullptr)
        return nullptr;
    PxCloth* cloth = KitNew<PxCloth>();
    ClothData* data = KitNew<ClothData>();
    data->particles.assign(particles, particles + fabric.getNbParticles());
    // Equal current and previous positions mean that the cloth starts at rest.
    data->previous = data->particles;
    cloth->m_Data = data;
    cloth->m_Fabric = &fabric;
    cloth->m_Pose = cloth->m_TargetPose = pose;
    cloth->m_Flags = flags;
    return cloth;
}

// Frees the cloth's own data only. The fabric is not touched and has to be released separately.
PxCloth::~PxCloth() { KitDelete(static_cast<ClothData*>(m_Data)); }
void PxCloth::release() { KitDelete(this); }
PxU32 PxCloth::getNbParticles() const { return PxU32(ClothOf(m_Data).particles.size()); }

// Phases outside the valid range are ignored. simulate picks up the new stiffness on its next
// call.
void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum phase, const PxClothStretchConfig& config)
{
    if (phase > PxClothFabricPhaseType::eINVALID && phase < PxClothFabricPhaseType::eCOUNT)
        ClothOf(m_Data).configs[phase] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum phase) const
{
    return phase < PxClothFabricPhaseType::eCOUNT ? ClothOf(m_Data).configs[phase] : PxClothStretchConfig();
}

// Only the gravity flag has an effect here; other flags are accepted and ignored.
void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    if (flag == PxActorFlag::eDISABLE_GRAVITY)
        m_GravityDisabled = value;
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
}

// Replaces the whole set. Each entry is four numbers: three particle indices and the index of a
// weight triple. Null indices leave the set empty.
void PxCloth::setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights)
{
    ClothData& data = ClothOf(m_Data);
    data.virtualIndices.clear();
    // The weights are stored first because the check below compares against their count. With null
    // weights that count is 0, so every entry is dropped.
    data.virtualWeights.assign(weights, weights + (weights != nullptr ? weightCount : 0));
    const PxU32 particleCount = PxU32(data.particles.size());
    for (PxU32 i = 0; indices != nullptr && i < count; ++i)
    {
        const PxU32* entry = indices + i * 4;
        // An entry naming a particle or weight that does not exist is dropped.
        if (entry[0] >= particleCount || entry[1] >= particleCount || entry[2] >= particleCount || entry[3] >= data.virtualWeights.size())
            continue;
        data.virtualIndices.insert(data.virtualIndices.end(), entry, entry + 4);
    }
}

// Counts the entries that were kept, which can be fewer than the count passed to
// setVirtualParticles.
PxU32 PxCloth::getNbVirtualParticles() const { return PxU32(ClothOf(m_Data).virtualIndices.size() / 4); }

// Both arrays must hold as many elements as the cloth has particles. A null current leaves the
// positions as they are.
void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    ClothData& data = ClothOf(m_Data);
    if (current != nullptr)
        std::copy(current, current + data.particles.size(), data.particles.begin());
    // Without previous positions the current ones are copied, which sets every particle's speed to
    // zero. This has to follow the copy above so that it sees the new positions.
    std::copy(previous != nullptr ? previous : data.particles.data(), (previous != nullptr ? previous : data.particles.data()) + data.particles.size(), data.previous.begin());
}

// Hands out direct pointers into the cloth's arrays, not copies, so writes through them change the
// cloth. No method here resizes these arrays, so the pointers hold as long as the cloth lives. A
// second lock before unlock returns false and leaves out unchanged.
bool PxCloth::lockParticleData(PxClothParticleData& out)
{
    if (m_Locked)
        return false;
    m_Locked = true;
    ClothData& data = ClothOf(m_Data);
    out.particles = data.particles.data();
    out.previousParticles = data.previous.data();
    out.m_Owner = this;
    return true;
}

namespace
{
// Motion and separation constraints: one per particle, or none.
void AssignClothConstraints(std::vector<PxClothParticleMotionConstraint>& target, const PxClothParticleMotionConstraint* source, size_t count)
{
    if (source == nullptr)
        target.clear();
    else
        target.assign(source, source + count);
}

// Returns false and writes nothing when no constraints are set or the target is null. The target
// needs room for the full set.
bool CopyClothConstraints(const std::vector<PxClothParticleMotionConstraint>& source, PxClothParticleMotionConstraint* target)
{
    if (source.empty() || target == nullptr)
        return false;
    std::copy(source.begin(), source.end(), target);
    return true;
}
}

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    AssignClothConstraints(ClothOf(m_Data).motion, constraints, ClothOf(m_Data).particles.size());
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* constraints) const { return CopyClothConstraints(ClothOf(m_Data).motion, constraints); }
PxU32 PxCloth::getNbMotionConstraints() const { return PxU32(ClothOf(m_Data).motion.size()); }

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    AssignClothConstraints(ClothOf(m_Data).separation, constraints, ClothOf(m_Data).particles.size());
}

bool PxCloth::getSeparationConstraints(PxClothParticleSeparationConstraint* constraints) const { return CopyClothConstraints(ClothOf(m_Data).separation, constraints); }
PxU32 PxCloth::getNbSeparationConstraints() const { return PxU32(ClothOf(m_Data).separation.size()); }

// Replaces the whole set; a null pointer clears it whatever the count. Capsules refer to these
// spheres by position, so their order matters.
void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    ClothData& data = ClothOf(m_Data);
    data.spheres.assign(spheres, spheres + (spheres != nullptr ? count : 0));
}

PxU32 PxCloth::getNbCollisionSpheres() const { return PxU32(ClothOf(m_Data).spheres.size()); }

// The caller's array needs room for getNbCollisionSpheres elements.
void PxCloth::getCollisionSpheres(PxClothCollisionSphere* spheres) const
{
    const ClothData& data = ClothOf(m_Data);
    std::copy(data.spheres.begin(), data.spheres.end(), spheres);
}

// Joins two existing spheres into a capsule, so the spheres must be set first. An index out of
// range returns false and adds nothing. The two radii may differ, which gives a tapered shape.
bool PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    ClothData& data = ClothOf(m_Data);
    if (first >= data.spheres.size() || second >= data.spheres.size())
        return false;
    data.capsules.push_back(std::make_pair(first, second));
    return true;
}

void PxCloth::removeCollisionCapsule(PxU32 index)
{
    ClothData& data = ClothOf(m_Data);
    // Erasing moves later capsules down by one, so indices held by a caller shift: after removing
    // 0, the former capsule 1 is 0.
    if (index < data.capsules.size())
        data.capsules.erase(data.capsules.begin() + index);
}

PxU32 PxCloth::getNbCollisionCapsules() const { return PxU32(ClothOf(m_Data).capsules.size()); }

// The box is axis-aligned in world space around the particle centres. The inflation factor scales
// it about its middle, so 1 leaves it as it is: a side from 2 to 6 with inflation 1.5 has centre 4
// and half size 3, and becomes 1 to 7.
PxBounds3 PxCloth::getWorldBounds(PxReal inflation) const
{
    const ClothData& data = ClothOf(m_Data);
    PxBounds3 bounds;
    if (data.particles.empty())
    {
        bounds.minimum = bounds.maximum = m_Pose.p;
        return bounds;
    }
    // Starting from a real particle keeps the world origin from being drawn into the box.
    bounds.minimum = bounds.maximum = m_Pose.transform(data.particles[0].pos);
    for (const PxClothParticle& particle : data.particles)
    {
        const PxVec3 p = m_Pose.transform(particle.pos);
        bounds.minimum = PxVec3(std::min(bounds.minimum.x, p.x), std::min(bounds.minimum.y, p.y), std::min(bounds.minimum.z, p.z));
        bounds.maximum = PxVec3(std::max(bounds.maximum.x, p.x), std::max(bounds.maximum.y, p.y), std::max(bounds.maximum.z, p.z));
    }
    const PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    const PxVec3 half = (bounds.maximum - bounds.minimum) * (0.5f * inflation);
    bounds.minimum = centre - half;
    bounds.maximum = centre + half;
    return bounds;
}

namespace
{
// Moves a and b (weights wa, wb) towards their rest distance by the share k.
void SolveClothDistance(PxClothParticle& a, PxClothParticle& b, float rest, float k)
{
    const float w = a.invWeight + b.invWeight;
    // Two fixed particles have no weight to share, and the division below would be by zero.
    if (w <= 0.0f || k <= 0.0f)
        return;
    const PxVec3 delta = b.pos - a.pos;
    const float length = delta.magnitude();
    // Points that coincide give no direction to move along, so the pair is left alone.
    if (length <= 1e-9f)
        return;
    // The error is split by inverse weight. With rest 1, length 1.5, k = 1 and both weights 1,
    // each end moves 0.25 and the distance becomes 1. If one weight is 0, the other end moves the
    // full 0.5.
    const PxVec3 correction = delta * (k * (length - rest) / (length * w));
    a.pos = a.pos + correction * a.invWeight;
    b.pos = b.pos - correction * b.invWeight;
}

// Pushes p out of a sphere of radius r around c; the depth it was inside, or 0.
float PushOutOfClothSphere(PxVec3& p, const PxVec3& c, float r)
{
    const PxVec3 d = p - c;
    const float length = d.magnitude();
    if (length >= r)
        return 0.0f;
    // At the very centre there is no outward direction, so up in the local frame is chosen.
    const PxVec3 normal = length > 1e-9f ? d * (1.0f / length) : PxVec3(0, 1, 0);
    p = c + normal * r;
    return r - length;
}
}

// Advances the cloth by dt in equal substeps. Within a substep the order is motion, stretch and
// bend pairs, tethers, motion limits, separation, then collision. Each pass may undo part of an
// earlier one, so the later ones weigh most in the result.
void PxCloth::simulate(PxReal dt, const PxVec3& gravity)
{
    ClothData& data = ClothOf(m_Data);
    FabricData& fabric = FabricOf(m_Fabric->m_Data);
    // The negated comparison also rejects a dt that is not a number. A sleeping cloth returns here
    // before its pose is moved to the target.
    if (m_Sleeping || !(dt > 0.0f) || data.particles.empty())
        return;
    // With dt = 0.02 and a frequency of 240, 4.8 rounds up to 5 substeps of 0.004 each. The upper
    // bound limits the work for a long dt, at the price of longer substeps.
    const int substeps = std::max(1, std::min(1000, int(std::ceil(dt * std::max(m_SolverFrequency, 1.0f)))));
    const float h = dt / float(substeps);
    const PxTransform start = m_Pose;
    const PxTransform target = m_TargetPose;
    // Particles are stored in the local frame, so world gravity has to be turned into it. The
    // external acceleration is added as it is, and so acts in local axes.
    const PxVec3 localGravity = m_GravityDisabled ? PxVec3() : target.q.rotateInv(gravity);
    const PxVec3 acceleration = localGravity + m_ExternalAcceleration;
    float fastest = 0.0f;
    for (int step = 0; step < substeps; ++step)
    {
        // The frame slides to its target; with inertia scale 1 the particles keep their
        // world place and speed, with 0 they ride along.
        const float t = float(step + 1) / float(substeps);
        const PxVec3 framePosition = start.p + (target.p - start.p) * t;
        // The shift uses the pose from before this substep, so it must be computed before m_Pose.p
        // changes. If the frame moves 0.1 at scale 0.5, particles go back 0.05 locally.
        const PxVec3 frameShift = m_Pose.q.rotateInv(framePosition - m_Pose.p) * m_InertiaScale;
        m_Pose.p = framePosition;
        // The rotation is taken over in one go at the last substep, and the local positions are
        // not corrected for it, so the particles turn with the frame.
        if (step + 1 == substeps)
            m_Pose.q = target.q;
        for (size_t i = 0; i < data.particles.size(); ++i)
        {
            PxClothParticle& particle = data.particles[i];
            PxClothParticle& previous = data.previous[i];
            // A fixed particle stays put in the local frame and follows the pose. Matching its
            // previous position keeps its speed at zero.
            if (particle.invWeight == 0.0f)
            {
                previous.pos = particle.pos;
                continue;
            }
            particle.pos = particle.pos - frameShift;
            // Shifting both positions equally leaves their difference, the particle's speed,
            // unchanged.
            previous.pos = previous.pos - frameShift;
            const PxVec3 velocity = particle.pos - previous.pos;
            // Damping is applied in each substep, so the same value slows the cloth more when
            // there are more substeps. A value of 1 removes all carried motion along that axis.
            const PxVec3 damped(velocity.x * (1.0f - m_Damping.x), velocity.y * (1.0f - m_Damping.y), velocity.z * (1.0f - m_Damping.z));
            previous.pos = particle.pos;
            particle.pos = particle.pos + damped + acceleration * (h * h);
        }
        for (int phase = PxClothFabricPhaseType::eVERTICAL; phase < PxClothFabricPhaseType::eCOUNT; ++phase)
        {
            const float k = std::clamp(data.configs[phase].stiffness, 0.0f, 1.0f);
            // One pass is made over the pairs, each seeing the corrections made before it. More
            // substeps therefore make the cloth act stiffer. A stiffness of 0 turns the phase off.
            for (const PxClothFabric::Pair& pair : fabric.phases[phase])
                SolveClothDistance(data.particles[pair.a], data.particles[pair.b], pair.rest, k);
        }
        if (m_Tether.stiffness > 0.0f)
        {
            for (size_t i = 0; i < data.particles.size(); ++i)
            {
                const PxClothFabric::Tether& tether = fabric.tethers[i];
                if (tether.anchor == i || data.particles[i].invWeight == 0.0f)
                    continue;
                const PxVec3 delta = data.particles[i].pos - data.particles[tether.anchor].pos;
                const float length = delta.magnitude();
                // A tether only pulls in, and only beyond its limit. With length 2 and stretch
                // limit 1.1 the limit is 2.2; a particle at 2.5 with stiffness 0.5 moves back
                // 0.15, to 2.35. The anchor is not moved.
                const float limit = tether.length * m_Tether.stretchLimit;
                if (length > limit && length > 1e-9f)
                    data.particles[i].pos = data.particles[i].pos - delta * (m_Tether.stiffness * (length - limit) / length);
            }
        }
        for (size_t i = 0; i < data.motion.size(); ++i)
        {
            PxClothParticle& particle = data.particles[i];
            if (particle.invWeight == 0.0f)
                continue;
            const PxVec3 delta = particle.pos - data.motion[i].pos;
            // A negative radius counts as 0, which pins the particle to the constraint's point.
            const float radius = std::max(data.motion[i].radius, 0.0f);
            const float length = delta.magnitude();
            if (length > radius)
                particle.pos = data.motion[i].pos + (length > 1e-9f ? delta * (radius / length) : PxVec3());
        }
        for (size_t i = 0; i < data.separation.size(); ++i)
            if (data.particles[i].invWeight != 0.0f)
                PushOutOfClothSphere(data.particles[i].pos, data.separation[i].pos, data.separation[i].radius);
        if (!data.spheres.empty())
        {
            const float friction = std::clamp(m_Friction, 0.0f, 1.0f);
            for (size_t i = 0; i < data.particles.size(); ++i)
            {
                PxClothParticle& particle = data.particles[i];
                if (particle.invWeight == 0.0f)
                    continue;
                bool touched = false;
                for (const PxClothCollisionSphere& sphere : data.spheres)
                    touched |= PushOutOfClothSphere(particle.pos, sphere.pos, sphere.radius) > 0.0f;
                for (const std::pair<PxU32, PxU32>& capsule : data.capsules)
                {
                    const PxClothCollisionSphere& a = data.spheres[capsule.first];
                    const PxClothCollisionSphere& b = data.spheres[capsule.second];
                    float s = 0.0f;
                    const PxVec3 axisPoint = ClosestOnClothSegment(a.pos, b.pos, particle.pos, s);
                    // The radius is blended along the axis: with radii 0.5 and 1 and s = 0.25 it
                    // is 0.625.
                    touched |= PushOutOfClothSphere(particle.pos, axisPoint, a.radius + (b.radius - a.radius) * s) > 0.0f;
                }
                // Friction takes away part of the step's motion while touching.
                if (touched)
                    data.previous[i].pos = data.previous[i].pos + (particle.pos - data.previous[i].pos) * friction;
            }
            // A virtual particle at a weighted point of its triangle pushes its corners.
            for (size_t v = 0; v + 3 < data.virtualIndices.size(); v += 4)
            {
                const PxVec3& weight = data.virtualWeights[data.virtualIndices[v + 3]];
                PxClothParticle* corners[3] = { &data.particles[data.virtualIndices[v]], &data.particles[data.virtualIndices[v + 1]], &data.particles[data.virtualIndices[v + 2]] };
                const PxVec3 point = corners[0]->pos * weight.x + corners[1]->pos * weight.y + corners[2]->pos * weight.z;
                // The untouched point is kept so that the total push from all shapes can be
                // measured afterwards.
                PxVec3 pushed = point;
                for (const PxClothCollisionSphere& sphere : data.spheres)
                    PushOutOfClothSphere(pushed, sphere.pos, sphere.radius);
                for (const std::pair<PxU32, PxU32>& capsule : data.capsules)
                {
                    const PxClothCollisionSphere& a = data.spheres[capsule.first];
                    const PxClothCollisionSphere& b = data.spheres[capsule.second];
                    float s = 0.0f;
                    const PxVec3 axisPoint = ClosestOnClothSegment(a.pos, b.pos, pushed, s);
                    PushOutOfClothSphere(pushed, axisPoint, a.radius + (b.radius - a.radius) * s);
                }
                const PxVec3 move = pushed - point;
                // Each free corner takes the whole push. When the weights add up to 1 and no
                // corner is fixed, the point itself moves by exactly that amount.
                for (PxClothParticle* corner : corners)
                    if (corner->invWeight != 0.0f)
                        corner->pos = corner->pos + move;
            }
        }
        // Speed is measured only in the last substep, after all corrections, so it reflects the
        // motion that is really left.
        if (step + 1 == substeps)
            for (size_t i = 0; i < data.particles.size(); ++i)
                fastest = std::max(fastest, (data.particles[i].pos - data.previous[i].pos).magnitude() / h);
    }
    // Asleep after a second of steps all slower than the threshold.
    m_StillSteps = fastest < m_SleepVelocity ? m_StillSteps + 1 : 0;
    // The count is of simulate calls, not substeps, and is multiplied by the current dt. With dt =
    // 0.25, the fourth slow call in a row puts the cloth to sleep.
    if (m_StillSteps * dt >= 1.0f)
        m_Sleeping = true;
}
}
