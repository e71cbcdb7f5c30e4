/*
 * Keeps light probe groups on a global intrusive list and thins out probe positions that lie too
 * close together. Each group carries its own list node, which AddToManager puts at the back and
 * RemoveFromManager or the destructor takes out.
 */
#include "Runtime/Graphics/LightProbeGroup.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(LightProbeGroup, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LightProbeGroup)

LightProbeGroupList& GetLightProbeGroups()
{
    // Emptied at exit: groups still alive then are left unlinked.
    static LightProbeGroupList s_AllLightProbeGroups;
    return s_AllLightProbeGroups;
}

LightProbeGroup::LightProbeGroup(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Node(this)
{
}

LightProbeGroup::~LightProbeGroup()
{
    // The list only points at nodes inside the groups, so a group must be off it before its memory
    // goes.
    m_Node.RemoveFromList();
}

void LightProbeGroup::AddToManager()
{
    GetLightProbeGroups().push_back(m_Node);
}

void LightProbeGroup::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

void LightProbeUtils::RemoveDuplicateLightProbePositions(const Vector3f* positions, int count, dynamic_array<Vector3f>& result)
{
    result.clear();
    result.shrink_to_fit();
    const float kMinimumDistanceSquared = 0.05f * 0.05f;
    for (int i = 0; i < count; ++i)
    {
        bool duplicate = false;
        // With x at 0, 0.04 and 0.08 only the first stays: the third is 0.04 from the dropped
        // second.
        for (int j = 0; j < i && !duplicate; ++j)
        {
            const float dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y, dz = positions[i].z - positions[j].z;
            duplicate = dz * dz + (dx * dx + dy * dy) < kMinimumDistanceSquared;
        }
        if (!duplicate)
            result.push_back(positions[i]);
    }
}

void RegisterClass_LightProbeGroup()
{
    RegisterInitializeClassCallback(LightProbeGroup::GetClassIDStatic(), &LightProbeGroup::RegisterClass, nullptr, nullptr, nullptr);
}
