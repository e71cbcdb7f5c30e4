// Object model figures: creating and destroying game objects with a component,
// and looking objects up by instance ID through the ID map.
#include <chrono>
#include <cstdio>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player.h"
#include "Benchmarks/BenchmarkSupport.h"

using Orlim::Component;
using Orlim::GameObject;

typedef BenchmarkClock Clock;

namespace
{
struct Figures
{
    double createNs = 0, destroyNs = 0, lookupNs = 0, derefNs = 0;
    bool allFound = true;
};

Figures Measure(int gameObjectCount)
{
    const int kLookups = 1000000;
    std::vector<GameObject*> gameObjects(static_cast<size_t>(gameObjectCount));

    Clock::time_point start = Clock::now();
    for (int i = 0; i < gameObjectCount; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        gameObject->SetName("Benchmark");
        Component* component = static_cast<Component*>(Object::Produce(Component::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(component);
        gameObjects[size_t(i)] = gameObject;
    }
    Clock::time_point created = Clock::now();

    // A stride prime to every count visits the objects out of creation order.
    std::vector<int> ids(static_cast<size_t>(gameObjectCount));
    for (int i = 0; i < gameObjectCount; ++i)
        ids[size_t(i)] = gameObjects[size_t((int64_t(i) * 7919) % gameObjectCount)]->GetInstanceID();
    Clock::time_point lookupStart = Clock::now();
    size_t found = 0;
    for (int i = 0; i < kLookups; ++i)
        found += Object::IDToPointer(ids[size_t(i % gameObjectCount)]) != nullptr;
    Clock::time_point lookupEnd = Clock::now();
    size_t derefFound = 0;
    for (int i = 0; i < kLookups; ++i)
        derefFound += static_cast<GameObject*>(PPtr<GameObject>(ids[size_t(i % gameObjectCount)])) != nullptr;
    Clock::time_point derefEnd = Clock::now();

    Clock::time_point destroyStart = Clock::now();
    for (GameObject* gameObject : gameObjects)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(0);
        GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
        DestroySingleObject(gameObject);
    }
    Clock::time_point destroyed = Clock::now();

    Figures figures;
    figures.createNs = NanosecondsPer(start, created, gameObjectCount);
    figures.destroyNs = NanosecondsPer(destroyStart, destroyed, gameObjectCount);
    figures.lookupNs = NanosecondsPer(lookupStart, lookupEnd, kLookups);
    figures.derefNs = NanosecondsPer(lookupEnd, derefEnd, kLookups);
    figures.allFound = found == size_t(kLookups) && derefFound == size_t(kLookups);
    return figures;
}
}

// With a count, that many game objects; without, 10^3, 10^4 and 10^5 in one run, so that a
// cost growing faster than the object count shows as a rising figure per object.
int main(int argc, char** argv)
{
    RuntimeInitialize();
    StartObjectModel();

    const std::vector<int> counts = BenchmarkCounts(argc, argv);
    bool allFound = true;
    for (int count : counts)
    {
        const Figures figures = Measure(count);
        allFound = allFound && figures.allFound;
        printf("%d game objects with one component each\n", count);
        printf("  create:                     %7.1f ns per game object\n", figures.createNs);
        printf("  destroy:                    %7.1f ns per game object\n", figures.destroyNs);
        printf("  look up by instance ID:     %7.1f ns per lookup (10^6 lookups)\n", figures.lookupNs);
        printf("  dereference PPtr:           %7.1f ns per dereference (10^6)\n", figures.derefNs);
    }

    Object::CleanupAllClasses();
    RuntimeCleanup();
    return allFound ? 0 : 1;
}
