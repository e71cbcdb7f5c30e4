#pragma once

// A game object that is a source of light probes. Enabled groups on active game
// objects sit in one global list, oldest first, which the realtime GI runtime reads.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class LightProbeGroup : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour, 220)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    LightProbeGroup(MemLabelId label, ObjectCreationMode mode);
    ~LightProbeGroup() override;
    void ThreadedCleanup() {}
    static void InitializeClass() {}
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsInManagerList() const { return m_Node.IsInList(); }

private:
    ListNode<LightProbeGroup> m_Node;
};

typedef List<LightProbeGroup> LightProbeGroupList;
LightProbeGroupList& GetLightProbeGroups();

namespace LightProbeUtils
{
    // Keeps the input order and drops every position within 0.05 of an earlier one,
    // dropped ones included.
    void RemoveDuplicateLightProbePositions(const Vector3f* positions, int count, dynamic_array<Vector3f>& result);
}
