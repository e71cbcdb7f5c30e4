/*
 * Runs one parse at a time by pointing shared globals at a new tree, an error collection and a
 * string pool, then driving the scanner through yyparse. Code that runs during the parse reaches
 * these objects through the globals and the state stack, so they are set before yyparse and the
 * pointers are cleared after it. ParseShader adds a second stage that turns a tree without errors
 * into an IntShader.
 */
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderLexer.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

int yyparse();

namespace Techne
{
ParserShader* g_ParserCurrentShader = nullptr;
ShaderErrors* g_ParserCurrentErrors = nullptr;
StackAllocator* g_ParserAllocator = nullptr;
int g_ParserCurrentRendererType = 0;
std::string g_LastParsedShaderName;
ParserProgram* g_CurrentPrograms[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

namespace
{
    std::vector<ParserShaderState*> s_ParserStateStack;
}

void PushParserState(ParserShaderState* state)
{
    s_ParserStateStack.push_back(state);
}

// The stack must not be empty, since back() and pop_back() on an empty vector are undefined. The
// state is not destroyed; the caller takes over the pointer.
ParserShaderState* PopParserState()
{
    ParserShaderState* state = s_ParserStateStack.back();
    s_ParserStateStack.pop_back();
    return state;
}

ParserShaderState* TopParserState()
{
    return s_ParserStateStack.back();
}

int ParserStateStackSize()
{
    return static_cast<int>(s_ParserStateStack.size());
}

void ClearParserStateStack()
{
    s_ParserStateStack.clear();
}

// The text needs no terminator; one extra byte is reserved for it. Release the copy under the same
// g_ParserAllocator value, because that pointer alone decides between pool and heap.
char* AllocateParserString(const char* text, size_t length)
{
    // The pool keeps a header before each block, which must stay aligned.
    char* copy = static_cast<char*>(g_ParserAllocator != nullptr ? g_ParserAllocator->Allocate(length + 1, kDefaultMemoryAlignment)
                                                                 : ORLIM_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void ReleaseParserString(char* text)
{
    if (text == nullptr)
        return;
    if (g_ParserAllocator != nullptr)
        g_ParserAllocator->Deallocate(text);
    else
        ORLIM_FREE(kMemShader, text);
}

void AddParserError(const char* message, bool warning)
{
    if (g_ParserCurrentErrors != nullptr)
        g_ParserCurrentErrors->AddShaderError(message, GetParserLine(), warning);
}

ParserShader* PreParseShader(const char* text, size_t length, int rendererType, ShaderErrors& errors)
{
    // Skips a UTF-8 byte order mark. The casts matter where char is signed: 0xEF would otherwise
    // compare as a negative number.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB
        && static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    g_ParserCurrentRendererType = rendererType;

    ParserShaderState baseState;
    CreateDefaultShaderState(baseState);
    PushParserState(&baseState);

    // Not cleared at the end, so a name stored during this parse can be read until the next one
    // starts.
    g_LastParsedShaderName.clear();
    g_ParserCurrentErrors = &errors;
    ParserShader* shader = ORLIM_NEW(ParserShader, kMemShader)();
    g_ParserCurrentShader = shader;
    // The pool ends with this call, so nothing that outlives it may point into a pooled string.
    StackAllocator pool(32768, "ALLOC_TEMP_STRINGS");
    g_ParserAllocator = &pool;

    SetupLexer(text, length);
    const int result = yyparse();
    TearDownLexer();
    // Must come before g_ParserAllocator is reset: a pooled string released later would go to
    // ORLIM_FREE.
    CleanupParserScratch();

    g_ParserAllocator = nullptr;
    g_ParserCurrentShader = nullptr;
    g_ParserCurrentErrors = nullptr;

    // Scopes a syntax error left open; the base is ours and lives on this frame.
    while (ParserStateStackSize() > 1)
    {
        // With two scopes left open the size is 3, so two states are deleted and the base stays
        // for the clear below.
        ParserShaderState* state = PopParserState();
        ORLIM_DELETE(state, kMemShader);
    }
    ClearParserStateStack();

    // yyparse returns 0 on success. Errors added without stopping the grammar still leave a tree,
    // hence the HasErrors check in ParseShader.
    if (result != 0)
    {
        ORLIM_DELETE(shader, kMemShader);
        return nullptr;
    }
    return shader;
}

IntShader* ParseShader(const char* text, size_t length, ShaderDependencies& dependencies, bool baked, ParserShader** outTree,
                       ShaderErrors& errors, int rendererType, Shader* owner)
{
    errors.ClearNonProgramErrors();
    ParserShader* tree = PreParseShader(text, length, rendererType, errors);
    *outTree = tree;
    // Warnings alone do not stop the build.
    if (tree == nullptr || errors.HasErrors())
        return nullptr;
    IntShader* shader = IntShader::CreateFromParsedShader(*tree, dependencies, baked, errors, owner);
    // A shader without subshaders is destroyed and becomes a null result, with a warning unless
    // fallbackOff is set.
    if (shader == nullptr || !shader->m_SubShaders.empty())
        return shader;
    if (!tree->fallbackOff)
        errors.AddShaderError("No subshaders can run on this graphics card", -1, true);
    ORLIM_DELETE(shader, kMemShader);
    return nullptr;
}
}

void yyerror(const char* message)
{
    std::string text = std::string("Parse error: ") + message;
    Techne::AddParserError(text.c_str(), false);
}
