/*
 * Builds the shader tree while the grammar's rules run. A Begin function typically prepares a
 * scratch object, setters fill it, and the End function hands it to its parent: sub-programs go to
 * a program, programs to the slots of g_CurrentPrograms, those slots to a pass, passes to a
 * sub-shader and that to g_ParserCurrentShader. Render state travels separately, on a stack where
 * each new scope starts as a copy of the one around it. Scratch objects that a broken-off parse
 * leaves behind are freed by CleanupParserScratch.
 */
#include "Runtime/Shaders/ShaderParser/ShaderGrammarActions.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

namespace Techne
{
namespace
{
    // What the rules have under construction; the language nests none of these
    // inside itself, so one of each serves.
    std::vector<std::string> s_PropertyAttributes;
    // Owned here from BeginSubShader until EndSubShader moves it into the shader, then null again.
    // The grab pass, program and sub-program pointers below follow the same pattern.
    ParserSubShader* s_CurrentSubShader = nullptr;
    ParserGrabPass* s_CurrentGrabPass = nullptr;
    std::vector<ParserSetTexture> s_CurrentTextureStages;
    ShaderTagMap s_TagBlock;
    ParserBindChannels s_BindChannelsBlock;
    ParserProgram* s_CurrentProgram = nullptr;
    // Index into g_CurrentPrograms, or -1 when no program is open or its stage name is unknown.
    int s_CurrentProgramSlot = -1;
    ParserSubProgram* s_CurrentSubProgram = nullptr;
    // True inside a SubProgram block that is to be skipped: the actions still run and release
    // their texts, but store nothing.
    bool s_IgnoreCurrentSubProgram = false;
    std::vector<std::string> s_ProgramKeywords;

    // Copies a token text and releases it in one step, so the pointer must not be used afterwards.
    // Null gives an empty string.
    std::string TakeString(char* text)
    {
        std::string result = text != nullptr ? text : "";
        ReleaseParserString(text);
        return result;
    }

    // Folds just the letters a to z, without regard to the locale; other bytes pass unchanged.
    std::string UpperCase(std::string text)
    {
        for (char& c : text)
        {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    }

    int InternName(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    void FreeCurrentPrograms()
    {
        // The loop variable is a reference so that the macro works on the array slot itself and
        // not on a copy of the pointer.
        for (ParserProgram*& program : g_CurrentPrograms)
            ORLIM_DELETE(program, kMemShader);
    }

    // Moves the collected pairs into a state or a grab pass. The block is emptied at the end so
    // that the same pairs can't reach a second owner.
    void MergeTagBlock(ShaderTagMap& tags)
    {
        // Keys already present keep their value: an enclosing scope's tag wins.
        for (const ShaderTagMap::value_type& pair : s_TagBlock)
            tags.insert(pair);
        s_TagBlock.clear();
    }

    // The sub-program setters fetch their target here and skip the store on null, which covers
    // both a skipped block and none being open.
    ParserSubProgram* CurrentSubProgram()
    {
        return s_IgnoreCurrentSubProgram ? nullptr : s_CurrentSubProgram;
    }
}

int ParserNumberToInt(float value)
{
    // Numbers come from game data: out-of-range ones saturate instead of overflowing.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31. The next one, 2147483648, no longer fits an int,
    // and casting it would be undefined.
    if (value >= 2147483520.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

void SetShaderName(const char* name)
{
    g_ParserCurrentShader->name = name;
    g_LastParsedShaderName = name;
}

void SetFallback(char* name)
{
    g_ParserCurrentShader->fallback = TakeString(name);
}

void AddDependency(char* name, char* shader)
{
    std::string first = TakeString(name);
    g_ParserCurrentShader->dependencies.emplace_back(first, TakeString(shader));
}

void SetCustomEditor(char* name)
{
    g_ParserCurrentShader->customEditor = TakeString(name);
}

// Adding a property reads the attribute list but doesn't empty it. Without this call between two
// properties, the second would also get the attributes of the first.
void ClearPropertyAttributes()
{
    s_PropertyAttributes.clear();
}

void AddPropertyAttribute(char* attribute)
{
    s_PropertyAttributes.push_back(TakeString(attribute));
}

void AddColorProperty(char* name, char* description, const float value[4])
{
    std::string n = TakeString(name);
    g_ParserCurrentShader->properties.AddColorProperty(n, TakeString(description), s_PropertyAttributes, value);
}

void AddVectorProperty(char* name, char* description, const float value[4])
{
    std::string n = TakeString(name);
    g_ParserCurrentShader->properties.AddVectorProperty(n, TakeString(description), s_PropertyAttributes, value);
}

void AddFloatProperty(char* name, char* description, float value)
{
    std::string n = TakeString(name);
    g_ParserCurrentShader->properties.AddFloatProperty(n, TakeString(description), s_PropertyAttributes, value);
}

void AddRangeProperty(char* name, char* description, float value, float minimum, float maximum)
{
    std::string n = TakeString(name);
    g_ParserCurrentShader->properties.AddRangeProperty(n, TakeString(description), s_PropertyAttributes, value, minimum, maximum);
}

void AddTextureProperty(char* name, char* description, int dimension, char* defaultTexture)
{
    std::string n = TakeString(name);
    std::string d = TakeString(description);
    ParserTextureProperty texture;
    texture.defaultName = TakeString(defaultTexture);
    texture.dimension = dimension;
    g_ParserCurrentShader->properties.AddTextureProperty(n, d, s_PropertyAttributes, texture);
}

void WarnTextureMatrix(char* name)
{
    std::string message = "Fixed function texture matrix '" + TakeString(name) + "' used; they don't do anything now";
    AddParserError(message.c_str(), true);
}

// Copies the top state, so a nested scope begins with everything set so far and its changes stay
// invisible outside until something copies them out. The stack must already hold a state.
void PushStateScope()
{
    ParserShaderState* copy = ORLIM_NEW(ParserShaderState, kMemShader)(*TopParserState());
    PushParserState(copy);
}

void PopStateScope()
{
    ParserShaderState* state = PopParserState();
    ORLIM_DELETE(state, kMemShader);
}

void BeginSubShader()
{
    // A sub-shader that was begun but never ended is still owned here and goes first.
    ORLIM_DELETE(s_CurrentSubShader, kMemShader);
    s_CurrentSubShader = ORLIM_NEW(ParserSubShader, kMemShader)();
    PushStateScope();
}

void EndSubShader()
{
    // This refers to the state that PopStateScope deletes, so tags and lod must be read before the
    // pop.
    const ParserShaderState& state = *TopParserState();
    s_CurrentSubShader->tags = state.tags;
    s_CurrentSubShader->lod = state.lod;
    g_ParserCurrentShader->subShaders.push_back(s_CurrentSubShader);
    s_CurrentSubShader = nullptr;
    PopStateScope();
}

void BeginPass()
{
    PushStateScope();
    // Programs and texture stages gathered before this point must not end up in the new pass,
    // since EndPass takes whatever these two hold.
    FreeCurrentPrograms();
    s_CurrentTextureStages.clear();
}

void EndPass()
{
    ParserPass* pass = ORLIM_NEW(ParserPass, kMemShader)();
    pass->state = *TopParserState();
    // The swap hands over the stages without copying and leaves the scratch list empty.
    pass->textures.swap(s_CurrentTextureStages);
    for (int i = 0; i < kParserShaderTypeCount; ++i)
    {
        pass->programs[i] = g_CurrentPrograms[i];
        // The pass owns the program now. A slot left set would be deleted again by the next
        // BeginPass.
        g_CurrentPrograms[i] = nullptr;
    }
    s_CurrentSubShader->passes.push_back(pass);
    PopStateScope();
}

// Unlike BeginPass this opens no state scope: name, texture and tags go straight into the grab
// pass, so EndGrabPass has nothing to pop.
void BeginGrabPass()
{
    ORLIM_DELETE(s_CurrentGrabPass, kMemShader);
    s_CurrentGrabPass = ORLIM_NEW(ParserGrabPass, kMemShader)();
}

void EndGrabPass()
{
    s_CurrentSubShader->passes.push_back(s_CurrentGrabPass);
    s_CurrentGrabPass = nullptr;
}

void SetGrabPassName(char* name)
{
    // Folded as in SetPassName, so "Base" and "BASE" give the same name.
    s_CurrentGrabPass->name = UpperCase(TakeString(name));
}

void SetGrabPassTexture(char* name)
{
    s_CurrentGrabPass->textureName = TakeString(name);
}

void AddUsePass(char* name)
{
    ParserUsePass* pass = ORLIM_NEW(ParserUsePass, kMemShader)();
    pass->name = TakeString(name);
    s_CurrentSubShader->passes.push_back(pass);
}

void SetPassName(char* name)
{
    TopParserState()->name = UpperCase(TakeString(name));
}

// Makes a value that refers to a property: the number is 0 and the interned index of the name says
// which property is meant. The text can be released at once, as just the index is kept.
ParserFloatValue ReferenceValue(char* name)
{
    ParserFloatValue value{0.0f, InternName(name)};
    ReleaseParserString(name);
    return value;
}

ParserVectorValue ReferenceVector(char* name)
{
    ParserVectorValue value = MakeParserVector(0, 0, 0, 0);
    value.name = InternName(name);
    ReleaseParserString(name);
    return value;
}

void SetBlend(const ParserFloatValue& src, const ParserFloatValue& dst, const ParserFloatValue& srcAlpha, const ParserFloatValue& dstAlpha)
{
    ParserShaderState& state = *TopParserState();
    state.srcBlend = src;
    state.destBlend = dst;
    state.srcBlendAlpha = srcAlpha;
    state.destBlendAlpha = dstAlpha;
}

// Opens a working copy for a Material, Fog or Stencil block. The End function of that block copies
// back its own fields and drops the rest. Fields the block didn't set still hold the outer values,
// so copying them back changes nothing.
void PushBlockScope()
{
    PushStateScope();
}

void EndMaterialBlock()
{
    // Popping comes first, so that the top is then the enclosing state and can receive the values.
    // The popped state is off the stack and has to be deleted here.
    ParserShaderState* block = PopParserState();
    ParserShaderState& state = *TopParserState();
    state.matAmbient = block->matAmbient;
    state.matDiffuse = block->matDiffuse;
    state.matSpecular = block->matSpecular;
    state.matEmission = block->matEmission;
    state.shininess = block->shininess;
    ORLIM_DELETE(block, kMemShader);
}

void EndFogBlock()
{
    ParserShaderState* block = PopParserState();
    ParserShaderState& state = *TopParserState();
    state.fogColor = block->fogColor;
    state.fogMode = block->fogMode;
    state.fogDensity = block->fogDensity;
    state.fogStart = block->fogStart;
    state.fogEnd = block->fogEnd;
    ORLIM_DELETE(block, kMemShader);
}

void EndStencilBlock()
{
    // Works as in EndMaterialBlock, with the common, front and back operations each copied in
    // full.
    ParserShaderState* block = PopParserState();
    ParserShaderState& state = *TopParserState();
    for (int i = 0; i < 4; ++i)
    {
        state.stencilOp[i] = block->stencilOp[i];
        state.stencilOpFront[i] = block->stencilOpFront[i];
        state.stencilOpBack[i] = block->stencilOpBack[i];
    }
    state.stencilReadMask = block->stencilReadMask;
    state.stencilWriteMask = block->stencilWriteMask;
    state.stencilRef = block->stencilRef;
    ORLIM_DELETE(block, kMemShader);
}

void ClearTagBlock()
{
    s_TagBlock.clear();
}

void AddTagPair(char* key, char* value)
{
    // Both IDs are looked up before the texts are released. A key repeated within one block takes
    // the last value, whereas merging into an enclosing scope keeps the earlier one.
    const int keyID = shadertag::GetShaderTagID(key);
    const int valueID = shadertag::GetShaderTagID(value);
    ReleaseParserString(key);
    ReleaseParserString(value);
    s_TagBlock[keyID] = valueID;
}

void MergeTagBlockIntoState()
{
    MergeTagBlock(TopParserState()->tags);
}

void MergeTagBlockIntoGrabPass()
{
    MergeTagBlock(s_CurrentGrabPass->tags);
}

void BeginBindChannels()
{
    // Bindings gather in an empty set of their own and reach the state in EndBindChannels.
    s_BindChannelsBlock = ParserBindChannels();
}

void AddChannelBinding(char* channel, int component)
{
    // The name is folded first, so "vertex" and "Vertex" find the same channel. The lookup result
    // isn't tested here; it goes on to Bind together with the error list.
    const int source = GetShaderChannelFromName(UpperCase(TakeString(channel)).c_str());
    s_BindChannelsBlock.Bind(source, component, true, g_ParserCurrentErrors);
}

void EndBindChannels()
{
    TopParserState()->channels.MergeWith(s_BindChannelsBlock);
}

// Stores the stage in the list right away; the SetStage functions then change the last element.
// They need a stage begun before them, as back() on an empty vector is undefined.
void BeginTextureStage(const char* texture)
{
    ParserSetTexture stage;
    stage.texturePropertyName = InternName(texture);
    s_CurrentTextureStages.push_back(stage);
}

// Has nothing to finish, since BeginTextureStage already stored the stage.
void EndTextureStage()
{
}

void SetStageConstantColor(const ParserVectorValue& color)
{
    s_CurrentTextureStages.back().constantColor = color;
    s_CurrentTextureStages.back().hasConstantColor = true;
}

void SetStageCombiners(unsigned color, unsigned alpha)
{
    s_CurrentTextureStages.back().colorCombiner = color;
    s_CurrentTextureStages.back().alphaCombiner = alpha;
}

// Consumes the name on both paths: the lightmap matrix releases it here, any other name in
// WarnTextureMatrix.
void SetStageMatrix(char* name)
{
    if (std::strcmp(name, "orlim_LightmapMatrix") == 0)
    {
        s_CurrentTextureStages.back().usesLightmapMatrix = true;
        ReleaseParserString(name);
        return;
    }
    WarnTextureMatrix(name);
}

void BeginProgram(const char* stage)
{
    // A name's position is its slot, so "fp" gives 2. The search starts at 1, which keeps entry 0
    // from matching.
    static const char* const kStages[kParserShaderTypeCount] = {"", "vp", "fp", "gp", "hp", "dp"};
    s_CurrentProgramSlot = -1;
    for (int i = 1; i < kParserShaderTypeCount; ++i)
    {
        if (std::strcmp(stage, kStages[i]) == 0)
            s_CurrentProgramSlot = i;
    }
    if (s_CurrentProgramSlot < 0)
        AddParserError("Shader program had errors", false);
    else if (g_CurrentPrograms[s_CurrentProgramSlot] != nullptr)
    {
        // A second program for a stage is an error; the earlier one is dropped and EndProgram
        // gives the slot to the later one.
        std::string message = std::string("Shader program of type '") + stage + "' already exists";
        AddParserError(message.c_str(), false);
        ORLIM_DELETE(g_CurrentPrograms[s_CurrentProgramSlot], kMemShader);
    }
    ORLIM_DELETE(s_CurrentProgram, kMemShader);
    // Created even for an unknown stage, so that the sub-programs inside have an owner until
    // EndProgram deletes them all together.
    s_CurrentProgram = ORLIM_NEW(ParserProgram, kMemShader)();
}

void EndProgram()
{
    if (s_CurrentProgramSlot < 0)
        ORLIM_DELETE(s_CurrentProgram, kMemShader);
    else
        g_CurrentPrograms[s_CurrentProgramSlot] = s_CurrentProgram;
    // Ownership has passed to the slot or ended with the deletion; a pointer left here would be
    // deleted by the next BeginProgram.
    s_CurrentProgram = nullptr;
    s_CurrentProgramSlot = -1;
}

void BeginSubProgram(const char* platform)
{
    // Without a platform name the block is never skipped. For a skipped one no object is created
    // below.
    s_IgnoreCurrentSubProgram = platform != nullptr && ComputeIgnoreCurrentSubProgram(g_ParserCurrentRendererType, platform);
    ORLIM_DELETE(s_CurrentSubProgram, kMemShader);
    if (!s_IgnoreCurrentSubProgram)
        s_CurrentSubProgram = ORLIM_NEW(ParserSubProgram, kMemShader)();
}

void EndSubProgram()
{
    // A skipped block has no object, so nothing joins the program.
    if (s_CurrentSubProgram != nullptr)
        s_CurrentProgram->subPrograms.push_back(s_CurrentSubProgram);
    s_CurrentSubProgram = nullptr;
    s_IgnoreCurrentSubProgram = false;
}

void SetProgramCode(char* code)
{
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->programCode = code;
    // Released for a skipped sub-program too, because the grammar has already handed the text
    // over.
    ReleaseParserString(code);
}

void ClearProgramKeywords()
{
    s_ProgramKeywords.clear();
}

void AddProgramKeyword(char* keyword)
{
    s_ProgramKeywords.push_back(TakeString(keyword));
}

void SetProgramKeywords()
{
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->SetKeywords(s_ProgramKeywords);
    // Cleared even when the block is skipped, or its keywords would join those of the next one.
    s_ProgramKeywords.clear();
}

void BindProgramInput(char* channel, int component)
{
    const int source = GetShaderChannelFromName(UpperCase(TakeString(channel)).c_str());
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->channels.Bind(source, component, false, nullptr);
}

// Numbers arrive as floats, so the index goes through ParserNumberToInt. The name is taken before
// the test for a sub-program, which releases it in either case.
void AddProgramVector(int type, float index, char* name, int dimension)
{
    std::string text = TakeString(name);
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->AddVectorParam(type, ParserNumberToInt(index), dimension, text);
}

void AddProgramMatrix(int type, float index, char* name, int rows)
{
    std::string text = TakeString(name);
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->AddMatrixParam(type, ParserNumberToInt(index), text, rows);
}

void AddProgramTexture(int index, char* name, int dimension, int samplerIndex)
{
    std::string text = TakeString(name);
    ParserSubProgram* subProgram = CurrentSubProgram();
    if (subProgram == nullptr)
        return;
    // A negative index asks for the next position: with two textures already added, the third gets
    // index 2, and so does its sampler, whatever samplerIndex was passed.
    if (index < 0)
        index = samplerIndex = static_cast<int>(subProgram->textureParams.size());
    subProgram->AddTextureParam(index, text, dimension, samplerIndex);
}

void SetProgramConstBuffer(char* name, float size)
{
    std::string text = TakeString(name);
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->SetConstBuffer(text, ParserNumberToInt(size));
}

void BindProgramConstBuffer(char* name, float bindPoint)
{
    std::string text = TakeString(name);
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->BindCB(text, ParserNumberToInt(bindPoint));
}

void AddProgramBuffer(float index, char* name)
{
    std::string text = TakeString(name);
    if (ParserSubProgram* subProgram = CurrentSubProgram())
        subProgram->AddBufferParam(ParserNumberToInt(index), text);
}

// Frees what an unfinished parse still owns here. Objects already handed to the shader aren't
// touched, as their End functions cleared the scratch pointers.
void CleanupParserScratch()
{
    s_PropertyAttributes.clear();
    ORLIM_DELETE(s_CurrentSubShader, kMemShader);
    ORLIM_DELETE(s_CurrentGrabPass, kMemShader);
    s_CurrentTextureStages.clear();
    s_TagBlock.clear();
    ORLIM_DELETE(s_CurrentProgram, kMemShader);
    s_CurrentProgramSlot = -1;
    ORLIM_DELETE(s_CurrentSubProgram, kMemShader);
    s_IgnoreCurrentSubProgram = false;
    s_ProgramKeywords.clear();
    FreeCurrentPrograms();
}
}
