#include "Runtime/Mono/MonoScript.h"
#include <vector>
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

std::string BuildScriptClassId(const std::string& assembly, const std::string& nameSpace, const std::string& className)
{
    return assembly + ":" + nameSpace + ":" + className;
}

std::string BuildScriptClassId(MonoClass* klass)
{
    return BuildScriptClassId(scripting_class_get_assemblyname(klass), scripting_class_get_namespace(klass), scripting_class_get_name(klass));
}

void GetScriptClassIdComponents(MonoClass* klass, std::string& assembly, std::string& nameSpace, std::string& className)
{
    assembly = scripting_class_get_assemblyname(klass);
    nameSpace = scripting_class_get_namespace(klass);
    className = scripting_class_get_name(klass);
}

void GetScriptClassIdComponents(const std::string& scriptClassID, std::string& assembly, std::string& nameSpace, std::string& className)
{
    // Split by hand: an empty namespace between two colons must stay a part of its own.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon; (colon = scriptClassID.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(scriptClassID.substr(start, colon - start));
    parts.push_back(scriptClassID.substr(start));
    assembly = parts[0];
    if (parts.size() >= 3)
    {
        nameSpace = parts[1];
        className = parts[2];
    }
    else if (parts.size() == 2)
    {
        nameSpace.clear();
        className = parts[1];
    }
}

MonoClass* GetClassFromScriptClassId(const std::string& scriptClassID)
{
    if (scriptClassID.empty())
        return nullptr;
    std::string assembly, nameSpace, className;
    GetScriptClassIdComponents(scriptClassID, assembly, nameSpace, className);
    return scripting_class_from_fullname(AppendPathNameExtension(assembly, "dll").c_str(), nameSpace.c_str(), className.c_str());
}
