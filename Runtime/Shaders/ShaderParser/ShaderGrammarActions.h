/*
 * Declares the calls through which the grammar's rules build a shader. Begin and End calls pair up
 * and nest: sub-shader, pass, program, sub-program. Setters act on what is open at that moment or
 * on the top of the state stack, so their order matters. Attributes, tags and keywords are first
 * cleared, then collected, then used by a later call.
 */
#pragma once

// The work behind the grammar's rules. Functions that take a token text release it
// to the string pool, except those run in the middle of a rule (marked "keeps"),
// whose text the rule's end releases: an abandoned parse releases it once, there.

#include "Runtime/Shaders/ShaderParser/ParserShader.h"

namespace Techne
{
// Cuts off the fraction; NaN gives 0 and values out of range give INT_MIN or INT_MAX.
int ParserNumberToInt(float value);

void SetShaderName(const char* name);  // keeps
void SetFallback(char* name);
void AddDependency(char* name, char* shader);
void SetCustomEditor(char* name);

void ClearPropertyAttributes();
void AddPropertyAttribute(char* attribute);
void AddColorProperty(char* name, char* description, const float value[4]);
void AddVectorProperty(char* name, char* description, const float value[4]);
void AddFloatProperty(char* name, char* description, float value);
void AddRangeProperty(char* name, char* description, float value, float minimum, float maximum);
void AddTextureProperty(char* name, char* description, int dimension, char* defaultTexture);
void WarnTextureMatrix(char* name);

void PushStateScope();
void PopStateScope();
void BeginSubShader();
void EndSubShader();
void BeginPass();
void EndPass();
void BeginGrabPass();
void EndGrabPass();
void SetGrabPassName(char* name);
void SetGrabPassTexture(char* name);
void AddUsePass(char* name);

void SetPassName(char* name);
ParserFloatValue ReferenceValue(char* name);
ParserVectorValue ReferenceVector(char* name);
void SetBlend(const ParserFloatValue& src, const ParserFloatValue& dst, const ParserFloatValue& srcAlpha, const ParserFloatValue& dstAlpha);
// Close it with the End function of the block, not with PopStateScope, which would discard the
// values set inside.
void PushBlockScope();
void EndMaterialBlock();
void EndFogBlock();
void EndStencilBlock();

void ClearTagBlock();
void AddTagPair(char* key, char* value);
void MergeTagBlockIntoState();
void MergeTagBlockIntoGrabPass();

void BeginBindChannels();
void AddChannelBinding(char* channel, int component);
void EndBindChannels();

void BeginTextureStage(const char* texture);  // keeps
void EndTextureStage();
void SetStageConstantColor(const ParserVectorValue& color);
void SetStageCombiners(unsigned color, unsigned alpha);
// A name other than orlim_LightmapMatrix just produces a warning.
void SetStageMatrix(char* name);

void BeginProgram(const char* stage);  // keeps
void EndProgram();
void BeginSubProgram(const char* platform);  // keeps
void EndSubProgram();
void SetProgramCode(char* code);
void ClearProgramKeywords();
void AddProgramKeyword(char* keyword);
void SetProgramKeywords();
void BindProgramInput(char* channel, int component);
void AddProgramVector(int type, float index, char* name, int dimension);
void AddProgramMatrix(int type, float index, char* name, int rows);
// A negative index stands for the number of textures added so far and sets the sampler index to
// the same number.
void AddProgramTexture(int index, char* name, int dimension, int samplerIndex);
void SetProgramConstBuffer(char* name, float size);
void BindProgramConstBuffer(char* name, float bindPoint);
void AddProgramBuffer(float index, char* name);
}
