/*
 * Tests loading, symbol lookup and unloading of shared libraries against the real dynamic linker.
 * The tests share the process's set of open libraries, so those that load kUnusedLibrary close it
 * again, and IsOpen asks the linker itself whether a library is resident.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "Runtime/Modules/DynamicLibrary.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // Libraries of the C library's own package: always installed, and the first is
    // loaded by nothing else in this program, so whether it is open shows.
    const char* const kUnusedLibrary = "libBrokenLocale.so.1";
    const char* const kMathLibrary = "libm.so.6";

    // RTLD_NOLOAD gives a handle only when the library is already resident, yet it still adds a
    // reference. Without the dlclose the probe itself would keep the library open.
    bool IsOpen(const char* path)
    {
        void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    }
}

TEST(DynamicLibrary, ExtensionIsAppendedToAnyPath)
{
    struct Case { const char* path; const char* expected; };
    // The extension is added whatever the path ends in, so libAudio.so becomes libAudio.so.so and
    // an empty path becomes the bare extension.
    const Case kCases[] = {
        {"Plugins/libAudio", "Plugins/libAudio.so"}, {"libAudio.so", "libAudio.so.so"}, {"", ".so"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetPathWithPlatformSpecificDllExtension(c.path), c.expected) << c.path;
}

TEST(DynamicLibrary, LoadingTwiceOpensOnce)
{
    // Were the library already open for another reason, the close checked further down would not
    // show.
    ASSERT_FALSE(IsOpen(kUnusedLibrary));
    void* first = LoadDynamicLibrary(kUnusedLibrary);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadDynamicLibrary(kUnusedLibrary), first);
    EXPECT_NE(LookupSymbol(first, "__ctype_get_mb_cur_max"), nullptr);

    // One close releases it: it was opened only once.
    UnloadDynamicLibrary(std::string(kUnusedLibrary));
    EXPECT_FALSE(IsOpen(kUnusedLibrary));
    UnloadDynamicLibrary(std::string(kUnusedLibrary));
}

TEST(DynamicLibrary, UnloadByHandleClosesAndForgets)
{
    void* handle = LoadDynamicLibrary(kUnusedLibrary);
    ASSERT_NE(handle, nullptr);
    // The address of a local is a handle the loader never gave out; unloading it must leave the
    // open library alone.
    int unknown = 0;
    UnloadDynamicLibrary(static_cast<void*>(&unknown));
    EXPECT_TRUE(IsOpen(kUnusedLibrary));

    UnloadDynamicLibrary(handle);
    EXPECT_FALSE(IsOpen(kUnusedLibrary));

    // Forgotten: the next load opens it anew.
    void* again = LoadDynamicLibrary(kUnusedLibrary);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(IsOpen(kUnusedLibrary));
    UnloadDynamicLibrary(again);
}

TEST(DynamicLibrary, MissingLibraryGivesNull)
{
    EXPECT_EQ(LoadDynamicLibrary("libOrlimNoSuchPlugin.so"), nullptr);
    EXPECT_EQ(LoadDynamicLibrary("libOrlimNoSuchPlugin.so"), nullptr);
    EXPECT_EQ(LoadAndLookupSymbol("libOrlimNoSuchPlugin.so", "cos"), nullptr);
    // The pointer holds its own address, so a write by the failed lookup would show.
    void* untouched = &untouched;
    EXPECT_FALSE(LoadAndLookupSymbols("libOrlimNoSuchPlugin.so", "cos", &untouched, nullptr));
    EXPECT_EQ(untouched, &untouched);
}

TEST(DynamicLibrary, SymbolLookup)
{
    EXPECT_EQ(LoadAndLookupSymbol(kMathLibrary, "cos"), dlsym(RTLD_DEFAULT, "cos"));
    ExpectLogged missing(LogType_Error, "Could not load symbol orlim_no_such_symbol");
    EXPECT_EQ(LoadAndLookupSymbol(kMathLibrary, "orlim_no_such_symbol"), nullptr);
}

TEST(DynamicLibrary, LookupOfManyStopsAtTheFirstMissing)
{
    void* sentinel = &sentinel;
    void* first = sentinel;
    void* second = sentinel;
    void* third = sentinel;
    ExpectLogged missing(LogType_Error, "Could not load symbol orlim_no_such_symbol");
    // Name and destination pairs end with a null name. The failing pair's destination is cleared,
    // the pair before it stays filled and the one after it is not touched.
    EXPECT_FALSE(LoadAndLookupSymbols(kMathLibrary, "cos", &first, "orlim_no_such_symbol", &second, "sin", &third, nullptr));
    EXPECT_EQ(first, dlsym(RTLD_DEFAULT, "cos"));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, sentinel);

    EXPECT_TRUE(LoadAndLookupSymbols(kMathLibrary, "cos", &first, "sin", &third, nullptr));
    EXPECT_EQ(third, dlsym(RTLD_DEFAULT, "sin"));
}
