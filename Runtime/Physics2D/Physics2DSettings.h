/*
 * Keeps each setting in a private field behind a getter and a setter. The query and callback
 * switches and the default material have inline setters that store the value and do nothing more,
 * while gravity, the iteration counts and the solver values go through setters defined outside the
 * class body. Layer collisions are held as 32-bit words and can be asked for by layer pair, by one
 * layer's mask or as the whole vector. Other code reaches the instance through the two free
 * functions at the end.
 */
#pragma once

// The global settings of 2D physics, stored in "mainData": world gravity, the default
// material, the solver's iteration counts and tuning values, the query and callback
// switches and the layer collision matrix. Its class set-up creates and destroys the
// 2D world. Main thread only.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

// PPtr needs no complete type here, so this declaration is enough; code that uses the material's
// members must include its own header.
class PhysicsMaterial2D;

class Physics2DSettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager, 19)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Tied to the width of uint32_t: one word has a bit for each of 32 layers, so layer 5 is 1u <<
    // 5 = 32. Raising the count would need a wider word.
    enum { kLayerCount = 32 };

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void InitializeDefaults() { Reset(); }

    // The reference points into this object, so a later SetGravity shows through it; copy the
    // vector to keep the old value.
    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int iterations);
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int iterations);

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float value);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float value);
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    void SetMinPenetrationForPenalty(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTOIScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float value);

    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value) { m_RaycastsHitTriggers = value; }
    bool GetRaycastsStartInColliders() const { return m_RaycastsStartInColliders; }
    void SetRaycastsStartInColliders(bool value) { m_RaycastsStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Whether fixtures on the two layers may collide; layers outside 0..31 never do.
    bool GetLayersCollide(int layer1, int layer2) const;
    uint32_t GetLayerCollisionMask(int layer) const;
    // Hands out the live vector, not a snapshot: copy it if it must survive a change to the
    // matrix.
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    void UpdateBox2DGravity();
    void UpdateBox2DProperties();

    static void InitializeClass();
    static void CleanupClass();

private:
    void SetDefaultValues();
    void CompleteLayerMatrix();

    std::vector<uint32_t> m_LayerCollisionMatrix;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    // The numbers and switches from here down have no initialisers in the class, so a new field
    // must be given a value before anything reads it.
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    // Box2D uses one correction factor for ordinary position solving and another for
    // time-of-impact solving, so the two scales are tuned apart.
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    // Box2D lets a body sleep after it has stayed within both the linear and the angular tolerance
    // for this long.
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_RaycastsHitTriggers;
    bool m_RaycastsStartInColliders;
    bool m_ChangeStopsCallbacks;
};

// The manager of manager-context slot 16; the first form requires it to exist.
Physics2DSettings& GetPhysics2DSettings();
Physics2DSettings* GetPhysics2DSettingsPtr();
