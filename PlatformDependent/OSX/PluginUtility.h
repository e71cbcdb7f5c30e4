#pragma once

// Where native plug-ins are found: in the application's "Contents/Plugins" folder,
// as a plain library ("<name>.so") or as a bundle ("<name>.bundle").

#include <string>

// The plug-in's library file; the name unchanged when the application has none.
std::string FindPluginExecutable(const std::string& name);
// The same in the application at applicationPath.
std::string FindPluginExecutable(const std::string& applicationPath, const std::string& name);
// A plain file is its own executable; a bundle folder gives the executable inside
// it; anything else gives the empty string.
std::string BundlePathToExecutablePath(const std::string& path);
