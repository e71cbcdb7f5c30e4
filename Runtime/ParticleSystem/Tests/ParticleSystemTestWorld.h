#pragma once

// The object model, the job system and the particle module brought up once for the
// program as the engine brings them up, and a fixture that makes game objects with
// particle systems, runs frames through the two particle hooks and destroys what it made.

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystem;
class TimeManager;

class ParticleSystemTestWorld
{
public:
    ParticleSystemTestWorld();
    ~ParticleSystemTestWorld();

    // An active game object with a transform and a stopped particle system that does
    // not play on awake: tests set it up and call Play.
    ParticleSystem& MakeSystem(const Vector3f& position = Vector3f::zero);
    Orlim::GameObject& MakeObject(const Vector3f& position = Vector3f::zero);

    // One frame of the particle hooks at this delta time.
    void Frame(float dt);
    TimeManager& Time();

private:
    std::vector<int> m_Made;
};
