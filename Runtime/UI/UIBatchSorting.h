#pragma once

// Reorders a canvas's instructions so that equal materials and textures come together
// while everything still draws after what it overlaps and cannot batch with. Works on
// the footprints in root-canvas space and the depth keys; drops what draws nothing.

#include <cstdint>
#include "Runtime/UI/CanvasData.h"

namespace UI
{
struct OutputDepthEntry
{
    int index;
    int sortDepth;  // -1: dropped
};

// A group of consecutive input instructions. Its members are a slice of one array that
// all groups of a sort share, so opening a group allocates nothing.
struct DepthSortEntry
{
    int firstMember;
    int memberCount;
    int depthKey;   // the largest depth among the members
    Rectf bounds;   // union of the members' footprints
    bool closed;    // holds more than one material or texture
};

struct DepthSortGroups
{
    explicit DepthSortGroups(MemLabelId label) : groups(label), members(label), edges(label), spans(label), middleSpans(label), wideSpans(label) {}

    // Keeps a group's edges in step with its bounds.
    void SetBounds(size_t group, const Rectf& bounds);

    dynamic_array<DepthSortEntry> groups;
    dynamic_array<int> members;
    // Each group's bounds as the overlap test reads them (left, bottom, left + width,
    // bottom + height), group after group in blocks of four of each edge, so that four
    // groups are rejected at once.
    struct alignas(16) EdgeBlock
    {
        float x[4], y[4], xEnd[4], yEnd[4];
    };
    dynamic_array<EdgeBlock, 16> edges;
    // Per four blocks, lanes left, bottom, -(right), -(top): the least left and bottom and
    // the greatest right and top their groups have had, or NaN in every lane once one of
    // those edges was NaN. A footprint apart from that box is apart from all sixteen.
    struct alignas(16) Span
    {
        float lanes[4];
    };
    dynamic_array<Span, 16> spans;
    // The same per four spans (64 groups) and per sixteen (256 groups): a footprint apart from
    // such a box skips all its groups.
    dynamic_array<Span, 16> middleSpans;
    dynamic_array<Span, 16> wideSpans;
};

// Where a run of the draw order ends, for the sort that cuts the input as it reads it and for
// the batch build alike: a nested canvas's placeholder stands alone; any other instruction
// runs on while the material and texture stay those of the run's first.
struct RunKey
{
    explicit RunKey(const UIInstruction& first) : material(first.material), texture(first.texture), placeholder(first.isNestedCanvas) {}
    bool Continues(const UIInstruction& next) const { return next.material == material && next.texture == texture && !next.isNestedCanvas && !placeholder; }

    int material;
    int texture;
    bool placeholder;
};

// A stretch of the input as the batch build cuts its draw order into runs: a placeholder
// alone, or the longest stretch of one material and texture without one, with the sum of
// its drawn vertex counts.
struct InputRun
{
    int first;
    int count;
    int64_t vertices;
    bool isNestedCanvas;
};
typedef dynamic_array<InputRun> InputRuns;

bool IsUIInstructionValid(const UIInstruction& instruction);
// The vertices an instruction draws: none without a vertex array or with a count below 1.
inline int DrawnVertexCount(const UIInstruction& instruction)
{
    return instruction.vertices != nullptr && instruction.vertexCount > 0 ? instruction.vertexCount : 0;
}
// Rectangles that only touch overlap.
bool RectsOverlap(const Rectf& a, const Rectf& b);
// The group's depth key when the entry's instruction must draw after the group, else -1.
int HighestCollider(const DepthSortGroups& groups, const DepthSortEntry& group, const OutputDepthEntry& entry, const UIInstruction* instructions);
// The entry's sort depth from the groups at startGroup and below (none: -1 or less).
void CalculateDepth(OutputDepthEntry& entry, const DepthSortGroups& groups, const UIInstruction* instructions, int startGroup);
// The draw order as entries sorted by depth and position (dropped ones at depth -1); true
// when it is the input itself, every instruction kept in its place.
bool OrderForBatching(const UIInstruction* input, uint32_t count, dynamic_array<OutputDepthEntry>& entries);
// The same, cutting the input into runs as it reads it: the runs are those of the draw order
// when it returns true (the order is the input itself), and are to be dropped otherwise.
bool OrderForBatching(const UIInstruction* input, uint32_t count, dynamic_array<OutputDepthEntry>& entries, InputRuns& runs);
// The kept instructions in that order; returns how many.
uint32_t CopyInDrawOrder(const UIInstruction* input, const dynamic_array<OutputDepthEntry>& entries, UIInstruction* output);
// Copies the instructions to be drawn into output (room for count records) in draw order
// and returns how many it wrote.
uint32_t SortForBatching(const UIInstruction* input, uint32_t count, UIInstruction* output);
}
