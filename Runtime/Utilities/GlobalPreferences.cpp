/*
 * Forwards text settings to the installed store's functions and layers booleans on top as text.
 */
#include "Runtime/Utilities/GlobalPreferences.h"

const char* const kPrefsAppID = "com.orlim.StandalonePlayer";

namespace
{
// Only the pointer is kept, so the table must outlive its registration.
const GlobalPreferenceStore* gStore = nullptr;
}

void SetGlobalPreferenceStore(const GlobalPreferenceStore* store)
{
    gStore = store;
}

std::string GetGlobalPreference(const char* key)
{
    std::string value;
    // A missing key, a missing store and a stored empty text all look the same to the caller.
    if (gStore == nullptr || !gStore->copyText(kPrefsAppID, key, value))
        return std::string();
    return value;
}

bool GetGlobalBoolPreference(const char* key, bool defaultValue)
{
    const std::string value = GetGlobalPreference(key);
    // The match is exact: "Yes" or "1" gives the default.
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

bool SetGlobalPreference(const char* key, const std::string& value)
{
    if (gStore == nullptr)
        return false;
    gStore->setText(kPrefsAppID, key, value);
    return gStore->synchronize(kPrefsAppID);
}

bool SetGlobalBoolPreference(const char* key, bool value)
{
    return SetGlobalPreference(key, value ? "yes" : "no");
}
