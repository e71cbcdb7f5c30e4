#pragma once

// Finds, below an animated game object, the transform whose subtree best matches an
// avatar skeleton, comparing path hashes that are extended child by child.

#include <cstdint>
#include <vector>
#include "Runtime/kinetra/generic/crc32.h"

class Transform;
namespace kinetra { namespace skeleton { struct Skeleton; } }

// The child (tried from start, wrapping) whose path extended from the parent's running
// hash has the id; its running hash goes to childHash. Null when none has.
Transform* FindChildWithID(Transform& transform, const kinetra::crc32& parentHash, uint32_t id, kinetra::crc32& childHash, int start);
// How many skeleton nodes below node matched transforms below the transform.
int HiearchyMatches(Transform& transform, const kinetra::skeleton::Skeleton& skeleton, int32_t node, const kinetra::crc32& parentHash);
// Direct children whose name ids appear among the first nameIDCount node name ids.
int HiearchyMatchesOpt(Transform& transform, const kinetra::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount);
// The transform, then its descendants depth first, parents before children.
void BuildTransformList(Transform& transform, std::vector<Transform*>& list);
// The best-scoring candidate (the first of equal scores), null when nothing matches.
Transform* FindAvatarRoot(const kinetra::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& transform,
                          bool hasTransformHierarchy);
