#pragma once

// String entries of an application or plug-in bundle's "Contents/Info.plist" (the
// XML property-list form): identifier, version, executable name.

#include <string>

// False when the bundle has no readable Info.plist or the entry is no string.
bool GetBundleInfoString(const std::string& bundlePath, const char* key, std::string& value);
// The running executable's path (its links resolved); empty when unknown.
std::string GetMainExecutablePath();
// The bundle the player runs from: the application path.
std::string GetMainBundlePath();
// The engine's file system decides the application path while it runs: it sets its
// source here when it starts and clears it when it shuts down.
typedef std::string MainBundlePathSource();
void SetMainBundlePathSource(MainBundlePathSource* source);
// The same for the bundle the player runs from.
bool GetMainBundleInfoString(const char* key, std::string& value);
// A string entry of property-list text.
bool FindPropertyListString(const std::string& plist, const char* key, std::string& value);
// "CFBundleVersion", else "CFBundleShortVersionString"; empty when neither is there.
std::string GetBundleVersion(const std::string& bundlePath);
