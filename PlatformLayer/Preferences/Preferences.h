#pragma once

// The application's user defaults: a key/value store of numbers, strings and data
// kept per user between runs. Values carry their own kind: a number keeps the type
// code of the type it was stored as ("q" a 64-bit integer, "f" a float, "c" a
// boolean...). Changes are visible at once and reach the disk when Synchronize
// runs, or at the latest when the process exits normally. Safe for use from
// several threads.

#include <cstdint>
#include <string>
#include <vector>

struct PreferenceValue
{
    enum Kind { kNumber, kString, kData };

    Kind kind = kNumber;
    // For numbers: one of "cCiIsSlLqQ" for the integer kinds, "f" float, "d" double.
    char typeCode = 'q';
    int64_t integer = 0;
    double real = 0.0;
    // Text of strings, bytes of data.
    std::string bytes;

    bool IsInteger() const;
    bool IsReal() const { return kind == kNumber && (typeCode == 'f' || typeCode == 'd'); }
};

class PreferencesStore;

namespace UserDefaults
{
// The user defaults of this application: "Library/Preferences/<domain>.prefs" in
// the home folder, where the domain is the bundle identifier or, outside a bundle,
// "<company>.<product>" of the game (the executable's name for a game that names
// neither). Without a home folder they live in memory only.
std::string GetStandardPreferencesPath();

// The game's company and product names; false while there are no game settings. The
// player installs it at start-up: the store stands below the settings that know them.
typedef bool (*GameNameSource)(std::string& company, std::string& product);
void SetGameNameSource(GameNameSource source);

// The stored value, else the registered one.
bool GetValue(const std::string& key, PreferenceValue& value);
// Whether a value is stored under the key; a registered one is not.
bool HasStoredValue(const std::string& key);
void SetValue(const std::string& key, const PreferenceValue& value);
void SetInteger(const std::string& key, int64_t value);
void SetFloat(const std::string& key, float value);
void SetBool(const std::string& key, bool value);
void SetString(const std::string& key, const std::string& value);
void RemoveKey(const std::string& key);
// A value looked up when nothing is stored under the key: kept for this run only,
// never written and never listed. Registering a key again replaces its value.
void RegisterDefault(const std::string& key, const PreferenceValue& value);
// Every key, in key order.
std::vector<std::string> GetKeys();
// Writes pending changes; false when the file could not be written.
bool Synchronize();
// Forgets pending changes, and the exit writes nothing more; a later Synchronize still
// writes what was set after.
void DiscardPendingChanges();

// Makes the store read and write the file at path from now on (an empty path: memory
// only), saving pending changes of the previous file first; like a new run, it starts
// with nothing registered. For tests and tools.
void SetPreferencesPath(const std::string& path);
}

// The preferences of a named application domain, apart from the user defaults: the
// file "Library/Preferences/<appID>.prefs" in the home folder, found again whenever
// the home folder changes. Without a home folder nothing is kept.
namespace AppPreferences
{
bool CopyAppValue(const std::string& appID, const std::string& key, PreferenceValue& value);
void SetAppValue(const std::string& appID, const std::string& key, const PreferenceValue& value);
// Writes pending changes; false when the file could not be written.
bool AppSynchronize(const std::string& appID);
// Forgets what was read, so the next call reads the file again, as a new run does.
// For tests and tools.
void DiscardCachedValues();
}
