/*
 * Builds blend trees and turns parameter values into weighted clip entries. The Create functions
 * allocate constant nodes; for the two freeform types they also run PrecomputeFreeform, which
 * fills the pair tables and neighbour lists that the weight functions read later.
 * EvaluateBlendTree walks the node array once from the root at index 0, splits each node's weight
 * among its children, and writes out the leaves that weigh something. Its workspace is scratch
 * shared by the nodes of one walk and must hold at least as many entries as the tree has nodes.
 * The Transfer methods at the end carry the same constants to and from stored data.
 */
#include "Runtime/kinetra/animation/blendtree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/generic/flaglanes.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/recordblock.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // Marks an absent clip, parameter or output entry. A node is a leaf exactly when its m_ClipID
    // differs from this value.
    const uint32_t kNone = ~0u;
    const float kPi = 3.14159265358979323846f;

    float Dot2(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
    // Positive when b lies counterclockwise of a, zero when both share a line. SignedAngle takes
    // its sign from this, and the simple directional blend uses it to sort children to either side
    // of the point.
    float Cross2(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
    float Length2(const Vector2f& a) { return std::sqrt(Dot2(a, a)); }
    bool IsZero(const Vector2f& a) { return a.x == 0.0f && a.y == 0.0f; }

    // Signed angle from a to b; 0 when either has no length.
    float SignedAngle(const Vector2f& a, const Vector2f& b)
    {
        const float la = Length2(a), lb = Length2(b);
        if (la == 0.0f || lb == 0.0f)
            return 0.0f;
        // The clamp keeps rounding from pushing the cosine just past 1 or -1, where acos returns
        // NaN. From (1, 0) to (0, 1) the result is +pi/2, and to (0, -1) it is -pi/2. Exactly
        // opposite vectors have a cross product of 0 and so give +pi.
        const float angle = std::acos(std::min(1.0f, std::max(-1.0f, Dot2(a, b) / (la * lb))));
        return Cross2(a, b) < 0.0f ? -angle : angle;
    }

    // Copies bytes, so T must be trivially copyable. A null source still yields an array of count
    // elements, left as ConstructArray made them; a null result means the allocation failed, and
    // callers then record a count of 0.
    template<class T>
    T* CopyArray(const T* source, uint32_t count, memory::Allocator& allocator)
    {
        T* target = memory::ConstructArray<T>(allocator, count);
        if (target != nullptr && source != nullptr)
            std::memcpy(static_cast<void*>(target), source, count * sizeof(T));
        return target;
    }

    BlendTreeNodeConstant* CreateNode(uint32_t childCount, const uint32_t* childIndices, memory::Allocator& allocator)
    {
        BlendTreeNodeConstant* node = memory::Construct<BlendTreeNodeConstant>(allocator);
        if (node == nullptr)
            return nullptr;
        uint32_t* indices = CopyArray(childIndices, childCount, allocator);
        // The count follows the allocation, so loops over m_ChildCount do not reach into a null
        // index array.
        node->m_ChildCount = indices != nullptr ? childCount : 0;
        node->m_ChildIndices.Set(indices);
        return node;
    }

    // The float parameter with that id, or false when the layout has none.
    bool ReadFloat(const BlendTreeInput& input, uint32_t id, float& value)
    {
        // On failure, value keeps what the caller put there. EvaluateBlendTree relies on this by
        // presetting 0 before each read.
        if (id == kNone || input.m_ValuesConstant == nullptr || input.m_Values == nullptr)
            return false;
        const int32_t index = FindValueIndex(input.m_ValuesConstant, id);
        if (index < 0)
            return false;
        const ValueConstant& constant = input.m_ValuesConstant->m_ValueArray[index];
        // The index found for the id selects a descriptor, and the descriptor's m_Index selects
        // the float. The type test matters because an m_Index belonging to another type would
        // otherwise be used on the float array.
        if (constant.m_Type != kValueTypeFloat || constant.m_Index >= input.m_Values->m_FloatCount)
            return false;
        value = input.m_Values->m_FloatValues[constant.m_Index];
        return true;
    }

    // Length in the clip's own time, before the node's duration factor is applied. A null set, an
    // entry past its end or an entry without a clip counts as 0.
    float ClipLength(const AnimationSet* set, uint32_t entry)
    {
        if (set == nullptr || entry >= set->m_ClipCount || set->m_ClipArray[entry].m_Clip == nullptr)
            return 0.0f;
        const ClipMuscleConstant* clip = set->m_ClipArray[entry].m_Clip;
        return clip->m_StopTime - clip->m_StartTime;
    }
}

// --- Construction -------------------------------------------------------------

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices,
                                                   const float* childThresholds, memory::Allocator& allocator)
{
    // Thresholds run parallel to childIndices and must rise from child to child, since
    // WeightForIndex looks for the neighbouring thresholds at index - 1 and index + 1.
    BlendTreeNodeConstant* node = CreateNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kSimple1D;
    node->m_BlendEventID = blendEventID;
    if (node->m_ChildCount > 0)
    {
        Blend1dDataConstant* data = memory::Construct<Blend1dDataConstant>(allocator);
        if (data != nullptr)
        {
            float* thresholds = CopyArray(childThresholds, childCount, allocator);
            // This count is separate from the node's m_ChildCount. With 0 here GetWeights1d
            // returns at once, and the children keep the zero weights that EvaluateBlendTree gave
            // them.
            data->m_ChildCount = thresholds != nullptr ? childCount : 0;
            data->m_ChildThresholdArray.Set(thresholds);
        }
        node->m_Blend1dData.Set(data);
    }
    return node;
}

// Positions run parallel to childIndices. When the data record cannot be allocated the node is
// still returned, and GetWeights skips a node whose data is null.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t blendEventID, uint32_t blendEventYID, BlendTreeType type, uint32_t childCount,
                                                   const uint32_t* childIndices, const Vector2f* childPositions, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = type;
    node->m_BlendEventID = blendEventID;
    node->m_BlendEventYID = blendEventYID;
    Blend2dDataConstant* data = memory::Construct<Blend2dDataConstant>(allocator);
    node->m_Blend2dData.Set(data);
    if (data == nullptr)
        return node;
    Vector2f* positions = CopyArray(childPositions, childCount, allocator);
    data->m_ChildPositionCount = positions != nullptr ? childCount : 0;
    data->m_ChildPositionArray.Set(positions);
    if ((type == kFreeformDirectional2D || type == kFreeformCartesian2D) && positions != nullptr)
    {
        // The pair tables hold one entry for each ordered pair of children, so they grow with the
        // square of the count: 10 children need 100 entries in each table.
        const uint32_t pairs = childCount * childCount;
        if (type == kFreeformDirectional2D)
        {
            // Magnitudes are needed by the directional type alone; the cartesian type works on
            // plain differences of positions.
            data->m_ChildMagnitudeArray.Set(memory::ConstructArray<float>(allocator, childCount));
            data->m_ChildMagnitudeCount = data->m_ChildMagnitudeArray.IsNull() ? 0 : childCount;
        }
        data->m_ChildPairVectorArray.Set(memory::ConstructArray<Vector2f>(allocator, pairs));
        data->m_ChildPairVectorCount = data->m_ChildPairVectorArray.IsNull() ? 0 : pairs;
        data->m_ChildPairAvgMagInvArray.Set(memory::ConstructArray<float>(allocator, pairs));
        data->m_ChildPairAvgMagInvCount = data->m_ChildPairAvgMagInvArray.IsNull() ? 0 : pairs;
        data->m_ChildNeighborListArray.Set(memory::ConstructArray<MotionNeighborList>(allocator, childCount));
        data->m_ChildNeighborListCount = data->m_ChildNeighborListArray.IsNull() ? 0 : childCount;
        // PrecomputeFreeform indexes these tables without checking them, so it runs only when each
        // one it needs was allocated in full.
        const bool complete = (type == kFreeformCartesian2D || data->m_ChildMagnitudeCount == childCount) && data->m_ChildPairVectorCount == pairs &&
                              data->m_ChildPairAvgMagInvCount == pairs && data->m_ChildNeighborListCount == childCount;
        if (complete)
            PrecomputeFreeform(type, *data, allocator);
    }
    return node;
}

// Each child has its own parameter id here, and the node's own m_BlendEventID is not set. The ids
// run parallel to childIndices.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t childCount, const uint32_t* childIndices, const uint32_t* childBlendEventIDs,
                                                   bool normalizedBlendValues, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kDirect;
    BlendDirectDataConstant* data = memory::Construct<BlendDirectDataConstant>(allocator);
    if (data != nullptr)
    {
        uint32_t* ids = CopyArray(childBlendEventIDs, childCount, allocator);
        data->m_ChildBlendEventIDCount = ids != nullptr ? childCount : 0;
        data->m_ChildBlendEventIDArray.Set(ids);
        data->m_NormalizedBlendValues = normalizedBlendValues;
    }
    node->m_BlendDirectData.Set(data);
    return node;
}

// Makes a leaf. The duration is a factor on the clip's length, not a time: EvaluateBlendTree
// multiplies the length by it and plays at its inverse, so 2 gives twice the length at a time
// scale of 0.5.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(uint32_t clipID, float duration, bool mirror, float cycleOffset, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* node = memory::Construct<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipID;
    node->m_Duration = duration;
    node->m_Mirror = mirror;
    node->m_CycleOffset = cycleOffset;
    return node;
}

// The order of nodes matters: the root must be first and each parent must come before its
// children, because EvaluateBlendTree passes weights forward in a single walk. Once linked, the
// nodes belong to the tree, and DestroyBlendTreeConstant releases them with it.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, memory::Allocator& allocator)
{
    BlendTreeConstant* tree = memory::Construct<BlendTreeConstant>(allocator);
    if (tree == nullptr)
        return nullptr;
    OffsetPtr<BlendTreeNodeConstant>* links = memory::ConstructArray<OffsetPtr<BlendTreeNodeConstant> >(allocator, count);
    // The tree comes back empty here and holds none of the given nodes.
    if (links == nullptr)
        return tree;
    for (uint32_t i = 0; i < count; ++i)
        links[i].Set(nodes[i]);
    tree->m_NodeCount = count;
    tree->m_NodeArray.Set(links);
    return tree;
}

// A tree of one leaf, which is also its root, so the clip gets the full weight of 1 with no
// parameters involved.
BlendTreeConstant* CreateBlendTreeConstant(uint32_t clipID, memory::Allocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateBlendTreeNodeConstant(clipID, 1.0f, false, 0.0f, allocator);
    if (leaf == nullptr)
        return nullptr;
    return CreateBlendTreeConstant(&leaf, 1, allocator);
}

// Each inner array is released before the record that points to it, since the pointer is read from
// that record. The allocator must be the one that created the node.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (node == nullptr)
        return;
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        memory::Release(allocator, data->m_ChildThresholdArray.Get());
        memory::Release(allocator, data);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        // Each child's neighbour list owns an array of its own, allocated in PrecomputeFreeform,
        // so these go before the array of lists.
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
            memory::Release(allocator, data->m_ChildNeighborListArray[i].m_NeighborArray.Get());
        memory::Release(allocator, data->m_ChildNeighborListArray.Get());
        memory::Release(allocator, data->m_ChildPairAvgMagInvArray.Get());
        memory::Release(allocator, data->m_ChildPairVectorArray.Get());
        memory::Release(allocator, data->m_ChildMagnitudeArray.Get());
        memory::Release(allocator, data->m_ChildPositionArray.Get());
        memory::Release(allocator, data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        memory::Release(allocator, data->m_ChildBlendEventIDArray.Get());
        memory::Release(allocator, data);
    }
    memory::Release(allocator, node->m_ChildIndices.Get());
    memory::Release(allocator, node);
}

// Releases the nodes as well as the tree, so a node must not be linked twice or shared with
// another tree.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator)
{
    if (tree == nullptr)
        return;
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
        DestroyBlendTreeNodeConstant(tree->m_NodeArray[i].Get(), allocator);
    memory::Release(allocator, tree->m_NodeArray.Get());
    memory::Release(allocator, tree);
}

// --- Per instance -------------------------------------------------------------

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator) { return memory::Construct<BlendTreeInput>(allocator); }

BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxBlendCount, memory::Allocator& allocator)
{
    BlendTreeOutput* output = memory::Construct<BlendTreeOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_OutputBlendArray = memory::ConstructArray<BlendTreeNodeOutput>(allocator, maxBlendCount);
    // With a capacity of 0 EvaluateBlendTree writes no entries, so a failed array needs no further
    // check there.
    output->m_MaxBlendCount = output->m_OutputBlendArray != nullptr ? maxBlendCount : 0;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    memory::Release(allocator, output->m_OutputBlendArray);
    memory::Release(allocator, output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = memory::Construct<BlendTreeWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_NodeWeightArray = memory::ConstructArray<float>(allocator, count);
    workspace->m_ChildWeightArray = memory::ConstructArray<float>(allocator, count);
    workspace->m_CropArray = memory::ConstructArray<int32_t>(allocator, count);
    workspace->m_InputVectorArray = memory::ConstructArray<Vector2f>(allocator, count);
    const bool complete = workspace->m_NodeWeightArray != nullptr && workspace->m_ChildWeightArray != nullptr &&
                          workspace->m_CropArray != nullptr && workspace->m_InputVectorArray != nullptr;
    // A partly allocated workspace reports 0 entries. EvaluateBlendTree then takes its early exit
    // for any tree that has nodes, instead of writing through a null array.
    workspace->m_Count = complete ? count : 0;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    memory::Release(allocator, workspace->m_NodeWeightArray);
    memory::Release(allocator, workspace->m_ChildWeightArray);
    memory::Release(allocator, workspace->m_CropArray);
    memory::Release(allocator, workspace->m_InputVectorArray);
    memory::Release(allocator, workspace);
}

// The three size functions mirror the matching Create functions allocation by allocation. A field
// or array added to one side must be added to the other, or the computed size no longer covers
// what is built.
void AddBlendTreeInputSize(memory::RecordSize& size) { size.AddRecord<BlendTreeInput>(); }

void AddBlendTreeOutputSize(uint32_t maxBlendCount, memory::RecordSize& size)
{
    size.AddRecord<BlendTreeOutput>();
    size.AddArray<BlendTreeNodeOutput>(maxBlendCount);
}

void AddBlendTreeWorkspaceSize(uint32_t count, memory::RecordSize& size)
{
    size.AddRecord<BlendTreeWorkspace>();
    size.AddArray<float>(count);
    size.AddArray<float>(count);
    size.AddArray<int32_t>(count);
    size.AddArray<Vector2f>(count);
}

// --- Queries ------------------------------------------------------------------

uint32_t GetLeafCount(const BlendTreeConstant& tree)
{
    // Counts leaves, not distinct clips: a clip used by two leaves counts twice.
    uint32_t count = 0;
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
        count += tree.m_NodeArray[i]->m_ClipID != kNone ? 1 : 0;
    return count;
}

// Writes without a bound, so leafIDs needs room for GetLeafCount entries. The ids come in node
// order, the same order in which EvaluateBlendTree numbers leaves to look up their clips in the
// animation set.
void FillLeafIDArray(const BlendTreeConstant& tree, uint32_t* leafIDs)
{
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
        if (tree.m_NodeArray[i]->m_ClipID != kNone)
            *leafIDs++ = tree.m_NodeArray[i]->m_ClipID;
}

// Upper bound on the leaves below this node that can weigh something at the same time, found by
// recursion over the children. It expects valid child indices and no cycles.
uint32_t GetMaxBlendCount(const BlendTreeConstant& tree, const BlendTreeNodeConstant& node)
{
    const uint32_t leaf = node.m_ClipID != kNone ? 1 : 0;
    if (node.m_BlendType == kSimple1D)
    {
        // Only two neighbouring children weigh at once.
        uint32_t best = leaf, previous = 0;
        // Takes the largest sum over adjacent children. For children that need 1, 3 and 2 entries
        // the sums are 1, 4 and 5, so the result is 5 rather than the total of 6.
        for (uint32_t i = 0; i < node.m_ChildCount; ++i)
        {
            const uint32_t count = GetMaxBlendCount(tree, *tree.m_NodeArray[node.m_ChildIndices[i]]);
            best = std::max(best, previous + count);
            previous = count;
        }
        return best;
    }
    // With the other blend types any number of children can weigh at once, so their counts add up.
    uint32_t sum = leaf;
    for (uint32_t i = 0; i < node.m_ChildCount; ++i)
        sum += GetMaxBlendCount(tree, *tree.m_NodeArray[node.m_ChildIndices[i]]);
    return sum;
}

uint32_t GetMaxBlendCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeCount > 0 ? GetMaxBlendCount(tree, *tree.m_NodeArray[0]) : 0;
}

namespace
{
    // The search is linear and keeps the order of first appearance. Ids are unsigned in the tree
    // but stored as signed, so the comparison casts back to match ids above the signed range.
    void AppendOnce(dynamic_array<int32_t>& ids, uint32_t id)
    {
        if (id == kNone)
            return;
        for (int32_t present : ids)
            if (uint32_t(present) == id)
                return;
        ids.push_back(int32_t(id));
    }

    void CollectBlendValues(const BlendTreeConstant& tree, const BlendTreeNodeConstant& node, dynamic_array<int32_t>& ids)
    {
        if (node.m_BlendType == kDirect)
        {
            if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get())
                for (uint32_t i = 0; i < data->m_ChildBlendEventIDCount; ++i)
                    AppendOnce(ids, data->m_ChildBlendEventIDArray[i]);
            return;
        }
        AppendOnce(ids, node.m_BlendEventID);
        // Only the two-dimensional types read a second parameter; a 1D node contributes its first
        // id alone.
        if (node.m_BlendType != kSimple1D)
            AppendOnce(ids, node.m_BlendEventYID);
        for (uint32_t i = 0; i < node.m_ChildCount; ++i)
            CollectBlendValues(tree, *tree.m_NodeArray[node.m_ChildIndices[i]], ids);
    }
}

void GetAllBlendValue(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids)
{
    if (tree.m_NodeCount > 0)
        CollectBlendValues(tree, *tree.m_NodeArray[0], ids);
}

// --- Weights ------------------------------------------------------------------

float WeightForIndex(const float* thresholds, uint32_t count, uint32_t index, float value)
{
    // The weight is a tent: 1 at the child's own threshold, falling linearly to 0 at the
    // thresholds beside it. With thresholds 0, 1, 3 and value 1.5, index 1 gets (1.5 - 3) / (1 -
    // 3) = 0.75, index 2 gets (1.5 - 1) / (3 - 1) = 0.25 and index 0 gets 0. The gaps are
    // divisors, so the thresholds must rise strictly.
    const float t = thresholds[index];
    if (value >= t)
    {
        if (index + 1 == count)
            return 1.0f;
        const float next = thresholds[index + 1];
        return value > next ? 0.0f : (value - next) / (t - next);
    }
    // Below the first threshold the first child keeps full weight, just as the last one does above
    // the final threshold.
    if (index == 0)
        return 1.0f;
    const float previous = thresholds[index - 1];
    return previous > value ? 0.0f : (value - previous) / (t - previous);
}

void GetWeights1d(const Blend1dDataConstant& data, float* weights, float value)
{
    const uint32_t count = data.m_ChildCount;
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.Get();
    // Pins the value to the ends of the range. With thresholds 0, 1, 3 a value of 5 becomes 3 and
    // the weights are 0, 0, 1.
    value = std::min(std::max(value, thresholds[0]), thresholds[count - 1]);
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = WeightForIndex(thresholds, count, i, value);
}

// Only clears the weights. EvaluateBlendTree reads the parameters of direct nodes itself and does
// not come through here.
void GetWeightsDirect(const BlendDirectDataConstant& data, float* weights)
{
    for (uint32_t i = 0; i < data.m_ChildBlendEventIDCount; ++i)
        weights[i] = 0.0f;
}

void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, int32_t*, Vector2f*, float x, float y, bool neighborSearch)
{
    // This type has no precomputed neighbour lists; the two unnamed parameters keep the signature
    // in line with the freeform functions.
    if (neighborSearch)
        return;
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n == 0)
        return;
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const Vector2f p(x, y);
    // The origin has no direction to compare with. A child placed there takes everything; without
    // one the children share equally.
    if (IsZero(p))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsZero(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }

    // Looks for the child nearest in direction on each side of the point. The dot product of the
    // unit direction with p grows as the angle shrinks, and the length of p scales every candidate
    // alike, so p needs no normalising. A child exactly in line with p has a cross product of 0
    // and counts as left.
    int32_t centre = -1, left = -1, right = -1;
    float leftDot = -100000.0f, rightDot = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& position = positions[i];
        if (IsZero(position))
        {
            if (centre >= 0)
                return; // two centres: nothing can be decided
            centre = int32_t(i);
            continue;
        }
        const float length = Length2(position);
        const Vector2f u(position.x / length, position.y / length);
        const float dot = Dot2(u, p);
        if (Cross2(u, p) > 0.0f)
        {
            if (dot > rightDot) { rightDot = dot; right = int32_t(i); }
        }
        else if (dot > leftDot) { leftDot = dot; left = int32_t(i); }
    }

    // Stays 1 unless there is a child on both sides, so with children on one side only the centre,
    // or the equal split at the end, receives the whole weight.
    float centreWeight = 1.0f;
    if (left >= 0 && right >= 0)
    {
        const Vector2f& l = positions[left];
        const Vector2f& r = positions[right];
        const float determinant = r.x * l.y - r.y * l.x;
        // Opposite neighbours span no area; the point is then left to the centre.
        if (determinant != 0.0f)
        {
            // Solves p = wl * l + wr * r by Cramer's rule. With l = (0, 1), r = (1, 0) and p =
            // (0.25, 0.5) the determinant is 1, wl is 0.5, wr is 0.25, and 0.25 is left for the
            // centre.
            float wl = (r.x * p.y - r.y * p.x) / determinant;
            float wr = (p.x * l.y - p.y * l.x) / determinant;
            centreWeight = 1.0f - wl - wr;
            // The point lies beyond the line through the two children. For p = (1, 1) in the
            // example above wl and wr are both 1, the rest is -1, and scaling by the sum 2 gives
            // 0.5 each with nothing for the centre.
            if (centreWeight < 0.0f)
            {
                const float sum = wl + wr;
                wl /= sum;
                wr /= sum;
                centreWeight = 0.0f;
            }
            else if (centreWeight > 1.0f)
            {
                // Happens when the two children lie more than half a turn apart around the point.
                // For l = (-1, -1), r = (1, -1) and p = (0, 1) both weights solve to -0.5, so the
                // pair is dropped and the centre takes all.
                centreWeight = 1.0f;
                wl = wr = 0.0f;
            }
            weights[left] = wl;
            weights[right] = wr;
        }
    }
    // Whatever the pair leaves over goes to the centre, or in equal parts to all children when
    // there is none, so the weights still add up to 1.
    if (centre >= 0)
        weights[centre] = centreWeight;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += centreWeight / float(n);
}

namespace
{
    // Neighbour search: the child whose term limits child i most (the first of equal
    // ones); none once a term reaches 0.
    template<class Term>
    int32_t LimitingChild(uint32_t n, uint32_t i, float influence, const Term& term)
    {
        int32_t limiting = -1;
        for (uint32_t j = 0; j < n; ++j)
        {
            // The diagonal of the pair tables describes a child against itself and carries no
            // usable vector, so it must be skipped here as in BandInfluence.
            if (j == i)
                continue;
            const float value = term(j);
            if (value <= 0.0f)
                return -1;
            if (value < influence)
            {
                influence = value;
                limiting = int32_t(j);
            }
        }
        return limiting;
    }

    // Child i's influence: the smallest term over its neighbours, 0 once one reaches 0.
    template<class Term>
    float BandInfluence(const MotionNeighborList& neighbors, uint32_t i, float influence, const Term& term)
    {
        // Terms only ever lower the influence, so the loop can stop once it reaches 0. An empty
        // list leaves the start value as it is, which is how a single cartesian child ends up with
        // weight 1.
        for (uint32_t k = 0; k < neighbors.m_Count && influence > 0.0f; ++k)
            if (neighbors.m_NeighborArray[k] != i)
                influence = std::min(influence, term(neighbors.m_NeighborArray[k]));
        return std::max(influence, 0.0f);
    }
}

// How much child i keeps against child j, measured in a space of angle and relative magnitude: 1
// at i, falling to 0 at j. inputVectors must already be filled for this point. For i = (1, 0), j =
// (0, 1) and a point of length 1 at 45 degrees, q is (pi/4, 0) and r is (pi/2, 0), so the result
// is 0.5.
float GetWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* inputVectors, int32_t i, int32_t j, const Vector2f& point)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const uint32_t pair = uint32_t(i) + uint32_t(j) * n;
    Vector2f q(inputVectors[i].x, inputVectors[i].y * data.m_ChildPairAvgMagInvArray[pair]);
    Vector2f r = data.m_ChildPairVectorArray[pair];
    // A child at the origin has no angle, so the stored pair angle is 0 and says nothing. The
    // angle between the other child and the point replaces it. In the last case the children share
    // a direction or the point is the origin; setting q.x to r.x takes the point's own angle out
    // of the result.
    if (IsZero(positions[i]))
        r.x = inputVectors[j].x;
    else if (IsZero(positions[j]))
        r.x = inputVectors[i].x;
    else if (r.x == 0.0f || IsZero(point))
        q.x = r.x;
    return 1.0f - Dot2(q, r) / Dot2(r, r);
}

// With neighborSearch set it writes only cropArray and inputVectors and leaves weights alone;
// otherwise it writes normalised weights and leaves cropArray alone. The neighbour lists are read
// only in the second mode, so PrecomputeFreeform can call the first before they exist.
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t* cropArray, Vector2f* inputVectors, float x, float y,
                                   bool neighborSearch)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const Vector2f p(x, y);
    const float pLength = Length2(p);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Each input vector holds the angle from the child to the point and the difference of
        // their lengths. The angle is set to 0 when either of them sits at the origin.
        if (IsZero(p))
            inputVectors[i] = Vector2f(0.0f, pLength - magnitudes[i]);
        else if (IsZero(positions[i]))
            inputVectors[i] = Vector2f(0.0f, pLength);
        else
            inputVectors[i] = Vector2f(SignedAngle(positions[i], p), pLength - magnitudes[i]);
    }

    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The start value truncates the angle to whole radians.
        const float influence = 1.0f - std::fabs(std::trunc(inputVectors[i].x)) / kPi;
        const auto term = [&](uint32_t j) { return GetWeightFreeformDirectional(data, inputVectors, int32_t(i), int32_t(j), p); };
        if (neighborSearch)
            cropArray[i] = LimitingChild(n, i, influence, term);
        else
            sum += weights[i] = BandInfluence(data.m_ChildNeighborListArray[i], i, influence, term);
    }
    if (neighborSearch)
        return;
    // When no child has influence the weights are shared equally, so the result adds up to 1
    // either way.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(n);
}

// Works like the directional version, including its two modes, but on plain differences of
// positions, so it needs no magnitudes or angles.
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t* cropArray, Vector2f* inputVectors, float x, float y,
                                 bool neighborSearch)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const Vector2f p(x, y);
    for (uint32_t i = 0; i < n; ++i)
        inputVectors[i] = Vector2f(p.x - positions[i].x, p.y - positions[i].y);

    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float influence = 1.0f;
        const auto term = [&](uint32_t j) {
            const uint32_t pair = i + j * n;
            // Projects the point onto the line from i to j; the stored factor is 1 over the
            // squared distance. For i = (0, 0), j = (2, 0) and p = (0.5, 0) child i gets 1 - 1 *
            // 0.25 = 0.75, and from j's side the result is 0.25.
            return 1.0f - Dot2(inputVectors[i], data.m_ChildPairVectorArray[pair]) * data.m_ChildPairAvgMagInvArray[pair];
        };
        if (neighborSearch)
            cropArray[i] = LimitingChild(n, i, influence, term);
        else
            sum += weights[i] = BandInfluence(data.m_ChildNeighborListArray[i], i, influence, term);
    }
    if (neighborSearch)
        return;
    // When the influences add up to 0 the weights stay 0, unlike the equal split of the
    // directional type.
    if (sum > 0.0f)
        for (uint32_t i = 0; i < n; ++i)
            weights[i] /= sum;
}

// Fills the tables in the order they depend on each other: magnitudes, then pairs, then neighbour
// lists, since the search calls the weight functions, which read the first two. The caller must
// have allocated the tables for all children.
void PrecomputeFreeform(uint32_t type, Blend2dDataConstant& data, memory::Allocator& allocator)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (type == kFreeformDirectional2D)
            data.m_ChildMagnitudeArray[i] = Length2(positions[i]);
    }
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
        {
            // Child i is the column and j the row, the same layout the weight functions read. The
            // pair vector points from i to j, so entries (i, j) and (j, i) differ.
            const uint32_t pair = i + j * n;
            if (type == kFreeformDirectional2D)
            {
                const float mi = data.m_ChildMagnitudeArray[i], mj = data.m_ChildMagnitudeArray[j];
                // The inverse of the average magnitude, so that length differences become
                // relative. For magnitudes 1 and 3 it is 0.5, and the second component of the pair
                // vector is (3 - 1) * 0.5 = 1.
                const float avgMagInv = 2.0f / (mi + mj);
                data.m_ChildPairAvgMagInvArray[pair] = avgMagInv;
                data.m_ChildPairVectorArray[pair] = Vector2f(SignedAngle(positions[i], positions[j]), (mj - mi) * avgMagInv);
            }
            else
            {
                const Vector2f d(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                data.m_ChildPairVectorArray[pair] = d;
                // Despite the field's name this is the inverse squared distance for the cartesian
                // type. For i == j the distance is 0 and the entry is not finite; it is not read,
                // because the helpers skip a child's pairing with itself.
                data.m_ChildPairAvgMagInvArray[pair] = 1.0f / Dot2(d, d);
            }
        }

    // Scratch: the pair marks, the limiting children, weights and input vectors.
    const size_t bytes = n * n * sizeof(bool) + n * (sizeof(int32_t) + sizeof(float) + sizeof(Vector2f)) + 16;
    alignas(16) unsigned char stackScratch[2000];
    // With a one-byte bool and an eight-byte Vector2f, 37 children need 1977 bytes and fit on the
    // stack, while 38 need 2068 and go to the heap. The failure test below must use the same limit
    // as this line.
    void* heapScratch = bytes < sizeof(stackScratch) ? nullptr : allocator.Allocate(bytes, 16);
    unsigned char* scratch = heapScratch != nullptr ? static_cast<unsigned char*>(heapScratch) : stackScratch;
    if (bytes >= sizeof(stackScratch) && heapScratch == nullptr)
        return;
    // The bool marks come last because their n * n bytes could leave anything placed after them
    // misaligned.
    Vector2f* inputVectors = reinterpret_cast<Vector2f*>(scratch);
    float* weights = reinterpret_cast<float*>(inputVectors + n);
    int32_t* crop = reinterpret_cast<int32_t*>(weights + n);
    bool* marks = reinterpret_cast<bool*>(crop + n);
    std::fill(marks, marks + n * n, false);

    // The start values work for coordinates between -10000 and 10000, where the first child
    // replaces each of them.
    float minX = 10000.0f, minY = 10000.0f, maxX = -10000.0f, maxY = -10000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        minX = std::min(minX, positions[i].x);
        maxX = std::max(maxX, positions[i].x);
        minY = std::min(minY, positions[i].y);
        maxY = std::max(maxY, positions[i].y);
    }
    const float sizeX = maxX - minX, sizeY = maxY - minY;
    // Widens the box by half its size on each side, so points outside the children are sampled
    // too. The sizes were taken beforehand: x from -1 to 1 becomes -2 to 2.
    minX -= 0.5f * sizeX;
    maxX += 0.5f * sizeX;
    minY -= 0.5f * sizeY;
    maxY += 0.5f * sizeY;
    // Samples 101 by 101 points. A child becomes a neighbour of i if it limits i at one sample or
    // more, so a finer grid finds more of them and costs more time at creation, but only longer
    // lists cost time at evaluation.
    for (int gx = 0; gx <= 100; ++gx)
        for (int gy = 0; gy <= 100; ++gy)
        {
            const float x = minX + (maxX - minX) * (float(gx) * 0.01f);
            const float y = minY + (maxY - minY) * (float(gy) * 0.01f);
            if (type == kFreeformDirectional2D)
                GetWeightsFreeformDirectional(data, weights, crop, inputVectors, x, y, true);
            else
                GetWeightsFreeformCartesian(data, weights, crop, inputVectors, x, y, true);
            for (uint32_t i = 0; i < n; ++i)
                if (crop[i] >= 0)
                    marks[i * n + uint32_t(crop[i])] = true;
        }

    // Turns each row of marks into a compact list of child indices in rising order, counting first
    // so that the array has the exact size.
    for (uint32_t i = 0; i < n; ++i)
    {
        MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        uint32_t count = 0;
        for (uint32_t j = 0; j < n; ++j)
            count += marks[i * n + j] ? 1 : 0;
        uint32_t* neighbors = memory::ConstructArray<uint32_t>(allocator, count);
        list.m_Count = neighbors != nullptr ? count : 0;
        list.m_NeighborArray.Set(neighbors);
        for (uint32_t j = 0, k = 0; j < n && neighbors != nullptr; ++j)
            if (marks[i * n + j])
                neighbors[k++] = j;
    }
    // Null when the stack buffer was used, which must not reach the allocator.
    if (heapScratch != nullptr)
        allocator.Deallocate(heapScratch);
}

// Leaves weights untouched when the node's data is missing or its type is unknown, so the caller
// has to clear them first. How many weights are written depends on the count in the data record,
// not on m_ChildCount, and the weight and workspace arrays must have room for that many.
void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    switch (node.m_BlendType)
    {
        case kSimple1D:
            if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
                GetWeights1d(*data, weights, x);
            break;
        case kSimpleDirectional2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsSimpleDirectional(*data, weights, workspace.m_CropArray, workspace.m_InputVectorArray, x, y, false);
            break;
        case kFreeformDirectional2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsFreeformDirectional(*data, weights, workspace.m_CropArray, workspace.m_InputVectorArray, x, y, false);
            break;
        case kFreeformCartesian2D:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsFreeformCartesian(*data, weights, workspace.m_CropArray, workspace.m_InputVectorArray, x, y, false);
            break;
        case kDirect:
            if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get())
                GetWeightsDirect(*data, weights);
            break;
        default:
            break;
    }
}

// --- Evaluation ---------------------------------------------------------------

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSet* animationSet, uint32_t leafOffset)
{
    // Entries are filled from the front without gaps, so the first one still marked kNone ends the
    // list. Clearing the ids also drops what an earlier evaluation left behind.
    for (uint32_t i = 0; i < output.m_MaxBlendCount; ++i)
        output.m_OutputBlendArray[i].m_ID = kNone;
    output.m_Duration = 0.0f;
    if (tree.m_NodeCount == 0 || workspace.m_Count < tree.m_NodeCount)
    {
        // An evaluation without a result reports a duration of 1, not 0, here and at the end.
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeightArray;
    // Clearing matters because the workspace is reused: a node that no parent reaches must count
    // as weightless.
    ZeroFloats(nodeWeights, tree.m_NodeCount);
    nodeWeights[0] = 1.0f;

    float weightSum = 0.0f;
    uint32_t leaf = 0, cursor = 0;
    for (uint32_t nodeIndex = 0; nodeIndex < tree.m_NodeCount; ++nodeIndex)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[nodeIndex];
        const float weight = nodeWeights[nodeIndex];
        if (node.m_ClipID != kNone)
        {
            // A leaf that finds the output full is dropped, and its weight is left out of
            // weightSum as well.
            if (weight > 0.0f && cursor < output.m_MaxBlendCount)
            {
                BlendTreeNodeOutput& entry = output.m_OutputBlendArray[cursor++];
                entry.m_BlendValue = weight;
                entry.m_ID = node.m_ClipID;
                // A factor of 0 has no inverse and plays at normal speed.
                entry.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
                entry.m_Mirror = node.m_Mirror;
                entry.m_CycleOffset = node.m_CycleOffset;
                // Adds up the weighted average length. Clips of length 1 and 2 with factor 1 and
                // weights 0.25 and 0.75 give 1.75. The absolute value makes a negative factor,
                // which plays backwards, still add a positive length.
                output.m_Duration += weight * std::fabs(ClipLength(animationSet, leafOffset + leaf) * node.m_Duration);
                weightSum += weight;
            }
            // Advances for weightless leaves too, since the animation set has an entry for each
            // leaf in node order. Counting only active ones would pair later leaves with the wrong
            // clips.
            ++leaf;
            continue;
        }
        // The child weight array holds m_Count entries, so a node with more children than that is
        // skipped and its children stay at 0.
        if (node.m_ChildCount == 0 || node.m_ChildCount > workspace.m_Count)
            continue;

        // Each inner node overwrites this array. Its values are moved into nodeWeights before the
        // walk goes on, so nothing needs to survive to the next node.
        float* childWeights = workspace.m_ChildWeightArray;
        if (node.m_BlendType == kDirect)
        {
            const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            float total = 0.0f;
            for (uint32_t i = 0; i < node.m_ChildCount; ++i)
            {
                float value = 0.0f;
                if (data != nullptr && i < data->m_ChildBlendEventIDCount)
                    ReadFloat(input, data->m_ChildBlendEventIDArray[i], value);
                childWeights[i] = std::max(0.0f, value);
                total += value;
            }
            // Scales down only when the total exceeds 1. Values 0.5 and 1.5 become 0.25 and 0.75,
            // while 0.2 and 0.4 stay as they are.
            if (data != nullptr && data->m_NormalizedBlendValues && total > 1.0f)
                for (uint32_t i = 0; i < node.m_ChildCount; ++i)
                    childWeights[i] /= total;
        }
        else
        {
            // A parameter missing from the layout gives the children nothing.
            ZeroFloats(childWeights, node.m_ChildCount);
            float x = 0.0f, y = 0.0f;
            const bool haveX = ReadFloat(input, node.m_BlendEventID, x);
            // A 1D node has no second parameter, so the test must pass without a read or its
            // children would get nothing.
            const bool haveY = node.m_BlendType == kSimple1D || ReadFloat(input, node.m_BlendEventYID, y);
            if (haveX && haveY)
                GetWeights(node, workspace, childWeights, x, y);
        }
        for (uint32_t i = 0; i < node.m_ChildCount; ++i)
        {
            const uint32_t child = node.m_ChildIndices[i];
            if (child < tree.m_NodeCount)
                nodeWeights[child] = childWeights[i] * weight;
        }
    }

    if (weightSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (weightSum < 1.0f)
        output.m_Duration /= weightSum;
}

// --- Stored form --------------------------------------------------------------

template<class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    // The names passed here and in the other Transfer methods identify the stored fields, so
    // renaming one changes the stored form even if the member keeps its name.
    TransferBlobCountedArray(transfer, m_ChildCount, "m_ChildCount", m_ChildThresholdArray, "m_ChildThresholdArray");
}
// The template body is in a source file, so it has to be instantiated here for other files to link
// against it.
KINETRA_INSTANTIATE_TRANSFER(Blend1dDataConstant)

template<class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_NeighborArray, "m_NeighborArray");
}
KINETRA_INSTANTIATE_TRANSFER(MotionNeighborList)

template<class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_ChildPositionCount, "m_ChildPositionCount", m_ChildPositionArray, "m_ChildPositionArray");
    TransferBlobCountedArray(transfer, m_ChildMagnitudeCount, "m_ChildMagnitudeCount", m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    TransferBlobCountedArray(transfer, m_ChildPairVectorCount, "m_ChildPairVectorCount", m_ChildPairVectorArray, "m_ChildPairVectorArray");
    TransferBlobCountedArray(transfer, m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvCount", m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    TransferBlobCountedArray(transfer, m_ChildNeighborListCount, "m_ChildNeighborListCount", m_ChildNeighborListArray, "m_ChildNeighborListArray");
}
KINETRA_INSTANTIATE_TRANSFER(Blend2dDataConstant)

template<class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_ChildBlendEventIDCount, "m_ChildBlendEventIDCount", m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    // The bool can leave the stream at an odd position, so it is realigned before whatever
    // follows.
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(BlendDirectDataConstant)

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    // Has to be raised when the stored layout changes, with a branch like the one below to convert
    // the older form.
    transfer.SetVersion(2);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferBlobCountedArray(transfer, m_ChildCount, "m_ChildCount", m_ChildIndices, "m_ChildIndices");
    transfer.Transfer(m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    AlignBlobStream(transfer);
    // Only this reader compiles the conversion; for other transfer types the branch is discarded.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 kept the one-dimensional thresholds in the node itself.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // The 1D record may not exist in older data, so it is made here, from the blob's own
            // allocator because the node being read lives in that blob.
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Set(memory::Construct<Blend1dDataConstant>(BlobAllocatorForReading(GetBlobAllocator(transfer))));
            if (!m_Blend1dData.IsNull())
            {
                // The wrapper refers to the count and pointer inside the new record, so reading
                // the old array by its name fills both.
                OffsetPtrArrayTransfer<float> thresholds(m_Blend1dData->m_ChildCount, m_Blend1dData->m_ChildThresholdArray, GetBlobAllocator(transfer));
                transfer.Transfer(thresholds, "m_ChildThresholdArray");
            }
        }
    }
}
KINETRA_INSTANTIATE_TRANSFER(BlendTreeNodeConstant)

template<class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_NodeCount, "m_NodeCount", m_NodeArray, "m_NodeArray");
}
KINETRA_INSTANTIATE_TRANSFER(BlendTreeConstant)
}
}
