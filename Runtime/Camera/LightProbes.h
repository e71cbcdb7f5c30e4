#pragma once

// The scene's baked light probes: positions, their SH lighting, and a
// tetrahedralization closed towards the outside by open hull cells, so that every
// point in space falls into a cell lit by three or four probes.

#include <map>
#include <utility>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

// Orders as two little-endian 64-bit words, bytes 0-7 first.
struct Hash128Order
{
    bool operator()(const Hash128& a, const Hash128& b) const
    {
        if (a.hashData.u64[0] != b.hashData.u64[0])
            return a.hashData.u64[0] < b.hashData.u64[0];
        return a.hashData.u64[1] < b.hashData.u64[1];
    }
};

// One cell. An inner cell (indices[3] >= 0) maps p - position[indices[3]] to the
// weights of corners 0-2 through the 3x3 part of the matrix. A hull cell
// (indices[3] < 0) is swept by a hull triangle whose corners move along their hull
// rays; its matrix rows dotted with (p, 1) give the coefficients of the equation for
// the sweep parameter: a monic cubic for -1, a quadratic for other negative values.
struct Tetrahedron
{
    int indices[4] = {};
    int neighbors[4] = {};
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int m_Offset = 0;
    int m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemRenderer};
    dynamic_array<Vector3f> m_HullRays{kMemRenderer};

    void SetTetrahedra(const Tetrahedron* first, const Tetrahedron* last) { m_Tetrahedra.assign(first, last); }
    void SetHullRays(const Vector3f* first, const Vector3f* last) { m_HullRays.assign(first, last); }
    Hash128 GetHash() const;
    void Clear() { m_Tetrahedra.clear(); m_HullRays.clear(); }

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

namespace LightProbeUtils
{
    // Weights (u, v, w) of corners a, b, c for a point in (or projected onto) the triangle.
    Vector3f BarycentricCoordinates3DTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
    // Largest real root of t^3 + a t^2 + b t + c = 0.
    float SolveHullCubic(float a, float b, float c);
    // Root of a t^2 + b t + c = 0 that a hull cell sweeps to (0 when there is none).
    float SolveHullQuadratic(float a, float b, float c);
}

// Weights of a point in a hull cell; (0, 0, 0, -1) with t = the negative side
// distance when the point lies on the inner side of the hull triangle.
void GetBarycentricCoordinatesForOuterCell(const Vector3f* corners, const dynamic_array<Vector3f>& hullRays, const Vector3f& p,
                                           const Tetrahedron& cell, Vector4f& weights, float& t);

class BaseRenderer;

class LightProbes : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(LightProbes, NamedObject, 258)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef std::map<Hash128, int, Hash128Order, LabelledAllocator<std::pair<const Hash128, int>, kMemRendererId> > ProbeSetIndexMap;
    typedef dynamic_array<std::pair<Hash128, ProbeSetIndex> > PendingProbeSets;

    struct LightProbeData
    {
        ProbeSetTetrahedralization m_Tetrahedralization;
        dynamic_array<ProbeSetIndex> m_ProbeSets{kMemRenderer};
        dynamic_array<Vector3f> m_Positions{kMemRenderer};
        ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap;

        int GetNumProbes() const { return int(m_Positions.size()); }
        bool GetPosition(unsigned index, const Vector3f** position) const;
        void Clear();
        // Walks from the hint cell to the cell holding p; the hint ends at that cell.
        void GetLightProbeInterpolationWeights(const Vector3f& p, int& cellIndex, Vector4f& weights, float& t, int& steps) const;

        static const char* GetTypeString() { return "LightProbeData"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    LightProbes(MemLabelId label, ObjectCreationMode mode);
    ~LightProbes() override;
    void ThreadedCleanup() {}
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode) override {}

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const PendingProbeSets& GetPendingData() const { return m_PendingData; }
    int GetNumProbes() const { return m_Data.GetNumProbes(); }

    void SetLightProbeData(const LightProbeData& data);
    void SetBakedCoefficients(const SphericalHarmonicsL2* probes, int count);
    void SetBakedCoefficients(const dynamic_array<SphericalHarmonicsL1>& probes);
    void ZeroBakedCoefficients();
    // Attaches the runtime's array when its length is the probe count; null detaches.
    // The array is read at every use and never freed here.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL1>* coefficients);
    const dynamic_array<SphericalHarmonicsL1>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    bool GetCombinedProbe(unsigned probeIndex, float realtimeWeight, SphericalHarmonicsL2& probe) const;
    bool GetCombinedProbeInActiveSpace(unsigned probeIndex, float realtimeWeight, SphericalHarmonicsL2& probe) const;

    void SetPendingData(const dynamic_array<ProbeSetIndex>& probeSets);
    void ApplyFromSceneLoad() { SetPendingData(m_Data.m_ProbeSets); }
    static int GetPendingCoefficientsOffset(const PendingProbeSets& pending, const Hash128& hash);
    std::pair<int, int> GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const;

    // Adds the weighted corners of the cell to probe (which the caller clears).
    void InterpolateLightProbeCoefficients(int cellIndex, const Vector4f& weights, float realtimeWeight, SphericalHarmonicsL2& probe) const;
    void GetInterpolatedLightProbe(const Vector3f& p, float realtimeWeight, int& cellIndex, Vector4f& weights, float& t,
                                   SphericalHarmonicsL2& probe) const;
    // The scripts' lookup: starts from the renderer's last cell without moving it, and
    // weighs realtime GI by the scene's indirect output scale; zero where nothing lights p.
    void GetInterpolatedLightProbe(const Vector3f& p, const BaseRenderer* renderer, SphericalHarmonicsL2& probe) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemRenderer};
    PendingProbeSets m_PendingData{kMemRenderer};
    const dynamic_array<SphericalHarmonicsL1>* m_RealtimeCoefficients = nullptr;
};
