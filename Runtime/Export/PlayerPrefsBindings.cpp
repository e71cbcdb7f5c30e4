/*
 * Exposes the PlayerPrefs store to managed scripts as internal calls. The wrappers convert string
 * arguments to UTF-8, forward to PlayerPrefs and pass any result straight back, except that a
 * string result is first copied into a new managed string. They keep no state of their own. The
 * macro list pairs managed names with wrappers, and the group definition at the end takes that
 * list.
 */
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/PlayerPrefs.h"

// Keys and values cross as UTF-8; a null one is the empty string.
namespace
{
    // The store's bool goes back to the caller as it is, so the managed side decides how to react
    // to a false.
    bool PlayerPrefs_CUSTOM_TrySetInt(ICallString key, int value) { return PlayerPrefs::SetInt(key.AsUTF8(), value); }
    bool PlayerPrefs_CUSTOM_TrySetFloat(ICallString key, float value) { return PlayerPrefs::SetFloat(key.AsUTF8(), value); }
    bool PlayerPrefs_CUSTOM_TrySetSetString(ICallString key, ICallString value) { return PlayerPrefs::SetString(key.AsUTF8(), value.AsUTF8()); }
    int PlayerPrefs_CUSTOM_GetInt(ICallString key, int defaultValue) { return PlayerPrefs::GetInt(key.AsUTF8(), defaultValue); }
    float PlayerPrefs_CUSTOM_GetFloat(ICallString key, float defaultValue) { return PlayerPrefs::GetFloat(key.AsUTF8(), defaultValue); }
    MonoString* PlayerPrefs_CUSTOM_GetString(ICallString key, ICallString defaultValue)
    {
        return scripting_string_new(PlayerPrefs::GetString(key.AsUTF8(), defaultValue.AsUTF8()));
    }
    bool PlayerPrefs_CUSTOM_HasKey(ICallString key) { return PlayerPrefs::HasKey(key.AsUTF8()); }
    void PlayerPrefs_CUSTOM_DeleteKey(ICallString key) { PlayerPrefs::DeleteKey(key.AsUTF8()); }
    void PlayerPrefs_CUSTOM_DeleteAll() { PlayerPrefs::DeleteAll(); }
    void PlayerPrefs_CUSTOM_Save() { PlayerPrefs::Sync(); }
}

// Mono finds an internal call by its name, so renaming a managed method means changing its string
// here as well. A new call needs both a wrapper above and an entry in this list.
#define ORLIM_PLAYERPREFS_ICALLS(ICALL)                                                  \
    ICALL("OrlimEngine.PlayerPrefs::TrySetInt", PlayerPrefs_CUSTOM_TrySetInt)             \
    ICALL("OrlimEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_CUSTOM_TrySetFloat)         \
    ICALL("OrlimEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_CUSTOM_TrySetSetString) \
    ICALL("OrlimEngine.PlayerPrefs::GetInt", PlayerPrefs_CUSTOM_GetInt)                   \
    ICALL("OrlimEngine.PlayerPrefs::GetFloat", PlayerPrefs_CUSTOM_GetFloat)               \
    ICALL("OrlimEngine.PlayerPrefs::GetString", PlayerPrefs_CUSTOM_GetString)             \
    ICALL("OrlimEngine.PlayerPrefs::HasKey", PlayerPrefs_CUSTOM_HasKey)                   \
    ICALL("OrlimEngine.PlayerPrefs::DeleteKey", PlayerPrefs_CUSTOM_DeleteKey)             \
    ICALL("OrlimEngine.PlayerPrefs::DeleteAll", PlayerPrefs_CUSTOM_DeleteAll)             \
    ICALL("OrlimEngine.PlayerPrefs::Save", PlayerPrefs_CUSTOM_Save)

ORLIM_DEFINE_BINDINGS_GROUP(PlayerPrefs, ORLIM_PLAYERPREFS_ICALLS)
