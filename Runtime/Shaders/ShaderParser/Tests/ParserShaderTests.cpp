/*
 * Checks how the parse tree types store what they are given: attributes as flags, channel bindings
 * as maps, parameters in their constant buffer, and a state in its copy. The tests call the types
 * directly, without scanner or grammar. Two of them walk a table of cases and print the case that
 * failed.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"

using namespace Techne;

// An attribute that becomes a flag must also leave the list: "srgb" sets kParserPropertyGamma and
// leaves no entry, while "Toggle" sets no flag and stays.
TEST(ParserShader, AttributesThatNameFlagsBecomeFlags)
{
    struct Case { const char* attribute; unsigned flags; bool kept; };
    const Case kCases[] = {
        {"srgb", kParserPropertyGamma, false}, {"Gamma", kParserPropertyGamma, false},
        {"hideininspector", kParserPropertyHideInInspector, false}, {"PerRendererData", kParserPropertyPerRendererData, false},
        {"NORMAL", kParserPropertyNormal, false}, {"Toggle", 0, true}, {"Space(10)", 0, true},
    };
    for (const Case& c : kCases)
    {
        ParserProperty property("_P", "p", ParserProperty::kFloat, {c.attribute});
        EXPECT_EQ(property.flags, c.flags) << c.attribute;
        EXPECT_EQ(property.attributes.size(), c.kept ? 1u : 0u) << c.attribute;
        // The default texture is checked even though the property is a float; no attribute may
        // change its dimension.
        EXPECT_EQ(property.defaultTexture.dimension, 5);
    }
}

TEST(ParserShader, ChannelBindingsAreCheckedOnlyWhenAsked)
{
    struct Case { int channel; int component; bool allowed; };
    const Case kCases[] = {
        {0, 0, true}, {1, 2, true}, {2, 1, true}, {3, 4, true}, {6, 11, true}, {7, 3, true}, {5, 20, true}, {0, -1, true},
        {3, 1, false}, {1, 0, false}, {0, 2, false}, {7, 2, false}, {2, 3, false},
    };
    for (const Case& c : kCases)
    {
        // Both objects are new for each row, so a nonzero m_SourceMap can only come from this
        // Bind. A rejected pair must report an error and record nothing.
        ShaderErrors errors;
        ParserBindChannels checked;
        checked.Bind(c.channel, c.component, true, &errors);
        EXPECT_EQ(errors.HasErrors(), !c.allowed) << c.channel << " " << c.component;
        EXPECT_EQ(checked.m_SourceMap != 0, c.allowed) << c.channel << " " << c.component;
        if (!c.allowed)
        {
            const std::string expected = "Invalid channel binding (" + std::to_string(c.channel) + " to " + std::to_string(c.component) + ")";
            EXPECT_EQ(errors.GetErrors().begin()->message, expected);
            // Bind receives no line number, so its error carries 0.
            EXPECT_EQ(errors.GetErrors().begin()->line, 0);
        }
    }
    // The table above rejects 3 to 1, yet with checking off it is stored and no error collection
    // is needed. m_Channels is indexed by component and holds the channel; the target map gets bit
    // 1 and the source map bit 3.
    ParserBindChannels unchecked;
    unchecked.Bind(3, 1, false, nullptr);
    EXPECT_EQ(unchecked.m_Channels[1], 3);
    EXPECT_EQ(unchecked.m_TargetMap, 1u << 1);
    EXPECT_EQ(unchecked.m_SourceMap, 1u << 3);

    ParserBindChannels merged;
    merged.Bind(0, 0, false, nullptr);
    merged.Bind(2, 1, false, nullptr);
    ParserBindChannels over;
    over.Bind(1, 1, false, nullptr);
    // Component 1 is bound in both sets and changes from channel 2 to channel 1, so the argument
    // wins over the receiver.
    merged.MergeWith(over);
    EXPECT_EQ(merged.m_Channels[0], 0) << "entries the other set leaves unbound stay";
    EXPECT_EQ(merged.m_Channels[1], 1);
}

TEST(ParserShader, ParametersGoToTheLatestConstantBuffer)
{
    keywords::Initialize();
    ParserSubProgram program;
    // "_Loose" comes before any buffer and stays with the program itself. "First" remains empty
    // because "Second" is opened before the next parameter arrives.
    program.AddVectorParam(0, 0, 4, "_Loose");
    program.SetConstBuffer("First", 16);
    program.SetConstBuffer("Second", 32);
    program.AddVectorParam(0, 4, 4, "_InSecond");
    program.AddMatrixParam(0, 8, "_MatInSecond", 4);
    // Textures go to the program's own list even while a constant buffer is open.
    program.AddTextureParam(0, "_Tex", 2, 0);
    program.BindCB("Second", 3);
    ASSERT_EQ(program.vectorParams.size(), 1u);
    EXPECT_TRUE(program.constantBuffers[0].vectorParams.empty());
    ASSERT_EQ(program.constantBuffers[1].vectorParams.size(), 1u);
    EXPECT_EQ(program.constantBuffers[1].vectorParams[0].name, "_InSecond");
    EXPECT_EQ(program.constantBuffers[1].matrixParams.size(), 1u);
    EXPECT_EQ(program.textureParams.size(), 1u);
    EXPECT_EQ(program.constantBufferBindings.size(), 1u);

    program.SetKeywords({"SPOT", "FOG_EXP"});
    EXPECT_TRUE(program.keywords.IsEnabled(0));
    EXPECT_TRUE(program.keywords.IsEnabled(21));
    // A second call replaces the set instead of adding to it: index 0, on after the first call,
    // must be off again.
    program.SetKeywords({"POINT"});
    EXPECT_FALSE(program.keywords.IsEnabled(0));
    EXPECT_TRUE(program.keywords.IsEnabled(3));
}

TEST(ParserShader, CopyingAStateCopiesItsNameTagsAndBindings)
{
    ParserShaderState state;
    EXPECT_TRUE(state.name.empty());
    EXPECT_TRUE(state.tags.empty());
    EXPECT_EQ(state.channels.m_TargetMap, 0u);
    CreateDefaultShaderState(state);
    state.name = "BASE";
    state.tags[7] = 12;
    state.channels.Bind(0, 0, false, nullptr);
    ParserShaderState copy(state);
    EXPECT_EQ(copy.name, "BASE");
    EXPECT_EQ(copy.tags.at(7), 12);
    EXPECT_EQ(copy.channels.m_Channels[0], 0);
    // No line here assigns zTest, so the 4 shows that default values are copied along with the
    // edited ones.
    EXPECT_FLOAT_EQ(copy.zTest.val, 4);
}
