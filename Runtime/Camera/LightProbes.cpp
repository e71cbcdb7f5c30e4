/*
 * Stores the probe positions, cells and coefficients, serializes them, and hands out the light of
 * single probes. Positions, baked coefficients and realtime coefficients are matched by probe
 * index, and GetCombinedProbe adds the two kinds of light for one index. SetLightProbeData has to
 * come before the coefficient setters, because it empties the baked array and sets the probe count
 * that a realtime array is checked against. Probe sets are found by hash, either in the sorted
 * pending list or through the map in the probe data.
 */
#include "Runtime/Camera/LightProbes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/SpookyHash.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(LightProbes, false)

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    // Each array element is transferred as a field of its own, so these names and their order are
    // part of the transferred layout.
    static const char* const kIndexNames[4] = { "indices[0]", "indices[1]", "indices[2]", "indices[3]" };
    static const char* const kNeighborNames[4] = { "neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]" };
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template<class TransferFunction>
void LightProbes::LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    // The map's values are indices into m_ProbeSets, so the two must stay in step.
    transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Neither member holds object references, so a pass that only remaps those skips them. The
    // pending list and the realtime pointer are not transferred at all.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LightProbes)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(LightProbes)

void RegisterClass_LightProbes()
{
    RegisterInitializeClassCallback(LightProbes::GetClassIDStatic(), &LightProbes::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------

Hash128 ProbeSetTetrahedralization::GetHash() const
{
    // Each call takes h1 and h2 as seeds and writes the result back, so the hash depends on the
    // order of cells and rays. With no cells and no rays it stays zero.
    uint64_t h1 = 0, h2 = 0;
    for (const Tetrahedron& cell : m_Tetrahedra)
    {
        // Hashed in memory order: indices, neighbours, then the matrix column after column.
        uint8_t bytes[80];
        // Four ints, four ints and twelve floats fill the 80 bytes exactly (16 + 16 + 48), so no
        // uninitialized byte enters the hash.
        memcpy(bytes, cell.indices, 16);
        memcpy(bytes + 16, cell.neighbors, 16);
        memcpy(bytes + 32, cell.matrix.m_Data, 48);
        SpookyHash::Hash128(bytes, sizeof(bytes), &h1, &h2);
    }
    for (const Vector3f& ray : m_HullRays)
    {
        const float xyz[3] = { ray.x, ray.y, ray.z };
        SpookyHash::Hash128(xyz, sizeof(xyz), &h1, &h2);
    }
    Hash128 hash;
    hash.hashData.u64[0] = h1;
    hash.hashData.u64[1] = h2;
    return hash;
}

bool LightProbes::LightProbeData::GetPosition(unsigned index, const Vector3f** position) const
{
    // On failure the caller's pointer is left untouched. On success it points into m_Positions and
    // is valid only until that array changes.
    if (index >= m_Positions.size())
        return false;
    *position = &m_Positions[index];
    return true;
}

// The hash map keeps its entries. With m_ProbeSets empty their values are out of range, and the
// lookup by hash answers (-1, 0).
void LightProbes::LightProbeData::Clear()
{
    m_Tetrahedralization.Clear();
    m_ProbeSets.clear();
    m_Positions.clear();
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

LightProbes::~LightProbes() {}

void LightProbes::SetLightProbeData(const LightProbeData& data)
{
    m_Data = data;
    // Clearing before the resize drops the old lighting even when the probe count stays the same.
    m_BakedCoefficients.clear();
    m_BakedCoefficients.resize(m_Data.m_Positions.size());
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* probes, int count)
{
    // A negative count, or a null pointer with a positive count, leaves the array empty. The count
    // is not compared with the positions; GetCombinedProbe checks the range instead.
    if (count < 0 || (count > 0 && probes == nullptr))
        count = 0;
    m_BakedCoefficients.assign(probes, probes + count);
}

void LightProbes::SetBakedCoefficients(const dynamic_array<SphericalHarmonicsL1>& probes)
{
    m_BakedCoefficients.resize(probes.size());
    for (size_t i = 0; i < probes.size(); ++i)
        m_BakedCoefficients[i].Expand(probes[i]);
}

void LightProbes::ZeroBakedCoefficients()
{
    for (SphericalHarmonicsL2& probe : m_BakedCoefficients)
        probe.SetZero();
}

void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL1>* coefficients)
{
    // An array of the wrong length is ignored and the earlier one stays attached: with 8 probes,
    // passing 6 entries changes nothing.
    if (coefficients == nullptr)
        m_RealtimeCoefficients = nullptr;
    else if (coefficients->size() == m_Data.m_Positions.size())
        m_RealtimeCoefficients = coefficients;
}

bool LightProbes::GetCombinedProbe(unsigned probeIndex, float realtimeWeight, SphericalHarmonicsL2& probe) const
{
    if (probeIndex < m_BakedCoefficients.size())
        probe = m_BakedCoefficients[probeIndex];
    else
        probe.SetZero();
    // The length is checked again at each read, since the array belongs to someone else and the
    // probe data may have been replaced after it was attached.
    if (m_RealtimeCoefficients != nullptr && probeIndex < m_RealtimeCoefficients->size())
        probe.AddWeighted((*m_RealtimeCoefficients)[probeIndex], realtimeWeight);
    return true;
}

bool LightProbes::GetCombinedProbeInActiveSpace(unsigned probeIndex, float realtimeWeight, SphericalHarmonicsL2& probe) const
{
    GetCombinedProbe(probeIndex, realtimeWeight, probe);
    // The conversion is not linear, so it has to follow the sum of baked and realtime light.
    // Blending code calls GetCombinedProbe instead, to convert only once.
    if (GetActiveColorSpace() == kGammaColorSpace)
        probe.LinearToGammaSpace();
    return true;
}

void LightProbes::SetPendingData(const dynamic_array<ProbeSetIndex>& probeSets)
{
    m_PendingData.clear();
    for (const ProbeSetIndex& set : probeSets)
        m_PendingData.push_back(std::make_pair(set.m_Hash, set));
    // GetPendingCoefficientsOffset searches by bisection and needs exactly this order. Among equal
    // hashes, which entry comes first is unspecified.
    std::sort(m_PendingData.begin(), m_PendingData.end(),
              [](const std::pair<Hash128, ProbeSetIndex>& a, const std::pair<Hash128, ProbeSetIndex>& b) { return Hash128Order()(a.first, b.first); });
}

int LightProbes::GetPendingCoefficientsOffset(const PendingProbeSets& pending, const Hash128& hash)
{
    // lower_bound yields the first entry not below the key, which may be a different hash, hence
    // the equality test below.
    const auto it = std::lower_bound(pending.begin(), pending.end(), hash,
                                     [](const std::pair<Hash128, ProbeSetIndex>& entry, const Hash128& key) { return Hash128Order()(entry.first, key); });
    // Only hashes in the map are asked for; an absent one gets no offset.
    if (it == pending.end() || it->first != hash)
        return -1;
    return it->second.m_Offset;
}

std::pair<int, int> LightProbes::GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const
{
    // The lookup takes two steps: the hash gives an index into m_ProbeSets, and the set there
    // gives the offset and size.
    const auto it = m_Data.m_NonTetrahedralizedProbeSetIndexMap.find(hash);
    // A map value may name a set that is gone after Clear or in damaged data.
    if (it == m_Data.m_NonTetrahedralizedProbeSetIndexMap.end() || it->second < 0 || size_t(it->second) >= m_Data.m_ProbeSets.size())
        return std::make_pair(-1, 0);
    const ProbeSetIndex& set = m_Data.m_ProbeSets[it->second];
    return std::make_pair(set.m_Offset, set.m_Size);
}
