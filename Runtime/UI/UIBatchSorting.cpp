#include "Runtime/UI/UIBatchSorting.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <immintrin.h>
#include "Runtime/Misc/AllocatorLabels.h"

namespace UI
{
namespace
{
    // Mixed groups stop here, so the collision walk stays short.
    const int kMaxMixedGroupMembers = 8;

    bool SameBatchKey(const UIInstruction& a, const UIInstruction& b) { return a.material == b.material && a.texture == b.texture; }

    Rectf UnionRect(const Rectf& a, const Rectf& b)
    {
        const float xMin = std::min(a.x, b.x);
        const float yMin = std::min(a.y, b.y);
        const float xMax = std::max(a.x + a.width, b.x + b.width);
        const float yMax = std::max(a.y + a.height, b.y + b.height);
        return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
    }

    void OpenGroup(DepthSortGroups& sorter, int position, const UIInstruction& instruction)
    {
        DepthSortEntry group;
        group.firstMember = static_cast<int>(sorter.members.size());
        group.memberCount = 1;
        group.depthKey = instruction.depth;
        group.bounds = instruction.worldRect;
        group.closed = false;
        sorter.members.push_back(position);
        sorter.groups.push_back(group);
        if (sorter.edges.size() * 4 < sorter.groups.size())
            sorter.edges.emplace_back();
        if (sorter.spans.size() * 16 < sorter.groups.size())
            sorter.spans.push_back(DepthSortGroups::Span{ { INFINITY, INFINITY, INFINITY, INFINITY } });
        if (sorter.middleSpans.size() * 64 < sorter.groups.size())
            sorter.middleSpans.push_back(DepthSortGroups::Span{ { INFINITY, INFINITY, INFINITY, INFINITY } });
        if (sorter.wideSpans.size() * 256 < sorter.groups.size())
            sorter.wideSpans.push_back(DepthSortGroups::Span{ { INFINITY, INFINITY, INFINITY, INFINITY } });
        sorter.SetBounds(sorter.groups.size() - 1, group.bounds);
    }

    // Members of the last group are the tail of the shared array.
    void AddToLastGroup(DepthSortGroups& sorter, int position, const UIInstruction& instruction)
    {
        DepthSortEntry& group = sorter.groups.back();
        sorter.members.push_back(position);
        ++group.memberCount;
        group.depthKey = std::max(group.depthKey, instruction.depth);
        group.bounds = UnionRect(group.bounds, instruction.worldRect);
        sorter.SetBounds(sorter.groups.size() - 1, group.bounds);
    }

    // An open last group holds only instructions that batch with each other: the search
    // for the next one starts below it.
    int StartGroupAfter(const DepthSortGroups& sorter)
    {
        const int last = static_cast<int>(sorter.groups.size()) - 1;
        return last >= 0 && !sorter.groups[last].closed ? last - 1 : last;
    }
}

namespace
{
    // The next instruction read, in input order: it joins the last run when it continues it,
    // else it opens one.
    void CutRunAt(const UIInstruction* input, int position, InputRuns* runs)
    {
        if (runs == nullptr)
            return;
        const UIInstruction& instruction = input[position];
        if (!runs->empty())
        {
            InputRun& last = runs->back();
            if (RunKey(input[last.first]).Continues(instruction))
            {
                ++last.count;
                last.vertices += DrawnVertexCount(instruction);
                return;
            }
        }
        runs->push_back(InputRun{ position, 1, instruction.isNestedCanvas ? 0 : DrawnVertexCount(instruction), instruction.isNestedCanvas });
    }
}

namespace
{
    // Whether a union with a footprint inside the bounds (x, y, width, height; their right
    // and top in boundsEnd) gives the bounds back bit for bit: right - left and top - bottom
    // are the width and height again.
    bool UnionKeepsBounds(__m128 bounds, __m128 boundsEnd)
    {
        const __m128i sizes = _mm_castps_si128(_mm_sub_ps(boundsEnd, bounds));
        const __m128i own = _mm_castps_si128(_mm_movehl_ps(bounds, bounds));
        return (_mm_movemask_epi8(_mm_cmpeq_epi32(sizes, own)) & 0xFF) == 0xFF;
    }

    // The instructions from j on that batch with the open last group's first, added to it in
    // one loop: its bounds in lanes (the same sums, differences and comparisons as
    // UnionRect), its depth key and member count in registers. Returns the first one that
    // does not batch with it. The members taken join the run of the group's first, which they
    // follow in the input with its material and texture (when the order comes out as the
    // input's, none of them is dropped).
    template<bool SearchBelow>
    int TakeBatchingRunFrom(const UIInstruction* input, int n, int j, DepthSortGroups& sorter, dynamic_array<OutputDepthEntry>& entries, InputRuns* runs)
    {
        int64_t runVertices = 0;
        DepthSortEntry& group = sorter.groups.back();
        const UIInstruction& first = input[sorter.members[group.firstMember]];
        // The search for members of an open group starts below it.
        const int start = static_cast<int>(sorter.groups.size()) - 2;
        __m128 bounds = _mm_loadu_ps(&group.bounds.x);
        __m128 boundsEnd = _mm_add_ps(bounds, _mm_movehl_ps(bounds, bounds));
        bool boundsStay = UnionKeepsBounds(bounds, boundsEnd);
        int depthKey = group.depthKey;
        // Room for every instruction left (the sort reserves it for all): written in place.
        const size_t firstNew = sorter.members.size();
        sorter.members.reserve(firstNew + size_t(n - j));
        int* members = sorter.members.data() + firstNew;
        int taken = 0;
        OutputDepthEntry* const entry = entries.data();
        // RunKey(first).Continues written out: this first is never a placeholder, so each member
        // checks only its material, texture and placeholder flag (the key would ask for the
        // first's flag at every member too).
        const int material = first.material, texture = first.texture;
        for (; j < n; ++j)
        {
            const UIInstruction& next = input[j];
            if (next.material != material || next.texture != texture || next.isNestedCanvas)
                break;
            entry[j].index = j;
            // It has the first's material, which is not 0: only its vertices decide.
            if (next.vertexCount == 0)
            {
                entry[j].sortDepth = -1;
                continue;
            }
            if (SearchBelow)
                CalculateDepth(entry[j], sorter, input, start);
            else
                entry[j].sortDepth = 0;
            members[taken++] = j;
            runVertices += DrawnVertexCount(next);
            depthKey = std::max(depthKey, next.depth);
            // std::min(a, b) is b < a ? b : a, std::max(a, b) is a < b ? b : a.
            const __m128 rect = _mm_loadu_ps(&next.worldRect.x);
            const __m128 rectEnd = _mm_add_ps(rect, _mm_movehl_ps(rect, rect));
            // Inside the bounds, the union picks the bounds' own edges; when the sizes those
            // give back are the bounds' own bits, it is the bounds again. Only a footprint
            // that reaches out takes the sums and differences, which then wait on each other.
            if ((_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(rect, bounds), _mm_cmpgt_ps(rectEnd, boundsEnd))) & 3) == 0 && boundsStay)
                continue;
            const __m128 low = _mm_min_ps(rect, bounds);
            const __m128 high = _mm_max_ps(rectEnd, boundsEnd);
            bounds = _mm_movelh_ps(low, _mm_sub_ps(high, low));
            boundsEnd = _mm_add_ps(bounds, _mm_movehl_ps(bounds, bounds));
            boundsStay = UnionKeepsBounds(bounds, boundsEnd);
        }
        sorter.members.resize_uninitialized(firstNew + size_t(taken));
        _mm_storeu_ps(&group.bounds.x, bounds);
        sorter.SetBounds(sorter.groups.size() - 1, group.bounds);
        group.depthKey = depthKey;
        group.memberCount += taken;
        if (runs != nullptr && !runs->empty())
        {
            runs->back().count += taken;
            runs->back().vertices += runVertices;
        }
        return j;
    }

    // The first group has none below it to search: its run takes no call per member.
    int TakeBatchingRun(const UIInstruction* input, int n, int j, DepthSortGroups& sorter, dynamic_array<OutputDepthEntry>& entries, InputRuns* runs)
    {
        return sorter.groups.size() >= 2 ? TakeBatchingRunFrom<true>(input, n, j, sorter, entries, runs)
                                         : TakeBatchingRunFrom<false>(input, n, j, sorter, entries, runs);
    }
}

bool IsUIInstructionValid(const UIInstruction& instruction)
{
    return instruction.isNestedCanvas || (instruction.vertexCount != 0 && instruction.material != 0);
}

bool RectsOverlap(const Rectf& a, const Rectf& b)
{
    return !(a.x > b.x + b.width || b.x > a.x + a.width || a.y > b.y + b.height || b.y > a.y + a.height);
}

int HighestCollider(const DepthSortGroups& sorter, const DepthSortEntry& group, const OutputDepthEntry& entry, const UIInstruction* instructions)
{
    const UIInstruction& x = instructions[entry.index];
    if (!RectsOverlap(x.worldRect, group.bounds))
        return -1;
    if (!group.closed && !x.isNestedCanvas && SameBatchKey(instructions[sorter.members[group.firstMember]], x))
        return -1;
    for (int m = 0; m < group.memberCount; ++m)
        if (RectsOverlap(x.worldRect, instructions[sorter.members[group.firstMember + m]].worldRect))
            return group.depthKey;
    return -1;
}

void DepthSortGroups::SetBounds(size_t group, const Rectf& bounds)
{
    EdgeBlock& block = edges[group / 4];
    const size_t lane = group % 4;
    block.x[lane] = bounds.x;
    block.y[lane] = bounds.y;
    block.xEnd[lane] = bounds.x + bounds.width;
    block.yEnd[lane] = bounds.y + bounds.height;
    // A group's bounds only grow, but its right and top are sums again each time: the span
    // keeps the extremes it has seen, which may only be wider than the groups' now.
    const __m128 edge = _mm_setr_ps(bounds.x, bounds.y, -block.xEnd[lane], -block.yEnd[lane]);
    for (float* const lanes : { spans[group / 16].lanes, middleSpans[group / 64].lanes, wideSpans[group / 256].lanes })
    {
        const __m128 span = _mm_load_ps(lanes);
        const bool nan = _mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(edge, edge), _mm_cmpunord_ps(span, span))) != 0;
        _mm_store_ps(lanes, nan ? _mm_set1_ps(NAN) : _mm_min_ps(span, edge));
    }
}

namespace
{
    // Whether the probe (right, top, -left, -bottom) lies apart from every group of the span.
    bool ApartFromSpan(__m128 probe, const DepthSortGroups::Span& span)
    {
        return _mm_movemask_ps(_mm_cmplt_ps(probe, _mm_load_ps(span.lanes))) != 0;
    }
}

void CalculateDepth(OutputDepthEntry& entry, const DepthSortGroups& sorter, const UIInstruction* instructions, int startGroup)
{
    entry.sortDepth = 0;
    // The groups whose bounds the footprint overlaps, four at a time from the block of the
    // start group down: the overlap test's comparisons in lanes (false for NaN, as there).
    // Only those are asked, from the highest down, as the walk group by group asks them.
    const Rectf& r = instructions[entry.index].worldRect;
    const __m128 x = _mm_set1_ps(r.x), y = _mm_set1_ps(r.y), xEnd = _mm_set1_ps(r.x + r.width), yEnd = _mm_set1_ps(r.y + r.height);
    // Apart from all groups of a span when the footprint's right or top lies below the
    // span's least left or bottom, or its left or bottom beyond the span's greatest right
    // or top: (right, top, -left, -bottom) below the span's lanes. Each lane alone implies
    // the test of every group there says apart; a NaN lane says nothing.
    const __m128 probe = _mm_setr_ps(r.x + r.width, r.y + r.height, -r.x, -r.y);
    for (int block = startGroup / 4; block >= 0 && startGroup >= 0; --block)
    {
        // The first block of a span reached from above, or the start block: skip the span
        // when apart, the widest first (256, 64 and 16 groups, of 64, 16 and 4 blocks).
        const bool first = block == startGroup / 4;
        if ((block % 64 == 63 || first) && ApartFromSpan(probe, sorter.wideSpans[size_t(block / 64)]))
        {
            block -= block % 64;
            continue;
        }
        if ((block % 16 == 15 || first) && ApartFromSpan(probe, sorter.middleSpans[size_t(block / 16)]))
        {
            block -= block % 16;
            continue;
        }
        if ((block % 4 == 3 || first) && ApartFromSpan(probe, sorter.spans[size_t(block / 4)]))
        {
            block -= block % 4;
            continue;
        }
        const DepthSortGroups::EdgeBlock& edges = sorter.edges[size_t(block)];
        const __m128 apart = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(x, _mm_load_ps(edges.xEnd)), _mm_cmpgt_ps(_mm_load_ps(edges.x), xEnd)),
                                       _mm_or_ps(_mm_cmpgt_ps(y, _mm_load_ps(edges.yEnd)), _mm_cmpgt_ps(_mm_load_ps(edges.y), yEnd)));
        int overlapping = ~_mm_movemask_ps(apart) & 0xF;
        // Lanes past the start group are not searched.
        if (block == startGroup / 4)
            overlapping &= (2 << (startGroup % 4)) - 1;
        while (overlapping != 0)
        {
            const int lane = 31 - __builtin_clz(static_cast<unsigned>(overlapping));
            overlapping &= ~(1 << lane);
            const int depth = HighestCollider(sorter, sorter.groups[size_t(block * 4 + lane)], entry, instructions);
            if (depth >= 0)
            {
                entry.sortDepth = depth + 1;
                return;
            }
        }
    }
}

namespace
{
    // Whether each entry's depth is at least the one before it, four at a time: the depths of
    // entries k to k + 3 against those of k - 1 to k + 2 (the first needs no look, no depth
    // is below -1).
    bool DepthsNeverFall(const OutputDepthEntry* entries, size_t count)
    {
        static_assert(sizeof(OutputDepthEntry) == 8 && offsetof(OutputDepthEntry, sortDepth) == 4, "depths are every second int");
        const float* lanes = reinterpret_cast<const float*>(entries);
        __m128i falls = _mm_setzero_si128();
        size_t k = 1;
        for (; k + 4 <= count; k += 4)
        {
            const __m128 depths = _mm_shuffle_ps(_mm_loadu_ps(lanes + 2 * k), _mm_loadu_ps(lanes + 2 * k + 4), _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 before = _mm_shuffle_ps(_mm_loadu_ps(lanes + 2 * k - 2), _mm_loadu_ps(lanes + 2 * k + 2), _MM_SHUFFLE(3, 1, 3, 1));
            falls = _mm_or_si128(falls, _mm_cmpgt_epi32(_mm_castps_si128(before), _mm_castps_si128(depths)));
        }
        bool never = _mm_movemask_epi8(falls) == 0;
        for (; k < count; ++k)
            never &= entries[k].sortDepth >= entries[k - 1].sortDepth;
        return never;
    }

    bool OrderAndCut(const UIInstruction* input, uint32_t count, dynamic_array<OutputDepthEntry>& entries, InputRuns* runs)
    {
        entries.clear();
        if (count == 0)
            return true;
        // Every entry is written below, its position and its depth.
        entries.resize_uninitialized(count);
        DepthSortGroups sorter(kMemTempAlloc);
        sorter.members.reserve(count);

        const int n = static_cast<int>(count);
        int i = 0;
        while (i < n)
        {
            entries[i].index = i;
            const UIInstruction& first = input[i];
            if (!IsUIInstructionValid(first))
            {
                entries[i].sortDepth = -1;
                ++i;
                continue;
            }
            CalculateDepth(entries[i], sorter, input, StartGroupAfter(sorter));
            OpenGroup(sorter, i, first);
            CutRunAt(input, i, runs);
            if (first.isNestedCanvas)
            {
                // Every later footprint overlaps a nested canvas's group.
                sorter.groups.back().bounds = Rectf(-FLT_MAX / 2, -FLT_MAX / 2, FLT_MAX, FLT_MAX);
                sorter.SetBounds(sorter.groups.size() - 1, sorter.groups.back().bounds);
                ++i;
                continue;
            }

            int j = TakeBatchingRun(input, n, i + 1, sorter, entries, runs);
            for (; j < n; ++j)
            {
                DepthSortEntry& group = sorter.groups.back();
                if (group.closed && group.memberCount == kMaxMixedGroupMembers)
                    break;
                const UIInstruction& next = input[j];
                if (!SameBatchKey(next, first) || next.isNestedCanvas)
                {
                    if (group.memberCount >= kMaxMixedGroupMembers)
                        break;
                    group.closed = true;
                }
                entries[j].index = j;
                if (!IsUIInstructionValid(next))
                {
                    entries[j].sortDepth = -1;
                    continue;
                }
                const int last = static_cast<int>(sorter.groups.size()) - 1;
                CalculateDepth(entries[j], sorter, input, group.closed ? last : last - 1);
                AddToLastGroup(sorter, j, next);
                CutRunAt(input, j, runs);
            }
            i = j;
        }

        // One material that never meets another leaves every depth 0: nothing to sort then.
        // The entries are in position order, so they are sorted when their depths never fall;
        // the input is kept whole when no depth is -1 either.
        if (!DepthsNeverFall(entries.data(), entries.size()))
        {
            const auto less = [](const OutputDepthEntry& a, const OutputDepthEntry& b) {
                return a.sortDepth != b.sortDepth ? a.sortDepth < b.sortDepth : a.index < b.index;
            };
            std::sort(entries.begin(), entries.end(), less);
            return false;
        }
        // Sorted, a -1 can only lead.
        return entries[0].sortDepth != -1;
    }
}

bool OrderForBatching(const UIInstruction* input, uint32_t count, dynamic_array<OutputDepthEntry>& entries)
{
    return OrderAndCut(input, count, entries, nullptr);
}

bool OrderForBatching(const UIInstruction* input, uint32_t count, dynamic_array<OutputDepthEntry>& entries, InputRuns& runs)
{
    runs.clear();
    return OrderAndCut(input, count, entries, &runs);
}

uint32_t CopyInDrawOrder(const UIInstruction* input, const dynamic_array<OutputDepthEntry>& entries, UIInstruction* output)
{
    uint32_t written = 0;
    for (const OutputDepthEntry& entry : entries)
        if (entry.sortDepth != -1)
            output[written++] = input[entry.index];
    return written;
}

uint32_t SortForBatching(const UIInstruction* input, uint32_t count, UIInstruction* output)
{
    dynamic_array<OutputDepthEntry> entries(kMemTempAlloc);
    OrderForBatching(input, count, entries);
    return CopyInDrawOrder(input, entries, output);
}
}
