/*
 * Adds particle systems to a scene of a data folder and fills their modules from one flat settings
 * struct. AddSystem makes the game object and component through the DataFolderWriter, which owns
 * both, then stops the live system and applies the settings. ApplyParticleSystemSettings can also
 * be used alone on an existing system.
 */
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

void ApplyParticleSystemSettings(ParticleSystem& system, const ParticleSystemSettings& settings)
{
    ParticleSystemReadOnlyState& roState = system.GetReadOnlyState();
    roState.lengthInSec = settings.duration;
    roState.looping = settings.looping;
    roState.playOnAwake = settings.playOnAwake;
    // The flag has the opposite sense: world-space particles do not move with the transform.
    roState.moveWithTransform = !settings.worldSpace;
    roState.randomSeed = settings.randomSeed;
    ParticleSystemEmissionData& emission = system.GetEmissionModule().GetEmissionData();
    emission.rate.SetScalar(settings.rate);
    // Stored in eight bits, so counts must stay within 0 to 255; 300 would become 44.
    emission.burstCount = uint8_t(settings.burstCount);
    // Every slot gets the same number, whatever the burst count.
    for (int i = 0; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
        emission.burstParticleCount[i] = uint16_t(settings.burstParticles);
    system.GetInitialModule().GetLifeTimeCurve().SetScalar(settings.startLifetime);
    system.GetInitialModule().GetSpeedCurve().SetScalar(settings.startSpeed);
    system.GetInitialModule().SetGravityModifier(settings.gravityModifier);
    system.GetInitialModule().SetMaxNumParticles(settings.maxParticles);
    system.GetShapeModule().SetEnabled(settings.shape);
    system.GetShapeModule().SetAngle(settings.coneAngle);
    system.GetShapeModule().SetRadius(settings.coneRadius);
    SubModule& sub = system.GetSubModule();
    sub.SetEnabled(settings.deathSubEmitter != nullptr);
    // Slots are grouped by type, so the product is the first slot of the death group. Without a
    // sub-emitter a null reference is stored there and the module is off.
    sub.SetSubEmitter(int(kParticleSystemSubTypeDeath) * kParticleSystemMaxSubPerType, PPtr<ParticleSystem>(settings.deathSubEmitter));
}

ParticleSystemWriter::ParticleSystemWriter(DataFolderWriter& writer, int sceneIndex)
    : m_Writer(writer)
    , m_SceneIndex(sceneIndex)
{
}

ParticleSystem& ParticleSystemWriter::AddSystem(const std::string& name, const Vector3f& position, const ParticleSystemSettings& settings)
{
    Orlim::GameObject& gameObject = m_Writer.CreateGameObject(m_SceneIndex, name);
    // The game object has no parent, so this is also its local position.
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    ParticleSystem& system = *static_cast<ParticleSystem*>(m_Writer.AddComponent(m_SceneIndex, gameObject, ParticleSystem::GetClassIDStatic()));
    // Only the stored values go into the file; the writer's own playing copy is stopped.
    system.Stop();
    system.Clear(false);
    ApplyParticleSystemSettings(system, settings);
    return system;
}
