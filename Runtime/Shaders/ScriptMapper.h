#pragma once

// The global manager that finds a shader by the name its source declares: for
// materials falling back to a named shader, render loops asking for internal
// shaders, scripts, and the names a shader's own source refers to.

#include <string>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/NameToObjectMap.h"
#include "Runtime/Shaders/ShaderDependencies.h"

class ScriptMapper : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;
    void ThreadedCleanup() {}

    // The registered shader of that name, else the one an old name now goes by; null when neither.
    Shader* FindShader(const std::string& name);
    void AddShader(Shader& shader);
    void AddBuiltinShader(const std::string& name, PPtr<Shader> shader);

    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    Shader* FindBuiltinShader(const std::string& name);

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders;
};

ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperPtr();

// Resolves a shader name in a source: a baked shader only against its recorded
// dependencies, an unbaked one through the registry, recording what it found. A
// found shader not parsed yet is parsed first.
Shader* FindTechneShader(const std::string& name, ShaderDependencies& dependencies, bool baked);
