#pragma once

// What the grammar's actions share with the parser entry while one parse runs.

#include <string>
#include <vector>

class ShaderErrors;
class StackAllocator;

namespace Techne
{
struct ParserShader;
struct ParserShaderState;
struct ParserProgram;

extern ParserShader* g_ParserCurrentShader;
extern ShaderErrors* g_ParserCurrentErrors;
extern StackAllocator* g_ParserAllocator;
extern int g_ParserCurrentRendererType;
extern std::string g_LastParsedShaderName;
extern ParserProgram* g_CurrentPrograms[6];

void PushParserState(ParserShaderState* state);
ParserShaderState* PopParserState();
ParserShaderState* TopParserState();
int ParserStateStackSize();
void ClearParserStateStack();

// Token texts live in the temporary string pool of the running parse.
char* AllocateParserString(const char* text, size_t length);
void ReleaseParserString(char* text);

// Adds an error or warning at the lexer's current line.
void AddParserError(const char* message, bool warning);

// Frees what the grammar had under construction when a parse ends early.
void CleanupParserScratch();

bool ComputeIgnoreCurrentSubProgram(int rendererType, const char* platform);
}

void yyerror(const char* message);
