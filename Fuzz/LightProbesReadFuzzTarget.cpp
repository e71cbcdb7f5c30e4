/*
 * Reads a light-probe asset from fuzz bytes through the shared stored-object harness, then queries
 * it with a fixed pseudo-random walk of points. After the lookups it applies the scene-load step,
 * goes through the probe-set maps and writes the asset out again. Results are dropped, so faults
 * show up as crashes or sanitizer reports. The seeds come from a box laid out and baked by the
 * probe baker, plus an asset left empty.
 */
#include "Fuzz/LightProbesReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

namespace
{
    // An xorshift step; the state must not be zero, or it would stay zero. The remainder 0 to 2000
    // maps to -10 to 10 in steps of 0.01, so 1500 gives 5.
    float NextProbeFuzzCoordinate(uint32_t& state)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state % 2001u) / 100.0f - 10.0f;
    }

    void UseReadProbes(Object& object)
    {
        LightProbes& probes = static_cast<LightProbes&>(object);
        // A fixed start makes the number sequence the same for every input, so a failure can be
        // repeated.
        uint32_t state = 0x9E3779B9u;
        int hint = -1;
        for (int i = 0; i < 1000; ++i)
        {
            const Vector3f p(NextProbeFuzzCoordinate(state), NextProbeFuzzCoordinate(state), NextProbeFuzzCoordinate(state));
            Vector4f weights;
            float t = 0;
            SphericalHarmonicsL2 probe;
            // A made-up hint from -3 to 3, so negative tetrahedron numbers are tried as well as
            // small valid ones.
            int fresh = int(state % 7u) - 3;
            // Odd turns share one hint, which carries over to the next odd turn; even turns use
            // the made-up one and forget it.
            probes.GetInterpolatedLightProbe(p, 1.0f, (i % 2) ? hint : fresh, weights, t, probe);
        }
        for (const auto& entry : probes.GetData().m_NonTetrahedralizedProbeSetIndexMap)
            probes.GetNonTetrahedralizedProbeSetIndexOffsetAndSize(entry.first);
        // Comes after the lookups, so they run on the asset as it was read, and before the walk
        // over the pending data.
        probes.ApplyFromSceneLoad();
        for (const auto& entry : probes.GetPendingData())
            LightProbes::GetPendingCoefficientsOffset(probes.GetPendingData(), entry.first);
        probes.GetData().m_Tetrahedralization.GetHash();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(probes, &again, 0);
    }

    // The object is unregistered and belongs to the caller, who deletes it.
    LightProbes* ProduceProbes()
    {
        return static_cast<LightProbes*>(Object::Produce(LightProbes::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }
}

void FuzzLightProbesReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    StoredFieldsLayout layout;
    FuzzStoredObjectOnce(bytes, size, LightProbes::GetClassIDStatic(), layout, &UseReadProbes);
}

std::vector<std::vector<uint8_t> > MakeLightProbesReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    LightProbes* empty = ProduceProbes();
    LightProbes* box = ProduceProbes();
    std::vector<Vector3f> positions;
    std::vector<std::array<int, 4> > tetrahedra;
    MakeLightProbeBoxLayout(Vector3f(-2, 0, -3), Vector3f(4, 2, 1), positions, tetrahedra);
    LightProbes::LightProbeData data;
    BakeLightProbeData(positions, tetrahedra, data);
    // One map entry under a non-zero hash, so that the stored map is not empty.
    Hash128 hash;
    hash.hashData.bytes[0] = 1;
    data.m_NonTetrahedralizedProbeSetIndexMap[hash] = 0;
    box->SetLightProbeData(data);
    // Taken after the probe data is set, since that decides how many coefficients there are. Probe
    // i gets i as its first coefficient, which makes the probes distinguishable in the stored
    // bytes.
    dynamic_array<SphericalHarmonicsL2> baked = box->GetBakedCoefficients();
    for (size_t i = 0; i < baked.size(); ++i)
        baked[i].sh[0] = float(i);
    box->SetBakedCoefficients(baked.data(), int(baked.size()));
    // Two assets times three readers make six seeds.
    for (LightProbes* probes : { empty, box })
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*probes, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*probes);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored));
    }
    delete_object_internal_step2(empty);
    delete_object_internal_step2(box);
    return seeds;
}
