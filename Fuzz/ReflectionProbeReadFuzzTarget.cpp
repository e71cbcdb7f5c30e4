/*
 * Reads one stored reflection probe from the input and exercises it alone and as a member of the
 * probe manager. The shared stored-object helper does the read and is given the callback that uses
 * the probe. Within the callback the order matters: repairs, then registration, sample data,
 * queries and removal. Seeds are written from two probes set up here, one input per reader for
 * each.
 */
#include "Fuzz/ReflectionProbeReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    void UseReadProbe(Object& object)
    {
        ReflectionProbe& probe = static_cast<ReflectionProbe&>(object);
        // Runs before anything else uses the stored values, so the box and decode constants come
        // from repaired fields.
        probe.CheckConsistency();
        probe.GetTexture();
        probe.CalculateHDRDecodeValues();
        const AABB box = probe.GetGlobalAABB();
        ReflectionProbes::InitializeClass();
        ReflectionProbes& manager = GetReflectionProbes();
        manager.AddProbe(&probe);
        // Follows the add, so that the queries below work on data that includes this probe.
        manager.UpdateSampleData();
        ReflectionSample sample;
        manager.GetSample(box, nullptr, kReflectionProbeBlendProbesAndSkybox, sample);
        // A box of no extent at the probe's center: a point query, this time without the skybox in
        // the blend.
        manager.GetSample(AABB(box.GetCenter(), Vector3f(0, 0, 0)), nullptr, kReflectionProbeBlendProbes, sample);
        dynamic_array<ReflectionProbeBlendInfo> closest(kMemTempAlloc);
        manager.GetClosestProbes(box, nullptr, kReflectionProbeBlendProbes, closest);
        // The manager was given a pointer to the probe, so it is taken out before the callback
        // returns.
        manager.RemoveProbe(&probe);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        // Sends the fields that came from the input through the writer; the result is dropped.
        WriteObjectToVector(probe, &again, 0);
    }

    ReflectionProbe* ProduceProbe()
    {
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::Produce(ReflectionProbe::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
        probe->Reset();
        return probe;
    }
}

void FuzzReflectionProbeReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    StoredFieldsLayout layout;
    FuzzStoredObjectOnce(bytes, size, ReflectionProbe::GetClassIDStatic(), layout, &UseReadProbe);
}

std::vector<std::vector<uint8_t> > MakeReflectionProbeReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    ReflectionProbe* plain = ProduceProbe();
    ReflectionProbe* custom = ProduceProbe();
    custom->SetMode(ReflectionProbe::kModeCustom);
    custom->SetBoxProjection(true);
    // A negative and a zero side, so the seed starts from an unusual box.
    custom->SetBoxSize(Vector3f(-3, 4, 0));
    custom->SetImportance(7);
    for (ReflectionProbe* probe : { plain, custom })
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*probe, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*probe);
        // Only the swapping reader needs the swapped bytes; the other readers share the plain
        // ones.
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored));
    }
    // The seeds hold what was written, so the probes are no longer needed.
    delete_object_internal_step2(plain);
    delete_object_internal_step2(custom);
    return seeds;
}
