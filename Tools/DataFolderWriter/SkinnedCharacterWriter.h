#pragma once

// Skins a character of bone game objects: one box per bone, each vertex bound wholly to
// its box's bone, bind poses from the bones' rest pose, and the bone and root-bone path
// hashes an optimised Animator binds by (paths below the avatar root).
//
//     SkinnedMeshRenderer& body = AddSkinnedCharacter(avatarRoot, bones, hips, 0.05f, sizes);
//
// The renderer stands on a new child "Body" of the avatar root at its origin; the mesh
// is registered and in no file.

#include <vector>

class Mesh;
class SkinnedMeshRenderer;
class Transform;

// Box i is centred on bone i's rest position with half size halfSizes[i] (or the
// default where the list is shorter); vertices are in the space of meshSpace.
Mesh* CreateSkinnedCharacterMesh(const Transform& avatarRoot, const std::vector<Transform*>& bones, const Transform* rootBone,
                                 const Transform& meshSpace, float defaultHalfSize, const std::vector<float>& halfSizes);

SkinnedMeshRenderer& AddSkinnedCharacter(Transform& avatarRoot, const std::vector<Transform*>& bones, Transform* rootBone, float defaultHalfSize,
                                         const std::vector<float>& halfSizes);
