#pragma once

// A shader asset: source text in the shader language, parsed when the asset is
// awoken into the runtime shader that materials and render loops draw with. A
// shader that cannot be used draws with the shared error shader instead.
// Also the process-wide shader state: the error and clear shaders, the global LOD
// limit, the queues of shaders that failed while drawing, and the delete-and-
// recreate cycle of device resets. Main thread only, but for the loading-thread awake.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ShaderDependencies.h"

class ChannelAssigns;

namespace Techne
{
class IntShader;
class Pass;
class PropertySheet;
struct ShaderPassContext;
}

class Shader : public TextAsset
{
    ORLIM_DECLARE_OBJECT_CLASS(Shader, TextAsset, 48)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;
    void ThreadedCleanup();
    void MainThreadCleanup() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    // A shader is known by the name its source declares.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    const std::string& GetScriptClassName() const override { return m_ShaderName; }

    using TextAsset::SetScript;
    // Replaces the source and parses it; whether the shader runs on this device.
    bool SetScript(const std::string& text) override;

    void Parse(const char* text, size_t length);
    // Picks the active sub-shader and finds the shader-wide shadow caster.
    void PostLoad();
    bool IsSupported() const;

    Techne::IntShader* GetParsedShader() const { return m_ParsedShader; }
    bool NeedsParsing() const { return m_NeedsParsing; }
    ShaderDependencies& GetDependencies() { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

    Techne::PropertySheet* MakeProperties() const;
    const ChannelAssigns* SetPass(int subShaderIndex, int passIndex, uint32_t stateKey, const Techne::PropertySheet* properties,
                                  const Techne::ShaderPassContext& context);
    bool HasPass(int subShaderIndex, int passIndex) const;
    bool CanPassBeRecorded(int subShaderIndex, int passIndex) const;
    Techne::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const;
    // The shader-wide shadow caster, or null.
    Techne::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetActiveSubShaderIndex() const;
    int GetSubShaderWithTagValue(int tagID, int valueID) const;
    Shader* GetDependency(const std::string& name);

    void SetMaximumShaderLOD(int lod);
    int GetMaximumShaderLOD() const;
    static void SetGlobalMaximumShaderLOD(int lod);
    static int GetGlobalMaximumShaderLOD();

    // The built-in error shader, loaded on first need; null without the resource.
    static Shader* GetDefault();
    static void LoadDefaultShaders();
    static Shader* GetScreenClearShader();

    // Failures found while drawing wait for HandleShadersWithErrors, so a camera's
    // render never sees a parsed form destroyed under it.
    static void MarkShaderHasErrors(Shader* shader);
    static void MarkShaderStateNotSupported(Shader* shader);
    static void HandleShadersWithErrors();

    static void DeleteAllShaders(std::vector<int>& outInstanceIDs);
    static void RecreateAllShaders(const std::vector<int>& instanceIDs);
    static void ReloadAllShaders();
    static void UnloadDefaultTechneShader();
    static void LoadDefaultTechneShader();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void DestroyParsedShader();
    void ClearShadowCasterPass();

    Techne::IntShader* m_ParsedShader;
    Techne::Pass* m_ShadowCasterPass;
    int m_ShadowCasterPassIndex;
    std::string m_ShaderName;
    ShaderDependencies m_Dependencies;
    bool m_ShaderIsBaked;
    bool m_NeedsParsing;
};

// The pass the scripting layer applied last: the shader's instance ID and the channel
// bindings it returned, which go when that shader's parsed form is destroyed.
extern int s_ScriptingCurrentShader;
extern const ChannelAssigns* s_ScriptingCurrentChannels;

// Whether the active sub-shader's DisableBatching tag rules batching out at this LOD fade.
bool ShaderDisablesBatching(const Shader* shader, float lodFade);
// Graphics and engine clean-up: the error shader's parsed form, then the shader runtime.
void CleanupShaders();
