/*
 * Feeds source text to the generated lexer and checks the token codes, values, line numbers and
 * reported errors that come out. Lex runs a whole scan, from SetupLexer through repeated yylex
 * calls to TearDownLexer, and copies the results out of the parser globals; Codes keeps just the
 * token codes. The scanner's value, line and error list are global state, so one scan has to end
 * before the next begins. Table-driven tests print the source text on failure to tell which row
 * broke.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderGrammar.hpp"
#include "Runtime/Shaders/ShaderParser/ShaderLexer.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

namespace
{
    // One scanned token with its own copy of the value. The token code decides which field counts:
    // text for IDENTIFIER, STRING and REFERENCE, fval for NUMBER, ival otherwise. The line is read
    // after yylex returns, so a token spanning several lines gets the line it ends on.
    struct Token
    {
        int token;
        int ival;
        float fval;
        std::string text;
        int line;
    };

    std::vector<Token> Lex(const std::string& source, ShaderErrors* errors = nullptr)
    {
        ShaderErrors local;
        // Set before the first yylex call, since the scanner reports through this global. The
        // local list takes the reports when the caller passes none.
        Techne::g_ParserCurrentErrors = errors != nullptr ? errors : &local;
        SetupLexer(source.data(), source.size());
        std::vector<Token> tokens;
        // Zero is the end-of-input code and is not stored, so the token counts in the tests leave
        // it out.
        for (int t = yylex(); t != 0; t = yylex())
        {
            Token token{t, 0, 0.0f, std::string(), Techne::GetParserLine()};
            if (t == IDENTIFIER || t == STRING || t == REFERENCE)
            {
                // The text is copied before the release on the next line, after which sval must
                // not be read.
                token.text = yylval.sval;
                Techne::ReleaseParserString(yylval.sval);
            }
            else if (t == NUMBER)
                token.fval = yylval.fval;
            else
                token.ival = yylval.ival;
            tokens.push_back(token);
        }
        TearDownLexer();
        // The global may point at the local list, which dies on return, so it must not keep that
        // address.
        Techne::g_ParserCurrentErrors = nullptr;
        return tokens;
    }

    // Passes no error list, so errors reported during the scan go unseen here; tests that care
    // about them call Lex themselves.
    std::vector<int> Codes(const std::string& source)
    {
        std::vector<int> codes;
        for (const Token& t : Lex(source))
            codes.push_back(t.token);
        return codes;
    }
}

TEST(ShaderLexer, KeywordsIgnoreCaseAndIdentifiersKeepIt)
{
    EXPECT_EQ(Codes("zwrite OFF"), Codes("ZWrite Off"));
    // The comparison above would also hold if both spellings came out as the same wrong codes, so
    // this one pins the codes themselves.
    EXPECT_EQ(Codes("zwrite OFF"), (std::vector<int>{ZWRITE, OFF}));
    const std::vector<Token> tokens = Lex("Pass Passes _MyTex #define");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].token, PASS);
    // The longest match wins: "Passes" is one identifier, not the keyword Pass followed by "es".
    EXPECT_EQ(tokens[1].token, IDENTIFIER);
    EXPECT_EQ(tokens[1].text, "Passes");
    EXPECT_EQ(tokens[2].text, "_MyTex");
    EXPECT_EQ(tokens[3].text, "#define");
}

TEST(ShaderLexer, ValuesOfEnumeratedWords)
{
    // The index counts tokens from zero, punctuation included: in "Stencil { Pass Keep ..." the
    // brace is 1, Pass is 2 and Keep is 3.
    struct Case { const char* source; int index; int token; int value; };
    // Mask letters are bits, R 8, G 4, B 2 and A 1, so "rb" gives 8 + 2 = 10. A repeated letter
    // sets its bit once: "RRA" gives 9, not 17.
    const Case kCases[] = {
        {"ColorMask RGBA", 1, MASKVALUE, 15},
        {"ColorMask 0", 1, MASKVALUE, 0},
        {"ColorMask rb", 1, MASKVALUE, 10},
        {"ColorMask RGB", 1, MASKVALUE, 14},
        {"ColorMask RRA", 1, MASKVALUE, 9},
        {"Blend OneMinusConstantColor One", 1, BLENDFACTOR, 0},
        {"Blend OneMinusConstantColor One", 2, BLENDFACTOR, 1},
        {"Blend SrcAlpha OneMinusSrcAlpha", 2, BLENDFACTOR, 10},
        {"BlendOp HSLLuminosity", 1, BLENDOPVALUE, 35},
        {"ZTest GEqual", 1, CMPFUNC, 7},
        {"Cull Front", 1, CULLMODE, 1},
        {"Stencil { Pass Keep Fail IncrWrap Comp Always }", 3, STENCILOPVALUE, 0},
        {"Stencil { Pass Keep Fail IncrWrap Comp Always }", 5, STENCILOPVALUE, 6},
        {"Stencil { Pass Keep Fail IncrWrap Comp Always }", 7, CMPFUNC, 8},
        {"Fog { Mode Exp2 }", 3, FOGMODE, 3},
        {"Fog { Mode Global }", 3, FOGMODE, -1},
        {"BindChannels { Bind \"color\", Color }", 5, VERTEXCOMP, 1},
        {"Bind \"v\", TexCoord7", 3, VERTEXCOMP, 11},
        {"Bind \"v\", Attr15", 3, VERTEXCOMP, 27},
        {"SetTexture [_T] { combine Previous Alpha }", 4, COMBSRC, 4},
        {"SetTexture [_T] { combine Primary }", 4, COMBSRC, 3},
        {"_T (\"t\", Cube)", 4, TEXDIM, 4},
        {"_T (\"t\", 2D)", 4, TEXDIM, 2},
        {"_T (\"t\", rect)", 4, TEXDIM, 2},
        {"ColorMaterial AmbientAndDiffuse", 1, COLORMATMODE, 2},
    };
    for (const Case& c : kCases)
    {
        const std::vector<Token> tokens = Lex(c.source);
        // Fatal, because the next lines index the vector; too few tokens end the test here instead
        // of reading past the end.
        ASSERT_GT(tokens.size(), static_cast<size_t>(c.index)) << c.source;
        EXPECT_EQ(tokens[c.index].token, c.token) << c.source;
        EXPECT_EQ(tokens[c.index].ival, c.value) << c.source;
    }
}

// The lexer carries a start condition from token to token, so the same word can get different
// codes. Each source here depends on the scan starting in the initial condition, whatever the
// previous scan ended in.
TEST(ShaderLexer, ConditionsDecideWhatAWordIs)
{
    // In a Stencil block Pass is an operation; outside it opens a pass.
    EXPECT_EQ(Codes("Stencil { Pass Keep } Pass"), (std::vector<int>{STENCIL, '{', STENCILPASS, STENCILOPVALUE, '}', PASS}));
    // Two spaces split a two-word source.
    EXPECT_EQ(Codes("SetTexture [_T] { Previous  Alpha }"), (std::vector<int>{SETTEXTURE, REFERENCE, '{', COMBSRC, IDENTIFIER, '}'}));
    // A mask value returns to the initial condition; a reference leaves the lexer in the mask condition.
    EXPECT_EQ(Codes("ColorMask [_M] RGB 0.5"), (std::vector<int>{COLORMASK, REFERENCE, MASKVALUE, NUMBER}));
    // In the mask condition "0" alone is a mask value, but the longer match makes "0.5" a single
    // number.
    EXPECT_EQ(Codes("ColorMask 0.5"), (std::vector<int>{COLORMASK, NUMBER}));
    // After a compare function the state words are keywords again; program parameters are not
    // keywords in the compare condition.
    EXPECT_EQ(Codes("ZTest Less Vector"), (std::vector<int>{ZTEST, CMPFUNC, VECTOR}));
    // Unlike Less in the case above, the reference does not end the compare condition, so Vector
    // stays a plain identifier.
    EXPECT_EQ(Codes("ZTest [_Z] Vector"), (std::vector<int>{ZTEST, REFERENCE, IDENTIFIER}));
    // Color is a vertex component only after Bind.
    EXPECT_EQ(Codes("Color Bind Color Color"), (std::vector<int>{COLOR, BIND, VERTEXCOMP, COLOR}));
    // The texture condition ends at a closing brace, where Color is a keyword again.
    EXPECT_EQ(Codes("2D Color } Color"), (std::vector<int>{TEXDIM, IDENTIFIER, '}', COLOR}));
    // The colour-material condition skips everything but its two words.
    EXPECT_EQ(Codes("ColorMaterial @@ Pass Emission Pass"), (std::vector<int>{COLORMATERIAL, COLORMATMODE, PASS}));
}

TEST(ShaderLexer, NumbersReferencesStringsAndSingleCharacters)
{
    const std::vector<Token> tokens = Lex("-.5 5. -2 [_A (b), c.d] \"x y\" @ [1] 2Dx");
    ASSERT_EQ(tokens.size(), 11u);
    EXPECT_FLOAT_EQ(tokens[0].fval, -0.5f);
    EXPECT_FLOAT_EQ(tokens[1].fval, 5.0f);
    EXPECT_FLOAT_EQ(tokens[2].fval, -2.0f);
    EXPECT_EQ(tokens[3].token, REFERENCE);
    // The brackets are stripped, while spaces, parentheses, commas and dots inside them are kept.
    EXPECT_EQ(tokens[3].text, "_A (b), c.d");
    EXPECT_EQ(tokens[4].token, STRING);
    EXPECT_EQ(tokens[4].text, "x y");
    EXPECT_EQ(tokens[5].token, '@');
    // A reference must start with a letter, underscore or number sign.
    EXPECT_EQ(tokens[6].token, '[');
    EXPECT_EQ(tokens[7].token, NUMBER);
    EXPECT_EQ(tokens[8].token, ']');
    // "2Dx" needs no word boundary after the dimension: "2D" beats the shorter number "2", and the
    // "x" left over becomes an identifier.
    EXPECT_EQ(tokens[9].token, TEXDIM);
    EXPECT_EQ(tokens[10].token, IDENTIFIER);
    // An unterminated string is a stray quote.
    EXPECT_EQ(Codes("\"open"), (std::vector<int>{'"', IDENTIFIER}));
    // Out of the float range: infinity, not an overflow.
    const std::vector<Token> huge = Lex(std::string(60, '9'));
    // The sixty digits must stay one token; only its value leaves the float range.
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_TRUE(huge[0].fval > 3.4e38f);
}

TEST(ShaderLexer, LinesCountAcrossEndsCommentsStringsAndDirectives)
{
    struct Case { const char* source; int line; };
    const Case kCases[] = {
        {"a\nb\r\nc\rd\n\rx", 5},
        {"\"one\ntwo\nthree\" x", 3},
        {"ColorMaterial\nAmbientAndDiffuse x", 2},
        {"/* a /* nested\n */ still\n */ x", 3},
        {"// comment\nx", 2},
        {"#line 40\nx", 40},
        {"#line 40\r\nx", 40},
        {"#line 40 rest of line\nx", 40},
        {"#line\nx", 0},
        {"\n\n\n\n\n\n#error bad\nx", 8},
    };
    for (const Case& c : kCases)
    {
        const std::vector<Token> tokens = Lex(c.source);
        ASSERT_FALSE(tokens.empty()) << c.source;
        EXPECT_EQ(tokens.back().line, c.line) << c.source;
        // Finding x as the last token shows that the comment, string or directive stopped where it
        // should and did not swallow what follows.
        EXPECT_EQ(tokens.back().text, "x") << c.source;
    }
    // Comments nest: the first closing mark ends just the inner comment, so the words after it are
    // still skipped.
    EXPECT_EQ(Codes("/* outer /* inner */ still comment */ Shader"), (std::vector<int>{SHADER}));
}

TEST(ShaderLexer, DirectiveAndCommentErrorsEndTheInput)
{
    struct Case { const char* source; const char* message; int line; bool warning; size_t tokens; };
    // A directive with a message is reported and scanning goes on, so the one token is the x after
    // it. An unterminated directive or comment ends the input, so the one token is the x before
    // it; in the third row y is not reached. The message keeps its trailing spaces, and the line
    // is the directive's own: six line ends put #error on 7.
    const Case kCases[] = {
        {"\n\n\n\n\n\n#error bad\nx", "bad", 7, false, 1},
        {"#warning careful  \nx", "careful  ", 1, true, 1},
        {"x\n#error\ny", "Parse error: #error not terminated", 2, false, 1},
        {"x #warning   ", "Parse error: #warning not terminated", 1, false, 1},
        {"x #error no line end", "Parse error: #error not terminated", 1, false, 1},
        {"x /* open /* */\n", "Parse error: Block comment not closed (EOF in comment)", 2, false, 1},
    };
    for (const Case& c : kCases)
    {
        // Made anew for each row, so the count below covers a single scan.
        ShaderErrors errors;
        const std::vector<Token> tokens = Lex(c.source, &errors);
        EXPECT_EQ(tokens.size(), c.tokens) << c.source;
        // Fatal, because the next line dereferences begin(), which an empty list does not allow.
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.source;
        const ShaderErrors::ShaderError& error = *errors.GetErrors().begin();
        EXPECT_EQ(error.message, c.message) << c.source;
        EXPECT_EQ(error.line, c.line) << c.source;
        EXPECT_EQ(error.warning, c.warning) << c.source;
    }
}

TEST(ShaderLexer, LongAndBinaryInputNeverStopsTheScanner)
{
    // A string of 1 << 20 characters and a reference of 70000 must each come back whole as a
    // single token; the sizes checked below exclude quotes and brackets.
    std::string longString = "\"" + std::string(1 << 20, 'a') + "\" [" + std::string(70000, 'b') + "]";
    const std::vector<Token> tokens = Lex(longString);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text.size(), size_t(1) << 20);
    EXPECT_EQ(tokens[1].text.size(), 70000u);

    std::string binary;
    // Starts at 1 because a zero byte would end the input at once. Values above 127 turn negative
    // where char is signed, and the scanner has to take those too.
    for (int i = 1; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    // Asks only that the scan finishes with some token; which tokens the bytes give is left open.
    EXPECT_FALSE(Lex(binary).empty());
    // A NUL byte ends the input.
    EXPECT_EQ(Codes(std::string("Pass\0Pass", 9)), (std::vector<int>{PASS}));
}
