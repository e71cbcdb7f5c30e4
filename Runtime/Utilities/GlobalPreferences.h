#pragma once

// Settings of the player itself, kept per user account in one preference store that
// every game built with the engine shares, apart from each game's own preferences.
// Booleans are stored as the texts "yes" and "no".

#include <string>

// The store's application identifier.
extern const char* const kPrefsAppID;

std::string GetGlobalPreference(const char* key);
// True for "yes", false for "no", the default for anything else or a missing key.
bool GetGlobalBoolPreference(const char* key, bool defaultValue);
// Stores the value and writes the store; the result of the write.
bool SetGlobalPreference(const char* key, const std::string& value);
bool SetGlobalBoolPreference(const char* key, bool value);
