/*
 * Describes a whole shader as nested records: a shader holds properties and subshaders, a
 * subshader holds passes, and a normal pass holds render state, texture stages and one optional
 * program per stage. Values that a material may drive are stored as a literal or a property name,
 * and that choice survives into the runtime state. Children hang on raw pointers, so the records
 * that hold them forbid copying. The builder walks the tree from the top through const references,
 * picks the concrete pass type from its kind, and copies out what it needs.
 */
#pragma once

// The parse tree of one shader source: plain records that the builder turns into the
// runtime shader. Property names are interned indices, tags are tag ids.

#include <string>
#include <utility>
#include <vector>
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"

class ShaderErrors;

namespace Techne
{
// A literal (name -1) or the named property, read when the state is applied.
struct ParserFloatValue
{
    float val;
    // Any value other than -1 makes the builder ignore val. Zero is therefore a property index and
    // not a neutral value.
    int name;
};

// With a vector name other than -1 the whole vector comes from that property.
struct ParserVectorValue
{
    ParserFloatValue x, y, z, w;
    // The components may mix literals and names, as in x from a property and w fixed at 1, but
    // only while this is -1; otherwise the builder does not look at them.
    int name;
};

// The explicit -1 matters: a value-initialized record would carry name 0 and be taken for a
// property instead of a literal.
inline ParserFloatValue MakeParserFloat(float value) { return ParserFloatValue{value, -1}; }
inline ParserVectorValue MakeParserVector(float x, float y, float z, float w)
{
    return ParserVectorValue{MakeParserFloat(x), MakeParserFloat(y), MakeParserFloat(z), MakeParserFloat(w), -1};
}

enum
{
    kParserVertexComponentCount = 28,
    kParserShaderTypeCount = 6,
};

enum ParserPropertyFlags
{
    // Single bits, so one unsigned holds a combination: hidden and normal together are 1 | 8 = 9.
    // The builder tests only the gamma bit, which gives a non-colour property the gamma tag that
    // colours get anyway.
    kParserPropertyHideInInspector = 1,
    kParserPropertyPerRendererData = 2,
    kParserPropertyNoScaleOffset = 4,
    kParserPropertyNormal = 8,
    kParserPropertyHDR = 16,
    kParserPropertyGamma = 32,
};

struct ParserTextureProperty
{
    std::string defaultName;
    int dimension = 5;
};

struct ParserProperty
{
    enum Type { kColor = 0, kVector = 1, kFloat = 2, kRange = 3, kTexture = 4 };

    ParserProperty(const std::string& name, const std::string& description, Type type,
                   const std::vector<std::string>& attributes);

    std::string name;
    std::string description;
    std::vector<std::string> attributes;
    Type type;
    unsigned flags = 0;
    // Which entries count depends on type: a colour or vector is read whole, a float or range only
    // from entry 0, and a texture takes its default from defaultTexture instead.
    float defaultValue[4] = {0, 0, 0, 0};
    ParserTextureProperty defaultTexture;
};

extern const char* const kShaderPropertyFlagNames[6];
extern const char* const kShaderPropertyFlagSynonyms[6];

struct ParserProperties
{
    typedef std::vector<std::string> Attributes;
    std::vector<ParserProperty> properties;

    void AddColorProperty(const std::string& name, const std::string& description, const Attributes& attributes, const float value[4]);
    void AddVectorProperty(const std::string& name, const std::string& description, const Attributes& attributes, const float value[4]);
    void AddFloatProperty(const std::string& name, const std::string& description, const Attributes& attributes, float value);
    void AddRangeProperty(const std::string& name, const std::string& description, const Attributes& attributes,
                          float value, float minimum, float maximum);
    void AddTextureProperty(const std::string& name, const std::string& description, const Attributes& attributes,
                            const ParserTextureProperty& texture);
};

// True when the channel may feed the vertex component; otherwise adds the error.
bool CheckChannelBinding(int channel, int component, ShaderErrors& errors);

struct ParserBindChannels
{
    // The builder narrows each entry to int8_t, so a channel must fit in -128 to 127. There is no
    // initializer, so the starting values are up to the constructor.
    int m_Channels[kParserVertexComponentCount];
    unsigned m_TargetMap = 0;
    unsigned m_SourceMap = 0;

    ParserBindChannels();
    void Bind(int channel, int component, bool check, ShaderErrors* errors);
    void MergeWith(const ParserBindChannels& other);
};

// Combiner word: scale << 24 | source A << 16 | operation << 8 | source B.
enum
{
    kCombinerSourcePrevious = 0,
    kCombinerSourceTexture = 1,
    kCombinerSourceConstant = 2,
    kCombinerSourcePrimary = 3,
    kCombinerSourceAlpha = 4,
    kCombinerSourceOneMinus = 8,
    kCombinerOpReplace = 0,
    kCombinerOpModulate = 1,
    kCombinerOpAdd = 2,
    kCombinerOpSubtract = 4,
    kCombinerOpLerp = 0x80,
    kCombinerOpMultiplyAdd = 0xA0,
    // The alpha bit of both sources at once, 4 << 16 | 4. Or-ing it into a combiner word turns
    // both operands into their alpha form: 0x01010000 becomes 0x01050004.
    kCombinerAlphaSources = 0x40004,
};

inline unsigned EncodeCombiner(unsigned scale, unsigned a, unsigned op, unsigned b)
{
    // No field is masked, so a value above 255 would spill into its neighbour. Scale 1, texture,
    // modulate, primary gives 0x01010103.
    return (scale << 24) | (a << 16) | (op << 8) | b;
}

struct ParserSetTexture
{
    int texturePropertyName = -1;
    // Scale 1, source A texture, replace, source B previous.
    unsigned colorCombiner = 0x01010000;
    // The same word with the alpha bit on both sources: A is 1 | 4 = 5 and B is 0 | 4 = 4.
    unsigned alphaCombiner = 0x01050004;
    ParserVectorValue constantColor = MakeParserVector(0, 0, 0, 0);
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Every render value starts as a literal zero, so no field names a property until one is assigned.
// The builder spreads the record out: name, tags and channels go to the pass, gpuProgramID to both
// the runtime state and each program, and the render values to the runtime state.
struct ParserShaderState
{
    std::string name;
    ParserFloatValue zTest = MakeParserFloat(0);
    ParserFloatValue zWrite = MakeParserFloat(0);
    ParserFloatValue alphaTest = MakeParserFloat(0);
    ParserFloatValue alphaTestRef = MakeParserFloat(0);
    ParserFloatValue shininess = MakeParserFloat(0);
    ParserFloatValue culling = MakeParserFloat(0);
    ParserFloatValue offsetFactor = MakeParserFloat(0);
    ParserFloatValue offsetUnits = MakeParserFloat(0);
    bool lighting = false;
    ParserFloatValue alphaToMask = MakeParserFloat(0);
    ParserFloatValue srcBlend = MakeParserFloat(0);
    ParserFloatValue destBlend = MakeParserFloat(0);
    ParserFloatValue srcBlendAlpha = MakeParserFloat(0);
    ParserFloatValue destBlendAlpha = MakeParserFloat(0);
    ParserFloatValue blendOp = MakeParserFloat(0);
    ParserFloatValue blendOpAlpha = MakeParserFloat(0);
    ParserFloatValue colorMask = MakeParserFloat(0);
    ParserVectorValue color = MakeParserVector(0, 0, 0, 0);
    ParserVectorValue matDiffuse = MakeParserVector(0, 0, 0, 0);
    ParserVectorValue matAmbient = MakeParserVector(0, 0, 0, 0);
    ParserVectorValue matSpecular = MakeParserVector(0, 0, 0, 0);
    ParserVectorValue matEmission = MakeParserVector(0, 0, 0, 0);
    bool separateSpecular = false;
    // Pass, fail, depth-fail operation and compare function of each face group.
    ParserFloatValue stencilOp[4] = {MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0)};
    ParserFloatValue stencilOpFront[4] = {MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0)};
    ParserFloatValue stencilOpBack[4] = {MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0), MakeParserFloat(0)};
    ParserFloatValue stencilReadMask = MakeParserFloat(0);
    ParserFloatValue stencilWriteMask = MakeParserFloat(0);
    ParserFloatValue stencilRef = MakeParserFloat(0);
    ParserFloatValue fogStart = MakeParserFloat(0);
    ParserFloatValue fogEnd = MakeParserFloat(0);
    ParserFloatValue fogDensity = MakeParserFloat(0);
    ParserVectorValue fogColor = MakeParserVector(0, 0, 0, 0);
    int fogMode = 0;
    int gpuProgramID = 0;
    int colorMaterial = 0;
    ParserBindChannels channels;
    ShaderTagMap tags;
    int lod = 0;
};

// Index order of the three stencil arrays. ConvertStencilOp reads by these constants, so
// stencilOp[3] has to hold the compare function.
enum { kStencilPass = 0, kStencilFail = 1, kStencilZFail = 2, kStencilComp = 3 };

void CreateDefaultShaderState(ParserShaderState& state);

struct ParserSubProgram
{
    struct VectorParameter { std::string name; int type; int index; int dim; };
    struct MatrixParameter { std::string name; int type; int index; int rowCount; };
    struct TextureParameter { std::string name; int index; int samplerIndex; int dim; };
    struct BufferBinding { std::string name; int index; };
    struct ConstantBuffer
    {
        std::string name;
        std::vector<MatrixParameter> matrixParams;
        std::vector<VectorParameter> vectorParams;
        int size;
    };

    std::string programCode;
    ParserBindChannels channels;
    ShaderKeywordSet keywords;
    std::vector<VectorParameter> vectorParams;
    std::vector<MatrixParameter> matrixParams;
    std::vector<TextureParameter> textureParams;
    std::vector<BufferBinding> bufferParams;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<BufferBinding> constantBufferBindings;

    void AddVectorParam(int type, int index, int dim, const std::string& name);
    void AddMatrixParam(int type, int index, const std::string& name, int rowCount);
    void AddTextureParam(int index, const std::string& name, int dim, int samplerIndex);
    void AddBufferParam(int index, const std::string& name);
    void SetConstBuffer(const std::string& name, int size);
    void BindCB(const std::string& name, int index);
    void SetKeywords(const std::vector<std::string>& names);
};

struct ParserProgram
{
    std::vector<ParserSubProgram*> subPrograms;

    ParserProgram() = default;
    ~ParserProgram();
    ParserProgram(const ParserProgram&) = delete;
    ParserProgram& operator=(const ParserProgram&) = delete;
};

struct ParserBasePass
{
    enum Kind { kNormal = 0, kUse = 1, kGrab = 2 };

    explicit ParserBasePass(Kind k) : kind(k) {}
    // Virtual because passes of all kinds are held through base pointers; deleting one that way
    // must reach the derived destructor.
    virtual ~ParserBasePass() {}
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;

    // Must match the real type: the builder downcasts with static_cast on the strength of this
    // field, without a run-time check.
    Kind kind;
};

struct ParserPass : ParserBasePass
{
    ParserPass() : ParserBasePass(kNormal) {}
    ~ParserPass() override;

    ParserShaderState state;
    std::vector<ParserSetTexture> textures;
    // Indexed by stage. A null entry means the pass has no program for that stage, and the builder
    // skips it.
    ParserProgram* programs[kParserShaderTypeCount] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

struct ParserUsePass : ParserBasePass
{
    ParserUsePass() : ParserBasePass(kUse) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}
    std::string name;
    std::string textureName;
    ShaderTagMap tags;
};

struct ParserSubShader
{
    ParserSubShader() = default;
    ~ParserSubShader();
    ParserSubShader(const ParserSubShader&) = delete;
    ParserSubShader& operator=(const ParserSubShader&) = delete;

    // Order matters: the builder adds runtime passes in this order, and a UsePass entry puts what
    // it finds at its own place.
    std::vector<ParserBasePass*> passes;
    ShaderTagMap tags;
    int lod = 0;
};

struct ParserShader
{
    ParserShader() = default;
    ~ParserShader();
    ParserShader(const ParserShader&) = delete;
    ParserShader& operator=(const ParserShader&) = delete;

    ParserProperties properties;
    std::vector<ParserSubShader*> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    std::vector<std::pair<std::string, std::string> > dependencies;
    bool fallbackOff = false;
};
}
