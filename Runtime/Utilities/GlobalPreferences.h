#pragma once

// Settings of the player itself, kept per user account in one preference store that
// every game built with the engine shares, apart from each game's own preferences.
// Booleans are stored as the texts "yes" and "no".

#include <string>

// The store's application identifier.
extern const char* const kPrefsAppID;

// The preference store is the platform's, which stands above the foundation: the
// platform layer sets it at start-up and clears it at clean-up. Without a store
// nothing is found and nothing is kept.
struct GlobalPreferenceStore
{
    // The text stored under the key; false when there is none or it is not text.
    bool (*copyText)(const char* appID, const char* key, std::string& text);
    void (*setText)(const char* appID, const char* key, const std::string& text);
    // Writes pending changes; false when they could not be written.
    bool (*synchronize)(const char* appID);
};
void SetGlobalPreferenceStore(const GlobalPreferenceStore* store);

std::string GetGlobalPreference(const char* key);
// True for "yes", false for "no", the default for anything else or a missing key.
bool GetGlobalBoolPreference(const char* key, bool defaultValue);
// Stores the value and writes the store; the result of the write.
bool SetGlobalPreference(const char* key, const std::string& value);
bool SetGlobalBoolPreference(const char* key, bool value);
