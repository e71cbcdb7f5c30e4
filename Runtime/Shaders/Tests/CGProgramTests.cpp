#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/CGProgram.h"

TEST(CGProgram, IsATextAssetNamedAfterTheLastPathComponent)
{
    // The program's environment started the object model: starting it again would make
    // the classes' managers a second time over the first.
    CGProgram* program = static_cast<CGProgram*>(Object::Produce(109, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetClassID(), 109);
    EXPECT_TRUE(program->IsDerivedFrom(49));
    EXPECT_EQ(program->GetScriptClassName(), "");
    program->SetCGProgram("shaders/Foo.cg");
    EXPECT_EQ(program->GetScriptClassName(), "Foo.cg");
    EXPECT_EQ(program->GetCGProgram(), "shaders/Foo.cg");
    DestroySingleObject(program);
}
