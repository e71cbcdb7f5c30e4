#pragma once

// The folders a game asks the player for: its data, files kept across runs, files
// the system may throw away, and the build's streaming assets. The persistent and
// cache folders are made specific to the game. Nothing is cached: every call builds
// its path again from settings that are fixed after start-up.

#include <string>

// The game's settings, its data folder and the system's base folders are the player
// runtime's, which stands above the files: it sets these sources at start-up and clears
// them at clean-up. Without them every answer is built from empty texts.
struct ApplicationPathSources
{
    std::string (*dataFolder)();
    std::string (*persistentDataBase)();
    std::string (*temporaryCacheBase)();
    // The player settings' company name, product name and bundle identifier; false, with
    // the texts untouched, when there are no settings.
    bool (*gameIdentity)(std::string& company, std::string& product, std::string& bundleIdentifier);
    // The identifier of the application bundle the player runs from.
    std::string (*applicationBundleIdentifier)();
};
// Answers the sources it replaces, for a caller that stands in for a while.
const ApplicationPathSources* SetApplicationPathSources(const ApplicationPathSources* sources);

std::string GetAppDataPath();
std::string GetStreamingAssetsPath();
// Created with every missing parent; empty when there is no base or it cannot be made.
std::string GetPersistentDataPathApplicationSpecific();
std::string GetTemporaryCachePathApplicationSpecific();
// useNames: "<company>/<product>", each made legal; otherwise the bundle identifier.
std::string GetApplicationSpecificDataPathAppendix(bool useNames);

// Overwrites the character after every character that is not a letter, a digit or a
// space with '_'; the offending character itself stays. Stored folder names rely on
// this exact form, so it is kept as it is.
void ConvertToLegalPathNameBroken(std::string& text);
// The bundle identifier as one safe folder name: anything but letters, digits, '.',
// '-' and '_' becomes '_', and a name of dots only is not a way up.
std::string MakeBundleIdentifierSafeForPath(const std::string& identifier);

// The inputs of the two builders, gathered by the calls above.
struct ApplicationSpecificPathInputs
{
    std::string home;
    std::string base;       // Application Support, or the temporary folder
    std::string names;      // the names form of the appendix
    std::string identifier; // the bundle identifier, made safe
};
std::string BuildPersistentDataPath(const ApplicationSpecificPathInputs& inputs);
std::string BuildTemporaryCachePath(const ApplicationSpecificPathInputs& inputs);
