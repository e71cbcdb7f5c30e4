#include "Runtime/Utilities/GlobalPreferences.h"

#include "PlatformLayer/Preferences/Preferences.h"

const char* const kPrefsAppID = "com.orlim.StandalonePlayer";

std::string GetGlobalPreference(const char* key)
{
    PreferenceValue value;
    if (!AppPreferences::CopyAppValue(kPrefsAppID, key, value) || value.kind != PreferenceValue::kString)
        return std::string();
    return value.bytes;
}

bool GetGlobalBoolPreference(const char* key, bool defaultValue)
{
    const std::string value = GetGlobalPreference(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

bool SetGlobalPreference(const char* key, const std::string& value)
{
    PreferenceValue text;
    text.kind = PreferenceValue::kString;
    text.bytes = value;
    AppPreferences::SetAppValue(kPrefsAppID, key, text);
    return AppPreferences::AppSynchronize(kPrefsAppID);
}

bool SetGlobalBoolPreference(const char* key, bool value)
{
    return SetGlobalPreference(key, value ? "yes" : "no");
}
