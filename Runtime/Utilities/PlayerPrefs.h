#pragma once

// The player's persistent key/value store, kept per user between runs. Keys are
// mangled first (every '@' becomes '_'). A missing key or a value of another kind
// gives the caller's default. Main thread only.

#include <string>

class PlayerPrefs
{
public:
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes pending changes to disk.
    static void Sync();
    // Forgets what was not written yet: a run that never played leaves the files as they were.
    static void DiscardUnsaved();

    static std::string GetPreferencesKey(const std::string& key);
};
