#pragma once

// The project-wide table of the 32 navigation areas: each area's name and the cost
// by which path search multiplies the distance travelled across it. A global
// manager in slot 15 of the manager context.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class NavMeshAreas : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager, 126)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kAreaCount = 32 };

    struct NavMeshAreaData
    {
        std::string name;
        float cost = 1.0f;

        static const char* GetTypeString() { return "NavMeshAreaData"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    NavMeshAreas(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshAreas() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    void CheckConsistency() override {}
    void Reset() override;

    void SetAreaCost(unsigned int index, float cost);
    float GetAreaCost(unsigned int index) const;
    int GetAreaFromName(const std::string& name) const;
    std::vector<std::string> GetAreaNames() const;

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

NavMeshAreas& GetNavMeshAreas();
NavMeshAreas* GetNavMeshAreasPtr();
