/*
 * Reads string entries straight out of a bundle's Info.plist by text search, with no XML parser.
 * The path-based calls end in one reader, which loads the whole file into memory and hands it to
 * the text search, and that search decodes entities in the value it finds. For the main bundle,
 * the path comes from a registered source when one is set, else from the executable's own
 * location. A failed lookup leaves the caller's value untouched, and the version fallback relies
 * on that.
 */
#include "PlatformLayer/Bundle/BundleInfo.h"
#include <cstdio>
#include <cstring>
#include <climits>
#include <unistd.h>
#include "PlatformLayer/LocalFileSystem/LinuxFileCalls.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Works in one pass and does not rescan what it wrote, so "&amp;lt;" becomes "&lt;" and not "<".
// An ampersand that starts none of the five entities is copied as it stands, numeric references
// included.
static void DecodeXMLText(const std::string& text, std::string& out)
{
    static const struct { const char* entity; char c; } kEntities[] = {
        { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
    };
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        char decoded = text[i];
        if (decoded == '&')
        {
            for (const auto& e : kEntities)
            {
                size_t length = strlen(e.entity);
                if (text.compare(i, length, e.entity) == 0)
                {
                    decoded = e.c;
                    // The loop's own ++i steps over the entity's last character.
                    i += length - 1;
                    break;
                }
            }
        }
        out += decoded;
    }
}

bool FindPropertyListString(const std::string& plist, const char* key, std::string& value)
{
    // The closing tag is part of the search, so "CFBundleName" cannot match a longer key that
    // starts the same way. The first match in the text counts, whatever its nesting.
    std::string keyElement = std::string("<key>") + key + "</key>";
    size_t at = plist.find(keyElement);
    if (at == std::string::npos)
        return false;
    at += keyElement.size();
    while (at < plist.size() && strchr(" \t\r\n", plist[at]) != nullptr)
        ++at;
    if (plist.compare(at, 9, "<string/>") == 0)
    {
        value.clear();
        return true;
    }
    if (plist.compare(at, 8, "<string>") != 0)
        return false;
    at += 8;
    size_t end = plist.find("</string>", at);
    if (end == std::string::npos)
        return false;
    DecodeXMLText(plist.substr(at, end - at), value);
    return true;
}

bool GetBundleInfoString(const std::string& bundlePath, const char* key, std::string& value)
{
    std::string path = AppendPathName(bundlePath, "Contents/Info.plist");
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string plist;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
        plist.append(buffer, read);
    fclose(file);
    return FindPropertyListString(plist, key, value);
}

std::string GetMainExecutablePath()
{
    char executable[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length <= 0)
        return std::string();
    executable[length] = 0;
    return executable;
}

namespace
{
MainBundlePathSource* gMainBundlePathSource = nullptr;
}

void SetMainBundlePathSource(MainBundlePathSource* source)
{
    gMainBundlePathSource = source;
}

std::string GetMainBundlePath()
{
    // Before the file system starts, the same rule over the executable.
    if (gMainBundlePathSource != nullptr)
        return gMainBundlePathSource();
    return linuxfiles::ApplicationPathForExecutable(GetMainExecutablePath());
}

bool GetMainBundleInfoString(const char* key, std::string& value)
{
    return GetBundleInfoString(GetMainBundlePath(), key, value);
}

std::string GetBundleVersion(const std::string& bundlePath)
{
    std::string version;
    if (!GetBundleInfoString(bundlePath, "CFBundleVersion", version))
        GetBundleInfoString(bundlePath, "CFBundleShortVersionString", version);
    return version;
}
