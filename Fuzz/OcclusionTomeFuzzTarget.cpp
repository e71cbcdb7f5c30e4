/*
 * Loads an occlusion tome from fuzz bytes, runs culling queries on it and traps when a merged
 * result names an object the tome doesn't have. The entry point takes the gate byte, loads the
 * rest as the tome, builds one gate buffer and queries from eight viewers, half of them with no
 * gate states. Each query run allocates and frees its own visibilities, so runs share just the
 * module, the tome and the gates. The seed maker puts a gate byte before each written tome, the
 * layout the entry point reads.
 */
#include "Fuzz/OcclusionTomeFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace
{
    const int kFuzzQueryJobs = 3;

    void QueryFrom(UmbraModule& module, const Umbra::Tome* tome, const Vector3f& viewer, const unsigned char* gates)
    {
        const int objects = module.GetUmbraObjectCount(tome);
        // The extra element keeps data() usable for a tome with no objects. Filling with -1 makes
        // an entry that is counted but never written fail the range check below.
        std::vector<int> buffer(size_t(objects) + 1, -1);
        Umbra::Visibility* visibilities[kFuzzQueryJobs] = {};
        // Only the first visibility gets this buffer, because the merged list is read back through
        // it.
        visibilities[0] = module.AllocateVisibility(tome, buffer.data(), kMemTempAlloc);
        for (int i = 1; i < kFuzzQueryJobs; ++i)
            visibilities[i] = module.AllocateVisibility(tome, nullptr, kMemTempJobAlloc);
        SceneCullingParameters parameters;
        parameters.position = viewer;
        parameters.portalGateStates = gates;
        bool failed = false;
        // A failed job doesn't stop the others: |= still calls the query for each job, and one
        // failure skips the merge.
        for (int job = 0; job < kFuzzQueryJobs; ++job)
            failed |= module.QueryPortalVisibility(visibilities[job], &parameters, 0, job, kFuzzQueryJobs);
        if (!failed)
        {
            CullingOutput output;
            output.visible[0].indices = buffer.data();
            module.RemoveDuplicatesFromMultipleIndexLists(output, tome, visibilities, kFuzzQueryJobs);
            // With three objects, indices 0 to 2 pass, while 3 or -1 traps.
            for (int i = 0; i < output.visible[0].size; ++i)
                if (buffer[i] < 0 || buffer[i] >= objects)
                    __builtin_trap();
            const AABB boxes[2] = {AABB(viewer, Vector3f(1, 1, 1)), AABB(viewer * 2.0f, Vector3f(0, 0, 0))};
            int indices[2] = {0, 1};
            IndexList list;
            list.indices = indices;
            list.size = list.reservedSize = 2;
            module.CullDynamicObjectsUmbra(boxes, module.GetUmbraVisibilityOutputBuffer(visibilities[0]), list);
        }
        // Frees run after a failed query too. They mirror the allocations: same label, and false
        // just for the visibility whose indices live in the vector here.
        module.FreeVisibility(visibilities[0], false, kMemTempAlloc);
        for (int i = 1; i < kFuzzQueryJobs; ++i)
            module.FreeVisibility(visibilities[i], true, kMemTempJobAlloc);
    }
}

void FuzzOcclusionTomeOnce(const uint8_t* bytes, size_t size)
{
    if (size < 1)
        return;
    UmbraModule module;
    const Umbra::Tome* tome = module.LoadUmbraTome(bytes + 1, size - 1);
    if (tome == nullptr)
        return;
    const size_t gateBytes = OcclusionKit::GetGateStateSize(tome);
    // The input byte fills the whole buffer first, then the loop sets up to 64 gates through the
    // module. With 0x05, gates 0 and 2 open, and so do 8 and 10, since the bits repeat every eight
    // gates.
    std::vector<unsigned char> gates(gateBytes + 1, bytes[0]);
    for (int gate = 0; gate < OcclusionKit::GetGateCount(tome) && gate < 64; ++gate)
        module.SetOcclusionPortalEnabled(tome, gates.data(), unsigned(gate), (bytes[0] >> (gate % 8)) & 1);
    // 5, 15 and 25 are the x centres of the row seed's boxes, and -3 lies before them. Used as z,
    // -3 and 5 fall on either side of the two rooms' shared wall.
    const float spots[4] = {-3.0f, 5.0f, 15.0f, 25.0f};
    for (float x : spots)
    {
        QueryFrom(module, tome, Vector3f(x, 0, 0), gates.data());
        QueryFrom(module, tome, Vector3f(0, 0, x), nullptr);
    }
    // Every query reads the tome, so it is released last.
    module.CleanupUmbraTomeData(tome);
}

std::vector<std::vector<uint8_t> > MakeOcclusionTomeSeeds()
{
    typedef OcclusionTomeDescription::Box Box;
    const Box a = {Vector3f(4, -1, -1), Vector3f(6, 1, 1)}, b = {Vector3f(14, -1, -1), Vector3f(16, 1, 1)},
              c = {Vector3f(24, -1, -1), Vector3f(26, 1, 1)};
    std::vector<OcclusionTomeDescription> tomes;
    tomes.push_back(MakeCellRowTome(3, 10, 10, {0, 1, 2}, {a, b, c}));
    OcclusionTomeDescription rooms;
    // The rooms meet at z = 0. Both objects are listed in the second one and are flat in z, which
    // gives the queries boxes without depth.
    rooms.cells.push_back({{Vector3f(-10, -10, -10), Vector3f(10, 10, 0)}, {}});
    rooms.cells.push_back({{Vector3f(-10, -10, 0), Vector3f(10, 10, 10)}, {0, 1}});
    rooms.objects.push_back({0, {Vector3f(-2, -2, 5), Vector3f(2, 2, 5)}});
    rooms.objects.push_back({1, {Vector3f(3, -2, 5), Vector3f(5, 2, 5)}});
    rooms.gates.push_back({2, 0, 1});
    tomes.push_back(rooms);
    OcclusionTomeDescription old = MakeCellRowTome(2, 10, 10, {1}, {b});
    old.version = 0;
    tomes.push_back(old);
    std::vector<std::vector<uint8_t> > seeds;
    // Three tomes with two gate bytes each give six seeds.
    for (const OcclusionTomeDescription& tome : tomes)
        for (uint8_t gateBits : {uint8_t(0xff), uint8_t(0x05)})
        {
            const std::vector<unsigned char> written = WriteOcclusionTome(tome);
            std::vector<uint8_t> seed(written.size() + 1);
            seed[0] = gateBits;
            std::copy(written.begin(), written.end(), seed.begin() + 1);
            seeds.push_back(seed);
        }
    return seeds;
}
