// Variant collections: the ordered variant sets, their edits, and the stored form.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Input/Tests/ManagerStreams.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
    // Objects made through the helpers are kept in m_Made and destroyed after the test, so the
    // tests hold plain references and free nothing.
    class ShaderVariantCollectionTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            for (Object* object : m_Made)
                DestroySingleObject(object);
        }

        // The cast is unchecked: T must be the class that classID names.
        template<class T> T& Make(int classID)
        {
            Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
            m_Made.push_back(object);
            return *static_cast<T*>(object);
        }
        Shader& MakeShader() { return Make<Shader>(ClassID(Shader)); }
        ShaderVariantCollection& MakeCollection() { return Make<ShaderVariantCollection>(ClassID(ShaderVariantCollection)); }

        // Create registers a name not seen before, so the indices depend on what ran earlier; the
        // tests compare sets built from the same names instead of numbers.
        static ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
        {
            ShaderKeywordSet set;
            for (const char* name : names)
                set.Enable(keywords::Create(name));
            return set;
        }
        // A set with one keyword index, whatever name it has.
        static ShaderKeywordSet Bit(int index)
        {
            ShaderKeywordSet set;
            set.Enable(index);
            return set;
        }

        std::vector<Object*> m_Made;
    };
}

TEST_F(ShaderVariantCollectionTest, EditsRefuseBadPassTypesNullShadersAndRepeats)
{
    ShaderVariantCollection& collection = MakeCollection();
    Shader& shader = MakeShader();
    Shader& other = MakeShader();
    const ShaderKeywordSet fog = Keywords({"VARIANT_TEST_FOG"});
    struct Case { const char* what; Shader* shader; int passType; bool added; };
    // The rows run in order on one collection, so the result of a row depends on those above it:
    // the second is refused because the first was added. Pass types 0 to 11 are valid, and 12 and
    // -1 lie just outside.
    const Case kCases[] = {
        {"first", &shader, 4, true},
        {"again", &shader, 4, false},
        {"pass type 12", &shader, 12, false},
        {"pass type -1", &shader, -1, false},
        {"null shader", nullptr, 4, false},
        {"last pass type", &shader, 11, true},
        {"other shader", &other, 4, true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(collection.AddVariant(c.shader, c.passType, fog), c.added) << c.what;
    // Three rows were accepted: pass types 4 and 11 for shader, and 4 for other.
    EXPECT_EQ(collection.GetShaderCount(), 2);
    EXPECT_EQ(collection.GetVariantCount(), 3);
    EXPECT_TRUE(collection.ContainsVariant(&shader, 11, fog));
    // The keyword set must match exactly; a variant listed with fog does not answer for the empty
    // set.
    EXPECT_FALSE(collection.ContainsVariant(&shader, 11, ShaderKeywordSet()));
    EXPECT_FALSE(collection.ContainsVariant(&shader, -1, fog));

    EXPECT_FALSE(collection.RemoveVariant(&shader, 3, fog)) << "not listed";
    EXPECT_FALSE(collection.RemoveVariant(&MakeShader(), 4, fog)) << "a shader without an entry";
    EXPECT_TRUE(collection.RemoveVariant(&shader, 4, fog));
    EXPECT_TRUE(collection.RemoveVariant(&shader, 11, fog));
    EXPECT_EQ(collection.GetVariantCount(), 1);
    EXPECT_EQ(collection.GetShaderCount(), 2) << "an emptied shader keeps its entry";
    // Unlike removing the variants one by one, this drops the shader entries too.
    collection.ClearVariants();
    EXPECT_EQ(collection.GetShaderCount(), 0);
    EXPECT_EQ(collection.GetVariantCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, VariantsAreOrderedByPassTypeThenByTheirKeywordsSecondWordFirst)
{
    ShaderVariantCollection& collection = MakeCollection();
    Shader& shader = MakeShader();
    // Index 64 is the lowest bit of the second word: it outranks any bit of the first.
    const ShaderKeywordSet low = Bit(63), high = Bit(64), none;
    // Added out of order, so that the expected order can come from the collection alone.
    collection.AddVariant(&shader, 2, high);
    collection.AddVariant(&shader, 1, high);
    collection.AddVariant(&shader, 2, low);
    collection.AddVariant(&shader, 2, none);
    collection.AddVariant(&shader, 0, low);
    const std::vector<ShaderVariantCollection::VariantInfo>& variants = collection.GetShaders().begin()->second.variants;
    ASSERT_EQ(variants.size(), 5u);
    // Pass type decides first, which puts high in pass 1 before none in pass 2; inside pass 2 the
    // order is none, bit 63, bit 64.
    const ShaderVariantCollection::VariantInfo kExpected[] = {{low, 0}, {high, 1}, {none, 2}, {low, 2}, {high, 2}};
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_TRUE(variants[i] == kExpected[i]) << i;
}

TEST_F(ShaderVariantCollectionTest, TheStoredFormKeepsShadersVariantsAndKeywordNames)
{
    ShaderVariantCollection& written = MakeCollection();
    written.SetName("Warm");
    Shader& first = MakeShader();
    Shader& second = MakeShader();
    const ShaderKeywordSet pair = Keywords({"VARIANT_TEST_B", "VARIANT_TEST_A"});
    written.AddVariant(&first, 1, pair);
    written.AddVariant(&first, 0, ShaderKeywordSet());
    written.AddVariant(&second, 3, Keywords({"VARIANT_TEST_C"}));

    const Bytes bytes = WriteManager(written);
    ShaderVariantCollection& read = MakeCollection();
    // This entry must vanish on reading: merged with the stored ones it would make three shaders.
    read.AddVariant(&MakeShader(), 5, ShaderKeywordSet());
    ASSERT_TRUE(ReadManager(read, bytes));
    EXPECT_STREQ(read.GetName(), "Warm");
    EXPECT_EQ(read.GetShaderCount(), 2) << "reading replaces the whole map";
    // The stored shader references lead back to the same live objects, so lookups by their
    // addresses succeed.
    EXPECT_TRUE(read.ContainsVariant(&first, 1, pair));
    EXPECT_TRUE(read.ContainsVariant(&first, 0, ShaderKeywordSet()));
    EXPECT_TRUE(read.ContainsVariant(&second, 3, Keywords({"VARIANT_TEST_C"})));
    EXPECT_EQ(read.GetVariantCount(), 3);
    const Bytes again = WriteManager(read);
    // The sizes are compared first because std::equal takes its length from again alone and could
    // run past the end of bytes.
    EXPECT_TRUE(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin())) << "written back byte for byte";
}
