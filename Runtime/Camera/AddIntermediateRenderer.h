#pragma once

// Queues a one-frame draw request: for one camera, or for every camera of the frame
// when the camera is null. The containers own and free the requests.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"

namespace Orlim { class Material; }
class AABB;
class Camera;
class ColorRGBA32;
class IntermediateRenderer;
class Matrix4x4f;
class Mesh;
class Sprite;

// The local bounds are the mesh's own (a zero box without a mesh).
IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Orlim::Material> material, int layer,
                                                  int castShadows, bool receiveShadows, int subMeshIndex, Camera* camera);
IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                                  PPtr<Orlim::Material> material, int layer, int castShadows, bool receiveShadows,
                                                  int subMeshIndex, Camera* camera);
IntermediateRenderer* AddMeshIntermediateRendererWithDistanceSortOrder(const Matrix4x4f& matrix, Mesh* mesh, uint16_t priority,
                                                                       PPtr<Orlim::Material> material, int layer, int castShadows,
                                                                       bool receiveShadows, int subMeshIndex, Camera* camera);
IntermediateRenderer* AddMeshIntermediateRendererWithDistanceSortOrder(const Matrix4x4f& matrix, Mesh* mesh, uint16_t priority,
                                                                       const AABB& localBounds, PPtr<Orlim::Material> material, int layer,
                                                                       int castShadows, bool receiveShadows, int subMeshIndex,
                                                                       Camera* camera);
// The local bounds are the sprite's (a zero box without a sprite).
IntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, PPtr<Orlim::Material> material, int layer,
                                                    const ColorRGBA32& color, Camera* camera);
IntermediateRenderer* AddSpriteIntermediateRenderer(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds,
                                                    PPtr<Orlim::Material> material, int layer, const ColorRGBA32& color, Camera* camera);
// A request the caller made (with ORLIM_NEW under kMemRenderer).
void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera);
