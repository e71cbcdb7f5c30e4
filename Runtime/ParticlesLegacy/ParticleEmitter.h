/*
 * Holds what an emitter is told to do and what it is doing now, and streams the first part to and
 * from files. A concrete emitter supplies only SetupParticles, which places the particles from a
 * given index to the end of the shared array. The static update covers the emitters as a group,
 * and the node at the end of the class records whether this one is in the active list. The
 * animator, collider and renderer reach the particles through GetParticles and the bounds through
 * GetPrivateInfo, both by reference, so what they change is changed here too.
 */
#pragma once

// The legacy emitter: owns its particle array, emits into it once a frame and hands it
// to the animator, the world collider and the renderer of its game object, in that
// order. Concrete emitters decide where particles appear. Main thread only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticlesLegacy/LegacyParticle.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

// Abstract because of SetupParticles. The scalar fields have no initialisers in the class, so each
// new one must be given a value when the object is constructed.
class ParticleEmitter : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(ParticleEmitter, Orlim::Component, 88)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ParticleEmitter(MemLabelId label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void Reset() override;

    // Fills particles [firstIndex, end) of the array.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation, int firstIndex) = 0;

    static void UpdateAllParticleSystems();
    void UpdateParticleSystem(float deltaTime);
    void TimedEmit(float deltaTime);
    // Script emission by count passes 0 as invDeltaTime, right after ResetEmitterPos, to emit
    // without inherited emitter speed. Zero is therefore a valid argument and must not be divided
    // by.
    void Emit(unsigned count, float invDeltaTime);
    void Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color, float rotation,
              float angularVelocity);
    void ClearParticles();
    // The caller provides room for count elements in out. The script getter asks for the whole
    // array, from 0 to GetParticleCount.
    void ReadParticles(SimpleParticle* out, int first, int count) const;
    // An empty script array arrives as a null pointer with a count of 0, so the pointer may be
    // read only when count is above 0.
    void WriteParticles(const SimpleParticle* in, int count);
    void ResetEmitterPos();
    void InitParticleEnergy(Rand& rand, Particle& particle, float deltaTime) const;
    void UpdateManagerState();
    bool IsInActiveList() const { return m_EmittersNode.IsInList(); }

    const ParticleArray& GetParticles() const { return m_Particles; }
    // The reference is to the live array. The renderer's sorted mode reorders it in place, so an
    // index does not identify a particle from one frame to the next.
    ParticleArray& GetParticles() { return m_Particles; }
    int GetParticleCount() const { return int(m_Particles.size()); }
    const PrivateParticleInfo& GetPrivateInfo() const { return m_PrivateInfo; }
    PrivateParticleInfo& GetPrivateInfo() { return m_PrivateInfo; }

    bool GetEmit() const { return m_Emit; }
    void SetEmit(bool emit);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    // Writes the setting only. The renderer chooses its matrix from useWorldSpace in the private
    // info, so a change shows in the drawing once that field agrees.
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }
    float GetMinSize() const { return m_MinSize; }
    // Like the setters around it, this stores the value unchecked. The script calls clamp sizes,
    // energies and emission to 0 before they get here; native callers have to do so themselves.
    void SetMinSize(float value) { m_MinSize = value; }
    float GetMaxSize() const { return m_MaxSize; }
    void SetMaxSize(float value) { m_MaxSize = value; }
    float GetMinEnergy() const { return m_MinEnergy; }
    void SetMinEnergy(float value) { m_MinEnergy = value; }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    void SetMaxEnergy(float value) { m_MaxEnergy = value; }
    float GetMinEmission() const { return m_MinEmission; }
    void SetMinEmission(float value) { m_MinEmission = value; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMaxEmission(float value) { m_MaxEmission = value; }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float value) { m_EmitterVelocityScale = value; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& value) { m_WorldVelocity = value; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& value) { m_LocalVelocity = value; }
    const Vector3f& GetRndVelocity() const { return m_RndVelocity; }
    void SetRndVelocity(const Vector3f& value) { m_RndVelocity = value; }
    const Vector3f& GetTangentVelocity() const { return m_TangentVelocity; }
    void SetTangentVelocity(const Vector3f& value) { m_TangentVelocity = value; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float value) { m_AngularVelocity = value; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    void SetRndAngularVelocity(float value) { m_RndAngularVelocity = value; }
    bool GetRndRotation() const { return m_RndRotation; }
    void SetRndRotation(bool value) { m_RndRotation = value; }

    static Rand& GetEmitterRand();
    static void ResetRandSeedForEmitter();

protected:
    void CalcOffsets(Vector3f& offset, Matrix3x3f& rotation, float invDeltaTime);

    // From here to m_FirstFrame is running state that Transfer leaves out, so it is neither saved
    // nor loaded.
    ParticleArray m_Particles;
    Vector3f m_EmitterPos;
    Vector3f m_PrevEmitterPos;
    PrivateParticleInfo m_PrivateInfo;
    float m_EmissionFrac;
    bool m_FirstFrame;

    // From here to m_OneShot are the stored settings, each with its line in Transfer. A new one
    // needs a line there as well.
    bool m_Enabled;
    bool m_Emit;
    float m_MinSize;
    float m_MaxSize;
    float m_MinEnergy;
    float m_MaxEnergy;
    float m_MinEmission;
    float m_MaxEmission;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_RndVelocity;
    float m_EmitterVelocityScale;
    Vector3f m_TangentVelocity;
    float m_AngularVelocity;
    float m_RndAngularVelocity;
    bool m_RndRotation;
    bool m_UseWorldSpace;
    bool m_OneShot;

private:
    ListNode<ParticleEmitter> m_EmittersNode;
};

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_Emit, "m_Emit", kDontAnimate);
    // The two bools before this leave the stream at an uneven offset, so it is padded before the
    // floats. Reading and writing share this body and so stay in step.
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", kDontAnimate);
    transfer.Transfer(m_MaxSize, "maxSize", kDontAnimate);
    transfer.Transfer(m_MinEnergy, "minEnergy", kDontAnimate);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", kDontAnimate);
    transfer.Transfer(m_MinEmission, "minEmission", kDontAnimate);
    transfer.Transfer(m_MaxEmission, "maxEmission", kDontAnimate);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kDontAnimate);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kDontAnimate);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kDontAnimate);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Older files stored the emitter's speed share 40 times larger.
        if (transfer.IsOldVersion(1))
            m_EmitterVelocityScale /= 40.0f;
    }
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", kDontAnimate);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kDontAnimate);
    transfer.Transfer(m_RndRotation, "rndRotation", kDontAnimate);
    // This key, spaces and question mark included, is part of the stored format and has to stay
    // even if the member is renamed.
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}
