/*
 * These tests build blend trees from node constants, evaluate them, and compare the resulting
 * weights, durations and query results with hand-worked values. Whole-tree tests set float
 * parameters on a shared fixture, run the evaluator into an output list, and read back clip ids,
 * weights and timing. The two-dimensional tests skip the tree and ask a single node for its child
 * weights at a given point, in one case checking them against a brute-force reference. Allocations
 * go through a counting allocator, and several tests end by comparing its live count to catch
 * anything left undestroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;

namespace
{
    // Marks the end of a blend list: entries from the first one with this id onwards are not in
    // use.
    const uint32_t kNone = ~0u;

    // Float parameters with ids 100, 101, … and a set of clips of the given lengths.
    struct Controller
    {
        // Declared first so that it is destroyed last; the destructor below still needs it to
        // release the value arrays.
        CountingAllocator allocator;
        ValueArrayConstant* layout = nullptr;
        ValueArray* values = nullptr;
        std::unique_ptr<ClipMuscleConstant[]> clips;
        // The set keeps a raw pointer into this vector, so resizing it after construction could
        // leave the set dangling. Overwriting an entry in place is fine and is seen by the next
        // evaluation.
        std::vector<AnimationSetClip> entries;
        AnimationSet set;

        Controller(uint32_t parameters, std::vector<float> lengths)
        {
            layout = CreateValueArrayConstant(kValueTypeFloat, parameters, allocator);
            for (uint32_t i = 0; i < parameters; ++i)
                layout->m_ValueArray[i].m_ID = 100 + i;
            values = CreateValueArray(layout, allocator);
            clips.reset(new ClipMuscleConstant[lengths.size()]);
            entries.resize(lengths.size());
            for (size_t i = 0; i < lengths.size(); ++i)
            {
                // Starting at 1 rather than 0 makes the length differ from the stop time. A length
                // of 2 is stored as 1 to 3, so code that used the stop time alone would report 3
                // and fail the duration checks.
                clips[i].m_StartTime = 1.0f;
                clips[i].m_StopTime = 1.0f + lengths[i];
                entries[i].m_Clip = &clips[i];
            }
            set.m_ClipCount = uint32_t(entries.size());
            set.m_ClipArray = entries.data();
        }
        ~Controller()
        {
            DestroyValueArray(values, allocator);
            DestroyValueArrayConstant(layout, allocator);
        }
        // Takes the position in the layout, not the id: position 0 is the parameter with id 100.
        // There is no range check.
        void Set(uint32_t parameter, float value) { values->m_FloatValues[parameter] = value; }

        // Evaluates and returns the weight of each clip id 0 … clipCount − 1 (0 when not listed).
        std::vector<float> Evaluate(const BlendTreeConstant& tree, float& duration, uint32_t leafOffset = 0)
        {
            BlendTreeInput input;
            input.m_ValuesConstant = layout;
            input.m_Values = values;
            // Output and workspace are sized from the tree itself, the first by how many clips can
            // blend at once, the second by node count. Both are created and destroyed on each
            // call, so no state carries over between evaluations.
            BlendTreeOutput* output = CreateBlendTreeOutput(GetMaxBlendCount(tree), allocator);
            BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, allocator);
            EvaluateBlendTree(tree, input, *output, *workspace, &set, leafOffset);
            std::vector<float> weights(16, 0.0f);
            // The capacity is tested before the id because a completely full list has no end
            // marker. Weights are added rather than assigned, so a clip listed twice reports its
            // total, and at() throws for a clip id of 16 or more instead of writing out of bounds.
            for (uint32_t i = 0; i < output->m_MaxBlendCount && output->m_OutputBlendArray[i].m_ID != kNone; ++i)
                weights.at(output->m_OutputBlendArray[i].m_ID) += output->m_OutputBlendArray[i].m_BlendValue;
            duration = output->m_Duration;
            DestroyBlendTreeWorkspace(workspace, allocator);
            DestroyBlendTreeOutput(output, allocator);
            return weights;
        }
    };

    // A root over leaves for clips 0 … count − 1, built by the given root maker.
    template<class MakeRoot>
    BlendTreeConstant* TreeOverLeaves(uint32_t count, memory::Allocator& allocator, MakeRoot makeRoot)
    {
        std::vector<uint32_t> children;
        // Slot 0 is held for the root, which is made last because it needs the child indices. Leaf
        // i therefore sits at node index i + 1 and plays clip id i.
        std::vector<BlendTreeNodeConstant*> nodes(1);
        for (uint32_t i = 0; i < count; ++i)
        {
            children.push_back(i + 1);
            nodes.push_back(CreateBlendTreeNodeConstant(i, 1.0f, false, 0.0f, allocator));
        }
        nodes[0] = makeRoot(children.data());
        return CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator);
    }

    // Compares only as many entries as are expected, so the actual array must be at least that
    // long; anything beyond, such as the unused tail of the 16 fixture weights, goes unchecked.
    void ExpectWeights(const std::vector<float>& expected, const float* actual, const char* what, float tolerance = 1e-6f)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], tolerance) << what << ", child " << i;
    }
}

TEST(BlendTree1DTest, TwoNeighboursShareTheWeightAndTheValueIsClamped)
{
    Controller c(1, {2.0f, 4.0f, 8.0f});
    const float thresholds[] = {0.0f, 1.0f, 2.0f};
    // The fixture already holds its layout and values here, so the closing leak check compares
    // with this count instead of zero.
    const int liveBefore = c.allocator.Live();
    BlendTreeConstant* tree = TreeOverLeaves(3, c.allocator, [&](const uint32_t* children) {
        return CreateBlendTreeNodeConstant(100, 3, children, thresholds, c.allocator);
    });
    struct Case { float value; std::vector<float> weights; float duration; };
    // Durations are the weighted mean of the clip lengths 2, 4 and 8. At 1.5 the value is half way
    // between thresholds 1 and 2, giving 0.5 · 4 + 0.5 · 8 = 6; at 0.25 it is 0.75 · 2 + 0.25 · 4
    // = 2.5. Values beyond either end give the end clip full weight.
    const Case cases[] = {
        {1.5f, {0.0f, 0.5f, 0.5f}, 6.0f},
        {0.25f, {0.75f, 0.25f, 0.0f}, 2.5f},
        {1.0f, {0.0f, 1.0f, 0.0f}, 4.0f},
        {-3.0f, {1.0f, 0.0f, 0.0f}, 2.0f},
        {7.0f, {0.0f, 0.0f, 1.0f}, 8.0f},
    };
    for (const Case& k : cases)
    {
        c.Set(0, k.value);
        float duration = 0.0f;
        const std::vector<float> weights = c.Evaluate(*tree, duration);
        ExpectWeights(k.weights, weights.data(), "1D");
        EXPECT_NEAR(k.duration, duration, 1e-5f) << k.value;
    }
    // Three children, but a one-dimensional node blends at most the two around the value.
    EXPECT_EQ(2u, GetMaxBlendCount(*tree));
    DestroyBlendTreeConstant(tree, c.allocator);
    EXPECT_EQ(liveBefore, c.allocator.Live());
}

TEST(BlendTreeSimpleDirectionalTest, WeightsOfTheTwoNeighboursAndTheCentre)
{
    CountingAllocator allocator;
    const uint32_t children[] = {1, 2, 3, 4, 5};
    const Vector2f withCentre[] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const Vector2f ring[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const Vector2f twoCentres[] = {{0, 0}, {1, 0}, {0, 0}};
    struct Case { const Vector2f* positions; uint32_t count; Vector2f input; std::vector<float> weights; const char* what; };
    // The input is expressed through the two children on either side of its direction, and the
    // centre takes what is left up to 1. (0.25, 0) gives 0.25 to the right child and 0.75 to the
    // centre; (2, 2) would give 2 + 2, so it is scaled back to 0.5 + 0.5. Without a centre the
    // remainder is split evenly: for (0.25, 0) each of four children gets 0.75 / 4 = 0.1875, and
    // the right one ends at 0.4375. Two centres yield all zeros, and a single child gets 1
    // wherever the input is.
    const Case cases[] = {
        {withCentre, 5, {0.5f, 0.5f}, {0, 0.5f, 0.5f, 0, 0}, "between two neighbours"},
        {withCentre, 5, {0.25f, 0}, {0.75f, 0.25f, 0, 0, 0}, "towards one neighbour"},
        {withCentre, 5, {0, 0}, {1, 0, 0, 0, 0}, "on the centre"},
        {withCentre, 5, {2, 2}, {0, 0.5f, 0.5f, 0, 0}, "outside the neighbours' line"},
        {withCentre, 5, {0, -0.5f}, {0.5f, 0, 0, 0, 0.5f}, "on a child's direction"},
        {ring, 4, {0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, "no centre, at the origin"},
        {ring, 4, {0.25f, 0}, {0.4375f, 0.1875f, 0.1875f, 0.1875f}, "no centre: its share is spread"},
        {twoCentres, 3, {0.5f, 0}, {0, 0, 0}, "two centres"},
        {ring, 1, {3, 3}, {1}, "one child"},
    };
    for (const Case& k : cases)
    {
        BlendTreeNodeConstant* node = CreateBlendTreeNodeConstant(100, 101, kSimpleDirectional2D, k.count, children, k.positions, allocator);
        // Filled with -1, a value no case expects, so a weight that is never written fails the
        // comparison, including where zero is expected.
        std::vector<float> weights(k.count, -1.0f);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(k.count, allocator);
        GetWeights(*node, *workspace, weights.data(), k.input.x, k.input.y);
        ExpectWeights(k.weights, weights.data(), k.what);
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeNodeConstant(node, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}

TEST(BlendTreeDirectTest, ParametersAreWeightsNormalisedOnlyAboveOne)
{
    struct Case { bool normalise; std::vector<float> parameters; std::vector<float> weights; };
    // In the first case the sum is 1.5, so the weights become 0.6 / 1.5 = 0.4 and 0.9 / 1.5 = 0.6.
    // The third sums to 0.75 and stays as it is even with the flag set. In the last, the total is
    // -0.5 + 0.9 + 0.8 = 1.2, which gives 0.9 / 1.2 = 0.75.
    const Case cases[] = {
        {true, {0.6f, 0.9f, 0.0f}, {0.4f, 0.6f, 0.0f}},
        {false, {0.6f, 0.9f, 0.0f}, {0.6f, 0.9f, 0.0f}},
        {true, {0.25f, 0.5f, 0.0f}, {0.25f, 0.5f, 0.0f}},
        {true, {-0.5f, 0.9f, 0.8f}, {0.0f, 0.75f, 0.8f / 1.2f}}, // the negative value still lowers the total
    };
    for (const Case& k : cases)
    {
        Controller c(3, {2.0f, 2.0f, 2.0f});
        const uint32_t ids[] = {100, 101, 102};
        BlendTreeConstant* tree = TreeOverLeaves(3, c.allocator, [&](const uint32_t* children) {
            return CreateBlendTreeNodeConstant(3, children, ids, k.normalise, c.allocator);
        });
        for (uint32_t i = 0; i < 3; ++i)
            c.Set(i, k.parameters[i]);
        float duration = 0.0f;
        // The vector returned by Evaluate is a temporary that lives until this whole statement
        // ends, so its data pointer is valid for the comparison but must not be stored for later.
        ExpectWeights(k.weights, c.Evaluate(*tree, duration).data(), k.normalise ? "normalised" : "raw", 1e-5f);
        // Unlike the one-dimensional node, a direct node can have all its children active at once.
        EXPECT_EQ(3u, GetMaxBlendCount(*tree));
        DestroyBlendTreeConstant(tree, c.allocator);
    }
}

TEST(BlendTreeDirectTest, AnAbsentOrUnsetParameterReadsAsZero)
{
    Controller c(1, {2.0f, 2.0f});
    // The layout holds only id 100, so the lookup of 555 finds nothing and the second child must
    // get weight 0 while the first still gets its 0.5.
    const uint32_t ids[] = {100, 555};
    BlendTreeConstant* tree = TreeOverLeaves(2, c.allocator, [&](const uint32_t* children) {
        return CreateBlendTreeNodeConstant(2, children, ids, false, c.allocator);
    });
    c.Set(0, 0.5f);
    float duration = 0.0f;
    ExpectWeights({0.5f, 0.0f}, c.Evaluate(*tree, duration).data(), "absent id");
    DestroyBlendTreeConstant(tree, c.allocator);
}

TEST(BlendTreeEvaluateTest, DurationsTimeScalesAndEmptyTrees)
{
    Controller c(2, {2.0f, 4.0f, 3.0f});
    {
        // A single clip plays at its own rate for its own length.
        BlendTreeConstant* tree = CreateBlendTreeConstant(2u, c.allocator);
        // Left without values, since a tree of one clip has no parameter to read.
        BlendTreeInput input;
        BlendTreeOutput* output = CreateBlendTreeOutput(GetMaxBlendCount(*tree), c.allocator);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(1, c.allocator);
        // The last argument shifts the lookup in the clip set: the first leaf uses entry 2, whose
        // length is 3. It is separate from the clip id, which merely happens to be 2 as well.
        EvaluateBlendTree(*tree, input, *output, *workspace, &c.set, 2);
        // Stops the test here if the output has the wrong capacity, before its first element is
        // read.
        ASSERT_EQ(1u, output->m_MaxBlendCount);
        EXPECT_EQ(2u, output->m_OutputBlendArray[0].m_ID);
        EXPECT_FLOAT_EQ(1.0f, output->m_OutputBlendArray[0].m_BlendValue);
        EXPECT_FLOAT_EQ(1.0f, output->m_OutputBlendArray[0].m_TimeScale);
        EXPECT_FLOAT_EQ(3.0f, output->m_Duration);
        EXPECT_EQ(1u, GetLeafCount(*tree));
        DestroyBlendTreeWorkspace(workspace, c.allocator);
        DestroyBlendTreeOutput(output, c.allocator);
        DestroyBlendTreeConstant(tree, c.allocator);
    }
    // Direct over a slowed, mirrored leaf and a plain one; weights 0.25 each sum to 0.5.
    const uint32_t ids[] = {100, 101};
    const uint32_t children[] = {1, 2};
    // These nodes are handed to the tree and released with it, so they are not destroyed one by
    // one. Ids 7 and 8 deliberately differ from the leaf positions 0 and 1, which shows that clips
    // are looked up by leaf order while the output reports the id.
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNodeConstant(2, children, ids, false, c.allocator),
                                      CreateBlendTreeNodeConstant(7u, 2.0f, true, 0.25f, c.allocator),
                                      CreateBlendTreeNodeConstant(8u, 1.0f, false, 0.0f, c.allocator)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 3, c.allocator);
    // The evaluator is called directly because the fixture's helper returns only weights and
    // duration, and would throw on no id here but would hide time scale, mirroring and cycle
    // offset.
    BlendTreeInput input;
    input.m_ValuesConstant = c.layout;
    input.m_Values = c.values;
    BlendTreeOutput* output = CreateBlendTreeOutput(2, c.allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(3, c.allocator);
    c.Set(0, 0.25f);
    c.Set(1, 0.25f);
    EvaluateBlendTree(*tree, input, *output, *workspace, &c.set, 0);
    const BlendTreeNodeOutput& slowed = output->m_OutputBlendArray[0];
    EXPECT_EQ(7u, slowed.m_ID);
    // The leaf's factor of 2 stretches its length from 2 to 4, and comes back inverted as the
    // playback rate, 1 / 2.
    EXPECT_FLOAT_EQ(0.5f, slowed.m_TimeScale);
    EXPECT_TRUE(slowed.m_Mirror);
    EXPECT_FLOAT_EQ(0.25f, slowed.m_CycleOffset);
    EXPECT_EQ(8u, output->m_OutputBlendArray[1].m_ID);
    // (0.25·|2·2| + 0.25·|4·1|) / 0.5: clip entries 0 and 1 by leaf order.
    EXPECT_FLOAT_EQ(4.0f, output->m_Duration);

    // Neither weight is positive, so nothing is listed and the duration falls back to 1 instead of
    // dividing by a zero total. The output is reused on purpose: the entry for id 7 from the
    // previous run must be replaced by the end marker.
    c.Set(0, 0.0f);
    c.Set(1, -1.0f);
    EvaluateBlendTree(*tree, input, *output, *workspace, &c.set, 0);
    EXPECT_EQ(kNone, output->m_OutputBlendArray[0].m_ID);
    EXPECT_FLOAT_EQ(1.0f, output->m_Duration);

    // A missing clip counts as length 0.
    c.entries[1].m_Clip = nullptr;
    // Parameter 0 is still 0, so the leaf without a clip is the only one active. The expected 0
    // also tells this apart from the fallback of 1 used when nothing is active.
    c.Set(1, 1.0f);
    EvaluateBlendTree(*tree, input, *output, *workspace, &c.set, 0);
    EXPECT_FLOAT_EQ(0.0f, output->m_Duration);

    // Must have room for every leaf of the tree; the ids are written in leaf order.
    uint32_t leaves[2] = {0, 0};
    FillLeafIDArray(*tree, leaves);
    EXPECT_EQ(7u, leaves[0]);
    EXPECT_EQ(8u, leaves[1]);
    DestroyBlendTreeWorkspace(workspace, c.allocator);
    DestroyBlendTreeOutput(output, c.allocator);
    DestroyBlendTreeConstant(tree, c.allocator);
}

TEST(BlendTreeQueryTest, MaxBlendCountsAndParameterIdsOfANestedTree)
{
    CountingAllocator allocator;
    // 0: 1D (id 1) over [1 leaf, 2 2D (ids 2, 3) over three leaves, 3 leaf, 4 direct (ids 4, 1)].
    const float thresholds[] = {0, 1, 2, 3};
    const uint32_t rootChildren[] = {1, 2, 3, 4};
    const uint32_t planeChildren[] = {5, 6, 7};
    const uint32_t directChildren[] = {8, 9};
    const Vector2f positions[] = {{1, 0}, {0, 1}, {-1, 0}};
    const uint32_t directIds[] = {4, 1};
    // Array positions are the node indices used by the child lists, so the order matters. The
    // argument types select the kind of node: a leaf starts with its clip id, a one- or
    // two-dimensional node with its parameter ids, and a direct node with its child count.
    BlendTreeNodeConstant* nodes[] = {
        CreateBlendTreeNodeConstant(1u, 4, rootChildren, thresholds, allocator),
        CreateBlendTreeNodeConstant(0u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(2u, 3u, kSimpleDirectional2D, 3, planeChildren, positions, allocator),
        CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(2, directChildren, directIds, true, allocator),
        CreateBlendTreeNodeConstant(2u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(3u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(4u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(5u, 1.0f, false, 0.0f, allocator),
        CreateBlendTreeNodeConstant(6u, 1.0f, false, 0.0f, allocator),
    };
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 10, allocator);
    // The node pointers stay usable after the tree is built, until the tree is destroyed.
    EXPECT_EQ(3u, GetMaxBlendCount(*tree, *nodes[2]));
    EXPECT_EQ(2u, GetMaxBlendCount(*tree, *nodes[4]));
    EXPECT_EQ(1u, GetMaxBlendCount(*tree, *nodes[1]));
    EXPECT_EQ(4u, GetMaxBlendCount(*tree)); // 1 + 3 and 3 + 1 beat 1 + 2
    // Nodes 1, 3 and 5 to 9 are leaves; the root, the plane and the direct node are not counted.
    EXPECT_EQ(7u, GetLeafCount(*tree));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    GetAllBlendValue(*tree, ids);
    // Parameter 1 drives both the root and one direct child but is reported once, so five uses
    // give four ids.
    ASSERT_EQ(4u, ids.size());
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);
    EXPECT_EQ(3, ids[2]);
    EXPECT_EQ(4, ids[3]);

    BlendTreeConstant empty;
    EXPECT_EQ(0u, GetMaxBlendCount(empty));
    DestroyBlendTreeConstant(tree, allocator);
    // Destroying a null tree must be accepted and leave the live count alone.
    DestroyBlendTreeConstant(nullptr, allocator);
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
    // Gradient band influence tested against every other child, without neighbour lists.
    std::vector<float> CartesianAllPairs(const std::vector<Vector2f>& positions, Vector2f p)
    {
        const size_t n = positions.size();
        std::vector<float> weights(n);
        float sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            float influence = 1.0f;
            const Vector2f v(p.x - positions[i].x, p.y - positions[i].y);
            for (size_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const Vector2f d(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                // Projects the point on the line from child i to child j: the influence is 1 at i,
                // 0 at j and linear between. For i at (0, 0), j at (1, 0) and the point (0.5, 0)
                // it is 0.5. The minimum keeps the most restrictive neighbour.
                influence = std::min(influence, 1.0f - (v.x * d.x + v.y * d.y) / (d.x * d.x + d.y * d.y));
            }
            weights[i] = std::max(0.0f, influence);
            sum += weights[i];
        }
        for (float& w : weights)
            w /= sum;
        return weights;
    }
}

TEST(BlendTreeFreeformTest, CartesianWeightsMatchTheBandsOfAllPairs)
{
    CountingAllocator allocator;
    const std::vector<Vector2f> positions = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 2}};
    const uint32_t children[] = {1, 2, 3, 4, 5};
    BlendTreeNodeConstant* node =
        CreateBlendTreeNodeConstant(100, 101, kFreeformCartesian2D, 5, children, positions.data(), allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(5, allocator);
    std::vector<float> weights(5);
    GetWeights(*node, *workspace, weights.data(), 0.5f, 0.0f);
    ExpectWeights({0.5f, 0.5f, 0, 0, 0}, weights.data(), "half way along an edge");
    GetWeights(*node, *workspace, weights.data(), 1.0f, 1.0f);
    ExpectWeights({0, 0, 0, 1, 0}, weights.data(), "on a child");
    // Covers points inside the children's area as well as well outside it, where clamping and
    // normalising decide the result.
    const Vector2f points[] = {{0.25f, 0.25f}, {0.9f, 0.3f}, {-1, -1}, {0.5f, 1.5f}, {3, 0.2f}, {0.2f, 2.5f}};
    for (const Vector2f& p : points)
    {
        GetWeights(*node, *workspace, weights.data(), p.x, p.y);
        ExpectWeights(CartesianAllPairs(positions, p), weights.data(), "neighbour lists keep the result", 1e-5f);
    }
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeNodeConstant(node, allocator);
    EXPECT_EQ(0, allocator.Live());
}

TEST(BlendTreeFreeformTest, DirectionalWeightsPeakOnTheirChildrenAndSumToOne)
{
    CountingAllocator allocator;
    const Vector2f positions[] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {2, 0}};
    const uint32_t children[] = {1, 2, 3, 4, 5, 6};
    BlendTreeNodeConstant* node = CreateBlendTreeNodeConstant(100, 101, kFreeformDirectional2D, 6, children, positions, allocator);
    // Refers to data inside the node, so it must not be used after the node is destroyed.
    const Blend2dDataConstant& data = *node->m_Blend2dData;
    EXPECT_FLOAT_EQ(2.0f, data.m_ChildMagnitudeArray[5]);
    // Pair (1, 2): a quarter turn, magnitudes equal; (1, 5): same direction, 2 / (1 + 2).
    EXPECT_NEAR(1.5707963f, data.m_ChildPairVectorArray[1 + 2 * 6].x, 1e-6f);
    // Pair tables are indexed by i + j · count and hold the step from i to j, so swapping the pair
    // flips the sign of the angle.
    EXPECT_NEAR(-1.5707963f, data.m_ChildPairVectorArray[2 + 1 * 6].x, 1e-6f);
    // The y part is the difference in magnitude over the average, (2 - 1) / 1.5. The inverse
    // average below has the same value only because that difference is 1.
    EXPECT_NEAR(2.0f / 3.0f, data.m_ChildPairVectorArray[1 + 5 * 6].y, 1e-6f);
    EXPECT_NEAR(2.0f / 3.0f, data.m_ChildPairAvgMagInvArray[1 + 5 * 6], 1e-6f);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(6, allocator);
    std::vector<float> weights(6);
    // Children 1 and 5 lie in the same direction and differ only in distance, and child 0 at the
    // origin has no direction at all, so this loop covers both special cases.
    for (uint32_t child = 0; child < 6; ++child)
    {
        GetWeights(*node, *workspace, weights.data(), positions[child].x, positions[child].y);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_NEAR(i == child ? 1.0f : 0.0f, weights[i], 1e-5f) << "on child " << child << ", weight " << i;
    }
    // No exact weights are worked out for these points; only the rules that hold anywhere are
    // checked, no negative weight and a total of 1, including at (3, 3), beyond every child.
    const Vector2f points[] = {{0.5f, 0.5f}, {1.5f, 0.1f}, {-0.3f, -0.8f}, {3, 3}};
    for (const Vector2f& p : points)
    {
        GetWeights(*node, *workspace, weights.data(), p.x, p.y);
        float sum = 0;
        for (float w : weights)
        {
            EXPECT_GE(w, 0.0f);
            sum += w;
        }
        EXPECT_NEAR(1.0f, sum, 1e-5f);
    }
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeNodeConstant(node, allocator);
    EXPECT_EQ(0, allocator.Live());
}
