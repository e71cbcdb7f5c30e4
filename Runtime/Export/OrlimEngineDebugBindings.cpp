// The script log calls and the ones the player answers with nothing; their
// declarations and table come from OrlimEngineDebug.bindings.
#include "generated/common/modules/OrlimEngineDebugBindings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Script log entries name this file as their source, as they always have.
    const char* const kDebugBindingsFile = "Runtime/Export/OrlimEngineDebugBindings.cpp";

    // Each result joins one message kind with kLogFromScript, which marks the entry as coming from
    // a script.
    int ScriptLogMode(int level)
    {
        switch (level)
        {
            case 0: return kLogScriptMessage | kLogFromScript;
            case 1: return kLogScriptWarning | kLogFromScript;
            case 2: return kLogScriptError | kLogFromScript;
            // Any level besides 0, 1 and 2 lands here, negative ones included; 3 is logged as an
            // assert.
            default: return kLogScriptAssert | kLogFromScript;
        }
    }
}

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(Vector3f&, Vector3f&, ColorRGBAf&, float, ScriptingBool) {}
void Debug_CUSTOM_Break() {}
void Debug_CUSTOM_DebugBreak() {}

void Debug_CUSTOM_Internal_Log(int level, ICallString msg, ScriptingObjectOfType<Object> obj)
{
    // The logged line is that of this statement, so it shifts when code above it grows or shrinks.
    // The instance ID ties the entry to the object the script passed.
    DebugStringToFile(msg.AsUTF8().c_str(), 0, kDebugBindingsFile, __LINE__, ScriptLogMode(level), obj.GetInstanceID());
}

void Debug_CUSTOM_Internal_LogException(MonoObject* exception, ScriptingObjectOfType<Object> obj)
{
    Scripting::LogException(reinterpret_cast<MonoException*>(exception), obj.GetInstanceID(), std::string());
}

void Debug_CUSTOM_ClearDeveloperConsole() {}
// Reads false even after a script has set it to true, because the setter below drops the value.
ScriptingBool Debug_Get_Custom_PropDeveloperConsoleVisible() { return false; }
void Debug_Set_Custom_PropDeveloperConsoleVisible(ScriptingBool) {}

// The message goes through "%s", so a percent sign in it is printed and not read as a format.
void Debug_CUSTOM_WriteLineToLogFile(ICallString message) { printf_console("%s\n", message.AsUTF8().c_str()); }

ScriptingBool Debug_Get_Custom_PropIsDebugBuild()
{
    // The slot is tested first because the settings may only be fetched once they exist; until
    // then the answer is false.
    return IsManagerContextAvailable(kBuildSettingsSlot) && GetBuildSettings().isDebugBuild;
}
