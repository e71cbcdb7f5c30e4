#pragma once

// The meshes the deferred paths draw a light's reach with: a coarse and a fine sphere
// that enclose the unit sphere, and a pyramid with its apex at the origin whose base
// at z = 1 encloses the square from -1 to 1.

#include <vector>

class BuiltinResourcesWriter;
class Mesh;
class Object;

enum LightVolumeShape { kLightVolumeIcosahedron, kLightVolumeIcosphere, kLightVolumePyramid };

void FillLightVolumeMesh(Mesh& mesh, LightVolumeShape shape);

// Adds "icosahedron.fbx", "icosphere.fbx" and "pyramid.fbx"; the meshes go into made.
bool AddBuiltinLightVolumes(BuiltinResourcesWriter& writer, std::vector<Object*>& made);
