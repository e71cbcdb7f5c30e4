/*
 * Joins, splits, normalises, compares and encodes path text, working on '/' and on the last '.' of
 * a name. Most functions return a new string, while the pointer forms return a position inside the
 * caller's buffer and the string forms build on them. Flattening first strips the mount point,
 * then splits the rest into components, resolves those and joins them again. EncodePath and
 * DecodePath share an escape of '_' and two hex digits.
 */
#include "Runtime/Utilities/PathNameUtility.h"
#include <cstring>
#include "Runtime/Utilities/Word.h"

namespace
{
inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// '-' and '_' are not plain because the encoded text uses them for '/' and to open an escape;
// literal ones come out as escapes of 0x2D and 0x5F.
inline bool IsEncodePathPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

// The byte must be unsigned: a negative char shifted right would index before the digit table.
void AppendHexEscape(std::string& out, unsigned char byte)
{
    out += '_';
    out += kHexToLiteral[byte >> 4];
    out += kHexToLiteral[byte & 0xF];
}

// Removes everything before position cut (clamped to the text).
void EraseBefore(std::string& s, size_t cut)
{
    s.erase(0, cut < s.size() ? cut : s.size());
}
}

// Joins with one '/' at the seam: "a" and "b", "a/" and "b", or "a/" and "/b" all give "a/b". An
// empty side returns the other unchanged, so no slash is added to it.
std::string AppendPathName(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    std::string result;
    result.reserve(a.size() + b.size() + 1);
    result = a;
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    if (aSlash && bSlash)
        result.append(b, 1, std::string::npos);
    else
    {
        if (!aSlash && !bSlash)
            result += '/';
        result += b;
    }
    return result;
}

std::string PlatformAppendPathName(const std::string& a, const std::string& b) { return AppendPathName(a, b); }

std::string AppendPathNameExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    std::string result;
    result.reserve(path.size() + 1 + extension.size());
    result = path;
    result += '.';
    result += extension;
    return result;
}

// Scans back from the end and stops at the first '/', so the dot in "a.b/c" does not count.
// Without an extension the result is path + length, an empty range rather than null. The result
// ends at path + length, which need not hold a terminator.
const char* GetPathNameExtension(const char* path, size_t length)
{
    for (size_t i = length; i-- > 0;)
    {
        if (path[i] == '.')
            return path + i + 1;
        if (path[i] == '/')
            break;
    }
    return path + length;
}

std::string GetPathNameExtension(const std::string& path)
{
    const char* extension = GetPathNameExtension(path.data(), path.size());
    return std::string(extension, path.data() + path.size());
}

std::string DeletePathNameExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    size_t slash = path.rfind('/');
    // The last dot belongs to a directory when a slash follows it: "a.b/c" stays whole.
    if (slash != std::string::npos && slash >= dot)
        return path;
    return path.substr(0, dot);
}

// A trailing slash gives an empty component: for "a/b/" the result points at path + length.
const char* GetLastPathNameComponent(const char* path, size_t length)
{
    for (size_t i = length; i-- > 0;)
        if (path[i] == '/')
            return path + i + 1;
    return path;
}

std::string GetLastPathNameComponent(const std::string& path)
{
    const char* last = GetLastPathNameComponent(path.data(), path.size());
    return std::string(last, path.data() + path.size());
}

std::string PlatformGetLastPathNameComponent(const std::string& path) { return GetLastPathNameComponent(path); }

// Cuts at the last slash only: "a/b/" gives "a/b", while "a" and "/a" both give an empty string.
std::string DeleteLastPathNameComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash);
}

std::string PlatformDeleteLastPathNameComponent(const std::string& path) { return DeleteLastPathNameComponent(path); }

// A leading slash counts as the end of an empty first component, so "/a/b" gives "a/b".
std::string DeleteFirstPathNameComponent(const std::string& path)
{
    size_t slash = path.find('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(slash + 1);
}

std::vector<std::string> FindSeparatedPathComponents(const char* path, size_t length, char separator)
{
    std::vector<std::string> components;
    size_t start = 0;
    // The extra turn at i == length closes the last component, which has no separator after it.
    // Empty components are dropped, so "/a//b/" gives "a" and "b".
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || path[i] == separator)
        {
            if (i > start)
                components.emplace_back(path + start, i - start);
            start = i + 1;
        }
    }
    return components;
}

std::string StandardizePathName(const std::string& path)
{
    // Only a single leading slash is dropped: "/a" becomes "a", while "//a" and "/" stay as they
    // are.
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

// Hidden means that some component starts with a dot, so "a/.b/c" is hidden, and so are paths with
// "." or ".." components. An empty path counts as hidden too.
bool IsPathNameVisible(const std::string& path)
{
    if (path.empty() || path[0] == '.')
        return false;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '/' && path[i + 1] == '.')
            return false;
    return true;
}

void ConvertSeparatorsToOrlim(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
}

void ConvertSeparatorsToPlatform(char*) {}
void ConvertSeparatorsToPlatform(std::string&) {}

// The prefix forms are tried from the most specific to the plain "//", because the last test would
// also match the first two. What remains usually starts with the slash after the mount point:
// "C:\a" gives "/a".
std::string RemoveMountpoint(const std::string& path)
{
    std::string s = path;
    for (char& c : s)
        if (c == '\\')
            c = '/';

    if (s.compare(0, 4, "//?/") == 0)
    {
        // The search begins one character into the name after the prefix, at index 4, or 8 after
        // "UNC/". For "//?/C:/a" it finds the slash at 6 and leaves "/a".
        size_t start = s.compare(4, 4, "UNC/") == 0 ? 9 : 5;
        size_t colon = s.find(':', 4);
        size_t slash = s.find('/', start);
        if (slash != std::string::npos)
        {
            // With no drive colon the name has two parts, server and share, so the cut moves on to
            // the next slash: "//?/UNC/srv/share/x" leaves "/x".
            if (colon == std::string::npos)
            {
                size_t next = s.find('/', slash + 1);
                if (next != std::string::npos)
                    slash = next;
            }
            s.erase(0, slash);
        }
        else
            EraseBefore(s, start - 1);
    }

    if (s.compare(0, 4, "//./") == 0)
    {
        size_t slash = s.find('/', 5);
        EraseBefore(s, slash != std::string::npos ? slash : 4);
    }

    // "//srv/share/x" loses server and share and leaves "/x"; with no slash after the share,
    // "//srv/share" leaves "/share".
    if (s.compare(0, 2, "//") == 0)
    {
        size_t slash = s.find('/', 3);
        if (slash == std::string::npos)
            s.erase(0, 2);
        else
        {
            size_t next = s.find('/', slash + 1);
            s.erase(0, next != std::string::npos ? next : slash);
        }
    }

    // The first colon anywhere ends the mount point, not just one in second place, so "dir/a:b"
    // gives "b".
    size_t colon = s.find(':');
    if (colon != std::string::npos)
        s.erase(0, colon + 1);
    return s;
}

std::string FlattenRelativePathAndRemoveMountpoint(const std::string& path, bool makeRelative)
{
    // This must come before the doubled slashes are merged, since they are what marks a network or
    // device prefix.
    std::string s = RemoveMountpoint(path);
    for (size_t doubled; (doubled = s.find("//")) != std::string::npos;)
        s.erase(doubled, 1);
    if (s.empty())
        return s;

    bool leadingSlash = s.front() == '/';
    bool trailingSlash = s.back() == '/';
    std::vector<std::string> components = FindSeparatedPathComponents(s.data(), s.size(), '/');

    size_t i = 0;
    // Resolves in place: i moves on only past a component that is kept, because an erase brings
    // the next one to the same index.
    while (i < components.size())
    {
        const std::string& component = components[i];
        if (component == ".")
            components.erase(components.begin() + i);
        else if (component == "..")
        {
            if (i == 0)
            {
                if (makeRelative)
                    components.erase(components.begin());
                else
                    ++i;
            }
            // A '..' kept at the front cannot be cancelled by a later one: "../../a" stays.
            else if (components[i - 1] == "..")
                ++i;
            else
            {
                // Drops the name and the ".." after it, then steps back to what followed them: in
                // a/b/../c, i goes from 2 to 1 and stands on "c".
                components.erase(components.begin() + (i - 1), components.begin() + (i + 1));
                --i;
            }
        }
        else
            ++i;
    }
    // Nothing left, as for "/" or "a/..", gives an empty string even when the path was absolute.
    if (components.empty())
        return std::string();

    std::string result;
    result.reserve(s.size() + 1);
    if (leadingSlash && !makeRelative)
        result += '/';
    for (const std::string& component : components)
    {
        result += component;
        result += '/';
    }
    if (!trailingSlash)
        result.pop_back();
    return result;
}

// Returns a position inside path, past the prefix and the slashes after it. Without a match only
// leading slashes are skipped. The prefix need not end at a component: "foo" takes "foobar" to
// "bar".
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly)
{
    const char* p = path;
    if (atStartOnly)
    {
        // strncmp also reports equality when both strings end before prefixLength; the length test
        // keeps p from jumping past the terminator then.
        if (strncmp(path, prefix, prefixLength) == 0 && strnlen(path, prefixLength) == prefixLength)
            p = path + prefixLength;
    }
    else
    {
        const void* found = prefixLength ? memmem(path, strlen(path), prefix, prefixLength) : path;
        if (found)
            p = static_cast<const char*>(found) + prefixLength;
    }
    while (*p == '/')
        ++p;
    return p;
}

// Ignores case and matches whole components: "Data/x" lies under "data", but "database" does not.
// An empty directory contains every path.
bool StartsWithPath(const std::string& path, const std::string& directory)
{
    if (path.size() < directory.size())
        return false;
    for (size_t i = 0; i < directory.size(); ++i)
        if (ToLower(path[i]) != ToLower(directory[i]))
            return false;
    // The order matters: the size test comes before path[directory.size()], and the empty test
    // keeps back() from running on an empty string.
    return path.size() == directory.size() || directory.empty() || path[directory.size()] == '/' || directory.back() == '/';
}

// Letters are lower-cased, a run of slashes becomes one '-', and text from the first literal '?'
// on is dropped. "Dir//A b?x" gives "dir-a b".
std::string EncodePath(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        char c = text[i];
        if (IsEncodePathPlain(c))
        {
            out += ToLower(c);
            ++i;
        }
        else if (c == '?')
            break;
        else if (c == '/')
        {
            out += '-';
            while (i < n && text[i] == '/')
                ++i;
        }
        else if (c == '%' && i + 2 < n)
        {
            // Characters that are no hex digit count 0, as the hex reader takes them.
            unsigned char byte;
            HexStringToBytes(text.data() + i + 1, 1, &byte);
            char decoded = ToLower(char(byte));
            if ((decoded >= 'a' && decoded <= 'z') || (decoded >= '0' && decoded <= '9') || decoded == ' ')
                out += decoded;
            else if (decoded == '/')
                out += '-';
            else
                AppendHexEscape(out, byte);
            i += 3;
        }
        else
        {
            AppendHexEscape(out, static_cast<unsigned char>(c));
            ++i;
        }
    }
    return out;
}

// Undoes the escapes only: '-' is not turned back into '/', and lost case does not return. A '_'
// with no hex digit after it becomes a blank.
std::string DecodePath(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        size_t underscore = text.find('_', i);
        if (underscore == std::string::npos)
        {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, underscore - i);
        char digits[2] = {'0', '0'};
        size_t count = 0;
        // The bound on n comes first, so an escape cut off by the end of the text is not read past
        // it.
        while (count < 2 && underscore + 1 + count < n && IsHexDigit(text[underscore + 1 + count]))
            ++count;
        if (count == 0)
            out += ' ';
        else
        {
            // Right-align one digit or two in the pair.
            memcpy(digits + 2 - count, text.data() + underscore + 1, count);
            unsigned char byte;
            HexStringToBytes(digits, 1, &byte);
            out += char(byte);
        }
        i = underscore + 3;
    }
    return out;
}
