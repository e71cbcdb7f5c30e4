#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/TextRendering/UIVertex.h"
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
