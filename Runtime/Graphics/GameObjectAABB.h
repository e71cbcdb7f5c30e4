#pragma once

// The bounds of a game object, taken from its renderer. A renderer whose box has zero
// extent on all three axes counts as having no bounds.

class AABB;
class Vector3f;
namespace Orlim { class GameObject; }

// False, and the zero box, without a renderer or with empty bounds.
bool CalculateWorldAABB(Orlim::GameObject& gameObject, AABB* result);
AABB CalculateWorldAABB(Orlim::GameObject& gameObject);
// The renderer's bounds in the space of the game object's own transform.
bool CalculateLocalAABB(Orlim::GameObject& gameObject, AABB* result);
// The eight world corners in AABB corner order; false without a renderer (nothing written)
// or when the bounds are empty (the corners are still written).
bool CalculateAABBCornerVertices(Orlim::GameObject& gameObject, Vector3f* corners);
