// Transform figures over a hierarchy of 10^4 game objects, 10 levels deep: setting
// the local position of every transform, then reading every world position, through
// the quaternion walk and through the cached world matrix.
#include <chrono>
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

int main()
{
    RuntimeInitialize();
    StartObjectModel();

    // 1000 transforms per level; each one below a random transform of the level above.
    const int kLevels = 10;
    const int kPerLevel = 1000;
    const int kCount = kLevels * kPerLevel;
    const int kRounds = 20;
    std::mt19937 random(12345);
    std::vector<Transform*> transforms;
    transforms.reserve(kCount);
    for (int level = 0; level < kLevels; ++level)
        for (int i = 0; i < kPerLevel; ++i)
        {
            Transform* parent = level == 0 ? nullptr : transforms[(level - 1) * kPerLevel + random() % kPerLevel];
            transforms.push_back(MakeTransform(parent));
        }

    double setNs = 0.0, walkNs = 0.0, matrixNs = 0.0;
    float checksum = 0.0f;
    for (int round = 0; round < kRounds; ++round)
    {
        const float offset = static_cast<float>(round + 1);
        Clock::time_point start = Clock::now();
        for (Transform* transform : transforms)
            transform->SetLocalPosition(Vector3f(offset, 0.5f, -offset));
        Clock::time_point set = Clock::now();
        for (Transform* transform : transforms)
            checksum += transform->GetPosition().x;
        Clock::time_point walked = Clock::now();
        // The deepest level last: its parents' caches are filled by then.
        for (Transform* transform : transforms)
            checksum += transform->GetLocalToWorldMatrix().GetPosition().x;
        Clock::time_point composed = Clock::now();
        setNs += NanosecondsPer(start, set, kCount);
        walkNs += NanosecondsPer(set, walked, kCount);
        matrixNs += NanosecondsPer(walked, composed, kCount);
    }

    printf("hierarchy: %d transforms, %d levels, %d rounds\n", kCount, kLevels, kRounds);
    printf("set local position: %.1f ns per transform\n", setNs / kRounds);
    printf("read world position (walk to the root): %.1f ns per transform\n", walkNs / kRounds);
    printf("read world position (cached world matrix): %.1f ns per transform\n", matrixNs / kRounds);
    printf("set and read: %.1f ns per transform (walk), %.1f ns per transform (matrix)\n", (setNs + walkNs) / kRounds, (setNs + matrixNs) / kRounds);
    printf("checksum %.1f\n", checksum);

    for (size_t i = transforms.size(); i-- > 0;)
    {
        Transform* transform = transforms[i];
        GameObject* gameObject = transform->GetGameObjectPtr();
        transform->RemoveFromParent(false);
        GameObject::RemoveComponentFromGameObjectInternal(*transform);
        DestroySingleObject(transform);
        DestroySingleObject(gameObject);
    }
    Object::CleanupAllClasses();
    RuntimeCleanup();
    return 0;
}
