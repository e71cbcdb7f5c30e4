/*
 * Connects the global preferences to the application preferences through a table of three
 * functions, put in place when the runtime initializes and taken out at cleanup. Each text travels
 * as a PreferenceValue of the string kind.
 */
#include "Runtime/Utilities/GlobalPreferences.h"

// The player's global preferences are kept in the application preferences of their
// own domain, as texts.

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
bool CopyText(const char* appID, const char* key, std::string& text)
{
    PreferenceValue value;
    // A value of another kind counts as missing, and text then keeps what the caller had in it.
    if (!AppPreferences::CopyAppValue(appID, key, value) || value.kind != PreferenceValue::kString)
        return false;
    text = value.bytes;
    return true;
}

void SetText(const char* appID, const char* key, const std::string& text)
{
    PreferenceValue value;
    value.kind = PreferenceValue::kString;
    value.bytes = text;
    AppPreferences::SetAppValue(appID, key, value);
}

bool Synchronize(const char* appID)
{
    return AppPreferences::AppSynchronize(appID);
}

const GlobalPreferenceStore kAppPreferencesStore = { &CopyText, &SetText, &Synchronize };

void InstallGlobalPreferenceStore(void*) { SetGlobalPreferenceStore(&kAppPreferencesStore); }
void RemoveGlobalPreferenceStore(void*) { SetGlobalPreferenceStore(nullptr); }
RegisterRuntimeInitializeAndCleanup s_GlobalPreferenceStoreCallbacks(InstallGlobalPreferenceStore, RemoveGlobalPreferenceStore, 0);
}
