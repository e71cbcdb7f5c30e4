#pragma once

// A runtime shader: its sub-shaders best first, which one draws under the LOD limit
// and device support, which serves each render path, and the options the active
// sub-shader's tags give it.

#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderDependencies.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderErrors;

namespace Techne
{
struct ParserShader;
struct ParserSubShader;

enum { kRenderPathCount = 5 };

class SubShader
{
public:
    SubShader();
    SubShader(const SubShader& other);
    ~SubShader();
    static SubShader* CreateFromSubShader(const SubShader& other);
    // Null when a use-pass in it found nothing.
    static SubShader* CreateFromParsedSubShader(const ParserSubShader& parsed, ShaderDependencies& dependencies, bool baked,
                                                ShaderErrors& errors, Shader* owner);

    void FindNamedPasses(const std::string& name, dynamic_array<Pass*>& outPasses) const;
    void CollectChannels(const PropertySheet* sheet);
    bool IsSubShaderSupported(const PropertySheet* sheet, bool& shadowPassSeen);
    void InsertDefaultPass(Pass* pass);
    void PostLoad();
    // Takes over the caller's reference.
    void AddPass(Pass* pass);

    dynamic_array<Pass*> m_Passes;
    int m_ValidPassCount = 0;
    ShaderTagMap m_Tags;
    int m_LOD = 0;
    int m_RenderPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardAddShadows = false;
    bool m_OnlyShadowPassesLeft = false;
    bool m_HasLightingPasses = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_RenderQueue = -1;

private:
    SubShader& operator=(const SubShader&) = delete;
    void RemovePass(int index);
};

class IntShader
{
public:
    IntShader();
    ~IntShader();
    static IntShader* CreateFromParsedShader(const ParserShader& parsed, ShaderDependencies& dependencies, bool baked,
                                             ShaderErrors& errors, Shader* owner);

    int GetTag(int tag, bool activeOnly) const;
    const std::string* GetDependency(const std::string& name) const;
    int GetRenderQueue(int subShaderIndex) const;
    PropertySheet* MakeProperties() const;
    void SetMaximumShaderLOD(int lod);
    void PostLoad();
    void RemoveUnsupportedSubShaders();
    // Appends copies of the fallback shader's sub-shaders, sharing their passes.
    void ResolveFallback(const ParserShader& parsed, Shader* owner, ShaderDependencies& dependencies, bool baked, ShaderErrors& errors);
    // Reports missing dependencies, drops what the device cannot run, completes
    // channels and collects state names.
    void LinkShader(ShaderDependencies& dependencies, bool baked, ShaderErrors& errors);
    void CreateStateBlocksForKey(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context);
    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    void SetDefaultProperties(PropertySheet* properties);

    std::vector<SubShader*> m_SubShaders;
    int m_RenderPathSubShaders[kRenderPathCount] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_RenderQueue = 2000;
    int m_MaximumShaderLOD = -1;
    bool m_IgnoreProjector = false;
    int m_BatchingMode = 0;
    bool m_HasLightingPasses = false;
    dynamic_array<FastPropertyName> m_StateBlockPropertyNames;
    PropertySheet* m_DefaultProperties = nullptr;
    std::string m_CustomEditorName;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string> > m_Dependencies;

private:
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
};

// Queue names ("Geometry", "Transparent-10", ...) to a render queue.
bool ParseQueueAndOffset(const char* text, int& outQueue);
}
