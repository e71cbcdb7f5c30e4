#include <gtest/gtest.h>
#include <vector>
#include "External/Tristripper/RadixSorter.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"

namespace
{
    // The strip's triangles, each rotated to start at its smallest index, so windings compare.
    std::vector<std::vector<uint32_t> > CanonicalTriangles(const dynamic_array<uint32_t>& strip)
    {
        dynamic_array<uint32_t> list;
        Destripify(strip.data(), int(strip.size()), list);
        std::vector<std::vector<uint32_t> > triangles;
        for (size_t i = 0; i + 3 <= list.size(); i += 3)
        {
            std::vector<uint32_t> t = {list[i], list[i + 1], list[i + 2]};
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            triangles.push_back(t);
        }
        std::sort(triangles.begin(), triangles.end());
        return triangles;
    }
}

TEST(Stripify, StripsKeepEveryTriangleAndItsWinding)
{
    struct Case { std::vector<uint32_t> triangles; size_t length; };
    const Case kCases[] = {
        {{0, 1, 2}, 3},
        {{0, 1, 2, 2, 1, 3}, 4},
        {{0, 1, 2, 3, 4, 5}, 0},                     // two pieces joined by a bridge
        {{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}, 6},   // a row of four
        {{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}, 0},   // a fan around vertex 4
    };
    for (const Case& c : kCases)
    {
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.triangles.data(), int(c.triangles.size()), strip));
        if (c.length != 0)
        {
            EXPECT_EQ(strip.size(), c.length);
        }
        std::vector<std::vector<uint32_t> > expected;
        for (size_t i = 0; i < c.triangles.size(); i += 3)
        {
            std::vector<uint32_t> t = {c.triangles[i], c.triangles[i + 1], c.triangles[i + 2]};
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            expected.push_back(t);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(CanonicalTriangles(strip), expected) << c.triangles.size() / 3 << " triangles";
    }
}

TEST(Stripify, AnEdgeOfThreeFacesIsRefused)
{
    const uint32_t triangles[9] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    dynamic_array<uint32_t> strip;
    strip.push_back(7);
    EXPECT_FALSE(Stripify(triangles, 9, strip));
    EXPECT_TRUE(strip.empty());
    EXPECT_FALSE(Stripify(triangles, 0, strip));
}

TEST(RadixSorter, RanksOfSignedIntegersAndFloats)
{
    RadixSorter sorter;
    const int32_t values[3] = {-1, 2, -3};
    sorter.Sort(reinterpret_cast<const uint32_t*>(values), 3, true);
    EXPECT_EQ(std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + 3), (std::vector<uint32_t>{2, 0, 1}));
    RadixSorter floats;
    const float f[3] = {-1.5f, 0.5f, -0.25f};
    floats.Sort(f, 3);
    EXPECT_EQ(std::vector<uint32_t>(floats.GetRanks(), floats.GetRanks() + 3), (std::vector<uint32_t>{0, 2, 1}));
    const float negatives[3] = {-0.5f, -0.75f, -0.625f};
    floats.Sort(negatives, 3);
    EXPECT_EQ(std::vector<uint32_t>(floats.GetRanks(), floats.GetRanks() + 3), (std::vector<uint32_t>{1, 2, 0}));
    // Stable across keys: sort by the second key, then by the first.
    const uint32_t second[4] = {1, 0, 1, 0};
    const uint32_t first[4] = {5, 5, 3, 3};
    RadixSorter keys;
    keys.Sort(second, 4);
    keys.Sort(first, 4);
    EXPECT_EQ(std::vector<uint32_t>(keys.GetRanks(), keys.GetRanks() + 4), (std::vector<uint32_t>{3, 2, 1, 0}));
}
