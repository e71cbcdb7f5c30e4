/*
 * Pins down the path helpers with tables of inputs and expected results, mostly edge cases such as
 * empty text, doubled slashes and missing parts. Where a helper has a std::string form, a pointer
 * form or a Platform variant, the same row is run through each so that they can't drift apart.
 * Flattening builds on mountpoint removal, so its tables repeat drive and server prefixes, and an
 * exhaustive combination test then checks its guarantees without listing outputs.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
struct Pair { const char* in; const char* out; };
}

TEST(PathNameUtility, AppendPathName)
{
    struct Case { const char* a; const char* b; const char* expected; };
    // At most one slash is dropped at the joint: "a//" and "//b" hold four and give "a///b". An
    // empty side adds no separator, so "" and "b" give "b" rather than an absolute path.
    const Case kCases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a//", "//b", "a///b"},
        {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "", ""}, {"/", "/", "/"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(AppendPathName(c.a, c.b), c.expected) << c.a << " + " << c.b;
        EXPECT_EQ(PlatformAppendPathName(c.a, c.b), c.expected);
    }
    EXPECT_EQ(AppendPathNameExtension("file", ""), "file");
    EXPECT_EQ(AppendPathNameExtension("file", "txt"), "file.txt");
}

TEST(PathNameUtility, Extensions)
{
    struct Case { const char* path; const char* extension; const char* without; };
    // Only a dot after the last slash counts, so "dir.d/file" has no extension. A leading dot
    // counts too: ".profile" is all extension and nothing remains without it. "name." has an empty
    // extension, yet its dot is still removed.
    const Case kCases[] = {
        {"a/file.txt", "txt", "a/file"}, {".profile", "profile", ""}, {"name.", "", "name"},
        {"dir.d/file", "", "dir.d/file"}, {"file", "", "file"}, {"", "", ""}, {"a.b.c", "c", "a.b"},
        {"dir.d/", "", "dir.d/"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(GetPathNameExtension(std::string(c.path)), c.extension) << c.path;
        const char* pointer = GetPathNameExtension(c.path, strlen(c.path));
        EXPECT_STREQ(pointer, c.extension) << c.path;
        // The pointer form returns a position inside the caller's text, even when there is no
        // extension, so the result lives only as long as the input.
        EXPECT_GE(pointer, c.path);
        EXPECT_LE(pointer, c.path + strlen(c.path));
        EXPECT_EQ(DeletePathNameExtension(c.path), c.without) << c.path;
    }
}

TEST(PathNameUtility, Components)
{
    struct Case { const char* path; const char* last; const char* withoutLast; const char* withoutFirst; };
    // A trailing slash means an empty last component, so removing it from "a/b/" leaves "a/b".
    // With no slash at all, removing either the first or the last component leaves nothing.
    const Case kCases[] = {
        {"dir/", "", "dir", ""}, {"file", "file", "", ""}, {"/file", "file", "", "file"},
        {"a/b/", "", "a/b", "b/"}, {"a/b/c", "c", "a/b", "b/c"}, {"", "", "", ""},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(GetLastPathNameComponent(std::string(c.path)), c.last) << c.path;
        EXPECT_STREQ(GetLastPathNameComponent(c.path, strlen(c.path)), c.last) << c.path;
        EXPECT_EQ(PlatformGetLastPathNameComponent(c.path), c.last);
        EXPECT_EQ(DeleteLastPathNameComponent(c.path), c.withoutLast) << c.path;
        EXPECT_EQ(PlatformDeleteLastPathNameComponent(c.path), c.withoutLast);
        EXPECT_EQ(DeleteFirstPathNameComponent(c.path), c.withoutFirst) << c.path;
    }
    // Leading, doubled and trailing separators produce no empty components.
    EXPECT_EQ(FindSeparatedPathComponents("/a//b/", 6, '/'), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(FindSeparatedPathComponents("a;b;c", 3, ';'), (std::vector<std::string>{"a", "b"})); // length bounds the scan
    EXPECT_TRUE(FindSeparatedPathComponents("///", 3, '/').empty());
}

TEST(PathNameUtility, StandardizeAndVisibility)
{
    // A single leading slash is stripped from "/a", but a lone "/" and the double slash of a host
    // path are kept.
    const Pair kStandardize[] = {{"/", "/"}, {"//host", "//host"}, {"/a", "a"}, {"a", "a"}, {"", ""}};
    for (const Pair& c : kStandardize)
        EXPECT_EQ(StandardizePathName(c.in), c.out) << c.in;

    struct Case { const char* path; bool visible; };
    // One component that starts with a dot hides the whole path, wherever it stands; a dot at a
    // component's end does not. The empty path counts as not visible.
    const Case kCases[] = {
        {"a/.git/b", false}, {"a/b.", true}, {"", false}, {".hidden", false}, {"a/b/", true}, {"a/.", false}, {"a./b", true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsPathNameVisible(c.path), c.visible) << c.path;

    // The conversions edit the text in place, so these must be writable arrays and not pointers to
    // literals.
    char path[] = "a\\b\\c/d";
    ConvertSeparatorsToOrlim(path);
    EXPECT_STREQ(path, "a/b/c/d");
    char unchanged[] = "a\\b";
    ConvertSeparatorsToPlatform(unchanged);
    EXPECT_STREQ(unchanged, "a\\b");
}

TEST(PathNameUtility, RemoveMountpoint)
{
    // A server path loses both server and share only if a slash follows the share:
    // "//server/share/dir" gives "/dir", but "//server/share" gives "/share". A drive prefix ends
    // at the first colon, so "a:b:c" gives "b:c" and "C:dir" becomes relative. Backslashes come
    // back as forward slashes.
    const Pair kCases[] = {
        {"//?/C:/dir/f", "/dir/f"}, {"//?/UNC/srv/share/dir", "/dir"}, {"\\\\?\\C:\\dir\\f", "/dir/f"},
        {"//?/C:", ""}, {"//?/", ""}, {"//?/UNC/srv", "srv"},
        {"//./COM1/x", "/x"}, {"//./COM1", "COM1"},
        {"//server/share/dir", "/dir"}, {"//server/share", "/share"}, {"//server", "server"}, {"//", ""},
        {"C:/dir", "/dir"}, {"C:dir", "dir"}, {"/plain/path", "/plain/path"}, {"", ""}, {"a:b:c", "b:c"},
    };
    for (const Pair& c : kCases)
        EXPECT_EQ(RemoveMountpoint(c.in), c.out) << c.in;
}

TEST(PathNameUtility, FlattenRelativePath)
{
    // With true the result is relative and surplus ".." parts vanish. In the first row the drive
    // goes, the first ".." cancels x, the second has nothing left to cancel and is dropped, and
    // "etc/y" remains. A trailing slash survives only after a remaining component.
    const Pair kRelative[] = {
        {"C:\\x\\..\\..\\etc/./y", "etc/y"}, {"/a/b/", "a/b/"}, {"a/..", ""}, {"../../a", "a"},
        {"a/../../etc", "etc"}, {"a//b", "a/b"}, {"./", ""}, {"", ""}, {"..", ""}, {"/", ""},
        {"a/b/../c/./d/", "a/c/d/"}, {"//server/share/../../x", "x"}, {"x/\\..\\..\\y", "y"},
    };
    for (const Pair& c : kRelative)
        EXPECT_EQ(FlattenRelativePathAndRemoveMountpoint(c.in, true), c.out) << c.in;

    // With false a leading slash and surplus ".." parts are kept: in "a/../../b" the first ".."
    // cancels a and the second stays, giving "../b". The result may therefore still climb.
    const Pair kAbsolute[] = {
        {"/../a", "/../a"}, {"/a/b/../c", "/a/c"}, {"../../a", "../../a"}, {"a/../../b", "../b"},
        {"C:/a/./b/", "/a/b/"},
    };
    for (const Pair& c : kAbsolute)
        EXPECT_EQ(FlattenRelativePathAndRemoveMountpoint(c.in, false), c.out) << c.in;
}

TEST(PathNameUtility, FlattenedNamesFromDownloadsStayInsideTheirRoot)
{
    // Every combination of a few hostile pieces: the result is never absolute and never climbs.
    const char* kPieces[] = {"..", ".", "a", "\\", "/", "//", "C:", "\\\\?\\", "b.."};
    const int count = int(sizeof(kPieces) / sizeof(kPieces[0]));
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            for (int k = 0; k < count; ++k)
                for (int l = 0; l < count; ++l)
                {
                    // Nine pieces in four places give 6561 paths. Neighbours join without a
                    // separator, so "C:" and ".." form "C:..", where a ".." appears only once the
                    // drive is removed.
                    std::string path = std::string(kPieces[i]) + kPieces[j] + "/" + kPieces[k] + kPieces[l];
                    std::string flat = FlattenRelativePathAndRemoveMountpoint(path, true);
                    ASSERT_TRUE(flat.empty() || flat[0] != '/') << path << " -> " << flat;
                    ASSERT_EQ(flat.find('\\'), std::string::npos) << path;
                    // The splitter skips empty components, so this loop checks just the named
                    // ones; the leading slash needs its own check above.
                    for (const std::string& component : FindSeparatedPathComponents(flat.data(), flat.size(), '/'))
                        ASSERT_TRUE(component != ".." && component != ".") << path << " -> " << flat;
                }
}

TEST(PathNameUtility, SkipPathPrefix)
{
    struct Case { const char* path; const char* prefix; bool atStartOnly; const char* rest; };
    // Slashes after a matched prefix are skipped as well. Without a match the path comes back from
    // its start, but still without leading slashes: "/da" gives "da". When the start-only flag is
    // false, the prefix may match further in, so "x/data//y" gives "y".
    const Case kCases[] = {
        {"/data//x", "/data", true, "x"}, {"x/data/y", "/data", true, "x/data/y"}, {"x/data//y", "/data", false, "y"},
        {"x/other", "/data", false, "x/other"}, {"/da", "/data", true, "da"}, {"//x", "", true, "x"},
        {"/data", "/data", true, ""},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(SkipPathPrefix(c.path, c.prefix, strlen(c.prefix), c.atStartOnly), c.rest) << c.path;
}

TEST(PathNameUtility, StartsWithPath)
{
    struct Case { const char* path; const char* directory; bool expected; };
    // Case is ignored, and a match must end at a component boundary: "Assets/Foobar" is not in
    // "Assets/Foo", but it is in "Assets/", which brings its own separator. An empty directory
    // contains any path.
    const Case kCases[] = {
        {"assets/foo/bar", "Assets/Foo", true}, {"Assets/Foobar", "Assets/Foo", false}, {"Assets/Foo", "assets/foo", true},
        {"Assets", "Assets/Foo", false}, {"anything", "", true}, {"Assets/Foobar", "Assets/", true}, {"Assets/Fo", "Assets/Foo", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(StartsWithPath(c.path, c.directory), c.expected) << c.path << " in " << c.directory;
}

TEST(PathNameUtility, EncodeAndDecodePath)
{
    // Percent escapes are decoded before the mapping, so "%2F" becomes a slash and then "-". An
    // incomplete "%2" keeps its percent sign, written as _25, followed by the 2. Literal "-" and
    // "_" are escaped because the output gives them a meaning, and text from "?" on is dropped.
    const Pair kEncode[] = {
        {"Some Dir/My%20File?x=1", "some dir-my file"}, {"\xC3", "_c3"}, {"a//b", "a-b"}, {"%2F", "-"},
        {"%41b", "ab"}, {"%2", "_252"}, {"%", "_25"}, {"%zz", "_00"}, {"%7e", "_7e"}, {"a.b", "a_2eb"},
        {"x-y_z", "x_2dy_5fz"}, {"?", ""}, {"", ""},
    };
    for (const Pair& c : kEncode)
        EXPECT_EQ(EncodePath(c.in), c.out) << c.in;

    // Decoding does not fully reverse encoding: "-" stays as it is and lost case is not restored.
    // An underscore takes up to two characters with it, so "_4g" yields the single byte 4, and one
    // with no hex digit after it yields a space.
    const Pair kDecode[] = {
        {"a_2fb", "a/b"}, {"a_zz", "a "}, {"some dir-my file", "some dir-my file"}, {"a_2", "a\x02"}, {"_", " "},
        {"_4g", "\x04"}, {"x_41_42y", "xABy"},
    };
    for (const Pair& c : kDecode)
        EXPECT_EQ(DecodePath(c.in), c.out) << c.in;
}
