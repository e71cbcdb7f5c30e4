#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/UIBatchGeneration.h"
#include "Runtime/UI/UIBatchSorting.h"

using UI::UIInstruction;

namespace
{
    UI::UIVertex gSortVertices[4];

    // An element slot: its material, its footprint and its depth (its slot index).
    UIInstruction SortElement(int material, float x, float y, float width, float height, int depth, int texture = 0)
    {
        UIInstruction instruction;
        instruction.material = material;
        instruction.texture = texture;
        instruction.depth = depth;
        instruction.worldRect = Rectf(x, y, width, height);
        instruction.vertices = gSortVertices;
        instruction.vertexCount = 4;
        return instruction;
    }

    UIInstruction SortPlaceholder(float x, float y, float width, float height)
    {
        UIInstruction instruction;
        instruction.isNestedCanvas = true;
        instruction.worldRect = Rectf(x, y, width, height);
        return instruction;
    }

    // The output order as the input positions, read back through their depths.
    std::vector<int> SortedDepths(const std::vector<UIInstruction>& input)
    {
        std::vector<UIInstruction> output(input.size() + 1);
        output.back().depth = -99;
        const uint32_t written = UI::SortForBatching(input.data(), static_cast<uint32_t>(input.size()), output.data());
        EXPECT_EQ(-99, output.back().depth) << "wrote past the records it reported";
        std::vector<int> depths;
        for (uint32_t i = 0; i < written; ++i)
            depths.push_back(output[i].depth);
        return depths;
    }

    std::string DescribeDepths(const std::vector<int>& v)
    {
        std::string text;
        for (int d : v)
            text += std::to_string(d) + " ";
        return text;
    }
}

TEST(UIBatchSorting, OverlapsOrderTheDrawOnlyWhereMaterialsDiffer)
{
    struct Case { const char* name; float cx; std::vector<int> expected; };
    // A (material 1) at 0..10, B (material 2) over A at 5..15; C (material 1) apart or over B.
    const Case cases[] = {
        { "C apart joins A's batch before B", 100, { 0, 2, 1 } },
        { "C over B draws after B", 12, { 0, 1, 2 } },
    };
    for (const Case& c : cases)
    {
        const std::vector<UIInstruction> input = { SortElement(1, 0, 0, 10, 10, 0), SortElement(2, 5, 5, 10, 10, 1), SortElement(1, c.cx, 0, 10, 10, 2) };
        EXPECT_EQ(c.expected, SortedDepths(input)) << c.name << ": " << DescribeDepths(SortedDepths(input));
    }
}

TEST(UIBatchSorting, FootprintsThatOnlyTouchOverlap)
{
    struct Case { float bx; bool overlaps; };
    // B (material 2) left edge at bx: A's right edge is 10.
    const Case cases[] = { { 10.0f, true }, { 10.001f, false }, { -10.0f, true }, { -10.001f, false } };
    for (const Case& c : cases)
    {
        const std::vector<UIInstruction> input = { SortElement(1, 0, 0, 10, 10, 0), SortElement(2, c.bx, 0, 10, 10, 1), SortElement(1, 200, 0, 10, 10, 2) };
        const std::vector<int> expected = c.overlaps ? std::vector<int>{ 0, 2, 1 } : std::vector<int>{ 0, 1, 2 };
        EXPECT_EQ(expected, SortedDepths(input)) << "B at " << c.bx;
        EXPECT_EQ(c.overlaps, UI::RectsOverlap(Rectf(0, 0, 10, 10), Rectf(c.bx, 0, 10, 10))) << c.bx;
    }
    // Corners touching count too, in y as in x.
    EXPECT_TRUE(UI::RectsOverlap(Rectf(0, 0, 10, 10), Rectf(10, 10, 5, 5)));
    EXPECT_FALSE(UI::RectsOverlap(Rectf(0, 0, 10, 10), Rectf(0, 10.5f, 5, 5)));
}

TEST(UIBatchSorting, InstructionsThatDrawNothingAreDropped)
{
    std::vector<UIInstruction> input = { SortElement(1, 0, 0, 10, 10, 0), SortElement(0, 0, 0, 10, 10, 1), SortElement(1, 0, 0, 10, 10, 2),
                                         SortElement(1, 0, 0, 10, 10, 3) };
    input[2].vertexCount = 0;
    EXPECT_EQ((std::vector<int>{ 0, 3 }), SortedDepths(input));
    EXPECT_FALSE(UI::IsUIInstructionValid(input[1]));
    EXPECT_FALSE(UI::IsUIInstructionValid(input[2]));
    // A nested canvas draws nothing itself and still keeps its slot.
    EXPECT_TRUE(UI::IsUIInstructionValid(SortPlaceholder(0, 0, 0, 0)));
}

TEST(UIBatchSorting, ARunOfOneMaterialKeepsItsOrderAsOneGroup)
{
    std::vector<UIInstruction> input;
    for (int i = 0; i < 10; ++i)
        input.push_back(SortElement(1, float(i), 0, 10, 10, i));
    EXPECT_EQ((std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }), SortedDepths(input));
}

TEST(UIBatchSorting, AnEmptyInputWritesNothing)
{
    UIInstruction output;
    output.depth = 42;
    EXPECT_EQ(0u, UI::SortForBatching(nullptr, 0, &output));
    EXPECT_EQ(42, output.depth);
}

TEST(UIBatchSorting, ElementsAfterANestedCanvasThatOverlapItDrawAfterIt)
{
    // A, then a nested canvas over the left half, then B (A's material) over the nested
    // canvas only, and C (A's material) far right.
    const std::vector<UIInstruction> input = { SortElement(1, 0, 0, 10, 10, 0), SortPlaceholder(0, 0, 5, 10), SortElement(1, 3, 0, 1, 1, 2),
                                               SortElement(1, 100, 0, 10, 10, 3) };
    std::vector<UIInstruction> output(input.size());
    ASSERT_EQ(4u, UI::SortForBatching(input.data(), 4, output.data()));
    EXPECT_EQ(0, output[0].depth);
    EXPECT_EQ(3, output[1].depth) << "C overlaps nothing and batches with A";
    EXPECT_TRUE(output[2].isNestedCanvas);
    EXPECT_EQ(2, output[3].depth);
}

TEST(UIBatchSorting, AMixedGroupStopsAtEightMembers)
{
    // Materials alternate, all apart: the first group closes at eight members, so the
    // ninth starts a group of its own; nothing overlaps, so the order stays.
    std::vector<UIInstruction> input;
    for (int i = 0; i < 12; ++i)
        input.push_back(SortElement(1 + i % 2, i * 20.0f, 0, 10, 10, i));
    std::vector<int> expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back(i);
    EXPECT_EQ(expected, SortedDepths(input));

    // The ninth, over the first, draws after the whole first group: one more than its largest depth.
    input[8].worldRect = input[0].worldRect;
    input[8].material = 2;
    std::vector<UIInstruction> output(input.size());
    UI::SortForBatching(input.data(), 12, output.data());
    EXPECT_EQ(8, output.back().depth);
}

namespace
{
    // The sort written as plainly as it is described: groups with their own member lists,
    // searched from the start group down, entries sorted by depth and position.
    std::vector<int> ReferenceOrder(const std::vector<UIInstruction>& in)
    {
        struct Group { std::vector<int> members; int depthKey; Rectf bounds; bool closed; };
        const auto overlap = [](const Rectf& a, const Rectf& b) {
            return !(a.x > b.x + b.width || b.x > a.x + a.width || a.y > b.y + b.height || b.y > a.y + a.height);
        };
        const auto sameKey = [](const UIInstruction& a, const UIInstruction& b) { return a.material == b.material && a.texture == b.texture; };
        const auto valid = [](const UIInstruction& i) { return i.isNestedCanvas || (i.vertexCount != 0 && i.material != 0); };
        std::vector<Group> groups;
        std::vector<std::pair<int, int>> entries(in.size());  // sort depth, index
        const auto depthFrom = [&](int p, int start) {
            for (int g = start; g >= 0; --g)
            {
                const Group& group = groups[size_t(g)];
                const UIInstruction& x = in[size_t(p)];
                if (!overlap(x.worldRect, group.bounds))
                    continue;
                if (!group.closed && !x.isNestedCanvas && sameKey(in[size_t(group.members[0])], x))
                    continue;
                for (int m : group.members)
                    if (overlap(x.worldRect, in[size_t(m)].worldRect))
                        return group.depthKey + 1;
            }
            return 0;
        };
        const auto startAfter = [&]() { const int last = int(groups.size()) - 1; return last >= 0 && !groups.back().closed ? last - 1 : last; };
        const int n = int(in.size());
        for (int i = 0; i < n;)
        {
            entries[size_t(i)] = { 0, i };
            if (!valid(in[size_t(i)]))
            {
                entries[size_t(i)].first = -1;
                ++i;
                continue;
            }
            entries[size_t(i)].first = depthFrom(i, startAfter());
            groups.push_back(Group{ { i }, in[size_t(i)].depth, in[size_t(i)].worldRect, false });
            if (in[size_t(i)].isNestedCanvas)
            {
                groups.back().bounds = Rectf(-3.4028235e38f / 2, -3.4028235e38f / 2, 3.4028235e38f, 3.4028235e38f);
                ++i;
                continue;
            }
            int j = i + 1;
            for (; j < n; ++j)
            {
                Group& group = groups.back();
                if (group.closed && group.members.size() == 8)
                    break;
                if (!sameKey(in[size_t(j)], in[size_t(i)]) || in[size_t(j)].isNestedCanvas)
                {
                    if (group.members.size() >= 8)
                        break;
                    group.closed = true;
                }
                entries[size_t(j)] = { 0, j };
                if (!valid(in[size_t(j)]))
                {
                    entries[size_t(j)].first = -1;
                    continue;
                }
                const int last = int(groups.size()) - 1;
                entries[size_t(j)].first = depthFrom(j, group.closed ? last : last - 1);
                group.members.push_back(j);
                group.depthKey = std::max(group.depthKey, in[size_t(j)].depth);
                const Rectf& r = in[size_t(j)].worldRect;
                const float x0 = std::min(group.bounds.x, r.x), y0 = std::min(group.bounds.y, r.y);
                const float x1 = std::max(group.bounds.x + group.bounds.width, r.x + r.width), y1 = std::max(group.bounds.y + group.bounds.height, r.y + r.height);
                group.bounds = Rectf(x0, y0, x1 - x0, y1 - y0);
            }
            i = j;
        }
        std::sort(entries.begin(), entries.end());
        std::vector<int> order;
        for (const std::pair<int, int>& entry : entries)
            if (entry.first != -1)
                order.push_back(entry.second);
        return order;
    }
}

TEST(UIBatchSorting, RandomCanvasesSortAsThePlainlyWrittenSort)
{
    // Runs of one material long and short, a few textures, placeholders, elements that draw
    // nothing, depths that go back as an unmask slot's do, NaN edges, footprints crowded
    // enough to overlap often and far enough apart not to.
    uint32_t seed = 2024;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int round = 0; round < 300; ++round)
    {
        // Every tenth canvas is large: many groups, searched block by block and span by span.
        const int count = round % 10 == 9 ? int(200 + next() % 300) : int(next() % 60);
        const float spread = float(1 + next() % 200);
        std::vector<UIInstruction> input;
        int material = 1;
        for (int i = 0; i < count; ++i)
        {
            if (next() % 4 == 0)
                material = 1 + int(next() % 3);
            UIInstruction instruction = next() % 23 == 0
                ? SortPlaceholder(float(next() % 100), float(next() % 100), 30, 30)
                : SortElement(next() % 19 == 0 ? 0 : material, float(next() % 1000) / 1000.0f * spread, float(next() % 1000) / 1000.0f * spread,
                              float(next() % 20), float(next() % 20), i, next() % 7 == 0 ? 5 : 0);
            // An unmask slot has the depth of its mask's slot, earlier in the list.
            if (next() % 11 == 0 && !instruction.isNestedCanvas)
                instruction.depth = int(next() % uint32_t(i + 1));
            if (next() % 29 == 0)
                instruction.vertexCount = 0;
            // A NaN edge overlaps nothing along its axis, and its group's bounds carry it on.
            if (next() % 37 == 0 && !instruction.isNestedCanvas)
                (next() % 2 == 0 ? instruction.worldRect.x : instruction.worldRect.height) = std::nanf("");
            if (instruction.isNestedCanvas)
                instruction.depth = 0;
            // Which input it was, read back from a field the sort does not look at.
            instruction.inheritedAlpha = float(i);
            input.push_back(instruction);
        }
        std::vector<UIInstruction> output(input.size() + 1);
        const uint32_t written = UI::SortForBatching(input.data(), uint32_t(input.size()), output.data());
        std::vector<int> order;
        for (uint32_t k = 0; k < written; ++k)
            order.push_back(int(output[k].inheritedAlpha));
        ASSERT_EQ(ReferenceOrder(input), order) << "round " << round;
    }
}

TEST(UIBatchSorting, ARunsBoundsKeepTheRoundingOfEveryUnionAsTheyGrow)
{
    // Footprints whose edges lie at very different distances from the origin: a union's
    // width and height round, and the bounds' right and top, summed again from them, move
    // by a step of the float or stay. Footprints of one material, mostly inside the bounds
    // so far and some reaching out, then probes of another material that touch a member's
    // right or top edge or miss it by one step.
    uint32_t seed = 77;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    const auto fraction = [&next]() { return float(next() % 100000) / 100000.0f; };
    const auto magnitude = [&next]() { return std::pow(10.0f, float(int(next() % 12) - 4)); };
    for (int round = 0; round < 400; ++round)
    {
        const float x0 = (next() % 2 == 0 ? -1.0f : 1.0f) * magnitude() * fraction(), y0 = (next() % 2 == 0 ? -1.0f : 1.0f) * magnitude() * fraction();
        const float w0 = magnitude() * (0.5f + fraction()), h0 = magnitude() * (0.5f + fraction());
        const int members = 2 + int(next() % 40);
        std::vector<UIInstruction> input;
        for (int i = 0; i < members; ++i)
        {
            // Inside what the first covers, or reaching out of it on any side.
            const float spread = next() % 4 != 0 ? 1.0f : 1.5f;
            const float x = x0 + (fraction() * spread - (spread - 1)) * w0, y = y0 + (fraction() * spread - (spread - 1)) * h0;
            input.push_back(SortElement(1, x, y, i == 0 ? w0 : fraction() * w0 * 0.5f, i == 0 ? h0 : fraction() * h0 * 0.5f, i));
        }
        for (int p = 0; p < 6; ++p)
        {
            const Rectf& member = input[next() % uint32_t(members)].worldRect;
            const bool right = next() % 2 == 0;
            float edge = right ? member.x + member.width : member.y + member.height;
            if (next() % 2 == 0)
                edge = std::nextafterf(edge, INFINITY);
            const float across = right ? member.y + fraction() * member.height : member.x + fraction() * member.width;
            input.push_back(SortElement(2 + p % 2, right ? edge : across, right ? across : edge, w0 * 0.01f, h0 * 0.01f, members + p));
        }
        // Each one's depth is its position.
        ASSERT_EQ(ReferenceOrder(input), SortedDepths(input)) << "round " << round;
    }
}

TEST(UIBatchSorting, CanvasesOfOverAThousandGroupsSortAsThePlainlyWrittenSort)
{
    // Rows of short runs of alternating materials, apart from each other, so that the search
    // passes over whole spans of groups; among them elements over footprints far back, over
    // the first ones, placeholders, and NaN edges, which leave their spans saying nothing.
    uint32_t seed = 4242;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int round = 0; round < 6; ++round)
    {
        std::vector<UIInstruction> input;
        const int count = 2500 + int(next() % 1000);
        for (int i = 0; i < count; ++i)
        {
            const float x = float(i % 100) * 10, y = float(i / 100) * 10;
            UIInstruction instruction = SortElement(1 + (i / (2 + round)) % 2, x, y, 8, 8, i);
            const uint32_t pick = next() % 200;
            if (pick < 3 && i > 0)
            {
                // Over an element far back.
                const int back = int(next() % uint32_t(i));
                instruction.worldRect = Rectf(float(back % 100) * 10 + 4, float(back / 100) * 10 + 4, 8, 8);
            }
            else if (pick == 3)
                instruction = SortPlaceholder(x, y, 8, 8);
            else if (pick == 4 && round % 2 == 1)
                instruction.worldRect.width = std::nanf("");
            instruction.depth = i;
            input.push_back(instruction);
        }
        // Each one's depth is its position.
        ASSERT_EQ(ReferenceOrder(input), SortedDepths(input)) << "round " << round;
    }
}

TEST(UIBatchSorting, TheOrderIsTheInputsExactlyWhenThePlainSortKeepsEveryInstructionInPlace)
{
    // Canvases of 0 to 40 elements apart from each other, where one element of a second
    // material over the one before it (so one more deep than that one) and one after it of
    // the first material (back to depth 0, so the depths fall there) may stand anywhere,
    // and an element that draws nothing may lead or follow: every place of the fall among
    // the four-entry steps and the ones left over.
    for (int count = 0; count <= 40; ++count)
        for (int fall = -1; fall < count; ++fall)
            for (int empty : { -1, 0, count - 1 })
            {
                std::vector<UIInstruction> input;
                for (int i = 0; i < count; ++i)
                {
                    UIInstruction element = SortElement(1, float(i) * 20, 0, 10, 10, i);
                    if (i == fall)
                        element = SortElement(2, float(i - 1) * 20 + 5, 0, 10, 10, i);
                    if (i == empty)
                        element.vertexCount = 0;
                    input.push_back(element);
                }
                std::vector<int> inPlace;
                for (int i = 0; i < count; ++i)
                    inPlace.push_back(i);
                const bool expected = ReferenceOrder(input) == inPlace;
                dynamic_array<UI::OutputDepthEntry> entries(kMemTempAlloc);
                EXPECT_EQ(expected, UI::OrderForBatching(input.data(), uint32_t(input.size()), entries)) << count << " elements, fall at " << fall << ", empty " << empty;
                std::vector<int> order;
                for (const UI::OutputDepthEntry& entry : entries)
                    if (entry.sortDepth != -1)
                        order.push_back(entry.index);
                EXPECT_EQ(ReferenceOrder(input), order) << count << " elements, fall at " << fall << ", empty " << empty;
            }
}

TEST(UIBatchSorting, TheRunsCutWhileTheOrderIsFoundAreThoseOfTheInputWhenItIsKept)
{
    // Canvases whose order mostly comes out as the input's: materials and textures that change
    // or stay, placeholders, mixed groups, vertex arrays missing, negative counts and counts
    // whose sum passes INT_MAX; the runs are compared where the order is the input's.
    uint32_t seed = 99;
    const auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    int kept = 0;
    for (int round = 0; round < 400; ++round)
    {
        const int count = round % 10 == 9 ? int(100 + next() % 200) : int(next() % 40);
        std::vector<UIInstruction> input;
        int material = 1, texture = 0;
        for (int i = 0; i < count; ++i)
        {
            if (next() % 4 == 0)
                material = 1 + int(next() % 2);
            if (next() % 6 == 0)
                texture = int(next() % 2);
            UIInstruction instruction = next() % 23 == 0 ? SortPlaceholder(float(i) * 50, 0, 10, 10)
                                                         : SortElement(material, float(next() % 4000), float(next() % 4000), 10, 10, i, texture);
            instruction.depth = i;
            // A placeholder with the material and texture of the elements around it is alone still.
            if (instruction.isNestedCanvas && next() % 2 == 0)
            {
                instruction.material = material;
                instruction.texture = texture;
            }
            const uint32_t pick = next() % 17;
            if (!instruction.isNestedCanvas)
            {
                if (pick == 0)
                    instruction.vertices = nullptr;
                else if (pick == 1)
                    instruction.vertexCount = -8;
                else if (pick == 2)
                    instruction.vertexCount = INT_MAX - 5;
                else if (pick == 3)
                    instruction.vertexCount = 0;
            }
            input.push_back(instruction);
        }
        dynamic_array<UI::OutputDepthEntry> entries(kMemTempAlloc), plainEntries(kMemTempAlloc);
        UI::InputRuns cut(kMemTempAlloc);
        const bool inPlace = UI::OrderForBatching(input.data(), uint32_t(input.size()), entries, cut);
        ASSERT_EQ(UI::OrderForBatching(input.data(), uint32_t(input.size()), plainEntries), inPlace) << "round " << round;
        ASSERT_EQ(entries.size(), plainEntries.size()) << "round " << round;
        for (size_t e = 0; e < entries.size(); ++e)
            ASSERT_TRUE(entries[e].index == plainEntries[e].index && entries[e].sortDepth == plainEntries[e].sortDepth) << "round " << round << ", entry " << e;
        if (!inPlace)
            continue;
        ++kept;
        UI::BatchRuns runs(kMemTempAlloc);
        UI::PrepareBatches(input.data(), input.data() + input.size(), runs);
        ASSERT_EQ(runs.size(), cut.size()) << "round " << round;
        for (size_t r = 0; r < runs.size(); ++r)
        {
            EXPECT_EQ(runs[r].first, input.data() + cut[r].first) << "round " << round << ", run " << r;
            EXPECT_EQ(runs[r].count, cut[r].count) << "round " << round << ", run " << r;
            EXPECT_EQ(runs[r].vertexCount, int(std::min<int64_t>(cut[r].vertices, INT_MAX))) << "round " << round << ", run " << r;
            EXPECT_EQ(runs[r].isBatch, !cut[r].isNestedCanvas) << "round " << round << ", run " << r;
        }
    }
    EXPECT_GT(kept, 100) << "canvases whose order is their own";
}
