/*
 * Checks the table that gives each shader tag text an id: predefined texts have fixed ids, new
 * ones are numbered after them, and case does not matter. Initialize runs before and after each
 * test because the table is shared and the second test expects its new ids to start right after
 * the predefined ones.
 */
#include <gtest/gtest.h>
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(ShaderTags, TextsAreMatchedWithoutCaseAndFixedIdsComeFirst)
{
    shadertag::Initialize();
    struct Case { const char* text; int id; };
    const Case kCases[] = {{"LightMode", 0}, {"lightmode", 0}, {"LIGHTMODE", 0}, {"True", 6}, {"TRUE", 6},
                           {"Queue", 7}, {"ShadowSupport", 11}, {"RenderType", 12}, {"Opaque", 13}, {"rendertype", 12}};
    for (const Case& c : kCases)
        EXPECT_EQ(shadertag::GetShaderTagID(c.text), c.id) << c.text;
    // The name returned is the stored spelling, not the one asked for.
    EXPECT_STREQ(shadertag::GetShaderTagName(0), "LIGHTMODE");
    EXPECT_STREQ(shadertag::GetShaderTagName(12), "RenderType");
    EXPECT_STREQ(shadertag::GetShaderTagName(999), "<unknown tag>");
    shadertag::Initialize();
}

// Materials are read on the loading thread while the main thread parses shaders: both name
// tags at once, and every text keeps one id, handed out once.
TEST(ShaderTags, TextsNamedOnSeveralThreadsAtOnceGetOneIdEach)
{
    shadertag::Initialize();
    const int kThreads = 4;
    const int kTexts = 400;
    std::vector<std::vector<int>> ids(kThreads, std::vector<int>(kTexts, -1));
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            // Holds the threads back until all four are running, so that their lookups overlap.
            while (started.load() < kThreads)
                std::this_thread::yield();
            // Each thread walks the texts from its own end, in its own case.
            for (int i = 0; i < kTexts; ++i)
            {
                // Threads 0 and 2 count up, 1 and 3 count down: at i = 0, thread 1 asks for text
                // 399.
                const int text = t % 2 == 0 ? i : kTexts - 1 - i;
                const std::string name = (t < 2 ? "Tag" : "TAG") + std::to_string(text);
                ids[t][text] = shadertag::GetShaderTagID(name.c_str());
                EXPECT_STRNE(shadertag::GetShaderTagName(ids[t][text]), "<unknown tag>");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> distinct;
    for (int i = 0; i < kTexts; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(ids[0][i], ids[t][i]) << "text " << i << ", thread " << t;
        distinct.insert(ids[0][i]);
        // The stored case depends on which thread came first, so case is ignored here.
        EXPECT_STRCASEEQ(shadertag::GetShaderTagName(ids[0][i]), ("tag" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(distinct.size(), size_t(kTexts));
    // With 400 distinct ids, these two bounds prove that the range has no gap: no id was lost to a
    // race.
    EXPECT_EQ(*distinct.begin(), int(shadertag::kPredefinedTagCount));
    EXPECT_EQ(*distinct.rbegin(), int(shadertag::kPredefinedTagCount) + kTexts - 1);
    shadertag::Initialize();
}
