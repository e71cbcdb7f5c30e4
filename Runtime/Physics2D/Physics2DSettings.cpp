/*
 * Holds the project-wide 2D physics settings and pushes them into Box2D. Values arrive through
 * defaults, serialization or setters. Gravity goes to the current world through
 * UpdateBox2DGravity, while the tuning values are clamped, converted to Box2D's units and handed
 * over as one Box2DTuning by UpdateBox2DProperties. Iteration counts, raycast flags and the layer
 * matrix are only stored here. The matrix has one 32-bit word per layer whose bits name the layers
 * it collides with, and edits keep it symmetric.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Physics2D/Box2DTuning.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Physics2DSettings, false)

namespace
{
// Pi / 180. Angles are stored in degrees and converted only when the tuning is built, so 360
// becomes about 6.2832 radians.
const float kDegreesToRadians = 0.017453292f;
const float kMinimumValue = 0.0001f;
const float kMaximumValue = 1000000.0f;
// A full row: every bit set means the layer collides with all layers. It also fills in rows that
// are absent.
const uint32_t kAllLayers = 0xFFFFFFFFu;

float ClampTuning(float value)
{
    return ClampPhysicsValue(value, kMinimumValue, kMaximumValue);
}

// Guarantees at least one solver pass: 0 and -5 both become 1, while 8 stays 8. There is no upper
// limit.
int ClampIterations(int iterations)
{
    return iterations <= 0 ? 1 : iterations;
}

// Guards both the row index and the shift 1u << layer. Shifting a 32-bit value by a negative
// amount or by 32 or more is undefined, so kLayerCount must not exceed 32.
bool IsValidLayer(int layer)
{
    return layer >= 0 && layer < Physics2DSettings::kLayerCount;
}
}

Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_LayerCollisionMatrix(kLayerCount, kAllLayers)
{
    SetDefaultValues();
    // Construction rewrites the solver's values, not the world's gravity.
    UpdateBox2DProperties();
}

Physics2DSettings::~Physics2DSettings()
{
}

// Writes the fields only and leaves the layer matrix alone. Callers push the values to Box2D
// themselves.
void Physics2DSettings::SetDefaultValues()
{
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    // Lengths and speeds here are in world units; the angular correction, rotation speed and
    // angular sleep tolerance are in degrees.
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_RaycastsHitTriggers = true;
    m_RaycastsStartInColliders = true;
    m_ChangeStopsCallbacks = false;
}

// Appends full rows until there is one per layer. Rows already present keep their bits, and a
// longer matrix is not cut.
void Physics2DSettings::CompleteLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

// The defaults must be in place before UpdateBox2DProperties reads them. Existing collision rows
// survive, as only absent ones are added.
void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaultValues();
    CompleteLayerMatrix();
    UpdateBox2DProperties();
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is concerned only with object references, and the material is the only one
    // added here, so the plain values are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        return;
    }
    // The strings are the keys of the stored data and the order is the layout of unnamed streams.
    // Renaming a key needs a name conversion like the one in InitializeClass, or older data no
    // longer matches.
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The three bools before this can leave the stream off a word boundary; aligning restores it
    // before the matrix. Reading and writing share this call, so both sides stay in step.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Physics2DSettings)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Physics2DSettings)

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Corrects the stored fields themselves, so later readers and saves see values in range.
    // Nothing is sent to Box2D here.
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    m_VelocityThreshold = ClampTuning(m_VelocityThreshold);
    m_MaxLinearCorrection = ClampTuning(m_MaxLinearCorrection);
    m_MaxAngularCorrection = ClampTuning(m_MaxAngularCorrection);
    m_MaxTranslationSpeed = ClampTuning(m_MaxTranslationSpeed);
    m_MaxRotationSpeed = ClampTuning(m_MaxRotationSpeed);
    // This one is capped at 1 rather than at the general maximum, matching its setter and
    // UpdateBox2DProperties.
    m_MinPenetrationForPenalty = ClampPhysicsValue(m_MinPenetrationForPenalty, kMinimumValue, 1.0f);
    m_BaumgarteScale = ClampTuning(m_BaumgarteScale);
    m_BaumgarteTimeOfImpactScale = ClampTuning(m_BaumgarteTimeOfImpactScale);
    m_TimeToSleep = ClampTuning(m_TimeToSleep);
    m_LinearSleepTolerance = ClampTuning(m_LinearSleepTolerance);
    m_AngularSleepTolerance = ClampTuning(m_AngularSleepTolerance);
    // A matrix stored with fewer words gets the missing layers colliding with all.
    CompleteLayerMatrix();
}

// Loading fills the fields directly, bypassing the setters, so both the gravity and the tuning
// have to be pushed here.
void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CompleteLayerMatrix();
    UpdateBox2DGravity();
    UpdateBox2DProperties();
}

// Gravity is not clamped: zero, negative and sideways vectors are all accepted.
void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    UpdateBox2DGravity();
}

// Only stored, with no push to Box2D, because the iteration count is not part of Box2DTuning.
void Physics2DSettings::SetVelocityIterations(int iterations)
{
    m_VelocityIterations = ClampIterations(iterations);
}

void Physics2DSettings::SetPositionIterations(int iterations)
{
    m_PositionIterations = ClampIterations(iterations);
}

// Generates a setter that clamps, stores and then rebuilds the whole tuning, so each call takes
// effect at once. The range is a parameter because the penetration setting has a lower ceiling. A
// new tuning field also needs its line in UpdateBox2DProperties.
#define ORLIM_PHYSICS2D_TUNING_SETTER(setter, field, minimum, maximum) \
    void Physics2DSettings::setter(float value)                      \
    {                                                                 \
        field = ClampPhysicsValue(value, minimum, maximum);                  \
        UpdateBox2DProperties();                                      \
    }
ORLIM_PHYSICS2D_TUNING_SETTER(SetVelocityThreshold, m_VelocityThreshold, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetMaxLinearCorrection, m_MaxLinearCorrection, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetMaxAngularCorrection, m_MaxAngularCorrection, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetMaxTranslationSpeed, m_MaxTranslationSpeed, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetMaxRotationSpeed, m_MaxRotationSpeed, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetMinPenetrationForPenalty, m_MinPenetrationForPenalty, kMinimumValue, 1.0f)
ORLIM_PHYSICS2D_TUNING_SETTER(SetBaumgarteScale, m_BaumgarteScale, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetBaumgarteTOIScale, m_BaumgarteTimeOfImpactScale, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetTimeToSleep, m_TimeToSleep, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetLinearSleepTolerance, m_LinearSleepTolerance, kMinimumValue, kMaximumValue)
ORLIM_PHYSICS2D_TUNING_SETTER(SetAngularSleepTolerance, m_AngularSleepTolerance, kMinimumValue, kMaximumValue)
#undef ORLIM_PHYSICS2D_TUNING_SETTER

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!IsValidLayer(layer1) || !IsValidLayer(layer2))
    {
        ErrorString(Format("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1));
        return;
    }
    // Both rows must exist before they are indexed below, since loaded data may have held fewer.
    CompleteLayerMatrix();
    const uint32_t bit2 = 1u << layer2, bit1 = 1u << layer1;
    if (ignore)
    {
        // Both directions are changed so the answer does not depend on argument order. For layers
        // 3 and 5, a full row 3 loses bit 5 and becomes 0xFFFFFFDF, and a full row 5 loses bit 3
        // and becomes 0xFFFFFFF7. With equal layers both lines touch the same bit, which is
        // harmless.
        m_LayerCollisionMatrix[layer1] &= ~bit2;
        m_LayerCollisionMatrix[layer2] &= ~bit1;
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= bit2;
        m_LayerCollisionMatrix[layer2] |= bit1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // Checked here as well because GetLayersCollide returns false for a bad layer, which the
    // negation below would turn into "ignored".
    if (!IsValidLayer(layer1) || !IsValidLayer(layer2))
    {
        ErrorString(Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1));
        return false;
    }
    return !GetLayersCollide(layer1, layer2);
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int layer) const
{
    // Being const, this cannot extend the matrix, so a valid layer without a row reads as
    // colliding with all, the same as CompleteLayerMatrix would give it. An invalid layer gets an
    // empty mask.
    if (layer < 0 || static_cast<size_t>(layer) >= m_LayerCollisionMatrix.size())
        return IsValidLayer(layer) ? kAllLayers : 0u;
    return m_LayerCollisionMatrix[layer];
}

bool Physics2DSettings::GetLayersCollide(int layer1, int layer2) const
{
    if (!IsValidLayer(layer1) || !IsValidLayer(layer2))
        return false;
    return (GetLayerCollisionMask(layer1) & (1u << layer2)) != 0;
}

void Physics2DSettings::UpdateBox2DGravity()
{
    // Without a world there is nothing to update; the value stays in m_Gravity.
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Zero gravity gives a sleeping body no new acceleration, so waking it would be wasted work.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Bodies asleep under the old gravity would otherwise ignore the new one.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

// Builds the complete tuning from the fields on each call, without modifying them. Squared limits
// are derived from the same clamped values so that each pair agrees: a translation limit of 100
// gives 10000.
void Physics2DSettings::UpdateBox2DProperties()
{
    // The stored fields may come from a file unchecked: the solver gets them in range.
    const float maxTranslation = ClampTuning(m_MaxTranslationSpeed);
    const float maxRotation = ClampTuning(m_MaxRotationSpeed) * kDegreesToRadians;
    Box2DTuning tuning;
    tuning.polygonRadius = ClampPhysicsValue(m_MinPenetrationForPenalty, kMinimumValue, 1.0f);
    tuning.velocityThreshold = ClampTuning(m_VelocityThreshold);
    tuning.maxLinearCorrection = ClampTuning(m_MaxLinearCorrection);
    // The default of 8 degrees becomes about 0.1396 radians.
    tuning.maxAngularCorrection = ClampTuning(m_MaxAngularCorrection) * kDegreesToRadians;
    tuning.maxTranslation = maxTranslation;
    tuning.maxTranslationSquared = maxTranslation * maxTranslation;
    tuning.maxRotation = maxRotation;
    tuning.maxRotationSquared = maxRotation * maxRotation;
    tuning.baumgarte = ClampTuning(m_BaumgarteScale);
    tuning.toiBaumgarte = ClampTuning(m_BaumgarteTimeOfImpactScale);
    tuning.timeToSleep = ClampTuning(m_TimeToSleep);
    tuning.linearSleepTolerance = ClampTuning(m_LinearSleepTolerance);
    tuning.angularSleepTolerance = ClampTuning(m_AngularSleepTolerance) * kDegreesToRadians;
    // Must be read before SetBox2DTuning, which can replace it; the comparison below then tells
    // whether existing contacts need refreshing. Skipping the walk when it is unchanged keeps the
    // other setters cheap.
    const float oldThreshold = b2_velocityThreshold;
    SetBox2DTuning(tuning);
    // Box2D 2.4.1 gives every fixture and contact a copy of the threshold.
    if (oldThreshold != b2_velocityThreshold)
        if (b2World* world = GetPhysicsWorld2D())
            ApplyVelocityThresholdToWorld(*world);
}

void Physics2DSettings::InitializeClass()
{
    // Lets data saved under the old key load into the current field.
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GlobalCallbacks::Get().didUnloadScene.Register(RecreatePhysicsWorld2D);
    InitializePhysicsManager2D();
}

void Physics2DSettings::CleanupClass()
{
    // Unregistered before the manager is torn down, so a later scene unload cannot recreate the
    // world. The function must be the same one that InitializeClass registered.
    GlobalCallbacks::Get().didUnloadScene.Unregister(RecreatePhysicsWorld2D);
    CleanupPhysicsManager2D();
}

// Dereferences the slot without a check, so the settings manager must already be in the context.
// Use the pointer variant where that is not certain.
Physics2DSettings& GetPhysics2DSettings()
{
    return *static_cast<Physics2DSettings*>(GetManagerFromContext(kPhysics2DSettingsSlot));
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return static_cast<Physics2DSettings*>(GetManagerPtrFromContext(kPhysics2DSettingsSlot));
}

void RegisterClass_Physics2DSettings()
{
    RegisterInitializeClassCallback(Physics2DSettings::GetClassIDStatic(), &Physics2DSettings::RegisterClass,
                                    &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
}
