/*
 * Builds the player's folder paths from texts supplied by a replaceable table of callbacks. The
 * persistent and temporary paths run in two stages: the current base, home and game identity are
 * gathered into one struct, then a builder that reads only that struct and the disk picks a folder
 * and creates it if needed. Folders that already exist steer the choice, so the same settings can
 * give different paths on different machines.
 */
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"

#include <cstdlib>
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Bytes of 128 and up are neither letters nor digits to the C locale.
static bool IsLegalPathCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == ' ' || (c >= '\t' && c <= '\r');
}

// The last character is never tested, having nothing behind it, and texts under two characters
// stay unchanged. "a-bc" becomes "a-_c"; going forwards, the new '_' would itself count as illegal
// and give "a-__".
void ConvertToLegalPathNameBroken(std::string& text)
{
    // Backwards, writing only behind itself: every test sees the text as it was.
    for (size_t i = text.size() >= 2 ? text.size() - 1 : 0; i-- > 0;)
        if (!IsLegalPathCharacter(static_cast<unsigned char>(text[i])))
            text[i + 1] = '_';
}

std::string MakeBundleIdentifierSafeForPath(const std::string& identifier)
{
    std::string safe = identifier;
    bool onlyDots = !safe.empty();
    // Works byte by byte, so a two-byte UTF-8 letter becomes "__".
    for (char& c : safe)
    {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!keep)
            c = '_';
        onlyDots = onlyDots && c == '.';
    }
    // ".." would name the parent folder; it becomes "__". An empty identifier stays empty.
    if (onlyDots)
        safe.assign(safe.size(), '_');
    return safe;
}

namespace
{
// Only the pointer is kept, so the struct must outlive its use here.
const ApplicationPathSources* gSources = nullptr;

typedef std::string (*TextSource)();
std::string Ask(TextSource ApplicationPathSources::*source)
{
    return gSources != nullptr ? (gSources->*source)() : std::string();
}

void AskGameIdentity(std::string& company, std::string& product, std::string& bundleIdentifier)
{
    // The result can be ignored: without settings the texts stay empty, as the callers created
    // them.
    if (gSources != nullptr)
        gSources->gameIdentity(company, product, bundleIdentifier);
}
}

const ApplicationPathSources* SetApplicationPathSources(const ApplicationPathSources* sources)
{
    const ApplicationPathSources* previous = gSources;
    gSources = sources;
    return previous;
}

static std::string BundleIdentifier()
{
    std::string company, product, identifier;
    AskGameIdentity(company, product, identifier);
    // The player settings win; the running application's own identifier is only the fallback.
    if (identifier.empty())
        identifier = Ask(&ApplicationPathSources::applicationBundleIdentifier);
    return MakeBundleIdentifierSafeForPath(identifier);
}

static std::string NamesAppendix()
{
    std::string company, product, identifier;
    AskGameIdentity(company, product, identifier);
    // Each name is converted before joining. Converted afterwards, "A/B" would become "A/_", as
    // the separator counts as illegal.
    ConvertToLegalPathNameBroken(company);
    ConvertToLegalPathNameBroken(product);
    return AppendPathName(company, product);
}

std::string GetApplicationSpecificDataPathAppendix(bool useNames)
{
    return useNames ? NamesAppendix() : BundleIdentifier();
}

std::string GetAppDataPath()
{
    return AppendPathName(GetApplicationPath(), "Contents");
}

std::string GetStreamingAssetsPath()
{
    return AppendPathName(Ask(&ApplicationPathSources::dataFolder), "StreamingAssets");
}

static std::string CreatedOrEmpty(const std::string& path)
{
    if (!IsDirectoryCreated(path.c_str()))
        CreateDirectoryRecursive(path);
    // The second look at the disk decides, whatever the creation reported.
    return IsDirectoryCreated(path.c_str()) ? path : std::string();
}

// The names folder is used only where it already exists; otherwise the identifier folder is
// chosen, existing or not.
static std::string NamesOrIdentifier(const ApplicationSpecificPathInputs& inputs)
{
    const std::string named = AppendPathName(inputs.base, inputs.names);
    if (IsDirectoryCreated(named.c_str()))
        return named;
    return AppendPathName(inputs.base, inputs.identifier);
}

std::string BuildPersistentDataPath(const ApplicationSpecificPathInputs& inputs)
{
    // Comes before the caches lookup, so without a base even an existing older folder is not
    // returned.
    if (inputs.base.empty())
        return std::string();
    if (!inputs.home.empty())
    {
        // A folder of an older layout under the caches wins, and is never created.
        const std::string caches = AppendPathName(inputs.home, "Library/Caches");
        const std::string named = AppendPathName(caches, inputs.names);
        if (IsDirectoryCreated(named.c_str()))
            return named;
        const std::string identified = AppendPathName(caches, inputs.identifier);
        if (IsDirectoryCreated(identified.c_str()))
            return identified;
    }
    return CreatedOrEmpty(NamesOrIdentifier(inputs));
}

std::string BuildTemporaryCachePath(const ApplicationSpecificPathInputs& inputs)
{
    if (inputs.base.empty())
        return std::string();
    return CreatedOrEmpty(NamesOrIdentifier(inputs));
}

static ApplicationSpecificPathInputs GatherInputs(const std::string& base)
{
    ApplicationSpecificPathInputs inputs;
    const char* home = getenv("HOME");
    // getenv gives null for an unset variable, which a std::string must not be built from.
    inputs.home = home != nullptr ? home : "";
    inputs.base = base;
    inputs.names = NamesAppendix();
    inputs.identifier = BundleIdentifier();
    return inputs;
}

std::string GetPersistentDataPathApplicationSpecific()
{
    return BuildPersistentDataPath(GatherInputs(Ask(&ApplicationPathSources::persistentDataBase)));
}

std::string GetTemporaryCachePathApplicationSpecific()
{
    return BuildTemporaryCachePath(GatherInputs(Ask(&ApplicationPathSources::temporaryCacheBase)));
}
