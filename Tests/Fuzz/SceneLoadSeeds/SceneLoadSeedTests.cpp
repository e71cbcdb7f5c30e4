// The scene-load seeds: one scene holds a script's stored GUIStyle fields, a single
// style and an array with a null element, and another script's curve and rect offset,
// written by the running managed runtime. The runtime starts once per process: one test.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "Fuzz/SceneLoadFuzzTarget.h"

namespace fs = std::filesystem;

namespace
{
    std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST(SceneLoadSeeds, TheStyleSeedHoldsBothStoredStylesAndThePlainSeedsNone)
{
    const fs::path folder = fs::temp_directory_path() / ("OrlimSceneLoadSeedTest-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(WriteSceneLoadSeeds(folder.string()));
    const std::string styled = ReadFile(folder / "seed-scene-styles");
    const std::string plain = ReadFile(folder / "seed-scene-typetrees");
    ASSERT_FALSE(styled.empty());
    ASSERT_FALSE(plain.empty());
    for (const char* name : { "seed-button", "seed-label" })
    {
        EXPECT_NE(styled.find(name), std::string::npos) << name;
        EXPECT_EQ(plain.find(name), std::string::npos) << name;
    }
    // The style members are described in the file's type tree, as a reader checks them,
    // and so are the curve script's curve and offset.
    for (const char* node : { "m_StretchHeight", "m_PreInfinity", "inSlope" })
        EXPECT_NE(styled.find(node), std::string::npos) << node;
    EXPECT_GT(styled.size(), plain.size());
    fs::remove_all(folder);
}
