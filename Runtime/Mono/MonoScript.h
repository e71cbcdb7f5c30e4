#pragma once

// The text key of a script class: assembly, namespace and class name joined by
// colons, the assembly being the image name for a class.

#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

std::string BuildScriptClassId(MonoClass* klass);
std::string BuildScriptClassId(const std::string& assembly, const std::string& nameSpace, const std::string& className);
void GetScriptClassIdComponents(MonoClass* klass, std::string& assembly, std::string& nameSpace, std::string& className);
void GetScriptClassIdComponents(const std::string& scriptClassID, std::string& assembly, std::string& nameSpace, std::string& className);
MonoClass* GetClassFromScriptClassId(const std::string& scriptClassID);
