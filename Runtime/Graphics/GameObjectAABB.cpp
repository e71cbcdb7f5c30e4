/*
 * Reads a game object's bounds from its renderer and delivers them as a world box, a box in the
 * object's own space, or eight world corners. Each query finds the renderer first and reports
 * empty bounds as failure.
 */
#include "Runtime/Graphics/GameObjectAABB.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // The cast relies on the query by Renderer's class ID returning a Renderer or null.
    Renderer* FindRenderer(Orlim::GameObject& gameObject)
    {
        return static_cast<Renderer*>(gameObject.QueryComponentImplementation(Renderer::GetClassIDStatic()));
    }

    // Exact comparison on all three axes, so a flat box with extent (1, 0, 1) is not empty.
    bool IsEmpty(const AABB& box) { return box.GetExtent() == Vector3f(0.0f, 0.0f, 0.0f); }
}

bool CalculateWorldAABB(Orlim::GameObject& gameObject, AABB* result)
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr || IsEmpty(renderer->GetWorldAABB()))
    {
        *result = AABB::zero;
        return false;
    }
    *result = renderer->GetWorldAABB();
    return true;
}

AABB CalculateWorldAABB(Orlim::GameObject& gameObject)
{
    AABB box;
    // The result can be ignored, since a failed call stores the zero box.
    CalculateWorldAABB(gameObject, &box);
    return box;
}

bool CalculateLocalAABB(Orlim::GameObject& gameObject, AABB* result)
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr || IsEmpty(renderer->GetLocalAABB()))
    {
        *result = AABB::zero;
        return false;
    }
    Transform* transform = static_cast<Transform*>(gameObject.QueryComponentTransform());
    Matrix4x4f toLocal;
    if (transform != nullptr)
    {
        const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
        // Goes from renderer space to world space and then into the transform's space; when both
        // share one matrix the two cancel out. Without a transform the box ends up in world space.
        MultiplyMatrices4x4REF(&worldToLocal, &renderer->GetWorldMatrix(), &toLocal);
    }
    else
        toLocal = renderer->GetWorldMatrix();
    TransformAABB(renderer->GetLocalAABB(), toLocal, *result);
    return true;
}

// The caller provides room for eight vectors.
bool CalculateAABBCornerVertices(Orlim::GameObject& gameObject, Vector3f* corners)
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    // A skinned renderer's local box follows its bones, so its world box is the one to trust.
    if (renderer->GetRendererType() == kRendererSkinnedMesh)
    {
        const AABB& world = renderer->GetWorldAABB();
        world.CalculateVertices(corners);
        return !IsEmpty(world);
    }
    // Transforming the local corners keeps the box oriented with the object, where a world box
    // would be axis-aligned and often larger.
    const AABB& local = renderer->GetLocalAABB();
    local.CalculateVertices(corners);
    const Matrix4x4f toWorld = renderer->GetLocalToWorldMatrix();
    for (int i = 0; i < 8; ++i)
        corners[i] = toWorld.MultiplyPoint3(corners[i]);
    return !IsEmpty(local);
}
