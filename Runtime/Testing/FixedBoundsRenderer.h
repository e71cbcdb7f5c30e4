#pragma once

// A renderer of a fixed box in its own space, for components that size themselves from
// their game object's bounds. One file of each test program implements and registers it:
//     ORLIM_IMPLEMENT_OBJECT_CLASS(FixedBoundsRenderer, false)
//     RegisterInitializeClassCallback(FixedBoundsRenderer::kClassID, &FixedBoundsRenderer::RegisterClass, nullptr, nullptr, nullptr);
// before the object model starts.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"

class FixedBoundsRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(FixedBoundsRenderer, Renderer, 7)
public:
    FixedBoundsRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_LocalAABB = localBox; }
    AABB localBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    // Adds one of the given box to the game object.
    static FixedBoundsRenderer& AddTo(Orlim::GameObject& gameObject, const AABB& box)
    {
        FixedBoundsRenderer* renderer = static_cast<FixedBoundsRenderer*>(Object::Produce(kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        renderer->localBox = box;
        gameObject.AddComponentInternal(renderer);
        renderer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *renderer;
    }
};
