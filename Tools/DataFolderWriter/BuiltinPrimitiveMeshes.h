#pragma once

// The meshes of the primitive game objects: a unit cube, a sphere of diameter 1, a
// capsule and a cylinder of height 2 and diameter 1 along y, a 10 by 10 plane facing
// up and a unit quad facing -z; each with normals and one set of coordinates.

#include <vector>

class BuiltinResourcesWriter;
class Mesh;
class Object;

enum PrimitiveMeshShape
{
    kPrimitiveMeshSphere,
    kPrimitiveMeshCapsule,
    kPrimitiveMeshCylinder,
    kPrimitiveMeshCube,
    kPrimitiveMeshPlane,
    kPrimitiveMeshQuad,
};

void FillPrimitiveMesh(Mesh& mesh, PrimitiveMeshShape shape);

// Adds "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx", "Cube.fbx",
// "New-Plane.fbx" and "Quad.fbx"; the meshes go into made.
bool AddBuiltinPrimitiveMeshes(BuiltinResourcesWriter& writer, std::vector<Object*>& made);
