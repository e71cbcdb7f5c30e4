/*
 * Checks how shader messages are collected and then written to the log. Records are added out of
 * order and read back from a sorted set without repeats, in which errors come before warnings
 * whatever their lines. Logging then walks the same records and turns each into one entry that
 * carries the shader's name and the instance ID.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ShaderErrors, ErrorsSortBeforeWarningsThenByLineAndEqualOnesAreKeptOnce)
{
    ShaderErrors errors;
    errors.AddShaderError("late warning", 9, true);
    errors.AddShaderError("same line warning", 3, true);
    errors.AddShaderError("b", 3, false);
    errors.AddShaderError("a", 3, false);
    errors.AddShaderError("first", 1, false);
    errors.AddShaderError("a", 3, false);
    // The fourth argument marks a program error. It sorts among the other errors by its line, but
    // it outlives ClearNonProgramErrors.
    errors.AddShaderError("program", 2, false, true);
    std::vector<std::string> order;
    for (const ShaderErrors::ShaderError& e : errors.GetErrors())
        order.push_back(e.message);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "program", "a", "b", "same line warning", "late warning"}));
    EXPECT_TRUE(errors.HasErrors());

    errors.ClearNonProgramErrors();
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "program");

    ShaderErrors warnings;
    warnings.AddShaderError("only a warning", 1, true);
    EXPECT_FALSE(warnings.HasErrors());
}

TEST(ShaderErrors, LogErrorsWritesOneEntryPerRecordWithItsPlace)
{
    ShaderErrors errors;
    errors.AddShaderError("Parse error: syntax error", 12, false);
    // A line of -1 means no known place, so the logged text ends without an "at line" part.
    errors.AddShaderError("no line here", -1, true);
    TestLogCapture log;
    ExpectLogged parseError(LogType_Error, "Shader error in 'Test/Shader': Parse error: syntax error at line 12", 1);
    errors.LogErrors("Test/Shader", "", nullptr, 42);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Shader error in 'Test/Shader': Parse error: syntax error at line 12");
    EXPECT_EQ(log.Entries()[0].mode, 0x40044);
    EXPECT_EQ(log.Entries()[0].instanceID, 42);
    EXPECT_EQ(log.Entries()[1].message, "Shader warning in 'Test/Shader': no line here");
    EXPECT_EQ(log.Entries()[1].mode, 0x40084);
}
