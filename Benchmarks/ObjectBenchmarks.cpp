// Object model figures: creating and destroying game objects with a component,
// and looking objects up by instance ID through the ID map. Anchors in the same run:
// the lookups against sparsehash's dense_hash_map filled with the same IDs (library:
// the ID map is one); creation and destruction against a floor of two malloc'd blocks
// of the engine's sizes entered in and erased from such a map. The anchor's maps hash as
// the ID map does, so the figures differ by what the engine adds around the table. A
// floor for the look-ups reads, for the same IDs in the same order, the one bucket where
// each search starts, in a plain array of the ID map's size at that moment: what any
// look-up in a table of that size pays once its buckets no longer fit in the caches.
// The library is also measured holding every entry the ID map holds (game objects and
// their components): a table of the same size doing the same work.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <benchmark/benchmark.h>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Misc/Player.h"
#include "Benchmarks/BenchmarkSupport.h"

using Orlim::Component;
using Orlim::GameObject;

typedef BenchmarkClock Clock;

namespace
{
struct Figures
{
    double createNs = 0, destroyNs = 0, lookupNs = 0, derefNs = 0, bucketReadNs = 0, lookupAllEntriesNs = 0;
    bool allFound = true;
    bool allDestroyed = true;
};

const int kLookups = 1000000;
typedef google::dense_hash_map<int, void*, InstanceIDHashFunctor> AnchorMap;

// The anchors: the same IDs in a bare dense_hash_map, looked up in the same order; and
// blocks of a game object's and a component's size allocated and entered under new IDs.
// With every ID of the ID map entered as well, the same look-ups again.
Figures MeasureAnchor(const std::vector<int>& ids, const std::vector<int>& componentIDs, size_t gameObjectSize, size_t componentSize)
{
    const int count = int(ids.size());
    AnchorMap map;
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    std::vector<void*> blocks(ids.size() * 2);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        blocks[size_t(2 * i)] = malloc(gameObjectSize);
        blocks[size_t(2 * i + 1)] = malloc(componentSize);
        map[2 * i + 2] = blocks[size_t(2 * i)];
        map[2 * i + 3] = blocks[size_t(2 * i + 1)];
    }
    Clock::time_point created = Clock::now();
    AnchorMap lookupMap;
    lookupMap.set_empty_key(-1);
    for (int i = 0; i < count; ++i)
        lookupMap[ids[size_t(i)]] = blocks[size_t(2 * i)];
    Clock::time_point lookupStart = Clock::now();
    size_t found = 0;
    for (int i = 0; i < kLookups; ++i)
    {
        AnchorMap::const_iterator it = lookupMap.find(ids[size_t(i % count)]);
        found += it != lookupMap.end() && it->second != nullptr;
    }
    Clock::time_point lookupEnd = Clock::now();
    AnchorMap allEntriesMap;
    allEntriesMap.set_empty_key(-1);
    for (int i = 0; i < count; ++i)
    {
        allEntriesMap[ids[size_t(i)]] = blocks[size_t(2 * i)];
        allEntriesMap[componentIDs[size_t(i)]] = blocks[size_t(2 * i + 1)];
    }
    Clock::time_point allEntriesStart = Clock::now();
    for (int i = 0; i < kLookups; ++i)
    {
        AnchorMap::const_iterator it = allEntriesMap.find(ids[size_t(i % count)]);
        found += it != allEntriesMap.end() && it->second != nullptr;
    }
    Clock::time_point allEntriesEnd = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        map.erase(2 * i + 3);
        free(blocks[size_t(2 * i + 1)]);
        map.erase(2 * i + 2);
        free(blocks[size_t(2 * i)]);
    }
    Clock::time_point destroyed = Clock::now();

    Figures figures;
    figures.createNs = NanosecondsPer(start, created, count);
    figures.destroyNs = NanosecondsPer(allEntriesEnd, destroyed, count);
    figures.lookupNs = NanosecondsPer(lookupStart, lookupEnd, kLookups);
    figures.lookupAllEntriesNs = NanosecondsPer(allEntriesStart, allEntriesEnd, kLookups);
    figures.allFound = found == size_t(2 * kLookups);
    return figures;
}

// The look-ups' floor: one read of a bucket-sized entry per look-up at the bucket where
// the search for the ID starts, in an array of the ID map's bucket count.
double MeasureBucketReads(const std::vector<int>& ids, size_t bucketCount)
{
    struct Bucket
    {
        int key;
        void* value;
    };
    std::vector<Bucket> buckets(bucketCount, Bucket{ 0, nullptr });
    const size_t mask = bucketCount - 1;
    for (int id : ids)
        buckets[InstanceIDHashFunctor()(id) & mask] = Bucket{ id, &buckets };
    const int count = int(ids.size());
    Clock::time_point start = Clock::now();
    size_t found = 0;
    for (int i = 0; i < kLookups; ++i)
    {
        const int id = ids[size_t(i % count)];
        found += buckets[InstanceIDHashFunctor()(id) & mask].key == id;
    }
    Clock::time_point end = Clock::now();
    benchmark::DoNotOptimize(found);
    return NanosecondsPer(start, end, kLookups);
}

Figures Measure(int gameObjectCount, std::vector<int>& ids, std::vector<int>& componentIDs)
{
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
    ids.assign(static_cast<size_t>(gameObjectCount), 0);
    componentIDs.assign(static_cast<size_t>(gameObjectCount), 0);
    for (int i = 0; i < gameObjectCount; ++i)
    {
        const GameObject* gameObject = gameObjects[size_t((int64_t(i) * 7919) % gameObjectCount)];
        ids[size_t(i)] = gameObject->GetInstanceID();
        componentIDs[size_t(i)] = gameObject->GetComponentPtrAtIndex(0)->GetInstanceID();
    }
    Clock::time_point lookupStart = Clock::now();
    size_t found = 0;
    for (int i = 0; i < kLookups; ++i)
        found += Object::IDToPointer(ids[size_t(i % gameObjectCount)]) != nullptr;
    Clock::time_point lookupEnd = Clock::now();
    const double bucketReadNs = MeasureBucketReads(ids, Object::ms_IDToPointer->bucket_count());
    size_t derefFound = 0;
    Clock::time_point derefStart = Clock::now();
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
    // Every object made is gone from the ID map again.
    size_t left = 0;
    for (int i = 0; i < gameObjectCount; ++i)
        left += Object::IDToPointer(ids[size_t(i)]) != nullptr || Object::IDToPointer(componentIDs[size_t(i)]) != nullptr ? 1 : 0;

    Figures figures;
    figures.allDestroyed = left == 0;
    figures.createNs = NanosecondsPer(start, created, gameObjectCount);
    figures.destroyNs = NanosecondsPer(destroyStart, destroyed, gameObjectCount);
    figures.lookupNs = NanosecondsPer(lookupStart, lookupEnd, kLookups);
    figures.derefNs = NanosecondsPer(derefStart, derefEnd, kLookups);
    figures.bucketReadNs = bucketReadNs;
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
    for (int count : counts)
    {
        std::vector<int> ids, componentIDs;
        const Figures figures = Measure(count, ids, componentIDs);
        const Figures anchor = MeasureAnchor(ids, componentIDs, sizeof(GameObject), sizeof(Component));
        RequireWork(figures.allFound && anchor.allFound, "%d game objects: a look-up missed (engine %s, library %s)", count, figures.allFound ? "found all" : "missed",
                    anchor.allFound ? "found all" : "missed");
        RequireWork(figures.allDestroyed, "%d game objects: destroyed objects are still in the ID map", count);
        printf("%d game objects with one component each\n", count);
        printf("  create:                 %7.1f ns per game object, floor (malloc + map insert)   %6.1f, time ratio %5.2f\n", figures.createNs, anchor.createNs, figures.createNs / anchor.createNs);
        printf("  destroy:                %7.1f ns per game object, floor (map erase + free)      %6.1f, time ratio %5.2f\n", figures.destroyNs, anchor.destroyNs, figures.destroyNs / anchor.destroyNs);
        printf("  look up by instance ID: %7.1f ns per lookup (10^6), library (dense_hash_map) %6.1f, time ratio %5.2f\n", figures.lookupNs, anchor.lookupNs, figures.lookupNs / anchor.lookupNs);
        printf("    library holding the ID map's entries (game objects and components) %6.1f, time ratio %5.2f\n", anchor.lookupAllEntriesNs, figures.lookupNs / anchor.lookupAllEntriesNs);
        printf("    floor (one bucket read per look-up, array of the map's size) %6.1f, time ratio %5.2f\n", figures.bucketReadNs, figures.lookupNs / figures.bucketReadNs);
        printf("  dereference PPtr:       %7.1f ns per dereference (10^6),  library           %6.1f, time ratio %5.2f\n", figures.derefNs, anchor.lookupNs, figures.derefNs / anchor.lookupNs);
    }

    Object::CleanupAllClasses();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
