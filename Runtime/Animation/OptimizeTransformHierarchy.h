#pragma once

// Collapsing a character's bone game objects into its Animator and rebuilding them.
// Optimised, the Animator keeps the skeleton pose itself, skinned mesh renderers take
// their matrices from it, and only the exposed transforms (and bones that carry other
// components) remain, directly under the avatar root. Main thread, one call each.

#include <string>
#include <vector>

class Transform;
struct HumanDescription;
namespace Orlim { class GameObject; }
namespace kinetra { namespace skeleton { struct Skeleton; } }

// Without exposed paths (null or count 0) only bones that carry components survive.
void OptimizeTransformHierarchy(Orlim::GameObject& gameObject, const std::string* exposedPaths, unsigned count);
void DeoptimizeTransformHierarchy(Orlim::GameObject& gameObject);

// The transforms below the avatar root that are no skeleton node, without their subtrees.
void GetNonSkeletonTransformsRecursive(const kinetra::skeleton::Skeleton& skeleton, Transform& avatarRoot, Transform& transform,
                                       std::vector<Transform*>& nonSkeleton);
// Moves every skeleton transform below the transform directly under the avatar root.
void FlattenSkeletonTransformHierarchyRecurse(const std::vector<Transform*>& nonSkeleton, Transform& avatarRoot, Transform& transform);
// Destroys the game objects below the game object that nothing keeps: their own
// components, the description's bones, the paths, the renderers' bones when asked.
void RemoveUnnecessaryTransforms(Orlim::GameObject& gameObject, const HumanDescription* description, const std::string* keepPaths, unsigned count,
                                 bool keepSkinnedMeshBones);
