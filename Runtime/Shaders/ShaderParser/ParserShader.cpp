/*
 * Builds and owns the in-memory description that shader parsing fills in: properties, channel
 * bindings, default render state and program parameters. Property attributes are split into flag
 * bits and leftover texts, and channel bindings are checked and gathered into a table with two bit
 * masks. Parameters of a subprogram are appended in call order, and SetConstBuffer redirects the
 * vector and matrix parameters that follow it. Keyword texts become bits through the process-wide
 * registry. Ownership runs down a tree of raw pointers, from shader through subshaders, passes and
 * programs to subprograms, and the destructors at the end release it level by level.
 */
#include "Runtime/Shaders/ShaderParser/ParserShader.h"

#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

namespace Techne
{
// The position in this table is the flag's bit number, so HDR at index 4 sets 16. Reordering would
// change the meaning of flags.
const char* const kShaderPropertyFlagNames[6] = {"HideInInspector", "PerRendererData", "NoScaleOffset", "Normal", "HDR", "Gamma"};
// Runs parallel to the names above: sRGB sits at index 5 and sets the same bit as Gamma, 32.
const char* const kShaderPropertyFlagSynonyms[6] = {"", "", "", "", "", "sRGB"};

// Attributes that match a flag name or synonym, ignoring case, turn into bits; the others are kept
// as text in their given order. A flag named twice sets the same bit again.
ParserProperty::ParserProperty(const std::string& n, const std::string& d, Type t, const std::vector<std::string>& attrs)
    : name(n), description(d), type(t)
{
    for (const std::string& attribute : attrs)
    {
        bool isFlag = false;
        for (int i = 0; i < 6 && !isFlag; ++i)
        {
            if (StrICmp(attribute.c_str(), kShaderPropertyFlagNames[i]) == 0
                || (kShaderPropertyFlagSynonyms[i][0] != '\0' && StrICmp(attribute.c_str(), kShaderPropertyFlagSynonyms[i]) == 0))
            {
                flags |= 1u << i;
                isFlag = true;
            }
        }
        if (!isFlag)
            attributes.push_back(attribute);
    }
}

void ParserProperties::AddColorProperty(const std::string& name, const std::string& description, const Attributes& attributes, const float value[4])
{
    properties.emplace_back(name, description, ParserProperty::kColor, attributes);
    for (int i = 0; i < 4; ++i)
        properties.back().defaultValue[i] = value[i];
}

void ParserProperties::AddVectorProperty(const std::string& name, const std::string& description, const Attributes& attributes, const float value[4])
{
    properties.emplace_back(name, description, ParserProperty::kVector, attributes);
    for (int i = 0; i < 4; ++i)
        properties.back().defaultValue[i] = value[i];
}

void ParserProperties::AddFloatProperty(const std::string& name, const std::string& description, const Attributes& attributes, float value)
{
    properties.emplace_back(name, description, ParserProperty::kFloat, attributes);
    properties.back().defaultValue[0] = value;
}

// The three numbers share the default value array: the default in slot 0, then minimum and
// maximum. A default of 0.5 in the range 0 to 2 is stored as 0.5, 0, 2. The default is not clamped
// to the range.
void ParserProperties::AddRangeProperty(const std::string& name, const std::string& description, const Attributes& attributes,
                                        float value, float minimum, float maximum)
{
    properties.emplace_back(name, description, ParserProperty::kRange, attributes);
    properties.back().defaultValue[0] = value;
    properties.back().defaultValue[1] = minimum;
    properties.back().defaultValue[2] = maximum;
}

void ParserProperties::AddTextureProperty(const std::string& name, const std::string& description, const Attributes& attributes,
                                          const ParserTextureProperty& texture)
{
    properties.emplace_back(name, description, ParserProperty::kTexture, attributes);
    properties.back().defaultTexture = texture;
}

// Components -1 and 12 to 27 are accepted from any channel. Otherwise channels 0, 1 and 2 go to
// components 0, 2 and 1, and channels 3 to 7 to any component from 3 to 11. So 1 to 2 passes,
// while 1 to 1 adds an error and returns false.
bool CheckChannelBinding(int channel, int component, ShaderErrors& errors)
{
    const bool isTexCoordComponent = component >= 3 && component <= 11;
    if (component == -1 || (component >= 12 && component <= 27) || (channel == 0 && component == 0)
        || (channel == 1 && component == 2) || (channel == 2 && component == 1)
        || (channel >= 3 && channel <= 6 && isTexCoordComponent) || (channel == 7 && isTexCoordComponent))
        return true;
    char message[64];
    std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", channel, component);
    errors.AddShaderError(message, 0, false);
    return false;
}

ParserBindChannels::ParserBindChannels()
{
    // -1 marks a component without a source, which MergeWith relies on to tell what to leave
    // alone.
    for (int& channel : m_Channels)
        channel = -1;
}

void ParserBindChannels::Bind(int channel, int component, bool check, ShaderErrors* errors)
{
    if (check)
    {
        // Takes the message when the caller passes no error list. The binding is rejected all the
        // same, just without a report.
        ShaderErrors unreported;
        if (!CheckChannelBinding(channel, component, errors != nullptr ? *errors : unreported))
            return;
    }
    // Out-of-range sources come from game data: they are kept out of the masks.
    if (channel < 0 || channel >= 32)
        return;
    // Channel 2 bound to component 1 stores 2 in slot 1 and sets bit 1 (0x2) in the target map and
    // bit 2 (0x4) in the source map. A second binding of the same component replaces the first in
    // the table.
    if (component >= 0 && component < kParserVertexComponentCount)
    {
        m_Channels[component] = channel;
        m_TargetMap |= 1u << component;
    }
    // Also reached for a component outside the table, such as -1: the channel then counts as a
    // source without a target.
    m_SourceMap |= 1u << channel;
}

// Where both sides bind a component, the other side's channel wins; components it leaves unbound
// keep their current channel.
void ParserBindChannels::MergeWith(const ParserBindChannels& other)
{
    for (int component = 0; component < kParserVertexComponentCount; ++component)
    {
        const int channel = other.m_Channels[component];
        if (channel == -1)
            continue;
        m_Channels[component] = channel;
        m_TargetMap |= 1u << component;
        m_SourceMap |= 1u << channel;
    }
}

// Fills in the state a pass starts from. Most values are plain constants; the fog values also
// carry a property name.
void CreateDefaultShaderState(ParserShaderState& state)
{
    state.zTest = MakeParserFloat(4);
    state.zWrite = MakeParserFloat(1);
    state.alphaTest = MakeParserFloat(0);
    state.alphaTestRef = MakeParserFloat(0);
    state.shininess = MakeParserFloat(0);
    state.culling = MakeParserFloat(2);
    state.offsetFactor = MakeParserFloat(0);
    state.offsetUnits = MakeParserFloat(0);
    state.lighting = false;
    state.alphaToMask = MakeParserFloat(0);
    state.srcBlend = MakeParserFloat(1);
    state.destBlend = MakeParserFloat(0);
    state.srcBlendAlpha = MakeParserFloat(1);
    state.destBlendAlpha = MakeParserFloat(0);
    state.blendOp = MakeParserFloat(0);
    state.blendOpAlpha = MakeParserFloat(0);
    state.colorMask = MakeParserFloat(15);
    state.color = MakeParserVector(0, 0, 0, 1);
    state.matDiffuse = MakeParserVector(0, 0, 0, 1);
    state.matAmbient = MakeParserVector(0, 0, 0, 1);
    state.matSpecular = MakeParserVector(0, 0, 0, 1);
    state.matEmission = MakeParserVector(0, 0, 0, 1);
    state.separateSpecular = false;
    // The general, front and back stencil groups start out identical, so one loop serves all
    // three.
    ParserFloatValue* groups[3] = {state.stencilOp, state.stencilOpFront, state.stencilOpBack};
    for (ParserFloatValue* group : groups)
    {
        group[kStencilPass] = MakeParserFloat(0);
        group[kStencilFail] = MakeParserFloat(0);
        group[kStencilZFail] = MakeParserFloat(0);
        group[kStencilComp] = MakeParserFloat(8);
    }
    state.stencilReadMask = MakeParserFloat(255);
    state.stencilWriteMask = MakeParserFloat(255);
    state.stencilRef = MakeParserFloat(0);
    // The second member is the index of a property name, which ties the value to a named property
    // besides the constant 0.
    state.fogStart = ParserFloatValue{0, FastPropertyName("orlim_FogStart").index};
    state.fogEnd = ParserFloatValue{0, FastPropertyName("orlim_FogEnd").index};
    state.fogDensity = ParserFloatValue{0, FastPropertyName("orlim_FogDensity").index};
    state.fogColor = MakeParserVector(0, 0, 0, 0);
    // Set afterwards, since the vector above is built from its four numbers alone.
    state.fogColor.name = FastPropertyName("orlim_FogColor").index;
    state.fogMode = -1;
    state.gpuProgramID = -1;
    state.colorMaterial = 0;
}

// Goes into the constant buffer opened last, or into the subprogram's own list if none is open
// yet. Adding a, then calling SetConstBuffer, then adding b leaves a at the top level and puts b
// into the buffer.
void ParserSubProgram::AddVectorParam(int type, int index, int dim, const std::string& name)
{
    std::vector<VectorParameter>& list = constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams;
    list.push_back(VectorParameter{name, type, index, dim});
}

void ParserSubProgram::AddMatrixParam(int type, int index, const std::string& name, int rowCount)
{
    std::vector<MatrixParameter>& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(MatrixParameter{name, type, index, rowCount});
}

// Textures stay on the subprogram even after a constant buffer was opened. The arguments come in a
// different order than the members: the sampler index is stored before the dimension.
void ParserSubProgram::AddTextureParam(int index, const std::string& name, int dim, int samplerIndex)
{
    textureParams.push_back(TextureParameter{name, index, samplerIndex, dim});
}

void ParserSubProgram::AddBufferParam(int index, const std::string& name)
{
    bufferParams.push_back(BufferBinding{name, index});
}

// Opens a new buffer that receives the vector and matrix parameters added from here on. No call
// closes it, so top-level ones have to be added earlier.
void ParserSubProgram::SetConstBuffer(const std::string& name, int size)
{
    ConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    constantBuffers.push_back(buffer);
}

// Records where a buffer is bound, by name and apart from its layout; it does not affect which
// buffer receives parameters.
void ParserSubProgram::BindCB(const std::string& name, int index)
{
    constantBufferBindings.push_back(BufferBinding{name, index});
}

// Replaces the whole set and registers texts not seen before. A text refused at the keyword limit
// is left out.
void ParserSubProgram::SetKeywords(const std::vector<std::string>& names)
{
    keywords.Reset();
    for (const std::string& name : names)
    {
        // The keywords before the :: names the namespace even though a member has the same name,
        // because lookup there ignores data members.
        const int index = keywords::Create(name.c_str());
        if (index >= 0)
            keywords.Enable(index);
    }
}

// Subprograms are held by raw pointer and belong to this program, so they are deleted with it.
ParserProgram::~ParserProgram()
{
    for (ParserSubProgram*& subProgram : subPrograms)
        ORLIM_DELETE(subProgram, kMemShader);
}

ParserPass::~ParserPass()
{
    for (ParserProgram*& program : programs)
        ORLIM_DELETE(program, kMemShader);
}

ParserSubShader::~ParserSubShader()
{
    for (ParserBasePass*& pass : passes)
        ORLIM_DELETE(pass, kMemShader);
}

ParserShader::~ParserShader()
{
    for (ParserSubShader*& subShader : subShaders)
        ORLIM_DELETE(subShader, kMemShader);
}
}
