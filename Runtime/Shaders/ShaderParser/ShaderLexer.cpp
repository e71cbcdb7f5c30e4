/*
 * Cuts shader text into tokens for the grammar, one per yylex call, reading a private copy made by
 * SetupLexer. yylex repeats ScanOne, or ScanColorMaterial in that condition, until a token comes
 * out; -1 means input was consumed without one, and 0 is the end of input. The token's value is
 * left in yylval. The current condition selects which keywords count, and a matched keyword may
 * switch it, so one word can give different tokens in different places. All progress sits in the
 * single s_Lexer, so just one text can be scanned at a time.
 */
#include "Runtime/Shaders/ShaderParser/ShaderLexer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderParser/ShaderGrammar.hpp"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Utilities/Word.h"

// The scanner follows the longest-match rule over the rules active in its condition;
// between matches of equal length keyword rules come first, then property references,
// numbers, directives, identifiers and strings. Matching never fails: anything else is
// a one-character token for the grammar to reject.

namespace
{
    // One bit per lexer condition, so that a keyword row can be active in several conditions and
    // be tested with a single AND.
    enum ConditionMask : unsigned
    {
        kInInitial = 1u << kLexInitial,
        kInTexture = 1u << kLexTexture,
        kInFog = 1u << kLexFog,
        kInColorMaterial = 1u << kLexColorMaterial,
        kInStencil = 1u << kLexStencil,
        kInTexGen = 1u << kLexTexGen,
        kInChannelName = 1u << kLexChannelName,
        kInCompare = 1u << kLexCompare,
        kInMask = 1u << kLexMask,
        // The initial condition and the inclusive ones.
        kTable1 = kInInitial | kInTexGen | kInChannelName | kInCompare | kInMask,
        // These words count in the initial and texture conditions but not in the inclusive ones.
        kTable2 = kInInitial | kInTexture,
    };

    // Negative, so it can't be mistaken for a condition, which serves as a shift count.
    enum { kStay = -1 };

    // One row: a word, the token and yylval.ival it gives, the conditions where it counts and the
    // condition that follows. A word may have several rows; FindKeyword takes the first active
    // one, so moving rows can change what a word means.
    struct Keyword
    {
        const char* text;
        int token;
        int value;
        unsigned conditions;
        int next;
    };

    // Condition-specific words come first: in the channel-name condition Color is a
    // vertex component, not the state keyword.
    const Keyword kKeywords[] = {
        // Vertex components.
        {"Vertex", VERTEXCOMP, 0, kInChannelName, kLexInitial},
        {"Color", VERTEXCOMP, 1, kInChannelName, kLexInitial},
        {"Color0", VERTEXCOMP, 1, kInChannelName, kLexInitial},
        {"Normal", VERTEXCOMP, 2, kInChannelName, kLexInitial},
        {"TexCoord", VERTEXCOMP, 3, kInChannelName, kLexInitial},
        {"TexCoord0", VERTEXCOMP, 4, kInChannelName, kLexInitial},
        {"TexCoord1", VERTEXCOMP, 5, kInChannelName, kLexInitial},
        {"TexCoord2", VERTEXCOMP, 6, kInChannelName, kLexInitial},
        {"TexCoord3", VERTEXCOMP, 7, kInChannelName, kLexInitial},
        {"TexCoord4", VERTEXCOMP, 8, kInChannelName, kLexInitial},
        {"TexCoord5", VERTEXCOMP, 9, kInChannelName, kLexInitial},
        {"TexCoord6", VERTEXCOMP, 10, kInChannelName, kLexInitial},
        {"TexCoord7", VERTEXCOMP, 11, kInChannelName, kLexInitial},
        {"Attr0", VERTEXCOMP, 12, kInChannelName, kLexInitial},
        {"Attr1", VERTEXCOMP, 13, kInChannelName, kLexInitial},
        {"Attr2", VERTEXCOMP, 14, kInChannelName, kLexInitial},
        {"Attr3", VERTEXCOMP, 15, kInChannelName, kLexInitial},
        {"Attr4", VERTEXCOMP, 16, kInChannelName, kLexInitial},
        {"Attr5", VERTEXCOMP, 17, kInChannelName, kLexInitial},
        {"Attr6", VERTEXCOMP, 18, kInChannelName, kLexInitial},
        {"Attr7", VERTEXCOMP, 19, kInChannelName, kLexInitial},
        {"Attr8", VERTEXCOMP, 20, kInChannelName, kLexInitial},
        {"Attr9", VERTEXCOMP, 21, kInChannelName, kLexInitial},
        {"Attr10", VERTEXCOMP, 22, kInChannelName, kLexInitial},
        {"Attr11", VERTEXCOMP, 23, kInChannelName, kLexInitial},
        {"Attr12", VERTEXCOMP, 24, kInChannelName, kLexInitial},
        {"Attr13", VERTEXCOMP, 25, kInChannelName, kLexInitial},
        {"Attr14", VERTEXCOMP, 26, kInChannelName, kLexInitial},
        {"Attr15", VERTEXCOMP, 27, kInChannelName, kLexInitial},
        // Compare functions: to initial in the compare condition, unchanged in a Stencil block.
        {"Never", CMPFUNC, 1, kInCompare, kLexInitial},
        {"Less", CMPFUNC, 2, kInCompare, kLexInitial},
        {"Equal", CMPFUNC, 3, kInCompare, kLexInitial},
        {"LEqual", CMPFUNC, 4, kInCompare, kLexInitial},
        {"Greater", CMPFUNC, 5, kInCompare, kLexInitial},
        {"NotEqual", CMPFUNC, 6, kInCompare, kLexInitial},
        {"GEqual", CMPFUNC, 7, kInCompare, kLexInitial},
        {"Always", CMPFUNC, 8, kInCompare, kLexInitial},
        {"Never", CMPFUNC, 1, kInStencil, kStay},
        {"Less", CMPFUNC, 2, kInStencil, kStay},
        {"Equal", CMPFUNC, 3, kInStencil, kStay},
        {"LEqual", CMPFUNC, 4, kInStencil, kStay},
        {"Greater", CMPFUNC, 5, kInStencil, kStay},
        {"NotEqual", CMPFUNC, 6, kInStencil, kStay},
        {"GEqual", CMPFUNC, 7, kInStencil, kStay},
        {"Always", CMPFUNC, 8, kInStencil, kStay},
        // Texture-generation modes.
        {"SphereMap", TEXGENMODE, 0, kInTexGen, kLexTexture},
        {"EyeLinear", TEXGENMODE, 0, kInTexGen, kLexTexture},
        {"CubeReflect", TEXGENMODE, 0, kInTexGen, kLexTexture},
        {"CubeNormal", TEXGENMODE, 0, kInTexGen, kLexTexture},
        {"ObjectLinear", TEXGENMODE, 0, kInTexGen, kLexTexture},
        // Texture stages.
        {"Bind", BIND, 0, kInTexture, kStay},
        {"ConstantColor", CONSTANTCOLOR, 0, kInTexture, kStay},
        {"Combine", COMBINE, 0, kInTexture, kStay},
        {"One", ONE, 0, kInTexture, kStay},
        {"Quad", QUAD, 0, kInTexture, kStay},
        {"Double", DOUBLE, 0, kInTexture, kStay},
        {"Lerp", LERP, 0, kInTexture, kStay},
        {"Dot3", DOT3, 0, kInTexture, kStay},
        {"Dot3rgba", DOT3RGBA, 0, kInTexture, kStay},
        {"LightmapMode", LIGHTMAPMODE, 0, kInTexture, kStay},
        {"TexGen", TEXGEN, 0, kInTexture, kLexTexGen},
        {"Previous", COMBSRC, 0, kInTexture, kStay},
        {"Texture", COMBSRC, 1, kInTexture, kStay},
        {"Constant", COMBSRC, 2, kInTexture, kStay},
        {"Primary", COMBSRC, 3, kInTexture, kStay},
        {"Previous Alpha", COMBSRC, 4, kInTexture, kStay},
        {"Texture Alpha", COMBSRC, 5, kInTexture, kStay},
        {"Constant Alpha", COMBSRC, 6, kInTexture, kStay},
        {"Primary Alpha", COMBSRC, 7, kInTexture, kStay},
        // Fog blocks.
        {"Color", COLOR, 0, kInFog, kStay},
        {"Mode", MODE, 0, kInFog, kStay},
        {"Density", DENSITY, 0, kInFog, kStay},
        {"Range", RANGE, 0, kInFog, kStay},
        {"Off", FOGMODE, 0, kInFog, kStay},
        {"Linear", FOGMODE, 1, kInFog, kStay},
        {"Exp", FOGMODE, 2, kInFog, kStay},
        {"Exp2", FOGMODE, 3, kInFog, kStay},
        {"Global", FOGMODE, -1, kInFog, kStay},
        // Stencil blocks.
        {"Ref", REF, 0, kInStencil, kStay},
        {"ReadMask", READMASK, 0, kInStencil, kStay},
        {"WriteMask", WRITEMASK, 0, kInStencil, kStay},
        {"Comp", COMP, 0, kInStencil, kStay},
        {"CompFront", COMPFRONT, 0, kInStencil, kStay},
        {"CompBack", COMPBACK, 0, kInStencil, kStay},
        {"Pass", STENCILPASS, 0, kInStencil, kStay},
        {"Fail", FAIL, 0, kInStencil, kStay},
        {"ZFail", ZFAIL, 0, kInStencil, kStay},
        {"PassFront", PASSFRONT, 0, kInStencil, kStay},
        {"FailFront", FAILFRONT, 0, kInStencil, kStay},
        {"ZFailFront", ZFAILFRONT, 0, kInStencil, kStay},
        {"PassBack", PASSBACK, 0, kInStencil, kStay},
        {"FailBack", FAILBACK, 0, kInStencil, kStay},
        {"ZFailBack", ZFAILBACK, 0, kInStencil, kStay},
        {"Keep", STENCILOPVALUE, 0, kInStencil, kStay},
        {"Zero", STENCILOPVALUE, 1, kInStencil, kStay},
        {"Replace", STENCILOPVALUE, 2, kInStencil, kStay},
        {"IncrSat", STENCILOPVALUE, 3, kInStencil, kStay},
        {"DecrSat", STENCILOPVALUE, 4, kInStencil, kStay},
        {"Invert", STENCILOPVALUE, 5, kInStencil, kStay},
        {"IncrWrap", STENCILOPVALUE, 6, kInStencil, kStay},
        {"DecrWrap", STENCILOPVALUE, 7, kInStencil, kStay},
        // Texture dimensions and program parameters.
        {"SetTexture", SETTEXTURE, 0, kTable2, kLexTexture},
        {"2D", TEXDIM, 2, kTable2, kLexTexture},
        {"3D", TEXDIM, 3, kTable2, kLexTexture},
        {"Cube", TEXDIM, 4, kTable2, kLexTexture},
        {"Rect", TEXDIM, 2, kTable2, kLexTexture},
        {"Any", TEXDIM, 5, kTable2, kLexTexture},
        {"Float", FLOAT, 0, kTable2, kStay},
        {"Int", FLOAT, 0, kTable2, kStay},
        {"Vector", VECTOR, 0, kTable2, kStay},
        {"Matrix", MATRIX, 0, kTable2, kStay},
        {"MatrixHalf", MATRIXHALF, 0, kTable2, kStay},
        {"Keywords", KEYWORDS, 0, kTable2, kStay},
        {"ConstBuffer", CONSTBUFFER, 0, kTable2, kStay},
        {"BindCB", BINDCB, 0, kTable2, kStay},
        {"SetBuffer", SETBUFFER, 0, kTable2, kStay},
        {"VectorInt", VECTORINT, 0, kTable2, kStay},
        {"ScalarInt", SCALARINT, 0, kTable2, kStay},
        {"VectorBool", VECTORBOOL, 0, kTable2, kStay},
        {"ScalarBool", SCALARBOOL, 0, kTable2, kStay},
        {"VectorHalf", VECTORHALF, 0, kTable2, kStay},
        {"ScalarHalf", SCALARHALF, 0, kTable2, kStay},
        {"VectorShort", VECTORSHORT, 0, kTable2, kStay},
        {"ScalarShort", SCALARSHORT, 0, kTable2, kStay},
        // Structure.
        {"Shader", SHADER, 0, kTable1, kStay},
        {"Properties", PROPERTIES, 0, kTable1, kStay},
        {"Category", CATEGORY, 0, kTable1, kStay},
        {"SubShader", SUBSHADER, 0, kTable1, kStay},
        {"Pass", PASS, 0, kTable1, kLexInitial},
        {"GrabPass", GRABPASS, 0, kTable1, kLexInitial},
        {"UsePass", USEPASS, 0, kTable1, kLexInitial},
        {"Fallback", FALLBACK, 0, kTable1, kStay},
        {"Dependency", DEPENDENCY, 0, kTable1, kStay},
        {"CustomEditor", CUSTOMEDITOR, 0, kTable1, kStay},
        {"Tags", TAGS, 0, kTable1, kStay},
        {"LOD", LOD, 0, kTable1, kStay},
        {"Name", NAME, 0, kTable1, kStay},
        {"Program", PROGRAM, 0, kTable1, kLexInitial},
        {"SubProgram", SUBPROGRAM, 0, kTable1, kLexInitial},
        {"GpuProgramID", GPUPROGRAMID, 0, kTable1, kStay},
        {"Range", RANGE, 0, kTable1, kStay},
        // Switches.
        {"On", ON, 1, kTable1, kStay},
        {"True", ON, 1, kTable1, kStay},
        {"Off", OFF, 0, kTable1, kStay},
        {"False", OFF, 0, kTable1, kStay},
        // Render state.
        {"Cull", CULL, 0, kTable1, kStay},
        {"Front", CULLMODE, 1, kTable1, kStay},
        {"Back", CULLMODE, 2, kTable1, kStay},
        {"ZWrite", ZWRITE, 0, kTable1, kStay},
        {"ZTest", ZTEST, 0, kTable1, kLexCompare},
        {"AlphaTest", ALPHATEST, 0, kTable1, kLexCompare},
        {"AlphaToMask", ALPHATOMASK, 0, kTable1, kStay},
        {"Offset", OFFSET, 0, kTable1, kStay},
        {"ColorMask", COLORMASK, 0, kTable1, kLexMask},
        {"Stencil", STENCIL, 0, kTable1, kLexStencil},
        {"Fog", FOG, 0, kTable1, kLexFog},
        {"Lighting", LIGHTING, 0, kTable1, kStay},
        {"SeparateSpecular", SEPARATESPECULAR, 0, kTable1, kStay},
        {"Color", COLOR, 0, kTable1, kStay},
        {"ColorMaterial", COLORMATERIAL, 0, kTable1, kLexColorMaterial},
        {"Material", MATERIAL, 0, kTable1, kStay},
        {"Ambient", AMBIENT, 0, kTable1, kStay},
        {"Diffuse", DIFFUSE, 0, kTable1, kStay},
        {"Specular", SPECULAR, 0, kTable1, kStay},
        {"Emission", EMISSION, 0, kTable1, kStay},
        {"Shininess", SHININESS, 0, kTable1, kStay},
        {"BindChannels", BINDCHANNELS, 0, kTable1, kStay},
        {"Bind", BIND, 0, kTable1, kLexChannelName},
        // Blending.
        {"Blend", BLEND, 0, kTable1, kLexInitial},
        {"BlendOp", BLENDOP, 0, kTable1, kLexInitial},
        {"Zero", BLENDFACTOR, 0, kTable1, kStay},
        {"One", BLENDFACTOR, 1, kTable1, kStay},
        {"DstColor", BLENDFACTOR, 2, kTable1, kStay},
        {"SrcColor", BLENDFACTOR, 3, kTable1, kStay},
        {"OneMinusDstColor", BLENDFACTOR, 4, kTable1, kStay},
        {"SrcAlpha", BLENDFACTOR, 5, kTable1, kStay},
        {"OneMinusSrcColor", BLENDFACTOR, 6, kTable1, kStay},
        {"DstAlpha", BLENDFACTOR, 7, kTable1, kStay},
        {"OneMinusDstAlpha", BLENDFACTOR, 8, kTable1, kStay},
        {"SrcAlphaSaturate", BLENDFACTOR, 9, kTable1, kStay},
        {"OneMinusSrcAlpha", BLENDFACTOR, 10, kTable1, kStay},
        {"ConstantColor", BLENDFACTOR, 1, kTable1, kStay},
        {"OneMinusConstantColor", BLENDFACTOR, 0, kTable1, kStay},
        {"ConstantAlpha", BLENDFACTOR, 1, kTable1, kStay},
        {"OneMinusConstantAlpha", BLENDFACTOR, 0, kTable1, kStay},
        {"Add", BLENDOPVALUE, 0, kTable1, kStay},
        {"Sub", BLENDOPVALUE, 1, kTable1, kStay},
        {"RevSub", BLENDOPVALUE, 2, kTable1, kStay},
        {"Min", BLENDOPVALUE, 3, kTable1, kStay},
        {"Max", BLENDOPVALUE, 4, kTable1, kStay},
        {"LogicalClear", BLENDOPVALUE, 5, kTable1, kStay},
        {"LogicalSet", BLENDOPVALUE, 6, kTable1, kStay},
        {"LogicalCopy", BLENDOPVALUE, 7, kTable1, kStay},
        {"LogicalCopyInverted", BLENDOPVALUE, 8, kTable1, kStay},
        {"LogicalNoop", BLENDOPVALUE, 9, kTable1, kStay},
        {"LogicalInvert", BLENDOPVALUE, 10, kTable1, kStay},
        {"LogicalAnd", BLENDOPVALUE, 11, kTable1, kStay},
        {"LogicalNand", BLENDOPVALUE, 12, kTable1, kStay},
        {"LogicalOr", BLENDOPVALUE, 13, kTable1, kStay},
        {"LogicalNor", BLENDOPVALUE, 14, kTable1, kStay},
        {"LogicalXor", BLENDOPVALUE, 15, kTable1, kStay},
        {"LogicalEquiv", BLENDOPVALUE, 16, kTable1, kStay},
        {"LogicalAndReverse", BLENDOPVALUE, 17, kTable1, kStay},
        {"LogicalAndInverted", BLENDOPVALUE, 18, kTable1, kStay},
        {"LogicalOrReverse", BLENDOPVALUE, 19, kTable1, kStay},
        {"LogicalOrInverted", BLENDOPVALUE, 20, kTable1, kStay},
        {"Multiply", BLENDOPVALUE, 21, kTable1, kStay},
        {"Screen", BLENDOPVALUE, 22, kTable1, kStay},
        {"Overlay", BLENDOPVALUE, 23, kTable1, kStay},
        {"Darken", BLENDOPVALUE, 24, kTable1, kStay},
        {"Lighten", BLENDOPVALUE, 25, kTable1, kStay},
        {"ColorDodge", BLENDOPVALUE, 26, kTable1, kStay},
        {"ColorBurn", BLENDOPVALUE, 27, kTable1, kStay},
        {"HardLight", BLENDOPVALUE, 28, kTable1, kStay},
        {"SoftLight", BLENDOPVALUE, 29, kTable1, kStay},
        {"Difference", BLENDOPVALUE, 30, kTable1, kStay},
        {"Exclusion", BLENDOPVALUE, 31, kTable1, kStay},
        {"HSLHue", BLENDOPVALUE, 32, kTable1, kStay},
        {"HSLSaturation", BLENDOPVALUE, 33, kTable1, kStay},
        {"HSLColor", BLENDOPVALUE, 34, kTable1, kStay},
        {"HSLLuminosity", BLENDOPVALUE, 35, kTable1, kStay},
    };
    const int kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

    // Folds ASCII letters, which makes keywords match in any mix of cases.
    inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // Keywords bucketed by length and first folded character, each bucket in table
    // order, so a word is compared only with the few keywords it could be.
    struct KeywordIndex
    {
        // A keyword must be shorter than 24 characters, since longer ones would never enter a
        // bucket. The 37 classes are 26 letters, 10 digits and one for everything else.
        enum { kMaxLength = 24, kFirstCharacters = 37 };
        struct Bucket
        {
            // Position in order where the bucket's rows begin; count says how many follow.
            short first = 0;
            short count = 0;
        };
        Bucket buckets[kMaxLength][kFirstCharacters];
        short order[kKeywordCount];
        // Lower-case copies of the keywords, made once so that each comparison folds just the
        // input.
        char folded[kKeywordCount][kMaxLength];

        // Maps a first character to its class in either case: 'C' gives 2, '3' gives 29 and '_'
        // gives 36.
        static int FirstIndex(char c)
        {
            c = Lower(c);
            if (c >= 'a' && c <= 'z')
                return c - 'a';
            if (c >= '0' && c <= '9')
                return 26 + c - '0';
            return 36;
        }

        // Goes through the whole table once for every bucket and appends the rows that fit, which
        // is slow but happens once. The bucket for length 4 and 'c', for example, receives Comp,
        // Cube and Cull in that order.
        KeywordIndex()
        {
            int filled = 0;
            for (int length = 1; length < kMaxLength; ++length)
            {
                for (int first = 0; first < kFirstCharacters; ++first)
                {
                    buckets[length][first].first = static_cast<short>(filled);
                    for (int i = 0; i < kKeywordCount; ++i)
                    {
                        const char* text = kKeywords[i].text;
                        if (static_cast<int>(std::strlen(text)) == length && FirstIndex(text[0]) == first)
                            order[filled++] = static_cast<short>(i);
                    }
                    // What was appended since the bucket's start; an empty bucket gets 0, so a
                    // search in it ends at once.
                    buckets[length][first].count = static_cast<short>(filled - buckets[length][first].first);
                }
            }
            for (int i = 0; i < kKeywordCount; ++i)
            {
                for (int k = 0; k < kMaxLength; ++k)
                {
                    folded[i][k] = Lower(kKeywords[i].text[k]);
                    // Stopping at the NUL keeps the loop from reading past the end of a keyword
                    // shorter than the row.
                    if (folded[i][k] == '\0')
                        break;
                }
            }
        }
    };
    // Built during static initialisation from kKeywords, which is constant data and therefore
    // ready by then.
    const KeywordIndex s_KeywordIndex;

    struct LexerState
    {
        // Owned copy of the input, allocated in SetupLexer and freed in TearDownLexer.
        char* text = nullptr;
        size_t length = 0;
        size_t pos = 0;
        LexerCondition condition = kLexInitial;
        int line = 1;
        // Once set, yylex returns 0 on each further call until the state is reset.
        bool ended = false;
    };
    LexerState s_Lexer;

    // Gives NUL past the end, so looking ahead needs no bounds test. The input may hold NUL bytes
    // itself; code that must tell the two apart compares the position with the length.
    inline char At(size_t pos) { return pos < s_Lexer.length ? s_Lexer.text[pos] : '\0'; }
    inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // '#' counts as a letter here, so a directive such as #line reaches ScanWord as one run of
    // characters.
    inline bool IsIdentifierStart(char c) { return IsLetter(c) || c == '_' || c == '#'; }
    inline bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }
    inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

    // Length of the line end at pos (CR LF and LF CR count as one), 0 if none.
    size_t LineEndLength(size_t pos)
    {
        const char c = At(pos);
        if (!IsLineEnd(c) || pos >= s_Lexer.length)
            return 0;
        const char d = At(pos + 1);
        // Two equal characters are two line ends: "\n\n" gives 1 and the second is found by the
        // next call, while "\r\n" gives 2.
        return (pos + 1 < s_Lexer.length && IsLineEnd(d) && d != c) ? 2 : 1;
    }

    // Compares the folded keyword text with the input at pos, over exactly its length.
    bool MatchesAt(const char* keyword, size_t pos)
    {
        // Nothing is checked after the last character, so a match may be the beginning of a longer
        // word. Input that ends early is no match.
        for (size_t i = 0; keyword[i] != '\0'; ++i)
        {
            if (pos + i >= s_Lexer.length || Lower(s_Lexer.text[pos + i]) != Lower(keyword[i]))
                return false;
        }
        return true;
    }

    // The first keyword of the condition whose whole text equals the run [pos, pos + length).
    const Keyword* FindKeyword(size_t pos, size_t length, unsigned conditionBit)
    {
        // Lengths outside the index are refused before they are used as a subscript below, and a
        // run reaching past the text can't match.
        if (length == 0 || length >= KeywordIndex::kMaxLength || pos + length > s_Lexer.length)
            return nullptr;
        const char* input = s_Lexer.text + pos;
        const KeywordIndex::Bucket& bucket = s_KeywordIndex.buckets[length][KeywordIndex::FirstIndex(input[0])];
        for (int b = 0; b < bucket.count; ++b)
        {
            const int i = s_KeywordIndex.order[bucket.first + b];
            // Skipping inactive rows lets a later row for the same word win: Color in a Fog block
            // passes over the vertex component and finds the fog row.
            if (!(kKeywords[i].conditions & conditionBit))
                continue;
            const char* folded = s_KeywordIndex.folded[i];
            // The bucket already settles the first character, as the keywords all start with a
            // letter or a digit and each of those has a class of its own.
            size_t k = 1;
            while (k < length && Lower(input[k]) == folded[k])
                ++k;
            if (k == length)
                return &kKeywords[i];
        }
        return nullptr;
    }

    // Length of the number at pos, or 0. An optional minus may precede digits with an optional
    // fraction, or a dot with digits: "5.", "-2.5" and ".5" are numbers, a lone "-" or "." isn't.
    // Exponents aren't read, so "1e5" gives the number 1 followed by the identifier e5.
    size_t NumberLength(size_t pos)
    {
        size_t p = pos;
        if (At(p) == '-')
            ++p;
        size_t digits = 0;
        while (IsDigit(At(p)))
            ++p, ++digits;
        if (digits > 0)
        {
            if (At(p) == '.')
            {
                ++p;
                while (IsDigit(At(p)))
                    ++p;
            }
            return p - pos;
        }
        // Without digits before the dot there must be one after it, or a single dot would count as
        // a number.
        if (At(p) == '.' && IsDigit(At(p + 1)))
        {
            ++p;
            while (IsDigit(At(p)))
                ++p;
            return p - pos;
        }
        return 0;
    }

    // Converts the text measured by NumberLength. It first counts the integer digits, so that huge
    // values are settled before any conversion.
    float NumberValue(size_t pos, size_t length)
    {
        char buffer[64];
        size_t integerDigits = 0;
        size_t p = pos + (At(pos) == '-' ? 1 : 0);
        // Leading zeros add nothing to the size, so "007" counts as one digit.
        while (p < pos + length && At(p) == '0')
            ++p;
        while (p < pos + length && IsDigit(At(p)))
            ++p, ++integerDigits;
        // Beyond the float range: infinity, without an out-of-range conversion.
        if (integerDigits > 38)
            return At(pos) == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        // In the input the number is followed by other text, so it is copied out and ended with a
        // NUL. The copy holds at most 63 characters.
        const size_t copied = std::min(length, sizeof(buffer) - 1);
        std::memcpy(buffer, s_Lexer.text + pos, copied);
        buffer[copied] = '\0';
        return SimpleStringToFloat(buffer);
    }

    // Length of a bracketed name including both brackets, or 0: "[_Color]" gives 8. Spaces,
    // parentheses, commas and dots are allowed after the first character, so "[Toggle(A, B)]" is
    // one reference too.
    size_t ReferenceLength(size_t pos)
    {
        if (At(pos) != '[' || !IsIdentifierStart(At(pos + 1)))
            return 0;
        size_t p = pos + 2;
        for (;; ++p)
        {
            const char c = At(p);
            if (!(IsIdentifierChar(c) || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.'))
                break;
        }
        // Any other character before the closing bracket means this is no reference, and ScanOne
        // then returns '[' by itself.
        return At(p) == ']' && p < s_Lexer.length ? p + 1 - pos : 0;
    }

    // Length including both quotes, or 0 when a NUL byte or the end of the text comes before the
    // closing quote. There are no escapes, so a backslash doesn't protect a quote, and a string
    // may run over several lines.
    size_t StringLength(size_t pos)
    {
        size_t p = pos + 1;
        while (p < s_Lexer.length && s_Lexer.text[p] != '"' && s_Lexer.text[p] != '\0')
            ++p;
        return p < s_Lexer.length && s_Lexer.text[p] == '"' ? p + 1 - pos : 0;
    }

    // Counts the line ends in a token that is passed over in one step; without it, every line
    // number after a multi-line string would be too low.
    void CountLines(size_t from, size_t to)
    {
        for (size_t p = from; p < to;)
        {
            const size_t end = LineEndLength(p);
            if (end != 0)
            {
                ++s_Lexer.line;
                p += end;
            }
            else
                ++p;
        }
    }

    // Makes the end permanent and returns 0, which the parser reads as end of input.
    int EndInput()
    {
        s_Lexer.ended = true;
        s_Lexer.pos = s_Lexer.length;
        return 0;
    }

    // Reports the message and then ends the input, so nothing after the fault is scanned.
    int LexerError(const char* message)
    {
        yyerror(message);
        return EndInput();
    }

    // Reads the number after #line and sets the counter so that the text on the following line has
    // that number.
    void ScanLineDirective()
    {
        size_t p = s_Lexer.pos;
        while (At(p) == ' ' || At(p) == '\t')
            ++p;
        int value = 0;
        // The value stops growing once it has nine digits, so 1234567890 is read as 123456789.
        // This keeps the multiplication from overflowing an int.
        for (int digits = 0; digits < 255 && IsDigit(At(p)); ++digits, ++p)
            value = value < 100000000 ? value * 10 + (At(p) - '0') : value;
        if (p >= s_Lexer.length)
        {
            s_Lexer.line = value - 1;
            s_Lexer.pos = p;
            return;
        }
        const size_t end = LineEndLength(p);
        if (end != 0)
        {
            // The line end is consumed here and not counted again, so what follows is already line
            // N.
            s_Lexer.line = value;
            p += end;
        }
        else
        {
            s_Lexer.line = value - 1;
            ++p;
        }
        s_Lexer.pos = p;
    }

    // False when the directive was not terminated and the input has ended.
    bool ScanMessageDirective(bool warning)
    {
        size_t p = s_Lexer.pos;
        while (At(p) == ' ' || At(p) == '\t')
            ++p;
        const char* const notTerminated = warning ? "#warning not terminated" : "#error not terminated";
        // A directive without any message text is treated like one that isn't terminated.
        if (p >= s_Lexer.length || At(p) == '\0' || IsLineEnd(At(p)))
        {
            LexerError(notTerminated);
            return false;
        }
        const size_t start = p;
        while (p < s_Lexer.length && !IsLineEnd(At(p)))
            ++p;
        // The message has to be closed by a line end; running into the end of the text is an error
        // even if there was a message.
        if (p >= s_Lexer.length)
        {
            LexerError(notTerminated);
            return false;
        }
        std::string message(s_Lexer.text + start, p - start);
        Techne::AddParserError(message.c_str(), warning);
        // Stops in front of the line end, so that ScanOne consumes and counts it.
        s_Lexer.pos = p;
        return true;
    }

    // False when the text ends inside the comment.
    bool SkipBlockComment()
    {
        size_t p = s_Lexer.pos + 2;
        int depth = 1;
        while (p < s_Lexer.length)
        {
            const size_t end = LineEndLength(p);
            if (end != 0)
            {
                // Lines are counted as they pass, so after an unclosed comment the counter stands
                // at the end of the text.
                ++s_Lexer.line;
                p += end;
            }
            else if (s_Lexer.text[p] == '/' && At(p + 1) == '*')
                ++depth, p += 2;
            else if (s_Lexer.text[p] == '*' && At(p + 1) == '/')
            {
                p += 2;
                if (--depth == 0)
                {
                    s_Lexer.pos = p;
                    return true;
                }
            }
            else
                ++p;
        }
        LexerError("Block comment not closed (EOF in comment)");
        return false;
    }

    // Consumes the word and switches the condition if its row asks for it. ZTest, for instance,
    // turns on the compare condition; there LEqual gives CMPFUNC with value 4 and returns to the
    // initial condition.
    int ReturnKeyword(const Keyword& keyword, size_t length)
    {
        s_Lexer.pos += length;
        if (keyword.next != kStay)
            s_Lexer.condition = static_cast<LexerCondition>(keyword.next);
        yylval.ival = keyword.value;
        return keyword.token;
    }

    // Hands out a pool copy of part of the token; length is what is kept and consumed what is
    // skipped. A quoted abc keeps 3 characters and skips 5. The grammar has to release the text.
    int ReturnText(int token, size_t start, size_t length, size_t consumed)
    {
        yylval.sval = Techne::AllocateParserString(s_Lexer.text + start, length);
        s_Lexer.pos += consumed;
        return token;
    }

    // The colour-material condition knows two words and skips everything else.
    int ScanColorMaterial()
    {
        static const Keyword kEmission = {"Emission", COLORMATMODE, 1, kInColorMaterial, kLexInitial};
        static const Keyword kAmbientAndDiffuse = {"AmbientAndDiffuse", COLORMATMODE, 2, kInColorMaterial, kLexInitial};
        // Tries both words at each position, without asking for a word boundary. If neither
        // appears, the rest of the text is swallowed and the input ends.
        while (s_Lexer.pos < s_Lexer.length)
        {
            if (MatchesAt(kAmbientAndDiffuse.text, s_Lexer.pos))
                return ReturnKeyword(kAmbientAndDiffuse, std::strlen(kAmbientAndDiffuse.text));
            if (MatchesAt(kEmission.text, s_Lexer.pos))
                return ReturnKeyword(kEmission, std::strlen(kEmission.text));
            const size_t end = LineEndLength(s_Lexer.pos);
            if (end != 0)
            {
                ++s_Lexer.line;
                s_Lexer.pos += end;
            }
            else
                ++s_Lexer.pos;
        }
        return EndInput();
    }

    // Words: keywords of the condition, the two-word combiner sources, mask values,
    // directives and identifiers, by longest match.
    int ScanWord(unsigned conditionBit)
    {
        const size_t pos = s_Lexer.pos;
        // Counts digits as well as letters, so "2D", "TexCoord0" and "#error" are each one run.
        size_t run = 0;
        while (IsIdentifierChar(At(pos + run)))
            ++run;
        const bool identifier = IsIdentifierStart(At(pos));

        size_t mask = 0;
        int maskValue = 0;
        if (s_Lexer.condition == kLexMask)
        {
            // Letters add up: "RGB" gives 8 + 4 + 2 = 14, and "0" gives 0. Each character found
            // selects the bit at the same position in kMaskBits.
            static const char kMaskChars[] = "0rgba";
            static const int kMaskBits[] = {0, 8, 4, 2, 1};
            // strchr also finds the NUL that ends kMaskChars, so at the end of the input the
            // separate NUL test is what stops the loop before it reads beyond kMaskBits.
            for (const char* found; (found = std::strchr(kMaskChars, Lower(At(pos + mask)))) != nullptr && At(pos + mask) != '\0'; ++mask)
                maskValue |= kMaskBits[found - kMaskChars];
        }

        // Tried before the other candidates because it is longer than the run itself. The 6 is the
        // space plus "alpha": "Previous Alpha" has a run of 8 and a length of 14. If the pair
        // isn't a keyword, the first word is scanned alone.
        if (s_Lexer.condition == kLexTexture && At(pos + run) == ' ' && MatchesAt("alpha", pos + run + 1))
        {
            if (const Keyword* keyword = FindKeyword(pos, run + 6, conditionBit))
                return ReturnKeyword(*keyword, run + 6);
        }

        size_t number = identifier ? 0 : NumberLength(pos);
        // Keywords that start with a digit (2D, 3D) match a prefix of the run.
        const Keyword* keyword = nullptr;
        size_t keywordLength = 0;
        if (identifier)
        {
            keyword = FindKeyword(pos, run, conditionBit);
            keywordLength = keyword ? run : 0;
        }
        else if (run >= 2)
        {
            // Two characters are enough, as 2D and 3D are the keywords that start with a digit. In
            // "2D" the keyword's 2 characters beat the number's 1; in "25" there is no keyword and
            // the number wins.
            keyword = FindKeyword(pos, 2, conditionBit);
            keywordLength = keyword ? 2 : 0;
        }

        const size_t identifierLength = identifier ? run : 0;
        // The longest candidate wins, and the order of the tests below settles ties. After
        // ColorMask, "Range" gives a mask of 2 characters (Ra) but a keyword of 5, so it is the
        // keyword.
        const size_t best = std::max(std::max(mask, keywordLength), std::max(number, identifierLength));
        // Testing the mask first makes a "0" after ColorMask a MASKVALUE and not a NUMBER,
        // although both are one character long. The non-zero test keeps an empty mask from
        // matching.
        if (mask == best && mask != 0)
        {
            s_Lexer.pos += mask;
            s_Lexer.condition = kLexInitial;
            yylval.ival = maskValue;
            return MASKVALUE;
        }
        if (keyword != nullptr && keywordLength == best)
            return ReturnKeyword(*keyword, keywordLength);
        if (number == best)
        {
            yylval.fval = NumberValue(pos, number);
            s_Lexer.pos += number;
            return NUMBER;
        }
        // Just runs that start like an identifier get this far, because a leading digit gives a
        // number of at least one character. Directives must match exactly, case included: "#LINE"
        // and "#lines" are identifiers.
        if (run == 5 && std::strncmp(s_Lexer.text + pos, "#line", 5) == 0)
        {
            s_Lexer.pos += 5;
            ScanLineDirective();
            return -1;
        }
        if ((run == 8 && std::strncmp(s_Lexer.text + pos, "#warning", 8) == 0) || (run == 6 && std::strncmp(s_Lexer.text + pos, "#error", 6) == 0))
        {
            s_Lexer.pos += run;
            // A directive that was read in full yields no token; 0 passes on the end of input set
            // by LexerError.
            return ScanMessageDirective(run == 8) ? -1 : 0;
        }
        return ReturnText(IDENTIFIER, pos, run, run);
    }

    // One token, or -1 for input that produced none (space, comments, directives).
    int ScanOne()
    {
        // The caller guarantees that pos lies inside the text. Each path moves forward or ends the
        // input, so the loop in yylex can't stall.
        const size_t pos = s_Lexer.pos;
        const char c = s_Lexer.text[pos];
        const unsigned conditionBit = 1u << s_Lexer.condition;

        if (IsIdentifierChar(c))
            return ScanWord(conditionBit);
        // Numbers that start with a digit were handled in ScanWord. If no number follows the sign
        // or dot, the character is returned by itself at the bottom.
        if (c == '-' || c == '.')
        {
            const size_t number = NumberLength(pos);
            if (number != 0)
            {
                yylval.fval = NumberValue(pos, number);
                s_Lexer.pos += number;
                return NUMBER;
            }
        }
        if (c == '[')
        {
            const size_t length = ReferenceLength(pos);
            // The brackets are left out of the token's text but still consumed, hence the two
            // lengths.
            if (length != 0)
                return ReturnText(REFERENCE, pos + 1, length - 2, length);
        }
        if (c == '"')
        {
            const size_t length = StringLength(pos);
            if (length != 0)
            {
                // Counted before returning, while pos still marks the start of the string.
                CountLines(pos, pos + length);
                return ReturnText(STRING, pos + 1, length - 2, length);
            }
        }
        if (c == ' ' || c == '\t')
        {
            while (At(s_Lexer.pos) == ' ' || At(s_Lexer.pos) == '\t')
                ++s_Lexer.pos;
            return -1;
        }
        if (const size_t end = LineEndLength(pos))
        {
            ++s_Lexer.line;
            s_Lexer.pos += end;
            return -1;
        }
        if (c == '/' && At(pos + 1) == '/')
        {
            size_t p = pos + 2;
            // The line end stays in the input, so the next call counts it.
            while (p < s_Lexer.length && !IsLineEnd(s_Lexer.text[p]))
                ++p;
            s_Lexer.pos = p;
            return -1;
        }
        if (c == '/' && At(pos + 1) == '*')
            return SkipBlockComment() ? -1 : 0;
        // The brace closes the texture, fog or stencil block, so the general keywords count again
        // after it. In the other conditions a brace changes nothing.
        if (c == '}' && (conditionBit & (kInTexture | kInFog | kInStencil)))
            s_Lexer.condition = kLexInitial;
        ++s_Lexer.pos;
        // Without the cast, a byte above 127 could become a negative number where char is signed,
        // and yylex would take that for no token.
        return static_cast<unsigned char>(c);
    }
}

void SetupLexer(const char* text, size_t length)
{
    // Frees an earlier text and resets position, line and condition, so a parse that stopped
    // halfway doesn't affect this one. The caller's text isn't needed after the call and doesn't
    // have to end in a NUL.
    TearDownLexer();
    // A private copy followed by two NUL bytes.
    s_Lexer.text = static_cast<char*>(ORLIM_MALLOC(kMemShader, length + 2));
    std::memcpy(s_Lexer.text, text, length);
    s_Lexer.text[length] = '\0';
    s_Lexer.text[length + 1] = '\0';
    s_Lexer.length = length;
}

void TearDownLexer()
{
    ORLIM_FREE(kMemShader, s_Lexer.text);
    // Drops the freed pointer along with the rest of the state, so calling this twice doesn't free
    // the same text again.
    s_Lexer = LexerState();
}

// Called by the generated parser for each token. Input without a token is passed over here, so the
// grammar never sees spaces or comments.
int yylex()
{
    while (!s_Lexer.ended && s_Lexer.pos < s_Lexer.length)
    {
        const int token = s_Lexer.condition == kLexColorMaterial ? ScanColorMaterial() : ScanOne();
        if (token >= 0)
            return token;
    }
    // Reached at the end of the text and again on each later call, which keeps giving 0.
    return EndInput();
}

LexerCondition GetLexerCondition()
{
    return s_Lexer.condition;
}

namespace Techne
{
// The line the scanner has reached. It can lie past the construct a rule is handling, since the
// parser may already have read one token ahead.
int GetParserLine()
{
    return s_Lexer.line;
}
}
