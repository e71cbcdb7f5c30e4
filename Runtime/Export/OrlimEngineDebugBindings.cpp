#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DeveloperConsole.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Script log entries name this file as their source.
    const char* const kDebugBindingsFile = "Runtime/Export/OrlimEngineDebugBindings.cpp";

    int ScriptLogMode(int level)
    {
        switch (level)
        {
            case 0: return kLogScriptMessage | kLogFromScript;
            case 1: return kLogScriptWarning | kLogFromScript;
            case 2: return kLogScriptError | kLogFromScript;
            default: return kLogScriptAssert | kLogFromScript;
        }
    }

    void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ScriptingBool) {}
    void Debug_CUSTOM_Break() {}
    void Debug_CUSTOM_DebugBreak() {}

    void Debug_CUSTOM_Internal_Log(int level, ICallString message, ScriptingObjectOfType<Object> context)
    {
        DebugStringToFile(message.AsUTF8().c_str(), 0, kDebugBindingsFile, __LINE__, ScriptLogMode(level), context.GetInstanceID());
    }

    void Debug_CUSTOM_Internal_LogException(MonoObject* exception, ScriptingObjectOfType<Object> context)
    {
        Scripting::LogException(reinterpret_cast<MonoException*>(exception), context.GetInstanceID(), std::string());
    }

    void Debug_CUSTOM_ClearDeveloperConsole() {}
    bool Debug_Get_Custom_PropDeveloperConsoleVisible() { return false; }
    void Debug_Set_Custom_PropDeveloperConsoleVisible(ScriptingBool) {}

    void Debug_CUSTOM_WriteLineToLogFile(ICallString message) { printf_console("%s\n", message.AsUTF8().c_str()); }

    bool Debug_Get_Custom_PropIsDebugBuild()
    {
        return IsManagerContextAvailable(kBuildSettingsSlot) && GetBuildSettings().isDebugBuild;
    }

    void Debug_CUSTOM_OpenConsoleFile() { DeveloperConsole_OpenConsoleFile(); }
}

#define ORLIM_DEBUG_ICALLS(ICALL)                                                                        \
    ICALL("OrlimEngine.Debug::INTERNAL_CALL_DrawLine", Debug_CUSTOM_INTERNAL_CALL_DrawLine)               \
    ICALL("OrlimEngine.Debug::Break", Debug_CUSTOM_Break)                                                 \
    ICALL("OrlimEngine.Debug::DebugBreak", Debug_CUSTOM_DebugBreak)                                       \
    ICALL("OrlimEngine.Debug::Internal_Log", Debug_CUSTOM_Internal_Log)                                   \
    ICALL("OrlimEngine.Debug::Internal_LogException", Debug_CUSTOM_Internal_LogException)                 \
    ICALL("OrlimEngine.Debug::ClearDeveloperConsole", Debug_CUSTOM_ClearDeveloperConsole)                 \
    ICALL("OrlimEngine.Debug::get_developerConsoleVisible", Debug_Get_Custom_PropDeveloperConsoleVisible) \
    ICALL("OrlimEngine.Debug::set_developerConsoleVisible", Debug_Set_Custom_PropDeveloperConsoleVisible) \
    ICALL("OrlimEngine.Debug::WriteLineToLogFile", Debug_CUSTOM_WriteLineToLogFile)                       \
    ICALL("OrlimEngine.Debug::get_isDebugBuild", Debug_Get_Custom_PropIsDebugBuild)                       \
    ICALL("OrlimEngine.Debug::OpenConsoleFile", Debug_CUSTOM_OpenConsoleFile)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineDebug, ORLIM_DEBUG_ICALLS)
