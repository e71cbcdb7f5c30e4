/*
 * Checks the keyword table against zlib's CRC-32 and the damping steps against worked numbers.
 * Texts and ids come from one shared table, read by enumerator through ReserveKeywordTable and
 * CRCKey, so an enumerator, its text and its id must change together. The last test runs the byte
 * loop over crc32_table_t itself, which ties the entries to zlib's bit order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>
#include "Runtime/kinetra/dynamics/damping.h"
#include "Runtime/kinetra/generic/crc32table.h"
#include "Runtime/kinetra/generic/stringtable.h"

using namespace kinetra;

namespace
{
    // zlib's CRC-32 is the oracle.
    uint32_t ZlibCrc(const char* text)
    {
        return uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
    }
}

TEST(KeywordTableTest, IdsAreTheCrcOfTheTextsInEnumeratorOrder)
{
    struct Case { eString key; const char* text; };
    const Case cases[] = {{eT, "T"}, {eW, "W"}, {eResult, "Result"}, {eGravityWeight, "GravityWeight"},
                          {eLeftFootWeightT, "LeftFoot.WeightT"}, {eRootX, "RootX"}, {ePositionX, "PositionX"},
                          {eDynamicCurve, "DynamicCurve"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZlibCrc(c.text), CRCKey(c.key)) << c.text;
        EXPECT_STREQ(c.text, ReserveKeywordTable()[c.key].str);
    }
    EXPECT_EQ(103, int(eLastString));
    const ReflectionString* table = ReserveKeywordTable();
    // Covers the whole enumeration, so an enumerator without a text stops at the ASSERT, before
    // strlen would read through a null pointer.
    for (int i = 0; i < eLastString; ++i)
    {
        ASSERT_NE(nullptr, table[i].str) << i;
        EXPECT_EQ(ZlibCrc(table[i].str), table[i].id) << table[i].str;
    }
}

TEST(KeywordTableTest, CrcOfTextsIsCaseSensitiveAndEmptyGivesZero)
{
    EXPECT_EQ(CRCKey(eGravityWeight), processCRC32("GravityWeight"));
    EXPECT_EQ(ZlibCrc("t"), processCRC32("t"));
    EXPECT_NE(processCRC32("t"), CRCKey(eT));
    EXPECT_EQ(0u, processCRC32(""));
    EXPECT_EQ(0xCBF43926u, processCRC32("123456789"));
    // The dot is part of the hashed text, so the enumerator's spelling without it gives another
    // id.
    EXPECT_NE(processCRC32("LeftFootWeightT"), CRCKey(eLeftFootWeightT));
}

TEST(KeywordTableTest, ConcurrentFirstCallersSeeAFilledTable)
{
    // Each thread writes its own element and the values are read only after the joins, so the
    // vector needs no lock.
    std::vector<uint32_t> seen(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CRCKey(eDynamicCurve) ^ CRCKey(eT); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t value : seen)
        EXPECT_EQ(ZlibCrc("DynamicCurve") ^ ZlibCrc("T"), value);
}

TEST(DampingTest, ScalarStepsTowardsTheTarget)
{
    // value 2, target 10: a step moves (10 − 2)·h/(h + d).
    struct Case { float damp; float dt; float expected; const char* what; };
    // With damping time 1 and step 3 the share is 3/(3 + 1), so the value becomes 2 + 8 · 0.75 =
    // 8.
    const Case cases[] = {
        {0.5f, 0.5f, 6.0f, "a step equal to the damping time moves half way"},
        {0.5f, -0.5f, 6.0f, "a negative step damps like its absolute value"},
        {0.5f, 0.0f, 2.0f, "no time, no motion"},
        {1.0f, 3.0f, 8.0f, "three quarters"},
        {0.0f, 0.0f, 10.0f, "no damping jumps"},
        {-1.0f, 0.1f, 10.0f, "a negative damping time jumps"},
        {std::nanf(""), 0.1f, 10.0f, "NaN damping time jumps"},
    };
    for (const Case& c : cases)
    {
        dynamics::ScalDamp damp;
        damp.m_DampTime = c.damp;
        damp.m_Value = 2.0f;
        damp.Evaluate(10.0f, c.dt);
        EXPECT_FLOAT_EQ(c.expected, damp.m_Value) << c.what;
    }
}

TEST(DampingTest, VectorStepsEachComponentByTheSameShare)
{
    dynamics::VectorDamp damp;
    damp.m_DampTime = 0.25f;
    damp.m_Value = math::float4(0, 4, -2, 1);
    damp.Evaluate(math::float4(2, 0, 2, 1), 0.25f);
    EXPECT_FLOAT_EQ(1.0f, damp.m_Value.x);
    EXPECT_FLOAT_EQ(2.0f, damp.m_Value.y);
    EXPECT_FLOAT_EQ(0.0f, damp.m_Value.z);
    EXPECT_FLOAT_EQ(1.0f, damp.m_Value.w);
    // A damping time of 0 has to jump even when the step is 0 too, where h/(h + d) would be 0/0.
    damp.m_DampTime = 0.0f;
    damp.Evaluate(math::float4(7, 7, 7, 7), 0.0f);
    EXPECT_FLOAT_EQ(7.0f, damp.m_Value.y);
}

TEST(Crc32TableTest, TheSharedTableHashesAsTheStandardCrc32)
{
    crc32_table_t<79764919u>::init_table();
    const uint32_t* table = crc32_table_t<79764919u>::table();
    ASSERT_NE(table, nullptr);
    const char* texts[] = {"GravityWeight", "LeftFoot.WeightT", "a", ""};
    for (const char* text : texts)
    {
        // The register starts at all ones and is inverted at the end. For the empty text the loop
        // does not run, and inverting 0xFFFFFFFF gives 0, as zlib does.
        uint32_t crc = 0xFFFFFFFFu;
        for (const char* c = text; *c != 0; ++c)
            crc = table[(crc ^ uint8_t(*c)) & 0xFFu] ^ (crc >> 8);
        EXPECT_EQ(ZlibCrc(text), ~crc) << text;
    }
    EXPECT_EQ(CRCKey(eGravityWeight), ZlibCrc("GravityWeight"));
}
