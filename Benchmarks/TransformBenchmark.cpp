// Transform figures over hierarchies of 10^3 to 10^5 game objects, 10 levels deep: setting
// the local position of every transform, then reading every world position, through
// the quaternion walk and through the cached world matrix. The floor beside them is the
// same hierarchy as plain arrays in creation order, with the same arithmetic and no
// change notification: what the work costs when the nodes lie together in memory. A
// second floor for the set adds the notification's walk over the same arrays (every
// transform of the subtree has its flags written, children in sibling order): how much
// of the set's growth is the subtrees' nodes leaving the caches, whatever holds them.
// A third floor walks to the root over nodes of a transform's size, the same values at
// the same offset as in the transform, on large pages as the engine's heap is: how much
// of the walk's growth is the size of what each ancestor's values lie in.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>
#include <sys/mman.h>
#include <benchmark/benchmark.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/Player.h"
#include "Benchmarks/BenchmarkSupport.h"

using Orlim::GameObject;

namespace
{
    typedef BenchmarkClock Clock;

    Transform* MakeTransform(Transform* parent)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        gameObject->SetName("Node");
        Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.01f, 0.02f, 0.03f)));
        transform->SetLocalScale(Vector3f(1.0f, 1.01f, 0.99f));
        if (parent != nullptr)
            transform->SetParent(parent);
        gameObject->Activate();
        return transform;
    }
}

namespace
{
    struct Figures
    {
        double setNs = 0.0;
        double setWalkNs = 0.0;
        double walkNs = 0.0;
        double matrixNs = 0.0;
        double paddedWalkNs = 0.0;
        float checksum = 0.0f;
        float walkChecksum = 0.0f;
        float paddedChecksum = 0.0f;
    };

    const int kLevels = 10;
    const int kRounds = 20;

    // Each transform's parent index (-1 for a root): kLevels levels of perLevel transforms,
    // each one below a random transform of the level above.
    std::vector<int> MakeParents(int perLevel)
    {
        std::mt19937 random(12345);
        std::vector<int> parents;
        parents.reserve(size_t(kLevels * perLevel));
        for (int level = 0; level < kLevels; ++level)
            for (int i = 0; i < perLevel; ++i)
                parents.push_back(level == 0 ? -1 : (level - 1) * perLevel + int(random() % unsigned(perLevel)));
        return parents;
    }

    struct FloorNode
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        int parent;
    };

    // A floor node where a transform keeps the same values: rotation first, at the offset
    // of the transform's, in a record of the transform's size.
    struct PaddedFloorNode
    {
        char head[48];
        Quaternionf rotation;
        Vector3f position;
        Vector3f scale;
        int parent;
        char tail[sizeof(Transform) - 48 - sizeof(Quaternionf) - 2 * sizeof(Vector3f) - sizeof(int)];
    };
    static_assert(sizeof(PaddedFloorNode) == sizeof(Transform), "a padded floor node is a transform's size");

    template<class Node>
    Vector3f FloorWorldPosition(const Node* nodes, const Node& node)
    {
        Vector3f position = node.position;
        for (int a = node.parent; a >= 0; a = nodes[a].parent)
            position = RotateVectorByQuat(nodes[a].rotation, Scale(nodes[a].scale, position)) + nodes[a].position;
        return position;
    }

    // The padded nodes lie on large pages, as the engine's heap puts its pools: the floor
    // differs from the transforms by how they read their values, not by address translation.
    struct LargePageNodes
    {
        explicit LargePageNodes(size_t count)
        {
            const size_t kLargePage = size_t(2) << 20;
            const size_t bytes = (count * sizeof(PaddedFloorNode) + kLargePage - 1) / kLargePage * kLargePage;
            void* memory = nullptr;
            RequireWork(posix_memalign(&memory, kLargePage, bytes) == 0, "%zu bytes for the padded floor", bytes);
            madvise(memory, bytes, MADV_HUGEPAGE);
            nodes = new (memory) PaddedFloorNode[count]();
            end = nodes + count;
        }
        ~LargePageNodes() { free(nodes); }
        LargePageNodes(const LargePageNodes&) = delete;
        LargePageNodes& operator=(const LargePageNodes&) = delete;
        PaddedFloorNode* nodes = nullptr;
        PaddedFloorNode* end = nullptr;
    };

    // The notification's part of a transform: its flags and its children, which lie in
    // one array in sibling order (the children of node i are firstChild[i] up to
    // firstChild[i + 1]).
    struct FloorFlags
    {
        bool cacheValid;
        bool hasChanged;
        uint8_t pendingMask;
    };

    struct FloorTree
    {
        std::vector<FloorFlags> flags;
        std::vector<int> firstChild;
        std::vector<int> children;
    };

    FloorTree MakeFloorTree(const std::vector<int>& parents)
    {
        FloorTree tree;
        const size_t count = parents.size();
        tree.flags.assign(count, FloorFlags{ true, false, 0 });
        tree.firstChild.assign(count + 1, 0);
        for (int parent : parents)
            if (parent >= 0)
                ++tree.firstChild[size_t(parent) + 1];
        for (size_t i = 0; i < count; ++i)
            tree.firstChild[i + 1] += tree.firstChild[i];
        tree.children.resize(size_t(tree.firstChild[count]));
        std::vector<int> filled(tree.firstChild.begin(), tree.firstChild.end() - 1);
        // Children are appended as they are made, so sibling order is creation order.
        for (size_t i = 0; i < count; ++i)
            if (parents[i] >= 0)
                tree.children[size_t(filled[size_t(parents[i])]++)] = int(i);
        return tree;
    }

    void FloorNotify(FloorTree& tree, int node, std::vector<int>& stack)
    {
        stack.clear();
        stack.push_back(node);
        while (!stack.empty())
        {
            const int at = stack.back();
            stack.pop_back();
            FloorFlags& flags = tree.flags[size_t(at)];
            flags.pendingMask = 0;
            flags.cacheValid = false;
            flags.hasChanged = true;
            // Pushed last to first, so the first child's subtree is walked first.
            for (int c = tree.firstChild[size_t(at) + 1]; c-- > tree.firstChild[size_t(at)];)
                stack.push_back(tree.children[size_t(c)]);
        }
    }

    Figures MeasureFloor(const std::vector<int>& parents)
    {
        const int count = int(parents.size());
        std::vector<FloorNode> nodes(parents.size());
        for (int i = 0; i < count; ++i)
            nodes[size_t(i)] = { Vector3f::zero, EulerToQuaternion(Vector3f(0.01f, 0.02f, 0.03f)), Vector3f(1.0f, 1.01f, 0.99f), parents[size_t(i)] };
        std::vector<Matrix4x4f> worlds(parents.size());
        LargePageNodes padded(parents.size());
        for (int i = 0; i < count; ++i)
        {
            padded.nodes[i].rotation = nodes[size_t(i)].rotation;
            padded.nodes[i].scale = nodes[size_t(i)].scale;
            padded.nodes[i].parent = parents[size_t(i)];
        }
        FloorTree tree = MakeFloorTree(parents);
        std::vector<int> stack;
        stack.reserve(parents.size());

        Figures figures;
        for (int round = 0; round < kRounds; ++round)
        {
            const float offset = static_cast<float>(round + 1);
            Clock::time_point start = Clock::now();
            for (FloorNode& node : nodes)
                node.position = Vector3f(offset, 0.5f, -offset);
            benchmark::ClobberMemory();
            Clock::time_point set = Clock::now();
            // The same values again, each followed by its subtree's notification walk.
            for (int i = 0; i < count; ++i)
            {
                nodes[size_t(i)].position = Vector3f(offset, 0.5f, -offset);
                FloorNotify(tree, i, stack);
            }
            benchmark::ClobberMemory();
            Clock::time_point setWalked = Clock::now();
            for (const FloorNode& node : nodes)
            {
                const float x = FloorWorldPosition(nodes.data(), node).x;
                figures.checksum += x;
                figures.walkChecksum += x;
            }
            Clock::time_point walked = Clock::now();
            // Parents come before their children, so each matrix is one product.
            for (int i = 0; i < count; ++i)
            {
                const FloorNode& node = nodes[size_t(i)];
                Matrix4x4f local;
                local.SetTRS(node.position, node.rotation, node.scale);
                worlds[size_t(i)] = node.parent < 0 ? local : worlds[size_t(node.parent)] * local;
                figures.checksum += worlds[size_t(i)].GetPosition().x;
            }
            Clock::time_point composed = Clock::now();
            for (PaddedFloorNode* node = padded.nodes; node != padded.end; ++node)
                node->position = Vector3f(offset, 0.5f, -offset);
            Clock::time_point paddedStart = Clock::now();
            for (const PaddedFloorNode* node = padded.nodes; node != padded.end; ++node)
                figures.paddedChecksum += FloorWorldPosition(padded.nodes, *node).x;
            Clock::time_point paddedWalked = Clock::now();
            figures.paddedWalkNs += NanosecondsPer(paddedStart, paddedWalked, count) / kRounds;
            figures.setNs += NanosecondsPer(start, set, count) / kRounds;
            figures.setWalkNs += NanosecondsPer(set, setWalked, count) / kRounds;
            figures.walkNs += NanosecondsPer(setWalked, walked, count) / kRounds;
            figures.matrixNs += NanosecondsPer(walked, composed, count) / kRounds;
        }
        return figures;
    }

    Figures MeasureHierarchy(const std::vector<int>& parents)
    {
        const int count = int(parents.size());
        std::vector<Transform*> transforms;
        transforms.reserve(parents.size());
        for (int parent : parents)
            transforms.push_back(MakeTransform(parent < 0 ? nullptr : transforms[size_t(parent)]));

        Figures figures;
        for (int round = 0; round < kRounds; ++round)
        {
            const float offset = static_cast<float>(round + 1);
            Clock::time_point start = Clock::now();
            for (Transform* transform : transforms)
                transform->SetLocalPosition(Vector3f(offset, 0.5f, -offset));
            Clock::time_point set = Clock::now();
            for (Transform* transform : transforms)
                figures.checksum += transform->GetPosition().x;
            Clock::time_point walked = Clock::now();
            // The deepest level last: its parents' caches are filled by then.
            for (Transform* transform : transforms)
                figures.checksum += transform->GetLocalToWorldMatrix().GetPosition().x;
            Clock::time_point composed = Clock::now();
            figures.setNs += NanosecondsPer(start, set, count) / kRounds;
            figures.walkNs += NanosecondsPer(set, walked, count) / kRounds;
            figures.matrixNs += NanosecondsPer(walked, composed, count) / kRounds;
        }

        for (size_t i = transforms.size(); i-- > 0;)
        {
            Transform* transform = transforms[i];
            GameObject* gameObject = transform->GetGameObjectPtr();
            transform->RemoveFromParent(false);
            GameObject::RemoveComponentFromGameObjectInternal(*transform);
            DestroySingleObject(transform);
            DestroySingleObject(gameObject);
        }
        return figures;
    }
}

// With a count, that many transforms; without, 10^3, 10^4 and 10^5 in one run, so that a cost
// per transform that grows with the hierarchy shows.
int main(int argc, char** argv)
{
    RuntimeInitialize();
    StartObjectModel();

    const std::vector<int> counts = BenchmarkCounts(argc, argv, kLevels);
    for (int count : counts)
    {
        const std::vector<int> parents = MakeParents(count / kLevels);
        const Figures figures = MeasureHierarchy(parents);
        const Figures floor = MeasureFloor(parents);
        printf("hierarchy: %d transforms, %d levels, %d rounds (floor: plain arrays, no notification)\n", int(parents.size()), kLevels, kRounds);
        printf("  set local position:                        %8.1f ns per transform, floor %6.1f, time ratio %6.1f\n", figures.setNs, floor.setNs, figures.setNs / floor.setNs);
        printf("    floor with the notification's walk:                          %6.1f, time ratio %6.1f\n", floor.setWalkNs, figures.setNs / floor.setWalkNs);
        printf("  read world position (walk to the root):    %8.1f ns per transform, floor %6.1f, time ratio %6.1f\n", figures.walkNs, floor.walkNs, figures.walkNs / floor.walkNs);
        printf("    floor over nodes of a transform's size (%d bytes):           %6.1f, time ratio %6.1f\n", int(sizeof(Transform)), floor.paddedWalkNs, figures.walkNs / floor.paddedWalkNs);
        printf("  read world position (cached world matrix): %8.1f ns per transform, floor %6.1f, time ratio %6.1f\n", figures.matrixNs, floor.matrixNs, figures.matrixNs / floor.matrixNs);
        printf("  checksums %.1f, floor %.1f\n", figures.checksum, floor.checksum);
        // Both read the same world positions of the same hierarchy, summed in the same order.
        RequireWork(figures.checksum != 0.0f && std::fabs(figures.checksum - floor.checksum) <= 1e-4f * std::fabs(floor.checksum),
                    "%d transforms: the world positions sum to %.1f, the floor's to %.1f", int(parents.size()), figures.checksum, floor.checksum);
        RequireWork(floor.paddedChecksum == floor.walkChecksum, "%d transforms: the walk over nodes of a transform's size sums to %.1f, the floor's to %.1f",
                    int(parents.size()), floor.paddedChecksum, floor.walkChecksum);
    }
    Object::CleanupAllClasses();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
