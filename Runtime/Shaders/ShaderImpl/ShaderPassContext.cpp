/*
 * Turns a shader property name into a value for drawing, and owns the shared context that holds
 * the global values. A runtime callback creates the context, InitTechne builds the empty fallback
 * textures, and UpdateGlobalShaderProperties writes time and colour-space constants into the
 * device's built-in values. The lookups in shaderprops hand back pointers into those stores, or to
 * a static default, with a location that tells where the value came from. At load time a static
 * object registers adapters around these lookups, so the device code can call them through a table
 * of function pointers.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

#include <climits>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace Techne
{
ShaderPassContext* g_SharedPassContext = nullptr;
int g_GlobalMaximumShaderLOD = INT_MAX;
int g_GlobalFogMode = 0;
bool g_GlobalAllowShaderStencil = true;
// Null until InitTechne fills them, so a texture lookup made before that can return a null
// environment.
TexEnv* g_DefaultTexEnvs[kTexDimCount] = {};

namespace
{
    // The lookups return the address of these defaults, so they need static storage and must
    // outlive any caller.
    const float kDefaultFloat = 0.0f;
    const Vector4f kDefaultVector(0.0f, 0.0f, 0.0f, 0.0f);
    const ComputeBufferID kDefaultComputeBufferID;
    bool s_TechneInitialized = false;

    void CreateSharedContext(void*) { ShaderPassContextStaticInitialize(); }
    void DestroySharedContext(void*) { ShaderPassContextStaticDestroy(); }
    // Before the registries (order 0), so their start-up already sees the context.
    RegisterRuntimeInitializeAndCleanup s_PassContextCallbacks(CreateSharedContext, DestroySharedContext, -1);

    // Null while there is no device; the lookups then treat a built-in name as not found.
    const BuiltinShaderParamValues* BuiltinValues()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
    }

    // kTexDimAny waives the dimension test but not the texture test: an environment without a
    // valid texture ID is refused for any wanted dimension.
    bool Fits(const TexEnv& env, TextureDimension wanted)
    {
        return env.GetGivenTextureID().IsValid() && (wanted == kTexDimAny || env.GetTexDim() == wanted);
    }

    const TexEnv* DefaultTexEnv(TextureDimension wanted)
    {
        // A value outside the table, such as the -1 that GetTexEnvInfo reports for no texture,
        // uses the kTexDimAny entry instead of indexing out of bounds.
        const int index = wanted >= 0 && wanted < kTexDimCount ? int(wanted) : int(kTexDimAny);
        return g_DefaultTexEnvs[index];
    }

    // Null both when the globals have no such entry and when the entry holds no environment.
    const TexEnv* GlobalTexEnv(const ShaderPassContext& context, FastPropertyName name)
    {
        const PropertySheet::TextureProperty* entry = context.properties.FindTextureProperty(name);
        return entry != nullptr ? entry->texEnv : nullptr;
    }

    // The result points at the stored value, not at a copy, so it must not be kept across changes
    // to the map.
    template<class T, class Map>
    const T* FindIn(const Map& map, FastPropertyName name)
    {
        typename Map::const_iterator it = map.find(name);
        return it != map.end() ? &it->second : nullptr;
    }

    // The material's sheet, then the context's globals, else the default.
    template<class T>
    const T* LocalThenGlobal(const PropertySheet::Map<T>* local, const PropertySheet::Map<T>& global, FastPropertyName name,
                             const T* fallback, shaderprops::PropertyLocation& location)
    {
        // Presence decides, not the value: a local 0 hides a global 5. A null map stands for a
        // draw without a material sheet.
        if (local != nullptr)
            if (const T* value = FindIn<T>(*local, name))
            {
                location = shaderprops::kLocalProperty;
                return value;
            }
        if (const T* value = FindIn<T>(global, name))
        {
            location = shaderprops::kGlobalProperty;
            return value;
        }
        // The fallback can equal a value that was really stored, so only the location tells the
        // two apart.
        location = shaderprops::kNotFound;
        return fallback;
    }

    // Looked up once: the built-in vectors written every camera.
    struct FrameVectorIndices
    {
        int time, sinTime, cosTime, piTime, deltaTime, grey, dbl, dielectric, luminance, lightGamma;
        // Names listed here must be ones IsVectorBuiltinParam knows, because the index it writes
        // is used later without another check.
        FrameVectorIndices()
        {
            IsVectorBuiltinParam("_Time", &time);
            IsVectorBuiltinParam("_SinTime", &sinTime);
            IsVectorBuiltinParam("_CosTime", &cosTime);
            IsVectorBuiltinParam("_PiTime", &piTime);
            IsVectorBuiltinParam("orlim_DeltaTime", &deltaTime);
            IsVectorBuiltinParam("orlim_ColorSpaceGrey", &grey);
            IsVectorBuiltinParam("orlim_ColorSpaceDouble", &dbl);
            IsVectorBuiltinParam("orlim_ColorSpaceDielectricSpec", &dielectric);
            IsVectorBuiltinParam("orlim_ColorSpaceLuminance", &luminance);
            IsVectorBuiltinParam("orlim_LightGammaCorrectionConsts", &lightGamma);
        }
    };

    // The lower bound keeps the reciprocals in orlim_DeltaTime finite: a delta of 0 becomes 0.005
    // and its reciprocal 200, while a one-second hitch becomes 0.2 with reciprocal 5.
    float ClampDelta(float dt)
    {
        return dt < 0.005f ? 0.005f : (dt > 0.2f ? 0.2f : dt);
    }
}

// Safe to repeat: a second call leaves the existing context and its global values alone.
void ShaderPassContextStaticInitialize()
{
    if (g_SharedPassContext != nullptr)
        return;
    g_SharedPassContext = ORLIM_NEW_ALIGNED(ShaderPassContext, kMemShader, 16)();
    // FindBestMatchingShaderKeywordSet reads this count to limit how many words of a keyword set
    // it compares.
    g_SharedPassContext->keywordWordCount = keywords::GetKeywordWordCount();
    SetGlobalTexEnvProperties(&g_SharedPassContext->properties);
}

void ShaderPassContextStaticDestroy()
{
    if (g_SharedPassContext == nullptr)
        return;
    // Unhooks the global sheet before its memory goes, but only if it is still this one; a sheet
    // installed by other code stays in place.
    if (GetGlobalTexEnvProperties() == &g_SharedPassContext->properties)
        SetGlobalTexEnvProperties(nullptr);
    g_SharedPassContext->properties.MainThreadCleanup();
    ORLIM_DELETE(g_SharedPassContext, kMemShader);
}

// Repeated calls return at the flag, so they neither leak the fallback environments nor reset a
// maximum LOD that was set in the meantime.
void InitTechne()
{
    if (s_TechneInitialized)
        return;
    s_TechneInitialized = true;
    g_GlobalMaximumShaderLOD = INT_MAX;
    for (int dim = 0; dim < kTexDimCount; ++dim)
    {
        TexEnv* env = ORLIM_NEW(TexEnv, kMemShader)();
        // The texture ID is left empty, so Fits rejects these environments; they are reached only
        // as the last resort through DefaultTexEnv.
        env->SetTextureInfo(TextureID(), TextureDimension(dim), nullptr, nullptr);
        env->SetExpectedTexDim(TextureDimension(dim));
        g_DefaultTexEnvs[dim] = env;
    }
}

void CleanupTechne()
{
    // Dropping the flag lets a later InitTechne build the environments again.
    s_TechneInitialized = false;
    // Taken by reference so that the delete macro works on the table entry itself and not on a
    // copy of the pointer.
    for (TexEnv*& env : g_DefaultTexEnvs)
    {
        if (env != nullptr)
            ORLIM_DELETE(env, kMemShader);
    }
    g_LastParsedShaderName.clear();
}

// Does nothing without a device, since the values are stored in the device's built-in parameters.
void UpdateGlobalShaderProperties(float time)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Filled on the first call that gets past the device test, then reused, which saves the name
    // lookups on later calls.
    static const FrameVectorIndices idx;
    TimeManager* timeManager = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    float t = time;
    // Written as a negated comparison so that NaN, like a negative time, falls back to the time
    // since level load.
    if (!(t >= 0.0f))
        t = timeManager != nullptr ? float(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    // Without a time manager the delta starts as 0 and the clamp raises it to 0.005.
    const float dt = ClampDelta(timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f);
    const float sdt = ClampDelta(timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f);

    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // At t = 10 this gives (0.5, 10, 20, 30).
    values.SetVectorParam(idx.time, Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t));
    values.SetVectorParam(idx.sinTime, Vector4f(sinf(t / 8.0f), sinf(t / 4.0f), sinf(t / 2.0f), sinf(t)));
    values.SetVectorParam(idx.cosTime, Vector4f(cosf(t / 8.0f), cosf(t / 4.0f), cosf(t / 2.0f), cosf(t)));
    const float pi = 3.1415927f;
    // Wraps each multiple of the time into the range from 0 up to pi. At t = 2 the products 2, 4,
    // 6 and 8 become about 2, 0.858, 2.858 and 1.717.
    values.SetVectorParam(idx.piTime, Vector4f(fmodf(t, pi), fmodf(2.0f * t, pi), fmodf(3.0f * t, pi), fmodf(4.0f * t, pi)));
    values.SetVectorParam(idx.deltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    const int colorSpace = GetActiveColorSpace();
    if (colorSpace == 1)
    {
        // This branch raises its constants to a power before storing them: grey comes out near
        // 0.214, the double near 4.595 and the dielectric near 0.04, which leaves about 0.96 in w.
        const float g = powf(0.5260664f, 2.4f);
        const float d = powf(2.0f, 2.2f);
        const float s = powf(0.2615377f, 2.4f);
        values.SetVectorParam(idx.grey, Vector4f(g, g, g, 0.5f));
        values.SetVectorParam(idx.dbl, Vector4f(d, d, d, 2.0f));
        values.SetVectorParam(idx.dielectric, Vector4f(s, s, s, 1.0f - s));
        // The fourth component is 1 in this branch and 0 in the other, while the three weights
        // come out near 0.0397, 0.458 and 0.0061.
        values.SetVectorParam(idx.luminance, Vector4f(powf(0.2606635f, 2.4f), powf(0.722275f, 2.4f), powf(0.1194313f, 2.4f), 1.0f));
    }
    else
    {
        const float s = 0.22092226f;
        values.SetVectorParam(idx.grey, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        values.SetVectorParam(idx.dbl, Vector4f(2.0f, 2.0f, 2.0f, 2.0f));
        values.SetVectorParam(idx.dielectric, Vector4f(s, s, s, 1.0f - s));
        values.SetVectorParam(idx.luminance, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    }
    // Tested apart from the branch above: a colour space that is neither 0 nor 1 gets the 0.5 grey
    // set there and the unraised constants here.
    if (colorSpace == 0)
        values.SetVectorParam(idx.lightGamma, Vector4f(powf(0.796586f, 2.4f), powf(0.2029905f, 2.4f), powf(8.0f, 2.2f), powf(0.8084214f, 2.4f)));
    else
        values.SetVectorParam(idx.lightGamma, Vector4f(0.7853982f, 0.1591549f, 8.0f, 0.7978845f));
}

// The literal val counts only when there is no name. A named property that is found nowhere gives
// 0, not val.
float FloatVal::Get(const PropertySheet* sheet, const ShaderPassContext& context) const
{
    if (!name.IsValid())
        return val;
    shaderprops::PropertyLocation location;
    return *shaderprops::GetFloat(sheet, context, name, location);
}

// A valid name supplies the whole vector and the four components are ignored. Otherwise each
// component resolves on its own, so literals and named floats can be mixed in one vector.
Vector4f VectorVal::Get(const PropertySheet* sheet, const ShaderPassContext& context) const
{
    if (name.IsValid())
    {
        shaderprops::PropertyLocation location;
        return *shaderprops::GetVector(sheet, context, name, location);
    }
    return Vector4f(x.Get(sheet, context), y.Get(sheet, context), z.Get(sheet, context), w.Get(sheet, context));
}

namespace shaderprops
{
// The result is never null, whatever the name, and location is written on each path, so callers
// may dereference the pointer without a test.
const float* GetFloat(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location)
{
    if (!name.IsValid())
    {
        location = kNullName;
        return &kDefaultFloat;
    }
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = BuiltinValues();
        location = kBuiltinProperty;
        // A vector read as a float yields its x component, and a matrix its first stored element,
        // so a float reference to a built-in still gets a value.
        if (builtins != nullptr && name.IsBuiltinVector())
            return &builtins->GetVectorParam(name.BuiltinIndex()).x;
        if (builtins != nullptr && name.IsBuiltinMatrix())
            return &builtins->GetMatrixParam(name.BuiltinIndex()).m_Data[0];
        // Replaces the built-in location set above, since no value came from the device.
        location = kNotFound;
        return &kDefaultFloat;
    }
    // A null sheet becomes a null map, which LocalThenGlobal skips.
    return LocalThenGlobal<float>(sheet != nullptr ? &sheet->GetFloatsMap() : nullptr, context.properties.GetFloatsMap(), name, &kDefaultFloat, location);
}

const Vector4f* GetVector(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location)
{
    if (!name.IsValid())
    {
        location = kNullName;
        return &kDefaultVector;
    }
    // A built-in name is settled inside this block. It does not go on to the sheets, even when it
    // names a matrix and the default is returned.
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = BuiltinValues();
        if (builtins != nullptr && name.IsBuiltinVector())
        {
            location = kBuiltinProperty;
            return &builtins->GetVectorParam(name.BuiltinIndex());
        }
        location = kNotFound;
        return &kDefaultVector;
    }
    return LocalThenGlobal<Vector4f>(sheet != nullptr ? &sheet->GetVectorMap() : nullptr, context.properties.GetVectorMap(), name, &kDefaultVector, location);
}

const Matrix4x4f* GetMatrix(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location)
{
    if (!name.IsValid())
    {
        location = kNullName;
        // The fallback is the identity and not zero, so a transform with a missing matrix leaves
        // positions unchanged.
        return &Matrix4x4f::identity;
    }
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = BuiltinValues();
        if (builtins != nullptr && name.IsBuiltinMatrix())
        {
            location = kBuiltinProperty;
            return &builtins->GetMatrixParam(name.BuiltinIndex());
        }
        location = kNotFound;
        return &Matrix4x4f::identity;
    }
    return LocalThenGlobal<Matrix4x4f>(sheet != nullptr ? &sheet->GetMatrixMap() : nullptr, context.properties.GetMatrixMap(), name, &Matrix4x4f::identity, location);
}

// Has no built-in branch and, unlike the other value lookups, does not stop at an entry that
// merely exists.
const ComputeBufferID* GetComputeBuffer(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location)
{
    if (!name.IsValid())
    {
        location = kNullName;
        return &kDefaultComputeBufferID;
    }
    if (sheet != nullptr)
        if (const ComputeBufferID* value = FindIn<ComputeBufferID>(sheet->GetComputeBuffersMap(), name))
            if (value->IsValid())
            {
                location = kLocalProperty;
                return value;
            }
    if (const ComputeBufferID* value = FindIn<ComputeBufferID>(context.properties.GetComputeBuffersMap(), name))
        if (value->IsValid())
        {
            location = kGlobalProperty;
            return value;
        }
    location = kNotFound;
    return &kDefaultComputeBufferID;
}

const TexEnv* GetTexEnv(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, TextureDimension wanted, PropertyLocation& location)
{
    const BuiltinShaderParamValues* builtins = BuiltinValues();
    if (name.IsBuiltinTexEnv())
    {
        if (builtins != nullptr)
        {
            const TexEnv& env = builtins->GetTexEnvParam(name.BuiltinIndex());
            if (Fits(env, wanted))
            {
                location = kBuiltinProperty;
                return &env;
            }
        }
        // A built-in texture that is missing or does not fit goes straight to the empty default,
        // without a look at the sheets.
        location = kNotFound;
        return DefaultTexEnv(wanted);
    }
    const PropertySheet::TextureProperty* local = sheet != nullptr && name.IsValid() ? sheet->FindTextureProperty(name) : nullptr;
    if (local != nullptr && local->texEnv != nullptr)
    {
        if (Fits(*local->texEnv, wanted))
        {
            location = kLocalProperty;
            return local->texEnv;
        }
        // Nothing usable bound: the environment's stand-in texture.
        const FastPropertyName defaultName = local->texEnv->GetDefaultTextureName();
        if (defaultName.IsBuiltinTexEnv())
        {
            if (builtins != nullptr)
            {
                const TexEnv& env = builtins->GetTexEnvParam(defaultName.BuiltinIndex());
                if (Fits(env, wanted))
                {
                    location = kBuiltinProperty;
                    return &env;
                }
            }
        }
        else if (defaultName.IsValid() && !defaultName.IsBuiltin())
        {
            const TexEnv* global = GlobalTexEnv(context, defaultName);
            if (global != nullptr && Fits(*global, wanted))
            {
                location = kGlobalProperty;
                return global;
            }
        }
    }
    if (name.IsValid() && !name.IsBuiltin())
    {
        const TexEnv* global = GlobalTexEnv(context, name);
        if (global != nullptr && Fits(*global, wanted))
        {
            location = kGlobalProperty;
            return global;
        }
    }
    // An invalid name still gets an environment for the wanted dimension; only the location shows
    // that nothing was asked for.
    location = name.IsValid() ? kNotFound : kNullName;
    return DefaultTexEnv(wanted);
}

bool GetTexEnvInfo(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, TextureDimension& outDimension)
{
    // Set first so that each early false return leaves -1 behind.
    outDimension = TextureDimension(-1);
    if (!name.IsValid())
        return false;
    if (name.IsBuiltinTexEnv())
    {
        const BuiltinShaderParamValues* builtins = BuiltinValues();
        if (builtins == nullptr)
            return false;
        // The dimension is reported without checking for a valid texture, so true means that an
        // environment exists, not that a texture is bound.
        outDimension = builtins->GetTexEnvParam(name.BuiltinIndex()).GetTexDim();
        return true;
    }
    // What remains here are built-ins that are not textures, so there is no dimension to report.
    if (name.IsBuiltin())
        return false;
    const PropertySheet::TextureProperty* local = sheet != nullptr ? sheet->FindTextureProperty(name) : nullptr;
    // A local entry hides the global one even when it holds no environment; the result is then
    // false.
    const TexEnv* env = local != nullptr ? local->texEnv : GlobalTexEnv(context, name);
    if (env == nullptr)
        return false;
    outDimension = env->GetTexDim();
    return true;
}
}

// Answers from the shared context, and reports no texture while that context does not exist.
bool GetTexEnvInfoFromName(FastPropertyName name, TextureDimension& outDimension, const PropertySheet* sheet)
{
    if (g_SharedPassContext == nullptr)
    {
        outDimension = TextureDimension(-1);
        return false;
    }
    return shaderprops::GetTexEnvInfo(sheet, *g_SharedPassContext, name, outDimension);
}
}

namespace
{
    // The device reads program parameter values through these.
    template<typename T, const T* (*Get)(const Techne::PropertySheet*, const Techne::ShaderPassContext&, Techne::FastPropertyName,
                                         Techne::shaderprops::PropertyLocation&)>
    const T* LookUpForDevice(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, Techne::FastPropertyName name,
                             ShaderPropertyLocation* outLocation)
    {
        Techne::shaderprops::PropertyLocation location;
        const T* value = Get(sheet, context, name, location);
        // Callers may pass null if they don't need the location. The cast carries the number
        // across, so ShaderPropertyLocation must number its entries as PropertyLocation does, from
        // 0 for local to 4 for not found.
        if (outLocation != nullptr)
            *outLocation = ShaderPropertyLocation(location);
        return value;
    }

    // Looks up and fills in one step. When the lookup gives null, data keeps whatever the caller
    // had put there.
    void PrepareTextureForDevice(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, Techne::FastPropertyName name,
                                 TextureDimension dimension, TexEnvData* data)
    {
        Techne::shaderprops::PropertyLocation location;
        const Techne::TexEnv* env = Techne::shaderprops::GetTexEnv(sheet, context, name, dimension, location);
        // Filling the data may settle the environment's stand-in texture, as binding does.
        if (env != nullptr)
            const_cast<Techne::TexEnv*>(env)->PrepareData(data);
    }

    // Returns the environment without filling any data; PrepareTexEnvForDevice can do that later
    // from the same pointer.
    const Techne::TexEnv* TexEnvForDevice(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, Techne::FastPropertyName name,
                                          TextureDimension dimension, ShaderPropertyLocation* outLocation)
    {
        Techne::shaderprops::PropertyLocation location;
        const Techne::TexEnv* env = Techne::shaderprops::GetTexEnv(sheet, context, name, dimension, location);
        if (outLocation != nullptr)
            *outLocation = ShaderPropertyLocation(location);
        return env;
    }

    void PrepareTexEnvForDevice(const Techne::TexEnv* env, TexEnvData* data)
    {
        if (env != nullptr)
            const_cast<Techne::TexEnv*>(env)->PrepareData(data);
    }

    // Only the scale is multiplied by the UV scale, while the offset passes unchanged. Placement
    // (2, 2, 0.5, 0) with UV scale (0.5, 1) gives (1, 2, 0.5, 0).
    Vector4f TexEnvScaleOffsetForDevice(const Techne::TexEnv* env)
    {
        // Scale 1 and offset 0 leave texture coordinates as they are.
        if (env == nullptr)
            return Vector4f(1, 1, 0, 0);
        const float* placement = env->GetPlacement();
        const float* uvScale = env->GetUVScale();
        return Vector4f(placement[0] * uvScale[0], placement[1] * uvScale[1], placement[2], placement[3]);
    }

    // The dimension pointer is dereferenced without a test, so it must not be null.
    bool TexEnvInfoForDevice(const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context, Techne::FastPropertyName name,
                             TextureDimension* dimension)
    {
        return Techne::shaderprops::GetTexEnvInfo(sheet, context, name, *dimension);
    }

    bool TexEnvSupportedForDevice(Techne::FastPropertyName name, TextureDimension dimension)
    {
        return Techne::TexEnv::IsTexEnvSupported(name, dimension);
    }

    Vector4f EvaluateVectorForDevice(const Techne::VectorVal& value, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context)
    {
        return value.Get(sheet, context);
    }

    // The type is lost in the returned pointer, so the caller must cast it back according to the
    // kind it asked for.
    template<class T, class Map>
    const void* FindGlobalIn(const Map& map, Techne::FastPropertyName name)
    {
        typename Map::const_iterator it = map.find(name);
        return it != map.end() ? static_cast<const void*>(&it->second) : nullptr;
    }

    // Searches the globals alone, with no built-ins, material sheet or defaults, so null really
    // means that the global is not set.
    const void* FindGlobalForDevice(const Techne::ShaderPassContext& context, ShaderPropertyKind kind, Techne::FastPropertyName name)
    {
        const Techne::PropertySheet& globals = context.properties;
        switch (kind)
        {
        case kShaderPropertyFloat: return FindGlobalIn<float>(globals.GetFloatsMap(), name);
        case kShaderPropertyVector: return FindGlobalIn<Vector4f>(globals.GetVectorMap(), name);
        case kShaderPropertyMatrix: return FindGlobalIn<Matrix4x4f>(globals.GetMatrixMap(), name);
        case kShaderPropertyBuffer: return FindGlobalIn<ComputeBufferID>(globals.GetComputeBuffersMap(), name);
        }
        // Covers a kind outside the four cases, which the caller sees as not set.
        return nullptr;
    }

    void SubProgramPartsForDevice(const Techne::SubProgram* subProgram, GpuProgram** program, GpuProgramParameters** params)
    {
        *program = subProgram->GetGpuProgram();
        *params = subProgram->GetParams();
    }

    // Reads the global on each call, because the table is registered during static initialisation,
    // when the context may not exist yet.
    const Techne::ShaderPassContext* SharedPassContextForDevice()
    {
        return Techne::g_SharedPassContext;
    }

    struct ShaderPropertyLookupRegistration
    {
        // Runs as the static object below is constructed. A lookup added to the table has to be
        // assigned before the call that hands it over.
        ShaderPropertyLookupRegistration()
        {
            ShaderPropertyLookup lookup;
            // One template adapts the four value lookups, with the function to call fixed as a
            // template argument.
            lookup.getFloat = &LookUpForDevice<float, &Techne::shaderprops::GetFloat>;
            lookup.getVector = &LookUpForDevice<Vector4f, &Techne::shaderprops::GetVector>;
            lookup.getMatrix = &LookUpForDevice<Matrix4x4f, &Techne::shaderprops::GetMatrix>;
            lookup.getComputeBuffer = &LookUpForDevice<ComputeBufferID, &Techne::shaderprops::GetComputeBuffer>;
            lookup.prepareTexture = &PrepareTextureForDevice;
            lookup.getTexEnv = &TexEnvForDevice;
            lookup.prepareTexEnv = &PrepareTexEnvForDevice;
            lookup.getTexEnvScaleOffset = &TexEnvScaleOffsetForDevice;
            lookup.getTexEnvInfo = &TexEnvInfoForDevice;
            lookup.isTexEnvSupported = &TexEnvSupportedForDevice;
            lookup.evaluateVector = &EvaluateVectorForDevice;
            lookup.findGlobal = &FindGlobalForDevice;
            lookup.getSubProgramParts = &SubProgramPartsForDevice;
            lookup.getSharedPassContext = &SharedPassContextForDevice;
            SetShaderPropertyLookup(lookup);
        }
    } s_ShaderPropertyLookupRegistration;
}
