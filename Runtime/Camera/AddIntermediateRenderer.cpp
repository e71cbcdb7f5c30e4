/*
 * Turns the caller's arguments into mesh or sprite draw requests and files them with a camera or
 * with the scene. The short overloads look up local bounds and forward to the full ones, which
 * allocate a renderer, initialise it and pass it to AddIntermediateRenderer. The pointer returned
 * is the queued object itself: the container owns it by then, so the caller must not delete it.
 */
#include "Runtime/Camera/AddIntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"

namespace
{
    // Without a mesh the result is a box of no size at the origin, so the bounds overloads can
    // take the reference without a null check of their own.
    AABB MeshBoundsOrZero(const Mesh* mesh)
    {
        return mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera)
{
    // With a camera the request goes into that camera's own container; a null camera selects the
    // one held by the renderer scene. The renderer pointer is passed on unchecked.
    IntermediateRenderers& container = camera != nullptr ? camera->GetIntermediateRenderers() : Orlim::GetRendererScene().GetIntermediateRenderers();
    container.Add(renderer);
}

IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Orlim::Material> material, int layer,
                                                  int castShadows, bool receiveShadows, int subMeshIndex, Camera* camera)
{
    // The extra bounds argument selects the overload that does the work. The mesh pointer is still
    // passed on when null; just its bounds are replaced.
    return AddMeshIntermediateRenderer(matrix, mesh, MeshBoundsOrZero(mesh), material, layer, castShadows, receiveShadows, subMeshIndex,
                                       camera);
}

IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                                  PPtr<Orlim::Material> material, int layer, int castShadows, bool receiveShadows,
                                                  int subMeshIndex, Camera* camera)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    // Initialise before queueing, so the container is not handed a renderer that still lacks its
    // mesh, bounds or material.
    renderer->Initialize(matrix, mesh, localBounds, material, layer, castShadows, receiveShadows, subMeshIndex);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}

IntermediateRenderer* AddMeshIntermediateRendererWithDistanceSortOrder(const Matrix4x4f& matrix, Mesh* mesh, uint16_t priority,
                                                                       PPtr<Orlim::Material> material, int layer, int castShadows,
                                                                       bool receiveShadows, int subMeshIndex, Camera* camera)
{
    return AddMeshIntermediateRendererWithDistanceSortOrder(matrix, mesh, priority, MeshBoundsOrZero(mesh), material, layer, castShadows,
                                                            receiveShadows, subMeshIndex, camera);
}

IntermediateRenderer* AddMeshIntermediateRendererWithDistanceSortOrder(const Matrix4x4f& matrix, Mesh* mesh, uint16_t priority,
                                                                       const AABB& localBounds, PPtr<Orlim::Material> material, int layer,
                                                                       int castShadows, bool receiveShadows, int subMeshIndex,
                                                                       Camera* camera)
{
    // The priority goes in through the constructor because Initialize takes the same arguments as
    // for a plain mesh request and has no place for it.
    MeshIntermediateRendererWithDistanceSortingOrder* renderer = new MeshIntermediateRendererWithDistanceSortingOrder(priority);
    renderer->Initialize(matrix, mesh, localBounds, material, layer, castShadows, receiveShadows, subMeshIndex);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}

IntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, PPtr<Orlim::Material> material, int layer,
                                                    const ColorRGBA32& color, Camera* camera)
{
    // The box is a local copy, which lives until the full overload below has returned.
    const AABB bounds = sprite != nullptr ? sprite->GetBounds(Vector2f(0.0f, 0.0f)) : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return AddSpriteIntermediateRenderer(matrix, sprite, bounds, material, layer, color, camera);
}

IntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds,
                                                    PPtr<Orlim::Material> material, int layer, const ColorRGBA32& color, Camera* camera)
{
    SpriteIntermediateRenderer* renderer = new SpriteIntermediateRenderer();
    renderer->Initialize(matrix, sprite, localBounds, material, layer, color);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}
