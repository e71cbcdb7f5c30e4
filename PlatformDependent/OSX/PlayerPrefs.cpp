/*
 * Reads and writes a game's saved settings through UserDefaults, passing each caller's key through
 * GetPreferencesKey first so that writes, reads, checks and deletes agree on the stored name. A
 * registered pair of callbacks gives UserDefaults the function that supplies the company and
 * product names, and takes it away again at cleanup. Getters fall back to the caller's default
 * when the key is absent or holds another kind of value.
 */
#include "Runtime/Utilities/PlayerPrefs.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Each game keeps its own preferences, named as its persistent data folder is.
bool GameNames(std::string& company, std::string& product)
{
    // Without player settings the answer is false and both strings stay as the caller passed them.
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    company = settings->companyName;
    product = settings->productName;
    return true;
}

void InstallGameNameSource(void*) { UserDefaults::SetGameNameSource(&GameNames); }
void RemoveGameNameSource(void*) { UserDefaults::SetGameNameSource(nullptr); }
RegisterRuntimeInitializeAndCleanup s_GameNameSourceCallbacks(InstallGameNameSource, RemoveGameNameSource, 0);
}

// Turns each '@' into '_', so "a@b" and "a_b" name the same stored value.
std::string PlayerPrefs::GetPreferencesKey(const std::string& key)
{
    std::string mangled = key;
    for (char& c : mangled)
    {
        if (c == '@')
            c = '_';
    }
    return mangled;
}

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    UserDefaults::SetInteger(GetPreferencesKey(key), value);
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    UserDefaults::SetFloat(GetPreferencesKey(key), value);
    return true;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    // The stored text ends at the engine string's first NUL.
    UserDefaults::SetString(GetPreferencesKey(key), std::string(value.c_str()));
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    PreferenceValue value;
    // A stored value that is not an integer counts as missing, so the caller gets its default and
    // no conversion is tried.
    if (!UserDefaults::GetValue(GetPreferencesKey(key), value) || !value.IsInteger())
        return defaultValue;
    return (int)value.integer;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    PreferenceValue value;
    if (!UserDefaults::GetValue(GetPreferencesKey(key), value) || !value.IsReal())
        return defaultValue;
    return (float)value.real;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    PreferenceValue value;
    // A stored number is not turned into text; it gives the default.
    if (!UserDefaults::GetValue(GetPreferencesKey(key), value) || value.kind != PreferenceValue::kString)
        return defaultValue;
    return value.bytes;
}

// Only what was stored: a size the launch dialog registered as the project's default is
// not a size the player chose.
bool PlayerPrefs::HasKey(const std::string& key)
{
    return UserDefaults::HasStoredValue(GetPreferencesKey(key));
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    UserDefaults::RemoveKey(GetPreferencesKey(key));
}

void PlayerPrefs::DeleteAll()
{
    // These keys come from the store already in their stored form, so they skip GetPreferencesKey.
    for (const std::string& key : UserDefaults::GetKeys())
        UserDefaults::RemoveKey(key);
}

void PlayerPrefs::Sync()
{
    UserDefaults::Synchronize();
}

void PlayerPrefs::DiscardUnsaved()
{
    UserDefaults::DiscardPendingChanges();
}
