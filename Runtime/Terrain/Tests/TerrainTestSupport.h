#pragma once

// The object model brought up with a component that records the terrain-change
// messages its game object receives, and helpers that make terrain data and users.

#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/TerrainData.h"

enum { kTerrainChangeProbeClassID = 10 };

class TerrainChangeProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TerrainChangeProbe, Orlim::Component, kTerrainChangeProbeClassID)
public:
    TerrainChangeProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();

    // Called from the message handler, to change the user list mid-notification.
    std::function<void(TerrainChangeProbe&, int flags)> onChanged;
};

// "<game object>:<flags>", in delivery order, across all probes.
std::vector<std::string>& TerrainChangeLog();

class TerrainTestObjects
{
public:
    ~TerrainTestObjects();
    TerrainData& NewTerrainData(int resolution = 33);
    // An active game object with a change probe.
    Orlim::GameObject& NewUser(const char* name);
    Orlim::GameObject& NewGameObject(const char* name);
    TerrainChangeProbe& ProbeOf(Orlim::GameObject& gameObject);
    void Destroy(Object* object);
    // Destroyed with the others at the end.
    void Keep(Object* object) { m_Objects.push_back(object->GetInstanceID()); }

private:
    std::vector<int> m_Objects;
};
