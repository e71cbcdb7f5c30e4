#pragma once

// Bone and node lookups shared by the human's solver files.

#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace human
{
inline int32_t Node(const Human* human, int32_t bone) { return human->m_HumanBoneIndex[bone]; }
inline bool Mapped(const Human* human, int32_t bone) { return human->m_HumanBoneIndex[bone] >= 0; }
inline int32_t Parent(const skeleton::Skeleton* skeleton, int32_t node) { return skeleton->m_Node[uint32_t(node)].m_ParentId; }
}
}
