// The graphics settings' stored shader lists.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Input/Tests/ManagerStreams.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
    // Reports a failed production but still returns the null. ASSERT_NE could not be used here,
    // because it needs a function without a return value.
    Object* Make(int classID)
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        EXPECT_NE(object, nullptr) << classID;
        return object;
    }
}

// Writes one settings object, reads the bytes into a second and writes that one again; equal bytes
// show that reading kept what the stored form holds.
TEST(GraphicsSettings, ShaderListsSurviveTheStoredFormAndAnswerMembership)
{
    GraphicsSettings& written = *static_cast<GraphicsSettings*>(Make(ClassID(GraphicsSettings)));
    GraphicsSettings& read = *static_cast<GraphicsSettings*>(Make(ClassID(GraphicsSettings)));
    Shader& kept = *static_cast<Shader*>(Make(ClassID(Shader)));
    Shader& other = *static_cast<Shader*>(Make(ClassID(Shader)));
    ShaderVariantCollection& warm = *static_cast<ShaderVariantCollection*>(Make(ClassID(ShaderVariantCollection)));
    written.SmartReset();
    EXPECT_EQ(written.GetDeferred().m_Mode, 1);
    EXPECT_EQ(written.GetLegacyDeferred().m_Mode, 1);
    // Each list holds one null entry, last in the first list and first in the second. The null
    // must keep its place: warm is expected at index 1 of two entries afterwards.
    written.SetAlwaysIncludedShaders({PPtr<Shader>(&kept), PPtr<Shader>()});
    written.SetPreloadedShaders({PPtr<ShaderVariantCollection>(), PPtr<ShaderVariantCollection>(&warm)});

    const Bytes bytes = WriteManager(written);
    ASSERT_TRUE(ReadManager(read, bytes));
    EXPECT_TRUE(read.IsAlwaysIncludedShader(PPtr<Shader>(&kept)));
    EXPECT_FALSE(read.IsAlwaysIncludedShader(PPtr<Shader>(&other)));
    ASSERT_EQ(read.GetPreloadedShaders().size(), 2u);
    EXPECT_EQ(read.GetPreloadedShaders()[1].GetInstanceID(), warm.GetInstanceID());
    EXPECT_EQ(read.GetDeferred().m_Mode, 1);
    const Bytes again = WriteManager(read);
    // The sizes are compared first, because this form of std::equal takes no end for the second
    // range and would read past it if bytes were shorter.
    EXPECT_TRUE(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin())) << "written back byte for byte";

    for (Object* object : std::vector<Object*>{&written, &read, &kept, &other, &warm})
        DestroySingleObject(object);
}
