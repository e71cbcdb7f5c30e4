#pragma once

// Ready-to-use game objects of the six basic shapes: a built-in mesh, a collider that
// fits it and a mesh renderer with the default diffuse material.

namespace Orlim { class GameObject; }

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// Named after its shape; null for a kind outside 0 to 5.
Orlim::GameObject* CreatePrimitive(int type);
Orlim::GameObject* CreatePrimitive(const char* name, int type);
