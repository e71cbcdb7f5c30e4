/*
 * Turns a plug-in name into the path of a file to load. FindPluginExecutable tries the plain
 * library first, then hands the bundle path to BundlePathToExecutablePath, which looks inside the
 * folder. Nothing is cached, so each call asks the file system again.
 */
#include "PlatformDependent/OSX/PluginUtility.h"
#include <sys/stat.h>
#include "PlatformLayer/Bundle/BundleInfo.h"
#include "Runtime/Utilities/PathNameUtility.h"

// stat follows symbolic links, so a link to a regular file passes too.
static bool IsPlainFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

static bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string BundlePathToExecutablePath(const std::string& path)
{
    if (IsPlainFile(path))
        return path;
    if (!IsFolder(path))
        return std::string();
    // The executable the bundle names, else one named after the bundle.
    std::string executable;
    // For a bundle "Foo.bundle" that names no executable, this gives "Foo".
    if (!GetBundleInfoString(path, "CFBundleExecutable", executable) || executable.empty())
        executable = DeletePathNameExtension(GetLastPathNameComponent(path));
    // An absolute path is taken as it stands, not joined to the bundle's folder.
    if (executable[0] == '/')
        return IsPlainFile(executable) ? executable : std::string();
    std::string candidate = AppendPathName(AppendPathName(path, "Contents/MacOS/"), executable);
    if (IsPlainFile(candidate))
        return candidate;
    if (IsPlainFile(candidate + ".so"))
        return candidate + ".so";
    return std::string();
}

std::string FindPluginExecutable(const std::string& name)
{
    return FindPluginExecutable(GetMainBundlePath(), name);
}

std::string FindPluginExecutable(const std::string& applicationPath, const std::string& name)
{
    std::string plugins = AppendPathName(applicationPath, "Contents/Plugins");
    std::string library = AppendPathName(plugins, name + ".so");
    if (IsPlainFile(library))
        return library;
    std::string executable = BundlePathToExecutablePath(AppendPathNameExtension(AppendPathName(plugins, name), "bundle"));
    // The bare name goes back when both places fail, so a caller cannot take a non-empty result as
    // proof that a file exists.
    return executable.empty() ? name : executable;
}
