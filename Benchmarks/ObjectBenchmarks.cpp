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
// their components): a table of the same size doing the same work. The look-ups of all
// of them alternate in rounds, the first kind of each round taking turns, and each
// figure is the median of its rounds: a table filled just before its own look-ups would
// otherwise find more of itself in the caches than one filled while the objects were made.
// Each kind's first pass of a round starts as the others left the caches; its second,
// over the same IDs at once, as warm as the first left its own table.
#include <chrono>
#include <cstdio>
#include <functional>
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
    double createNs = 0, destroyNs = 0, lookupNs = 0, derefNs = 0, bucketReadNs = 0, libraryLookupNs = 0, lookupAllEntriesNs = 0;
    // The same look-ups at once again, each table as warm as its first pass left it.
    double warmLookupNs = 0, warmLibraryLookupNs = 0, warmLookupAllEntriesNs = 0, warmBucketReadNs = 0;
    bool allFound = true;
    bool allDestroyed = true;
};

const int kLookups = 1000000;
const int kLookupRounds = 10;
typedef google::dense_hash_map<int, void*, InstanceIDHashFunctor> AnchorMap;

// The creation floor: blocks of a game object's and a component's size allocated and
// entered in a bare dense_hash_map under new IDs, then erased and freed.
Figures MeasureAnchor(int count, size_t gameObjectSize, size_t componentSize)
{
    AnchorMap map;
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    std::vector<void*> blocks(size_t(count) * 2);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        blocks[size_t(2 * i)] = malloc(gameObjectSize);
        blocks[size_t(2 * i + 1)] = malloc(componentSize);
        map[2 * i + 2] = blocks[size_t(2 * i)];
        map[2 * i + 3] = blocks[size_t(2 * i + 1)];
    }
    Clock::time_point created = Clock::now();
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
    figures.destroyNs = NanosecondsPer(created, destroyed, count);
    return figures;
}

struct Bucket
{
    int key;
    void* value;
};

// The look-ups of the ID map, of PPtr, of the library with the game objects and with every
// entry, and the one bucket read each, over the same IDs in the same order, in alternating
// rounds. The library maps hold the same objects as the ID map.
void MeasureLookups(const std::vector<int>& ids, const std::vector<int>& componentIDs, Figures& figures)
{
    const int count = int(ids.size());
    AnchorMap lookupMap;
    lookupMap.set_empty_key(-1);
    AnchorMap allEntriesMap;
    allEntriesMap.set_empty_key(-1);
    for (int i = 0; i < count; ++i)
    {
        Object* gameObject = Object::IDToPointer(ids[size_t(i)]);
        lookupMap[ids[size_t(i)]] = gameObject;
        allEntriesMap[ids[size_t(i)]] = gameObject;
        allEntriesMap[componentIDs[size_t(i)]] = Object::IDToPointer(componentIDs[size_t(i)]);
    }
    // The floor: the bucket where the search for each ID starts, in an array of the ID map's
    // bucket count.
    const size_t bucketCount = Object::ms_IDToPointer->bucket_count();
    std::vector<Bucket> buckets(bucketCount, Bucket{ 0, nullptr });
    const size_t mask = bucketCount - 1;
    for (int id : ids)
        buckets[InstanceIDHashFunctor()(id) & mask] = Bucket{ id, &buckets };

    const int perRound = kLookups / kLookupRounds;
    size_t found = 0, derefFound = 0, bucketFound = 0;
    // Each kind counts into a local and reads the IDs from the round's first: the loops
    // keep both in registers across the ID map's out-of-line calls.
    const std::function<size_t(int)> kinds[] = {
        [&](int first) {
            size_t hits = 0;
            for (int i = first; i < first + perRound; ++i)
                hits += Object::IDToPointer(ids[size_t(i % count)]) != nullptr;
            return hits;
        },
        [&](int first) {
            size_t hits = 0;
            for (int i = first; i < first + perRound; ++i)
                hits += static_cast<GameObject*>(PPtr<GameObject>(ids[size_t(i % count)])) != nullptr;
            return hits;
        },
        [&](int first) {
            size_t hits = 0;
            for (int i = first; i < first + perRound; ++i)
            {
                AnchorMap::const_iterator it = lookupMap.find(ids[size_t(i % count)]);
                hits += it != lookupMap.end() && it->second != nullptr;
            }
            return hits;
        },
        [&](int first) {
            size_t hits = 0;
            for (int i = first; i < first + perRound; ++i)
            {
                AnchorMap::const_iterator it = allEntriesMap.find(ids[size_t(i % count)]);
                hits += it != allEntriesMap.end() && it->second != nullptr;
            }
            return hits;
        },
        [&](int first) {
            size_t hits = 0;
            for (int i = first; i < first + perRound; ++i)
            {
                const int id = ids[size_t(i % count)];
                hits += buckets[InstanceIDHashFunctor()(id) & mask].key == id;
            }
            return hits;
        },
    };
    const int kindCount = int(sizeof(kinds) / sizeof(kinds[0]));
    std::vector<double> times[sizeof(kinds) / sizeof(kinds[0])];
    std::vector<double> warmTimes[sizeof(kinds) / sizeof(kinds[0])];
    for (int round = 0; round < kLookupRounds; ++round)
        for (int k = 0; k < kindCount; ++k)
        {
            const int kind = (round + k) % kindCount;
            // Every kind looks up the same IDs in a round, twice.
            Clock::time_point start = Clock::now();
            const size_t hits = kinds[kind](round * perRound);
            Clock::time_point again = Clock::now();
            const size_t warmHits = kinds[kind](round * perRound);
            times[kind].push_back(NanosecondsPer(start, again, perRound));
            warmTimes[kind].push_back(NanosecondsPer(again, Clock::now(), perRound));
            (kind == 1 ? derefFound : kind == 4 ? bucketFound : found) += hits + warmHits;
        }
    benchmark::DoNotOptimize(bucketFound);
    figures.lookupNs = MedianOf(times[0]);
    figures.derefNs = MedianOf(times[1]);
    figures.libraryLookupNs = MedianOf(times[2]);
    figures.lookupAllEntriesNs = MedianOf(times[3]);
    figures.bucketReadNs = MedianOf(times[4]);
    figures.warmLookupNs = MedianOf(warmTimes[0]);
    figures.warmLibraryLookupNs = MedianOf(warmTimes[2]);
    figures.warmLookupAllEntriesNs = MedianOf(warmTimes[3]);
    figures.warmBucketReadNs = MedianOf(warmTimes[4]);
    figures.allFound = found == size_t(6 * perRound * kLookupRounds) && derefFound == size_t(2 * perRound * kLookupRounds);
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
    Figures figures;
    MeasureLookups(ids, componentIDs, figures);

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

    figures.allDestroyed = left == 0;
    figures.createNs = NanosecondsPer(start, created, gameObjectCount);
    figures.destroyNs = NanosecondsPer(destroyStart, destroyed, gameObjectCount);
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
        const Figures anchor = MeasureAnchor(count, sizeof(GameObject), sizeof(Component));
        RequireWork(figures.allFound, "%d game objects: a look-up missed", count);
        RequireWork(figures.allDestroyed, "%d game objects: destroyed objects are still in the ID map", count);
        printf("%d game objects with one component each\n", count);
        printf("  create:                 %7.1f ns per game object, floor (malloc + map insert)   %6.1f, time ratio %5.2f\n", figures.createNs, anchor.createNs, figures.createNs / anchor.createNs);
        printf("  destroy:                %7.1f ns per game object, floor (map erase + free)      %6.1f, time ratio %5.2f\n", figures.destroyNs, anchor.destroyNs, figures.destroyNs / anchor.destroyNs);
        printf("  look up by instance ID: %7.1f ns per lookup (10^6), library (dense_hash_map) %6.1f, time ratio %5.2f\n", figures.lookupNs, figures.libraryLookupNs, figures.lookupNs / figures.libraryLookupNs);
        printf("    library holding the ID map's entries (game objects and components) %6.1f, time ratio %5.2f\n", figures.lookupAllEntriesNs, figures.lookupNs / figures.lookupAllEntriesNs);
        printf("    floor (one bucket read per look-up, array of the map's size) %6.1f, time ratio %5.2f\n", figures.bucketReadNs, figures.lookupNs / figures.bucketReadNs);
        printf("    again at once, each table warm: %.1f ns, library %.1f (ratio %.2f), holding every entry %.1f (ratio %.2f), floor %.1f (ratio %.2f)\n",
               figures.warmLookupNs, figures.warmLibraryLookupNs, figures.warmLookupNs / figures.warmLibraryLookupNs, figures.warmLookupAllEntriesNs,
               figures.warmLookupNs / figures.warmLookupAllEntriesNs, figures.warmBucketReadNs, figures.warmLookupNs / figures.warmBucketReadNs);
        printf("  dereference PPtr:       %7.1f ns per dereference (10^6),  library           %6.1f, time ratio %5.2f\n", figures.derefNs, figures.libraryLookupNs, figures.derefNs / figures.libraryLookupNs);
    }

    Object::CleanupAllClasses();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
