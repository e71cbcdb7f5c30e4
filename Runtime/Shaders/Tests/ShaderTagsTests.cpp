#include <gtest/gtest.h>
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

TEST(ShaderTags, TextsAreMatchedWithoutCaseAndFixedIdsComeFirst)
{
    shadertag::Initialize();
    struct Case { const char* text; int id; };
    const Case kCases[] = {{"LightMode", 0}, {"lightmode", 0}, {"LIGHTMODE", 0}, {"True", 6}, {"TRUE", 6},
                           {"Queue", 7}, {"ShadowSupport", 11}, {"RenderType", 12}, {"Opaque", 13}, {"rendertype", 12}};
    for (const Case& c : kCases)
        EXPECT_EQ(shadertag::GetShaderTagID(c.text), c.id) << c.text;
    EXPECT_STREQ(shadertag::GetShaderTagName(0), "LIGHTMODE");
    EXPECT_STREQ(shadertag::GetShaderTagName(12), "RenderType");
    EXPECT_STREQ(shadertag::GetShaderTagName(999), "<unknown tag>");
    shadertag::Initialize();
}
