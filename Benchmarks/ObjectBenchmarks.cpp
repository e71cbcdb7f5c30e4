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

int main()
{
    RuntimeInitialize();
    StartObjectModel();

    const int kGameObjects = 100000;
    const int kLookups = 1000000;
    std::vector<GameObject*> gameObjects(kGameObjects);

    Clock::time_point start = Clock::now();
    for (int i = 0; i < kGameObjects; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        gameObject->SetName("Benchmark");
        Component* component = static_cast<Component*>(Object::Produce(Component::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(component);
        gameObjects[i] = gameObject;
    }
    Clock::time_point created = Clock::now();

    std::vector<int> ids(kGameObjects);
    for (int i = 0; i < kGameObjects; ++i)
        ids[i] = gameObjects[(i * 7919) % kGameObjects]->GetInstanceID();
    Clock::time_point lookupStart = Clock::now();
    size_t found = 0;
    for (int i = 0; i < kLookups; ++i)
        found += Object::IDToPointer(ids[i % kGameObjects]) != nullptr;
    Clock::time_point lookupEnd = Clock::now();
    size_t derefFound = 0;
    for (int i = 0; i < kLookups; ++i)
        derefFound += static_cast<GameObject*>(PPtr<GameObject>(ids[i % kGameObjects])) != nullptr;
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

    printf("create game object with one component: %.1f ns per game object (%d)\n", NanosecondsPer(start, created, kGameObjects), kGameObjects);
    printf("destroy game object with one component: %.1f ns per game object (%d)\n", NanosecondsPer(destroyStart, destroyed, kGameObjects), kGameObjects);
    printf("look up object by instance ID: %.1f ns per lookup (%d lookups, %zu found)\n", NanosecondsPer(lookupStart, lookupEnd, kLookups), kLookups, found);
    printf("dereference PPtr to live object: %.1f ns per dereference (%d, %zu found)\n", NanosecondsPer(lookupEnd, derefEnd, kLookups), kLookups, derefFound);

    Object::CleanupAllClasses();
    RuntimeCleanup();
    return found == size_t(kLookups) && derefFound == size_t(kLookups) ? 0 : 1;
}
