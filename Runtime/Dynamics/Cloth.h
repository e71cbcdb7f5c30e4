/*
 * Declares the component that couples a physics-kit cloth to a skinned renderer and keeps two sets
 * of state side by side: plain setting fields, and runtime data such as the kit pointer, welded
 * mesh arrays, fade and suspend state. Setters and the transfer template feed the settings, while
 * the inline getters read the fields alone and so answer even when no kit cloth exists. Each
 * frame's vertex exchange runs through borrowed pointers, which are set up, read back and then
 * forgotten, in that order. Two free functions at the end serve a random sequence shared by all
 * cloths.
 */
#pragma once

// Cloth over the skinned mesh of its own game object: every welded vertex is a
// particle of a kit cloth, held within a per-particle distance of its skinned place.
// Settings are stored always and reach the kit cloth whenever one is built.

#include <utility>
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

// Naming these types is enough here because they appear only behind pointers, references and PPtr;
// code that calls into them must include their headers itself.
class Mesh;
class SkinnedMeshRenderer;
class Transform;
namespace physx { class PxCloth; }

namespace Orlim
{
class Cloth : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Cloth, Behaviour, 183)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    struct ClothConstrainCoefficients
    {
        // The default is the largest finite float, so a coefficient nobody has edited puts no
        // practical limit on its particle.
        float maxDistance = 3.4028235e38f;
        float collisionSphereDistance = 3.4028235e38f;
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The quoted strings are the names handed to the transfer function, separate from the
            // C++ identifiers. Renaming a member is harmless to stored data, but changing a string
            // stops it matching data saved under the old name.
            transfer.Transfer(maxDistance, "maxDistance");
            transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
        }
        static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    };
    typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider> > SphereColliderPair;

    Cloth(MemLabelId label, ObjectCreationMode mode);
    ~Cloth() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetUseTethers(bool value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    void SetWorldAccelerationScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetCollisionMassScale(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetUseContinuousCollision(bool value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseVirtualParticles(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    // The parameter is unsigned, so a negative argument wraps before the body sees it: -1 arrives
    // as 4294967295, and a test for below zero could never catch it.
    void SetSolverFrequency(unsigned int value);
    unsigned int GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetExternalAcceleration(const Vector3f& value);
    Vector3f GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    Vector3f GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetWorldVelocityScale(float value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }

    // Copies as many entries as the cloth has coefficients; the caller checks the count.
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);
    // Returns a reference to the live array, not a copy, so don't hold on to it across anything
    // that may resize the coefficients.
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }

    void ResetConfiguration();
    void ApplyConfiguration();
    void Create();
    void Cleanup();
    void UpdateNormals();
    void SetEnabledFading(bool enabled, float fadeTime);
    void SetSuspended(bool suspended);
    void ClearTransformMotion();

    // The per-frame exchange with the skinned renderer's interleaved buffer.
    void SetUpSkinnedBuffers(void* vertices, void* normals, void* tangents, int stride);
    void ReadBackSkinnedBuffers();
    // The renderer's buffer is only borrowed for one frame's exchange.
    void ForgetSkinnedBuffers();
    void SetupColliders();
    void UpdateColliders();
    const dynamic_array<Vector4f>& GetCollisionSpheres() const { return m_CollisionSpheres; }

    physx::PxCloth* GetPhysXCloth() const { return m_PhysXCloth; }
    // Welding lets several mesh vertices share one particle, so this can be lower than the vertex
    // count. A cube with 24 vertices, split for hard edges, has only 8 distinct corners. Don't use
    // one count to walk an array sized by the other.
    uint32_t GetNumParticles() const { return m_NumParticles; }
    uint32_t GetNumVertices() const { return m_NumVertices; }
    const dynamic_array<Vector3f>& GetVertices() const { return m_Vertices; }
    const dynamic_array<Vector3f>& GetNormals() const { return m_Normals; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    float GetFade() const { return m_Fade; }
    float GetTargetFade() const { return m_TargetFade; }
    bool IsWakeUpPending() const { return m_WakeUpPending; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

    // The collider references scripts replace before the colliders are set up anew.
    dynamic_array<PPtr<CapsuleCollider> > m_CapsuleColliders;
    dynamic_array<SphereColliderPair> m_SphereColliders;

private:
    // Both clamps change the caller's variable in place and, being static, can't touch any cloth.
    static bool ClampAbove(float& value, bool strictlyPositive);
    static bool ClampUnit(float& value, bool strictlyPositive);
    // A pointer can report that there is no renderer, whereas the reference returned below has no
    // way to express a missing bone.
    SkinnedMeshRenderer* GetRenderer() const;
    Transform& GetRootBone() const;
    void ApplySuspendState();
    void SetVirtualParticlesOnCloth();

    // The scalar fields from here on have no default initialisers, unlike those of the coefficient
    // struct, so the constructor must set every one; one left out holds an indeterminate value.
    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    unsigned int m_SolverFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;

    // A raw pointer, so destroying the component doesn't release the kit object by itself; that
    // has to be done explicitly.
    physx::PxCloth* m_PhysXCloth;
    AABB m_WorldBounds;
    PPtr<Mesh> m_CachedMesh;
    uint32_t m_NumParticles;
    uint32_t m_NumVertices;
    // Entries are 16 bits wide while the counts above are 32, so particle indices stop at 65535.
    // An index of 70000 would be stored as 4464 and silently point at another particle.
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<Vector3f> m_Normals;
    float m_Fade;
    float m_TargetFade;
    float m_FadeTime;
    // A count, unlike a flag, can hold overlapping suspensions: two suspends and one resume leave
    // 1.
    int32_t m_SuspendCount;
    bool m_PutToSleep;
    bool m_WakeUpPending;
    bool m_ResetParticles;
    bool m_HasFixedParticles;
    Vector3f m_LastRootBonePosition;
    dynamic_array<PPtr<SphereCollider> > m_UsedSphereColliders;
    dynamic_array<Vector4f> m_CollisionSpheres;
    uint8_t* m_SkinnedVertices;
    uint8_t* m_SkinnedNormals;
    int m_SkinnedStride;
    ListNode<Behaviour> m_LateUpdateNode;
};
}

// The generator every cloth's random acceleration draws from.
uint32_t ClothRandomNext();
// Neither function takes a cloth, so the sequence is global: an extra draw by one cloth shifts the
// numbers every later caller gets, and a reset affects them all.
void ClothRandomReset();
