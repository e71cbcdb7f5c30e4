#pragma once

// A behaviour that blows wind, along its forward axis everywhere (directional) or
// out from its position within a radius (spherical), and the list of enabled zones that
// trees, tree winds and particles read.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Interfaces/IWindManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LinkedList.h"

class WindZone : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(WindZone, Behaviour, 182)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Stored as any int a file holds; the fixed type keeps every such value a valid mode.
    enum WindZoneMode : int { kDirectional = 0, kSpherical = 1 };

    WindZone(MemLabelId label, ObjectCreationMode mode);
    ~WindZone() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // Direction and main strength for the box; false when a spherical zone misses it.
    bool ComputeWindVector(const AABB& bounds, Vector4f& out) const;
    // Force with pulse and turbulence at the given time.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;

    // Scripts store any differing value; nothing is checked.
    WindZoneMode GetMode() const { return WindZoneMode(m_Mode); }
    void SetMode(WindZoneMode mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    Vector3f GetWorldPosition() const;
    // The forward axis in world space, normalised.
    Vector3f GetForward() const;
    // The third column of the local-to-world matrix: forward scaled by the zone's scale.
    Vector3f GetScaledForward() const;
    bool IsListed() const { return m_Node.IsInList(); }

private:
    // The spherical falloff 1 − d²/r² of the box; the zone reaches it only when positive.
    float SphericalFalloff(const AABB& bounds) const;
    // From the zone's position to the point three quarters up the box.
    Vector3f SphericalDirection(const AABB& bounds) const;

    int m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;
    ListNode<WindZone> m_Node;
};

class WindManager : public IWindManager
{
public:
    typedef List<WindZone> WindZoneList;

    static WindManager& GetInstance();
    WindZoneList& GetList() { return m_WindZones; }

    // The sum of every listed zone's force at the time since the scene loaded.
    Vector4f ComputeWindForce(const AABB& bounds);

    void AddZone(ListNode<WindZone>& node) { m_WindZones.push_back(node); }
    void GetWindZoneStates(dynamic_array<WindZoneState>& zones) override;

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);

private:
    WindZoneList m_WindZones;
};
