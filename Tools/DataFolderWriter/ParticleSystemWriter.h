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
    int burstCount = 0;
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
