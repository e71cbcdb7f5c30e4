/*
 * Checks the depth limits of the matrix stack and which level each operation touches. A new stack
 * already has depth 1, so 15 pushes bring it to 16, and one more push, or a pop at depth 1, only
 * logs an error. A pushed matrix is stored at the level being left, so it becomes current only
 * after the matching pop.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    Matrix4x4f Translation(float x)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, 0, 0));
        return m;
    }
}

TEST(MatrixStack, FifteenPushesFitAndTheSixteenthIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Matrix stack full depth reached");
    MatrixStack stack;
    TestLogCapture log;
    for (int i = 0; i < 15; ++i)
        stack.Push();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(stack.GetDepth(), 16);
    stack.Push(Translation(1));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Matrix stack full depth reached"});
    EXPECT_EQ(stack.GetMatrix().GetPosition().x, 0.0f) << "a refused push leaves the stack alone";
}

TEST(MatrixStack, PoppingAResetStackIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Matrix stack empty");
    MatrixStack stack;
    TestLogCapture log;
    stack.Pop();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Matrix stack empty"});
    EXPECT_EQ(stack.GetDepth(), 1);
}

TEST(MatrixStack, PushOfAMatrixSavesItUnderTheNewSlotWhichKeepsWhatItHeldAndPopBringsItBack)
{
    MatrixStack stack;
    stack.Push();
    // Leaves 7 behind in the second slot, so that the later push can show the slot is not
    // overwritten.
    stack.SetMatrix(Translation(7));
    stack.Pop();
    stack.Push(Translation(2));
    EXPECT_EQ(stack.GetDepth(), 2);
    EXPECT_EQ(stack.GetMatrix().GetPosition().x, 7.0f) << "the new slot keeps the matrix it held";
    EXPECT_EQ(stack.GetMatrix4x4f(0).GetPosition().x, 2.0f) << "the pushed matrix is saved under it";
    // Only the top level changes, 7 + 3 = 10; the 2 below is untouched and returns with the pop.
    stack.MultMatrix(Translation(3));
    EXPECT_EQ(stack.GetMatrix().GetPosition().x, 10.0f);
    stack.Pop();
    EXPECT_EQ(stack.GetMatrix().GetPosition().x, 2.0f);
    stack.SetCurrentIdentity();
    EXPECT_EQ(stack.GetMatrix4x4f(0).GetPosition().x, 0.0f);
}
