/*
 * Measures a group from its renderers and forces its level. CalculateLODGroupBoundingBox takes the
 * box from GetLODGroupAABB and writes it back through the group's setters, while ForceLODLevel
 * leaves the group as it is and sets a mask on its entry in the global manager.
 */
#include "Runtime/Graphics/LOD/LODUtility.h"

#include <algorithm>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

void GetLODGroupAABB(MinMaxAABB& out, const LODGroup& group)
{
    out.Init();
    const Transform* groupTransform = group.GetGameObjectPtr() != nullptr ? group.QueryComponent<Transform>() : nullptr;
    if (groupTransform == nullptr)
        return;
    const Matrix4x4f worldToGroup = groupTransform->GetWorldToLocalMatrix();
    // Renderers listed in several levels count once per listing: the bounds are the same.
    for (int i = 0; i < group.GetLODCount(); ++i)
        for (const LODGroup::LODRenderer& entry : group.GetLOD(i).renderers)
        {
            if (entry.renderer.GetInstanceID() == 0)
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB local;
            if (!CalculateLocalAABB(renderer->GetGameObject(), &local))
                continue;
            const Transform* transform = renderer->QueryComponent<Transform>();
            if (transform == nullptr)
                continue;
            AABB inGroup;
            // Goes from the renderer's space through the world into the group's. The result is
            // axis-aligned there, so two opposite corners are enough to grow the bounds.
            TransformAABBSlow(local, worldToGroup * transform->GetLocalToWorldMatrix(), inGroup);
            out.Encapsulate(inGroup.GetCenter() - inGroup.GetExtent());
            out.Encapsulate(inGroup.GetCenter() + inGroup.GetExtent());
        }
}

void CalculateLODGroupBoundingBox(LODGroup& group)
{
    MinMaxAABB bounds;
    GetLODGroupAABB(bounds, group);
    // Bounds that no renderer has touched still hold a minimum of plus infinity and a maximum of
    // minus infinity.
    const bool valid = !(bounds.m_Min == Vector3f::infinityVec) && !(bounds.m_Max == -Vector3f::infinityVec);
    if (valid)
    {
        const Vector3f size = bounds.GetSize();
        group.SetLocalReferencePoint(bounds.GetCenter());
        // The longest side counts: a box of 2 by 5 by 3 gives 5.
        group.SetSize(std::max(size.x, std::max(size.y, size.z)));
    }
    else
    {
        group.SetLocalReferencePoint(Vector3f(0, 0, 0));
        group.SetSize(1.0f);
    }
}

void ForceLODLevel(const LODGroup& group, int level)
{
    const int index = group.GetLODGroupManagerIndex();
    if (level >= group.GetLODCount() || index == -1)
    {
        WarningString("SetLODs: Attempting to force a LOD outside the number available LODs");
        return;
    }
    // A disabled group is registered on the reserved entry 0, which must stay hidden.
    if (index == 0)
        return;
    // Level 2 becomes mask 4, while mask 0 hands the choice back to the manager. The mask stays
    // through later parameter updates until it is set again or cleared.
    GetLODGroupManager().SetForceLODMask(index, level < 0 ? 0 : 1 << level);
}
