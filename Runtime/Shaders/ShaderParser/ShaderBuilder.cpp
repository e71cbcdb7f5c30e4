// The second half of parsing: the parse tree becomes the runtime shader that draws.
// Here the device is first consulted: passes and variants it cannot use are dropped,
// and the first variant of every program is compiled.

#include <cstdio>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"

// Takes both maps as they are instead of deriving them again from the copied entries, so maps and
// table must already agree in the parsed record.
void ChannelAssigns::FromParsedChannels(const Techne::ParserBindChannels& parsed)
{
    // The bound is the runtime count, while the source array has kParserVertexComponentCount
    // entries, so kVertexCompCount may not exceed 28.
    for (int i = 0; i < kVertexCompCount; ++i)
        m_Channels[i] = static_cast<int8_t>(parsed.m_Channels[i]);
    m_TargetMap = parsed.m_TargetMap;
    m_SourceMap = parsed.m_SourceMap;
}

namespace Techne
{
namespace
{
    const int kShadowsNativeKeyword = 11;
    // A renderer kind whose variants carry no reflection of their own.
    const int kRendererWithoutReflection = 15;
    const size_t kScalarBytes = 4;
    const size_t kVectorBytes = 16;
    // Compared with the slash position, which equals the length of the shader name: 255 characters
    // are still looked up, 256 are not.
    const size_t kMaxUsePassShaderName = 255;

    int CurrentRenderer()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        // Without a device the answer is -1, which is not kRendererWithoutReflection, so variants
        // built then still get channels and parameters.
        return device != nullptr ? device->GetRenderer() : -1;
    }

    FloatVal ConvertParserFloatVal(const ParserFloatValue& value)
    {
        FloatVal result;
        if (value.name == -1)
            result.val = value.val;
        else
            result.name = FastPropertyName(value.name);
        return result;
    }

    VectorVal ConvertParserVecVal(const ParserVectorValue& value)
    {
        VectorVal result(0, 0, 0, 0);
        if (value.name != -1)
        {
            result.name = FastPropertyName(value.name);
            return result;
        }
        result.x = ConvertParserFloatVal(value.x);
        result.y = ConvertParserFloatVal(value.y);
        result.z = ConvertParserFloatVal(value.z);
        result.w = ConvertParserFloatVal(value.w);
        return result;
    }

    FloatVal ConvertNamedFloat(const ParserFloatValue& value, PropertyNamesSet& names)
    {
        // Literals come through here as well, so Add gets -1 for them and has to cope with it.
        names.Add(value.name, kScalarBytes);
        return ConvertParserFloatVal(value);
    }

    VectorVal ConvertNamedVector(const ParserVectorValue& value, PropertyNamesSet& names)
    {
        // A whole vector registers one name at 16 bytes. Otherwise the four components register
        // their own names at 4 bytes, so a property used for x alone takes 4.
        if (value.name != -1)
            names.Add(value.name, kVectorBytes);
        else
            for (const ParserFloatValue* component : {&value.x, &value.y, &value.z, &value.w})
                names.Add(component->name, kScalarBytes);
        return ConvertParserVecVal(value);
    }

    void ConvertStencilOp(const ParserFloatValue op[4], ShaderStencilOpDesc& out)
    {
        out.pass = ConvertParserFloatVal(op[kStencilPass]);
        out.fail = ConvertParserFloatVal(op[kStencilFail]);
        out.zFail = ConvertParserFloatVal(op[kStencilZFail]);
        out.comp = ConvertParserFloatVal(op[kStencilComp]);
    }

    bool IsLiteral(const ParserFloatValue& value, float literal)
    {
        // A value bound to a property never matches, since its number is not known until the state
        // is applied. The exact comparison works for literals such as 1.0 that a float holds
        // exactly.
        return value.name == -1 && value.val == literal;
    }

    bool HasTagValue(const ShaderTagMap& tags, int key, const char* value)
    {
        ShaderTagMap::const_iterator it = tags.find(key);
        return it != tags.end() && it->second == shadertag::GetShaderTagID(value);
    }

    template<class Parameters>
    void AddGpuProgramParameters(GpuProgramParameters& params, const std::vector<ParserSubProgram::MatrixParameter>& matrices,
                                 const Parameters& vectors, int cbIndex, PropertyNamesSet& names)
    {
        // Loose parameters come with cbIndex -1, members of a constant buffer with the index that
        // AddConstantBuffer returned. The pass's name set is handed along with each parameter.
        // Matrices are declared with four columns; only the row count varies.
        for (const ParserSubProgram::VectorParameter& v : vectors)
            params.AddVectorParam(v.index, static_cast<ShaderParamType>(v.type), v.dim, v.name.c_str(), cbIndex, &names);
        for (const ParserSubProgram::MatrixParameter& m : matrices)
            params.AddMatrixParam(m.index, static_cast<ShaderParamType>(m.type), m.name.c_str(), m.rowCount, 4, cbIndex, &names);
    }

    void DestroySubShader(SubShader* subShader)
    {
        ORLIM_DELETE(subShader, kMemShader);
    }
}

// Works in a fixed order: defaults, own subshaders, fallback, link. No path returns null: a
// subshader that cannot be built is left out, and even with none left the shader goes on to
// ResolveFallback and LinkShader. Callers learn of problems through errors, not through the return
// value.
IntShader* IntShader::CreateFromParsedShader(const ParserShader& parsed, ShaderDependencies& dependencies, bool baked,
                                             ShaderErrors& errors, Shader* owner)
{
    // An unbaked shader records afresh what its source needs.
    if (!baked)
        dependencies.clear();
    IntShader* shader = ORLIM_NEW(IntShader, kMemShader)();

    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
    {
        char message[512];
        snprintf(message, sizeof(message), "can't fallback to the same shader name '%s'", parsed.fallback.c_str());
        errors.AddShaderError(message, 0, true);
    }
    else
        shader->m_FallbackName = parsed.fallback;
    shader->m_CustomEditorName = parsed.customEditor;
    shader->m_Dependencies = parsed.dependencies;

    PropertySheet* defaults = ORLIM_NEW(PropertySheet, kMemShader)();
    for (const ParserProperty& property : parsed.properties.properties)
    {
        FastPropertyName name;
        name.Init(property.name.c_str());
        // Colours are always tagged, other types only with the gamma flag. The tag is set before
        // the switch below stores the value.
        if (property.type == ParserProperty::kColor || (property.flags & kParserPropertyGamma) != 0)
            defaults->SetGammaTag(name);
        switch (property.type)
        {
            case ParserProperty::kTexture:
            {
                // A later declaration of the same name replaces the earlier default.
                PropertySheet::TextureProperty* entry = defaults->GetOrCreateTextureProperty(name);
                ORLIM_DELETE(entry->texEnv, kMemShader);
                entry->texEnv = ORLIM_NEW(TexEnv, kMemShader)(property.defaultTexture);
                entry->texEnv->SetOwner(defaults);
                defaults->InitTextureProperty(name, *entry, nullptr);
                break;
            }
            case ParserProperty::kFloat:
            case ParserProperty::kRange:
                defaults->SetFloat(name, property.defaultValue[0]);
                break;
            case ParserProperty::kColor:
            case ParserProperty::kVector:
                defaults->SetVector(name, Vector4f(property.defaultValue[0], property.defaultValue[1], property.defaultValue[2],
                                                   property.defaultValue[3]));
                break;
        }
    }
    // The sheet is complete at this point and passes to the shader; nothing in this method frees
    // it.
    shader->SetDefaultProperties(defaults);

    // Sized for the case that every subshader survives. Source order is kept, so if the first is
    // rejected the second becomes m_SubShaders[0], the one that a UsePass in another shader
    // searches.
    shader->m_SubShaders.reserve(parsed.subShaders.size());
    for (const ParserSubShader* parsedSubShader : parsed.subShaders)
        if (SubShader* subShader = SubShader::CreateFromParsedSubShader(*parsedSubShader, dependencies, baked, errors, owner))
            shader->m_SubShaders.push_back(subShader);

    shader->ResolveFallback(parsed, owner, dependencies, baked, errors);
    shader->LinkShader(dependencies, baked, errors);
    return shader;
}

// Turns each parsed pass into zero or more runtime passes, in source order. Failures weigh
// differently: a normal pass the device cannot use is just left out, while a UsePass that yields
// nothing discards the whole subshader and returns null. A subshader whose normal passes were all
// left out is still returned, without passes.
SubShader* SubShader::CreateFromParsedSubShader(const ParserSubShader& parsed, ShaderDependencies& dependencies, bool baked,
                                                ShaderErrors& errors, Shader* owner)
{
    SubShader* subShader = ORLIM_NEW(SubShader, kMemShader)();
    subShader->m_Passes.reserve(parsed.passes.size());
    for (const ParserBasePass* parsedPass : parsed.passes)
    {
        if (parsedPass->kind == ParserBasePass::kGrab)
        {
            subShader->AddPass(Pass::CreateFromParsedPass(static_cast<const ParserGrabPass&>(*parsedPass)));
            continue;
        }
        if (parsedPass->kind == ParserBasePass::kNormal)
        {
            if (Pass* pass = Pass::CreateFromParsedPass(static_cast<const ParserPass&>(*parsedPass), errors, owner))
                subShader->AddPass(pass);
            continue;
        }
        const std::string& text = static_cast<const ParserUsePass&>(*parsedPass).name;
        // Splits at the last slash, since shader names may contain slashes themselves:
        // "Custom/Lit/CASTER" has it at index 10, giving shader "Custom/Lit" and pass "CASTER". A
        // slash at 0 would leave the shader name empty, so it counts as malformed.
        const size_t slash = text.rfind('/');
        if (slash == std::string::npos || slash == 0)
        {
            errors.AddShaderError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
            DestroySubShader(subShader);
            return nullptr;
        }
        // A longer shader name than any declared one resolves to nothing.
        dynamic_array<Pass*> found(kMemShader);
        if (slash <= kMaxUsePassShaderName)
        {
            Shader* shader = FindTechneShader(text.substr(0, slash), dependencies, baked);
            IntShader* parsedShader = shader != nullptr ? shader->GetParsedShader() : nullptr;
            // Only the first subshader is searched. A missing or empty shader leaves found empty
            // and so meets the same rejection as an unknown pass name, which adds no error, unlike
            // the malformed text above.
            if (parsedShader != nullptr && !parsedShader->m_SubShaders.empty())
                parsedShader->m_SubShaders[0]->FindNamedPasses(text.substr(slash + 1), found);
        }
        if (found.empty())
        {
            DestroySubShader(subShader);
            return nullptr;
        }
        // The search may yield several passes; all of them join at the place of the UsePass entry.
        for (Pass* pass : found)
            subShader->AddPass(pass);
    }
    subShader->m_Tags = parsed.tags;
    subShader->m_LOD = parsed.lod;
    return subShader;
}

Pass* Pass::CreateFromParsedPass(const ParserPass& parsed, ShaderErrors&, Shader* owner)
{
    // Checked before anything is allocated, so the early return has nothing to clean up. The null
    // result makes the subshader skip this pass.
    if (!gGraphicsCaps.hasDeferredRenderLoop && HasTagValue(parsed.state.tags, shadertag::kLightMode, "Deferred"))
        return nullptr;
    Pass* pass = ORLIM_NEW(Pass, kMemShader)(kPassNormal);
    // One set serves the whole pass: the state, the programs and the texture stages add their
    // property names to it in turn.
    pass->m_PropertyNames = PropertyNamesSet();
    pass->m_State.FromParsedShaderState(parsed.state, pass->m_PropertyNames);
    pass->m_Channels.FromParsedChannels(parsed.state.channels);
    pass->m_Tags = parsed.state.tags;
    pass->m_Name = parsed.state.name;

    for (int stage = 0; stage < kParserShaderTypeCount; ++stage)
    {
        if (parsed.programs[stage] == nullptr)
            continue;
        Program* program = Program::CreateFromParsedProgram(*parsed.programs[stage], stage, parsed.state.gpuProgramID,
                                                            pass->m_PropertyNames, owner);
        // The state must take its own reference in SetProgram, because Release gives up the one
        // from creation straight after.
        pass->m_State.SetProgram(stage, program);
        program->Release();
    }
    pass->m_State.RemoveUnsupportedPrograms();

    const int stageCount = int(parsed.textures.size());
    if (stageCount > 0)
    {
        TextureBinding* bindings = static_cast<TextureBinding*>(ORLIM_MALLOC(kMemShader, sizeof(TextureBinding) * size_t(stageCount)));
        for (int i = 0; i < stageCount; ++i)
        {
            const ParserSetTexture& stage = parsed.textures[i];
            // ORLIM_MALLOC yields raw memory, so each element is constructed in place before its
            // fields are assigned. Assigning to members that were never constructed would be
            // undefined behaviour.
            TextureBinding& binding = *new (&bindings[i]) TextureBinding();
            binding.texName = FastPropertyName(stage.texturePropertyName);
            binding.combColor = stage.colorCombiner;
            binding.combAlpha = stage.alphaCombiner;
            pass->m_PropertyNames.Add(stage.texturePropertyName, kVectorBytes);
            if (stage.hasConstantColor)
            {
                binding.constantColor = ConvertNamedVector(stage.constantColor, pass->m_PropertyNames);
                binding.hasConstantColor = true;
            }
            binding.lightmapMatrix = stage.usesLightmapMatrix;
        }
        pass->SetTextureBindings(bindings, stageCount);
    }
    return pass;
}

Pass* Pass::CreateFromParsedPass(const ParserGrabPass& parsed)
{
    Pass* pass = ORLIM_NEW(Pass, kMemShader)(kPassGrab);
    pass->m_Name = parsed.name;
    // Changes only the letters a to z, byte by byte, so other characters stay as they are:
    // "grab_1" becomes "GRAB_1". The parsed record keeps its spelling.
    for (char& c : pass->m_Name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    pass->m_Tags = parsed.tags;
    // Without a name of its own the pass grabs into the shared grab texture.
    if (!parsed.textureName.empty())
        pass->m_GrabTextureName.Init(parsed.textureName.c_str());
    return pass;
}

// Converts every value first, then adjusts the shadow caster bias, then builds device states.
// Material, fog, alpha reference and stencil reference values also register their property names
// in names; raster, blend, depth and the other stencil values use the plain conversion and
// register none.
void ShaderState::FromParsedShaderState(const ParserShaderState& parsed, PropertyNamesSet& names)
{
    m_Shininess = ConvertNamedFloat(parsed.shininess, names);
    m_Lighting = parsed.lighting;
    m_Color = ConvertNamedVector(parsed.color, names);
    m_Diffuse = ConvertNamedVector(parsed.matDiffuse, names);
    m_Ambient = ConvertNamedVector(parsed.matAmbient, names);
    m_Specular = ConvertNamedVector(parsed.matSpecular, names);
    m_Emission = ConvertNamedVector(parsed.matEmission, names);
    m_SeparateSpecular = parsed.separateSpecular;
    m_FogStart = ConvertNamedFloat(parsed.fogStart, names);
    m_FogEnd = ConvertNamedFloat(parsed.fogEnd, names);
    m_FogDensity = ConvertNamedFloat(parsed.fogDensity, names);
    m_FogColor = ConvertNamedVector(parsed.fogColor, names);
    m_FogMode = parsed.fogMode;
    m_ColorMaterial = parsed.colorMaterial;
    m_AlphaTestRef = ConvertNamedFloat(parsed.alphaTestRef, names);

    m_Raster.cullMode = ConvertParserFloatVal(parsed.culling);
    // The two halves of Offset go to different fields: Offset 2, 3 has factor 2 for the
    // slope-scaled bias and units 3 for the constant one.
    m_Raster.depthBias = ConvertParserFloatVal(parsed.offsetUnits);
    m_Raster.slopeScaledDepthBias = ConvertParserFloatVal(parsed.offsetFactor);

    m_Blend.alphaTest = ConvertParserFloatVal(parsed.alphaTest);
    m_Blend.srcBlend = ConvertParserFloatVal(parsed.srcBlend);
    m_Blend.destBlend = ConvertParserFloatVal(parsed.destBlend);
    m_Blend.srcBlendAlpha = ConvertParserFloatVal(parsed.srcBlendAlpha);
    m_Blend.destBlendAlpha = ConvertParserFloatVal(parsed.destBlendAlpha);
    m_Blend.blendOp = ConvertParserFloatVal(parsed.blendOp);
    m_Blend.blendOpAlpha = ConvertParserFloatVal(parsed.blendOpAlpha);
    m_Blend.renderTargetWriteMask = ConvertParserFloatVal(parsed.colorMask);
    m_Blend.alphaToMask = ConvertParserFloatVal(parsed.alphaToMask);

    m_DepthTest = ConvertParserFloatVal(parsed.zTest);
    m_DepthWrite = ConvertParserFloatVal(parsed.zWrite);

    m_StencilRef = ConvertNamedFloat(parsed.stencilRef, names);
    m_Stencil.readMask = ConvertParserFloatVal(parsed.stencilReadMask);
    m_Stencil.writeMask = ConvertParserFloatVal(parsed.stencilWriteMask);
    ConvertStencilOp(parsed.stencilOp, m_Stencil.opBoth);
    ConvertStencilOp(parsed.stencilOpFront, m_Stencil.opFront);
    ConvertStencilOp(parsed.stencilOpBack, m_Stencil.opBack);

    m_GpuProgramID = parsed.gpuProgramID;

    // The usual Offset 1, 1 of a caster fights the shadow bias the render loop applies.
    if (IsLiteral(parsed.offsetFactor, 1.0f) && IsLiteral(parsed.offsetUnits, 1.0f) &&
        HasTagValue(parsed.tags, shadertag::kLightMode, "SHADOWCASTER"))
    {
        // Both numbers must be literal 1, so Offset 1, 2 or a factor taken from a property keeps
        // its bias. This has to come before BuildDeviceStates, or the built states would miss the
        // change.
        m_Raster.depthBias = FloatVal(0.0f);
        m_Raster.slopeScaledDepthBias = FloatVal(0.0f);
    }
    if (g_SharedPassContext != nullptr)
        BuildDeviceStates(0, &g_SharedPassContext->properties, *g_SharedPassContext);
}

Program* Program::CreateFromParsedProgram(const ParserProgram& parsed, int stage, int gpuProgramID, PropertyNamesSet& names, Shader*)
{
    Program* program = ORLIM_NEW(Program, kMemShader)(int(parsed.subPrograms.size()), stage);
    program->SetGpuProgramID(gpuProgramID);
    const int renderer = CurrentRenderer();
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParserSubProgram& parsedSub = *parsed.subPrograms[i];
        // Variants keyed to native shadow maps are dropped where the device has none, except on
        // the null renderer, which keeps them.
        if (renderer != kGfxRendererNull && !gGraphicsCaps.gl.hasNativeShadowMap && parsedSub.keywords.IsEnabled(kShadowsNativeKeyword))
            continue;
        // Judged from the program text alone, before a SubProgram exists, so a rejected variant
        // leaves nothing to free.
        if (CheckGpuProgramUsable(parsedSub.programCode.c_str()) != kGpuProgramUsable)
            continue;
        SubProgram* subProgram = SubProgram::CreateFromParsedSubProgram(parsedSub, names);
        // Only the block's first variant is compiled now; the others on first use.
        if (i == 0)
            subProgram->EnsureCompiled();
        program->AddSubProgram(subProgram);
    }
    return program;
}

SubProgram* SubProgram::CreateFromParsedSubProgram(const ParserSubProgram& parsed, PropertyNamesSet& names)
{
    SubProgram* subProgram = ORLIM_NEW(SubProgram, kMemShader)(parsed.programCode, &names);
    // Set ahead of the early return below, so a variant without reflection still carries its
    // keywords.
    subProgram->m_Keywords = parsed.keywords;
    if (CurrentRenderer() == kRendererWithoutReflection)
        return subProgram;

    subProgram->m_Channels.FromParsedChannels(parsed.channels);
    // A variant that declares no channels still gets the vertex channel bound to the vertex
    // component.
    if (subProgram->m_Channels.IsEmpty())
        subProgram->m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);

    GpuProgramParameters* params = ORLIM_NEW(GpuProgramParameters, kMemShader)();
    subProgram->m_Params = params;
    AddGpuProgramParameters(*params, parsed.matrixParams, parsed.vectorParams, -1, names);
    GfxDevice* device = GetUncheckedGfxDevice();
    for (size_t i = 0; i < parsed.constantBuffers.size(); ++i)
    {
        const ParserSubProgram::ConstantBuffer& cb = parsed.constantBuffers[i];
        int bindPoint = -1;
        // There is no break, so the last binding of that name wins; a buffer with no binding keeps
        // -1.
        for (size_t b = 0; b < parsed.constantBufferBindings.size(); ++b)
            if (parsed.constantBufferBindings[b].name == cb.name)
                bindPoint = parsed.constantBufferBindings[b].index;
        // Rounds up to a multiple of 16: 20 gives 35 & ~15 = 32, while 16 stays 16 and 0 stays 0.
        // The parameters and the device are both told this rounded size, so they agree.
        const int size = (cb.size + 15) & ~15;
        const int index = params->AddConstantBuffer(cb.name.c_str(), size, bindPoint);
        if (device != nullptr)
            device->SetConstantBufferInfo(FastPropertyName(cb.name.c_str()).index, size);
        // The index exists only once AddConstantBuffer has run, so a buffer is declared before its
        // members.
        AddGpuProgramParameters(*params, cb.matrixParams, cb.vectorParams, index, names);
    }
    params->MakeReady();
    for (const ParserSubProgram::TextureParameter& texture : parsed.textureParams)
        params->AddTextureParam(texture.index, texture.samplerIndex, texture.name.c_str(), static_cast<TextureDimension>(texture.dim), &names);
    // Counts after all textures are added. With a limit of 16, 16 textures pass and 17 mark the
    // program unsupported. A variant that has no program object is left alone.
    if (subProgram->m_GpuProgram != nullptr && int(params->GetTextureParams().size()) > gGraphicsCaps.gl.maxTexImageUnits)
        subProgram->m_GpuProgram->SetNotSupported(true);
    for (const ParserSubProgram::BufferBinding& buffer : parsed.bufferParams)
        params->AddBufferParam(buffer.index, buffer.name.c_str(), &names, -1);
    return subProgram;
}
}
