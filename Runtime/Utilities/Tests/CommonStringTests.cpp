#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/CommonStringTable.h"

using namespace Orlim::CommonString;

namespace
{
    struct Literal { const char* pointer; const char* text; };
    const Literal kLiterals[] = {
#define ORLIM_TEST_LITERAL(identifier, text) { gLiteral_##identifier, text },
        ORLIM_COMMON_STRINGS(ORLIM_TEST_LITERAL)
#undef ORLIM_TEST_LITERAL
    };
}

TEST(CommonString, BufferHoldsTheHundredStringsBackToBack)
{
    int count = 0;
    const char* s = BufferBegin;
    for (const Literal& literal : kLiterals)
    {
        ASSERT_EQ(literal.pointer, s) << literal.text;
        EXPECT_STREQ(literal.pointer, literal.text);
        s += strlen(s) + 1;
        ++count;
    }
    EXPECT_EQ(gLiteralEmpty, s);
    EXPECT_EQ(count + 1, 100);
    EXPECT_EQ(BufferEnd - BufferBegin, 1043);
    EXPECT_EQ(gLiteralEmpty + 1, BufferEnd);
    EXPECT_EQ(*gLiteralEmpty, '\0');
}

TEST(CommonString, OffsetsAreThoseTypeTreesStore)
{
    struct Case { const char* literal; long offset; };
    const Case kCases[] = {
        {gLiteral_AABB, 0}, {gLiteral_Array, 49}, {gLiteral_Base, 55}, {gLiteral_data, 106},
        {gLiteral_int, 222}, {gLiteral_m_Name, 427}, {gLiteral_PPtr_Object, 633},
        {gLiteral_string, 840}, {gLiteral_UInt8, 928}, {gLiteral_vector, 981},
        {gLiteral_m_ScriptingClassIdentifier, 1015}, {gLiteralEmpty, 1042},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.literal - BufferBegin, c.offset) << c.literal;
    EXPECT_STREQ(gLiteral_Generic_Mono, "Generic Mono");
    EXPECT_STREQ(gLiteral_unsigned_long_long, "unsigned long long");
    EXPECT_STREQ(gLiteral_PPtr_Component, "PPtr<Component>");
}

TEST(CommonStringTable, FindsEveryCommonStringFromACopy)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);
    for (const Literal& literal : kLiterals)
    {
        std::string copy = literal.text;
        EXPECT_EQ(table->FindCommonString(copy.c_str()), literal.pointer) << literal.text;
    }
    EXPECT_EQ(table->FindCommonString(std::string().c_str()), gLiteralEmpty);
}

TEST(CommonStringTable, OtherTextsAreNotFound)
{
    const CommonStringTable* table = GetCommonStringTable();
    const char* const kMisses[] = {"transform", "Transfor", "Transforms", "m_name", "PPtr<Object", "\xc3\xa9t\xc3\xa9"};
    for (const char* text : kMisses)
        EXPECT_EQ(table->FindCommonString(text), nullptr) << text;
    EXPECT_EQ(table->FindCommonString(nullptr), nullptr);
}

// The index against a scan of the buffer: every name, every cut and extension of one,
// names with a byte changed, and seeded random texts of common lengths and letters.
TEST(CommonStringTable, FindsExactlyWhatAScanOfTheBufferFinds)
{
    using namespace Orlim::CommonString;
    auto scan = [](const std::string& text) -> const char* {
        for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
            if (text == s)
                return s;
        return nullptr;
    };
    std::vector<std::string> texts = { "", "Object0", "Object12345", "GameObject (1)", "m_Name ", " m_Name", "\xff", "a" };
    for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
    {
        const std::string name = s;
        texts.push_back(name);
        texts.push_back(name + "x");
        texts.push_back("x" + name);
        for (size_t cut = 0; cut < name.size(); ++cut)
        {
            texts.push_back(name.substr(0, cut));
            texts.push_back(name.substr(cut));
            std::string changed = name;
            changed[cut] = char(changed[cut] ^ 0x20);
            texts.push_back(changed);
        }
    }
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        std::string text(size_t(seed >> 27), ' ');
        for (char& c : text)
        {
            seed = seed * 1664525u + 1013904223u;
            c = "mABCDEFGHIlnrstaeio_<>PQ"[(seed >> 24) % 24];
        }
        texts.push_back(text);
    }
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);
    size_t found = 0;
    for (const std::string& text : texts)
    {
        const std::string copy = text;
        const char* expected = scan(copy);
        found += expected != nullptr;
        ASSERT_EQ(table->FindCommonString(copy.c_str()), expected) << '"' << text << '"';
    }
    EXPECT_GT(found, 100u);
}

TEST(CommonStringTable, PointerIntoBufferIsReturnedUnchanged)
{
    const CommonStringTable* table = GetCommonStringTable();
    // "Name" inside "m_Name": no lookup, the pointer itself comes back.
    EXPECT_EQ(table->FindCommonString(gLiteral_m_Name + 2), gLiteral_m_Name + 2);
    EXPECT_EQ(table->FindCommonString(gLiteral_m_Name), gLiteral_m_Name);
    EXPECT_EQ(gLiteral_m_Name - BufferBegin, 427);
}

TEST(CommonStringTable, CleanupClearsAndInitializeRebuilds)
{
    CommonStringTable::StaticInitialize(nullptr);
    CommonStringTable::StaticCleanup(nullptr);
    EXPECT_EQ(GetCommonStringTable(), nullptr);
    CommonStringTable::StaticInitialize(nullptr);
    ASSERT_NE(GetCommonStringTable(), nullptr);
    EXPECT_EQ(GetCommonStringTable()->FindCommonString("Transform"), gLiteral_Transform);
}
