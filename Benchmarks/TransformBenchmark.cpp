// Transform figures over hierarchies of 10^3 to 10^5 game objects, 10 levels deep: setting
// the local position of every transform, then reading every world position, through
// the quaternion walk and through the cached world matrix.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>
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
        double walkNs = 0.0;
        double matrixNs = 0.0;
        float checksum = 0.0f;
    };

    // kLevels levels of perLevel transforms; each one below a random transform of the level above.
    Figures MeasureHierarchy(int perLevel)
    {
        const int kLevels = 10;
        const int count = kLevels * perLevel;
        const int kRounds = 20;
        std::mt19937 random(12345);
        std::vector<Transform*> transforms;
        transforms.reserve(count);
        for (int level = 0; level < kLevels; ++level)
            for (int i = 0; i < perLevel; ++i)
            {
                Transform* parent = level == 0 ? nullptr : transforms[(level - 1) * perLevel + random() % perLevel];
                transforms.push_back(MakeTransform(parent));
            }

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

    const std::vector<int> counts = BenchmarkCounts(argc, argv, 10);
    for (int count : counts)
    {
        const Figures figures = MeasureHierarchy(count / 10);
        printf("hierarchy: %d transforms, 10 levels, 20 rounds\n", count);
        printf("  set local position: %.1f ns per transform\n", figures.setNs);
        printf("  read world position (walk to the root): %.1f ns per transform\n", figures.walkNs);
        printf("  read world position (cached world matrix): %.1f ns per transform\n", figures.matrixNs);
        printf("  checksum %.1f\n", figures.checksum);
    }
    Object::CleanupAllClasses();
    RuntimeCleanup();
    return 0;
}
