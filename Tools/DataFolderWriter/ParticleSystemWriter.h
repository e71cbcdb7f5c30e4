#pragma once

// Puts particle systems into the scenes of a data folder: game objects with a
// ParticleSystem set up from a few plain settings.
//
//     DataFolderWriter writer(folder);
//     writer.AddScene("Assets/Sparks.scene");
//     ParticleSystemWriter particles(writer, 0);
//     ParticleSystemSettings sparks;
//     sparks.rate = 10.0f;
//     particles.AddSystem("Sparks", Vector3f(0, 1, 0), sparks);
//     writer.Write();
//
// A system that bursts where another one's particles die: add it first, with its own
// emission a burst, and hand it to the other's settings as deathSubEmitter.

#include <string>
#include "Runtime/Math/Vector3.h"

class DataFolderWriter;
class ParticleSystem;

struct ParticleSystemSettings
{
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    bool worldSpace = false;
    unsigned randomSeed = 0;
    float rate = 10.0f;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    bool shape = false;
    // The shape when it is on: a cone of this half angle (degrees) over a disc of this radius.
    float coneAngle = 25.0f;
    float coneRadius = 1.0f;
    // Bursts at the start of the period, each of this many particles.
    int burstCount = 0;
    int burstParticles = 30;
    // Emits its burst where each particle dies; a system of the same writer.
    ParticleSystem* deathSubEmitter = nullptr;
};

// Sets a system's stored values from the settings; shared with the fuzz seeds.
void ApplyParticleSystemSettings(ParticleSystem& system, const ParticleSystemSettings& settings);

class ParticleSystemWriter
{
public:
    ParticleSystemWriter(DataFolderWriter& writer, int sceneIndex);

    ParticleSystem& AddSystem(const std::string& name, const Vector3f& position, const ParticleSystemSettings& settings);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
