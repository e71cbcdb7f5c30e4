/*
 * Declares the stored form of blend trees, the buffers one instance evaluates with, and the free
 * functions that build, query and run them. The Constant structs hold counted arrays behind offset
 * pointers and pass through Transfer. Evaluation takes the tree and input as const and writes only
 * through the output and the workspace, so one tree can serve many instances that each bring their
 * own buffers. The per-type weight functions take plain arrays for weights and scratch instead of
 * allocating them.
 */
#pragma once

// Blend trees: leaves are clips, inner nodes split their weight among their
// children by one or two controller parameters (or one parameter per child for
// the direct type). Evaluation lists the weighted leaves and the blended duration;
// it allocates nothing, all scratch lives in the workspace.

#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra
{
namespace memory { class Allocator; class RecordSize; }
struct ValueArrayConstant;
struct ValueArray;

namespace animation
{
struct AnimationSet;

// Stored in files.
enum BlendTreeType
{
    // The node keeps this value as a plain uint32_t, so renumbering an entry would make existing
    // data select a different blend.
    kSimple1D = 0,
    kSimpleDirectional2D = 1,
    kFreeformDirectional2D = 2,
    kFreeformCartesian2D = 3,
    kDirect = 4,
};

// Thresholds of a 1D node, one float per child. The count is stored beside the pointer because the
// array carries no length.
struct Blend1dDataConstant
{
    uint32_t m_ChildCount;
    OffsetPtr<float> m_ChildThresholdArray;
    Blend1dDataConstant() : m_ChildCount(0) {}

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A counted list of child indices. Wrapping it in a struct lets Blend2dDataConstant hold an array
// of lists that differ in length.
struct MotionNeighborList
{
    uint32_t m_Count;
    OffsetPtr<uint32_t> m_NeighborArray;
    MotionNeighborList() : m_Count(0) {}

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Positions of the children of a 2D node, with tables that the weight functions read. Each array
// has its own count, so a table that was not built simply stays at zero.
struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount;
    // The table is a full square, not half of one: with 3 children it has 9 entries, pair (2, 1)
    // is at 2 + 1·3 = 5 and pair (1, 2) at 1 + 2·3 = 7.
    OffsetPtr<Vector2f> m_ChildPairVectorArray; // pair (i, j) at i + j·n
    uint32_t m_ChildPairAvgMagInvCount;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
    Blend2dDataConstant()
        : m_ChildPositionCount(0), m_ChildMagnitudeCount(0), m_ChildPairVectorCount(0), m_ChildPairAvgMagInvCount(0),
          m_ChildNeighborListCount(0) {}

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Data of a direct node: an event ID for each child in place of the one or two IDs held by the
// node itself.
struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues;
    BlendDirectDataConstant() : m_ChildBlendEventIDCount(0), m_NormalizedBlendValues(false) {}

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One struct serves both leaves and inner nodes. A default node already reads as kSimple1D while
// having no children, so the blend type alone does not identify an inner node.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType;
    // The event and clip IDs start at ~0u, since 0 could be mistaken for a real ID.
    uint32_t m_BlendEventID;
    uint32_t m_BlendEventYID;
    uint32_t m_ChildCount;
    OffsetPtr<uint32_t> m_ChildIndices;
    // The creation overloads take thresholds, positions or event IDs, one kind per node. Check for
    // the block that fits m_BlendType before reading it.
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID;
    float m_Duration;
    float m_CycleOffset;
    bool m_Mirror;

    BlendTreeNodeConstant()
        : m_BlendType(kSimple1D), m_BlendEventID(~0u), m_BlendEventYID(~0u), m_ChildCount(0), m_ClipID(~0u), m_Duration(0.0f),
          m_CycleOffset(0.0f), m_Mirror(false) {}

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount;
    // Each entry is itself an offset pointer, so the nodes need not lie side by side. This matches
    // the array of node pointers that CreateBlendTreeConstant takes.
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant> > m_NodeArray;
    BlendTreeConstant() : m_NodeCount(0) {}

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Parameter values and their description, both read only. The pointers start null and have to be
// set before an evaluation that reads parameters.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant;
    const ValueArray* m_Values;
    BlendTreeInput() : m_ValuesConstant(nullptr), m_Values(nullptr) {}
};

struct BlendTreeNodeOutput
{
    float m_BlendValue;
    // The constructor leaves 0, which is not the end mark, so a fresh array does not read as empty
    // until ~0 has been written.
    uint32_t m_ID; // ~0 ends the used entries
    float m_TimeScale;
    bool m_Mirror;
    float m_CycleOffset;
    BlendTreeNodeOutput() : m_BlendValue(0.0f), m_ID(0), m_TimeScale(1.0f), m_Mirror(false), m_CycleOffset(0.0f) {}
};

struct BlendTreeOutput
{
    BlendTreeNodeOutput* m_OutputBlendArray;
    // Capacity of the array, not the number of used entries; that number follows from the end
    // mark.
    uint32_t m_MaxBlendCount;
    float m_Duration;
    BlendTreeOutput() : m_OutputBlendArray(nullptr), m_MaxBlendCount(0), m_Duration(0.0f) {}
};

// Scratch that evaluation overwrites. Two evaluations running at the same time need separate
// workspaces.
struct BlendTreeWorkspace
{
    uint32_t m_Count;
    float* m_NodeWeightArray;
    float* m_ChildWeightArray;
    int32_t* m_CropArray;
    Vector2f* m_InputVectorArray;
    BlendTreeWorkspace() : m_Count(0), m_NodeWeightArray(nullptr), m_ChildWeightArray(nullptr), m_CropArray(nullptr), m_InputVectorArray(nullptr) {}
};

// Construction.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices,
                                                   const float* childThresholds, memory::Allocator& allocator);
// Only this overload takes a type, because three of the blend types work on positions.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t blendEventID, uint32_t blendEventYID, BlendTreeType type, uint32_t childCount,
                                                   const uint32_t* childIndices, const Vector2f* childPositions, memory::Allocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t childCount, const uint32_t* childIndices, const uint32_t* childBlendEventIDs,
                                                   bool normalizedBlendValues, memory::Allocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t clipID, float duration, bool mirror, float cycleOffset, memory::Allocator& allocator);
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, memory::Allocator& allocator);
BlendTreeConstant* CreateBlendTreeConstant(uint32_t clipID, memory::Allocator& allocator);
// The node does not record which allocator built it, so the caller has to pass the matching one.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator);

// Per instance.
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxBlendCount, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);
// What the three creates above ask of their allocator, added to size.
void AddBlendTreeInputSize(memory::RecordSize& size);
// Pass the same count here as to the create call, or the reserved size will not match.
void AddBlendTreeOutputSize(uint32_t maxBlendCount, memory::RecordSize& size);
void AddBlendTreeWorkspaceSize(uint32_t count, memory::RecordSize& size);

// Queries.
uint32_t GetLeafCount(const BlendTreeConstant& tree);
// No capacity is passed, so the caller has to size leafIDs beforehand, with GetLeafCount.
void FillLeafIDArray(const BlendTreeConstant& tree, uint32_t* leafIDs);
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree);
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree, const BlendTreeNodeConstant& node);
void GetAllBlendValue(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids);

// Evaluation.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSet* animationSet, uint32_t leafOffset);
void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);
float WeightForIndex(const float* thresholds, uint32_t count, uint32_t index, float value);
void GetWeights1d(const Blend1dDataConstant& data, float* weights, float value);
// Takes no parameter values, so anything that changes between evaluations must already be in
// weights on entry.
void GetWeightsDirect(const BlendDirectDataConstant& data, float* weights);
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, int32_t* cropArray, Vector2f* inputVectors, float x, float y,
                                 bool neighborSearch);
float GetWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* inputVectors, int32_t i, int32_t j, const Vector2f& point);
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t* cropArray, Vector2f* inputVectors, float x, float y,
                                   bool neighborSearch);
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t* cropArray, Vector2f* inputVectors, float x, float y,
                                 bool neighborSearch);
// Takes the data as non-const along with an allocator, because it adds tables to it; the weight
// functions then see that data as const.
void PrecomputeFreeform(uint32_t type, Blend2dDataConstant& data, memory::Allocator& allocator);
}
}
