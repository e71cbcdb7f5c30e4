#pragma once

// One way of drawing geometry with a sub-shader: a render state with its programs,
// the legacy texture stages used without a fragment program, vertex channel
// bindings, tags and a name. Sub-shaders share passes by a plain reference count.

#include <string>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderState.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

class Shader;
class ShaderErrors;

namespace Techne
{
struct ParserPass;
struct ParserGrabPass;

enum { kMaxTextureCombinerStages = 4 };

extern const char* const kPassLightModeTypeNames[12];
extern const int kPassLightModeToRenderPath[12];

// The legacy GL device draws fixed-function; the ES ones only run programs.
bool DeviceHasFixedFunction();

class Pass
{
public:
    enum PassType
    {
        kPassNormal = 0,
        kPassUse = 1,
        kPassGrab = 2,
    };

    explicit Pass(PassType type);
    // Null when the pass serves a path the device lacks.
    static Pass* CreateFromParsedPass(const ParserPass& parsed, ShaderErrors& errors, Shader* owner);
    static Pass* CreateFromParsedPass(const ParserGrabPass& parsed);
    // Owners call Release; the destructor is public only for the labelled delete.
    ~Pass();
    void Retain() { ++m_RefCount; }
    void Release();

    void SetupPassOptions();
    bool IsPassSupported(const PropertySheet* sheet);
    void BuildDefaultChannels(const PropertySheet* sheet);
    void CollectPassChannels(const PropertySheet* sheet);
    // The channel bindings to draw with, or null for use-passes.
    // A shader whose programs fail is reported for the next clean-up point.
    const ChannelAssigns* ApplyPass(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context, Shader* shader = nullptr);
    // A hash of everything the pass's programs would read for these keywords and values.
    uint32_t ComputePassValuesHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet, const ShaderPassContext& context);
    // The pool released every temporary texture: the grab textures are forgotten, not released.
    static void DidClearAllTempRenderTextures();
    // Takes ownership of the stages' array (allocated with kMemShader).
    void SetTextureBindings(TextureBinding* bindings, int count);

    ShaderState m_State;
    ChannelAssigns m_Channels;
    std::string m_Name;
    PassType m_Type;
    int m_TexEnvCount = 0;
    TextureBinding* m_TexEnvs = nullptr;
    TextureCombinersHandle m_Combiners;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    ShaderTagMap m_Tags;
    FastPropertyName m_GrabTextureName;
    PropertyNamesSet m_PropertyNames;

private:
    void ApplyGrabPass();

    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
};

// Gives every grab texture taken since the last call back to the pool; after each render loop.
void ClearGrabPassFrameState();

const TexEnv* GetTexEnvForBinding(const TextureBinding& binding, const PropertySheet* sheet, const ShaderPassContext& context);

namespace combiner
{
    void DecodeTextureCombinerDescriptor(uint32_t descriptor, int& operation, int source[3], int operand[3], int& scale);
}
}
