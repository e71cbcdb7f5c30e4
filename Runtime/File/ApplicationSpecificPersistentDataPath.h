#pragma once

// The folders a game asks the player for: its data, files kept across runs, files
// the system may throw away, and the build's streaming assets. The persistent and
// cache folders are made specific to the game. Nothing is cached: every call builds
// its path again from settings that are fixed after start-up.

#include <string>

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
