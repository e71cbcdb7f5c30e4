#pragma once

// Builds the rendering assets a data folder may hold beside its textures: cube maps of
// solid faces, volume and sparse textures, compute shaders and variant collections with
// the graphics settings that preload them. Objects are registered, in no file yet; the
// caller adds them to a writer and destroys them.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Color.h"

class Object;
class Cubemap;
class Shader;
class ShaderVariantCollection;

// Six faces of size x size, each one colour, in face order +X, -X, +Y, -Y, +Z, -Z.
Cubemap* CreateSolidCubemap(int size, const ColorRGBA32 (&faceColors)[6], bool mipMap);
// A collection listing the shader with each keyword set (names split by spaces) for one pass type.
ShaderVariantCollection* CreateVariantCollection(Shader& shader, int passType, const std::vector<const char*>& keywordSets);
// One of each: cube map, volume texture, sparse texture, compute shader, a shader with a
// variant collection, and graphics settings preloading it. Every reference stays inside the list.
std::vector<Object*> CreateRenderingAssetSamples();
