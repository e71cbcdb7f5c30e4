/*
 * Checks how property names turn into indices. Ordinary names are numbered one after another in a
 * table shared by the whole process, while built-in names get a tag in the top bits plus their
 * index in a built-in table. Further cases cover the 28-bit name hash, the lookup from a hash back
 * to a name, and names created while the tables are down. Because the tests share one table, they
 * compare indices relative to each other, except after the restart case empties it and numbering
 * begins at 0 again.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Shaders/FastPropertyName.h"

using Techne::FastPropertyName;

namespace
{
    std::string UniqueName(const char* stem)
    {
        // The counter is not reset, so a repeated stem or a repeated run in the same process still
        // gives a name that has not been interned.
        static int s_Counter = 0;
        return std::string(stem) + std::to_string(++s_Counter);
    }
}

TEST(FastPropertyName, InterningTwiceGivesTheSameIndexAndNewNamesAreConsecutive)
{
    const std::string a = UniqueName("_FpnA"), b = UniqueName("_FpnB");
    const int first = FastPropertyName(a.c_str()).index;
    const int second = FastPropertyName(b.c_str()).index;
    EXPECT_GE(first, 0);
    // Holds only while nothing else interns a name between the two constructions above.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(FastPropertyName(a.c_str()).index, first);
    // A built-in name takes no ordinary index.
    FastPropertyName time("_Time");
    // Neither the second look at the first name nor the built-in one used up an index, so the next
    // new name directly follows the second.
    EXPECT_EQ(FastPropertyName(UniqueName("_FpnC").c_str()).index, second + 1);
    EXPECT_STREQ(FastPropertyName(first).GetName(), a.c_str());
}

TEST(FastPropertyName, BuiltinNamesCarryTheirTagAndTableIndex)
{
    struct Case { const char* name; unsigned tag; };
    const Case kCases[] = {{"_Time", 0x40000000u}, {"orlim_MatrixVP", 0x80000000u}, {"white", 0xC0000000u}, {"bump", 0xC0000000u}};
    for (const Case& c : kCases)
    {
        FastPropertyName name(c.name);
        int tableIndex = -1;
        // The chain stops at the first table that knows the name, so tableIndex comes from that
        // table.
        const bool known = IsVectorBuiltinParam(c.name, &tableIndex) || IsMatrixBuiltinParam(c.name, &tableIndex)
            || IsTexEnvBuiltinParam(c.name, &tableIndex);
        ASSERT_TRUE(known) << c.name;
        // Compared as unsigned because tags from 0x80000000 up set the sign bit. Such an index is
        // negative as an int, so a negative index alone does not mean an unset name.
        EXPECT_EQ(static_cast<unsigned>(name.index), c.tag + static_cast<unsigned>(tableIndex)) << c.name;
        EXPECT_STREQ(name.GetName(), c.name);
    }
    EXPECT_EQ(static_cast<unsigned>(FastPropertyName("_Time").index), 0x40000000u + 68u);
    EXPECT_EQ(static_cast<unsigned>(FastPropertyName("white").index), 0xC0000000u);
}

TEST(FastPropertyName, UnsetOrUnknownNamesReadNoninit)
{
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    // This lies just below the first tag, 0x40000000, so it counts as an ordinary index, far past
    // the names interned.
    EXPECT_STREQ(FastPropertyName(0x3FFFFFF0).GetName(), "<noninit>");
}

TEST(FastPropertyName, HashIsTheStandardCrcMaskedTo28Bits)
{
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits; the mask leaves
    // 0x0BF43926.
    EXPECT_EQ(Techne::GenerateFastPropertyName28BitHash("123456789"), 0xCBF43926u & 0x0FFFFFFFu);
    EXPECT_EQ(Techne::GenerateFastPropertyName28BitHash(""), 0u);
}

TEST(FastPropertyName, HashLookupTakesTheLastNameInTextOrderAndNeverInterns)
{
    // Two names whose CRCs differ only in the top four bits: 0x909C0D86 and 0x109C0D86.
    const std::string first = "_HashPair3985819", second = "_HashPair4420602";
    // Both mask to 0x009C0D86. Without a real collision the choice between the two names would not
    // be tested.
    ASSERT_EQ(Techne::GenerateFastPropertyName28BitHash(first.c_str()), Techne::GenerateFastPropertyName28BitHash(second.c_str()));
    const std::string& later = first < second ? second : first;
    FastPropertyName a(first.c_str()), b(second.c_str());
    // The index the next new name takes: neither lookup below may use one up.
    const int before = FastPropertyName(UniqueName("_BeforeLookup").c_str()).index;
    FastPropertyName byHash;
    byHash.InitBy28BitHash(Techne::GenerateFastPropertyName28BitHash(first.c_str()));
    EXPECT_STREQ(byHash.GetName(), later.c_str());

    // This text is only hashed and is not given to a FastPropertyName, so no registered name
    // should match it.
    const std::string unregistered = UniqueName("_NeverInterned");
    FastPropertyName missing;
    missing.InitBy28BitHash(Techne::GenerateFastPropertyName28BitHash(unregistered.c_str()));
    EXPECT_EQ(missing.index, -1);
    const int next = FastPropertyName(UniqueName("_AfterLookup").c_str()).index;
    EXPECT_EQ(next, before + 1) << "the lookup interned something";
}

TEST(FastPropertyName, NamesInternedBeforeStartUpAreResolvedAtStartUp)
{
    // With the tables down, a new name can only be noted, and its index stays -1 until start-up.
    Techne::CommonPropertyNames::StaticCleanup(nullptr);
    FastPropertyName early("_EarlyName");
    FastPropertyName earlyBuiltin("_Time");
    EXPECT_EQ(early.index, -1);
    EXPECT_EQ(earlyBuiltin.index, -1);
    // Start-up fills in the index of the existing objects, so both early names must still be alive
    // here.
    Techne::CommonPropertyNames::StaticInitialize(nullptr);
    EXPECT_EQ(early.index, 0);
    EXPECT_STREQ(early.GetName(), "_EarlyName");
    EXPECT_EQ(earlyBuiltin.index, FastPropertyName("_Time").index);
    EXPECT_EQ(FastPropertyName("_EarlyName").index, 0);
    EXPECT_EQ(Techne::GetFastPropertyIndexByName("_SecondAfterRestart"), 1);
}

TEST(FastPropertyName, NullScriptStringGivesNoName)
{
    EXPECT_EQ(ScriptingStringToProperty(ICallString()).index, -1);
}
