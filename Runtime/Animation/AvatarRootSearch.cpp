/*
 * Scores the transforms of a hierarchy against a skeleton and returns the one that fits best.
 * FindAvatarRoot flattens the hierarchy with BuildTransformList and scores the candidates in that
 * order. The score comes either from path hashes, descending level by level through
 * HiearchyMatches and FindChildWithID, or from the names of direct children alone.
 */
#include "Runtime/Animation/AvatarRootSearch.h"

#include "Runtime/Graphics/Transform.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

Transform* FindChildWithID(Transform& transform, const kinetra::crc32& parentHash, uint32_t id, kinetra::crc32& childHash, int start)
{
    const int count = transform.GetChildrenCount();
    for (int i = 0; i < count; ++i)
    {
        // With three children and start 2 the order is 2, 0, 1; the remainder also brings a start
        // beyond the count back into range.
        Transform& child = transform.GetChild((start + i) % count);
        const kinetra::crc32 hash = AppendPathToHash(parentHash, child.GetName());
        if (hash.checksum() == id)
        {
            childHash = hash;
            return &child;
        }
    }
    return nullptr;
}

int HiearchyMatches(Transform& transform, const kinetra::skeleton::Skeleton& skeleton, int32_t node, const kinetra::crc32& parentHash)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return 0;
    int matches = 0;
    int start = 0;
    // Starting at node relies on children being stored after their parent in the skeleton.
    for (uint32_t n = uint32_t(node); n < skeleton.m_Count; ++n)
    {
        if (skeleton.m_Node[n].m_ParentId != node)
            continue;
        kinetra::crc32 childHash;
        // Each search starts at the child after the matches made so far at this level.
        Transform* child = FindChildWithID(transform, parentHash, skeleton.m_ID[n], childHash, start);
        if (child == nullptr)
            continue;
        // A node that finds no transform is skipped with everything below it, since only matches
        // are descended into.
        matches += 1 + HiearchyMatches(*child, skeleton, int32_t(n), childHash);
        ++start;
    }
    return matches;
}

int HiearchyMatchesOpt(Transform& transform, const kinetra::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount)
{
    // A stored name id array of another length than the skeleton is read no further than either.
    const uint32_t nodes = nameIDCount < skeleton.m_Count ? nameIDCount : skeleton.m_Count;
    int matches = 0;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const uint32_t id = kinetra::ComputeCRC32(transform.GetChild(c).GetName());
        // A name shared by several nodes counts once for each of them.
        for (uint32_t n = 0; n < nodes; ++n)
            matches += nameIDs[n] == id ? 1 : 0;
    }
    return matches;
}

void BuildTransformList(Transform& transform, std::vector<Transform*>& list)
{
    list.push_back(&transform);
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        BuildTransformList(transform.GetChild(c), list);
}

Transform* FindAvatarRoot(const kinetra::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& transform,
                          bool hasTransformHierarchy)
{
    std::vector<Transform*> candidates;
    candidates.reserve(size_t(skeleton.m_Count) * 2);
    BuildTransformList(transform, candidates);
    Transform* best = nullptr;
    int bestScore = 0;
    // With ten candidates and a best score of 6, the search stops after index 3, when six are
    // left.
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // The running hash starts empty, so a candidate's own name is not part of the compared
        // paths.
        const int score = hasTransformHierarchy ? HiearchyMatches(*candidates[i], skeleton, 0, kinetra::crc32())
                                                : HiearchyMatchesOpt(*candidates[i], skeleton, nameIDs, nameIDCount);
        if (score > bestScore)
        {
            best = candidates[i];
            bestScore = score;
        }
        // No candidate left could score more than there are candidates left.
        if (size_t(bestScore) >= candidates.size() - i - 1)
            break;
    }
    return best;
}
