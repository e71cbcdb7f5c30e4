#pragma once

// The scanner of shader source text. One text at a time: its state is process-wide.

#include <cstddef>

enum LexerCondition
{
    kLexInitial = 0,
    kLexTexture,
    kLexFog,
    kLexColorMaterial,
    kLexStencil,
    kLexTexGen,
    kLexChannelName,
    kLexCompare,
    kLexMask,
    kLexConditionCount,
};

void SetupLexer(const char* text, size_t length);
int yylex();
void TearDownLexer();
LexerCondition GetLexerCondition();

namespace Techne
{
int GetParserLine();
}
