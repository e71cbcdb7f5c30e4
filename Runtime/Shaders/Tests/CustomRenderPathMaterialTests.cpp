// The lighting material a custom render path shader gives the graphics settings.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    class CustomRenderPathMaterialTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // Materials go before the shaders they refer to. A reference that was never filled
            // converts to null and is skipped.
            for (PPtr<Orlim::Material>* material : {&m_Material, &m_Other})
                if (Orlim::Material* made = *material)
                    DestroySingleObject(made);
            for (Shader* shader : m_Shaders)
                DestroySingleObject(shader);
            Shader::HandleShadersWithErrors();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        // Builds a shader with the given number of empty passes. The name takes the count of
        // shaders made so far, Test/Path0 and then Test/Path1, so two shaders in one test never
        // share a name.
        Shader& MakeShader(int passes)
        {
            std::string source = "Shader \"Test/Path" + std::to_string(m_Shaders.size()) + "\" { SubShader {";
            for (int i = 0; i < passes; ++i)
                source += " Pass { }";
            source += " } }";
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Shaders.push_back(shader);
            shader->SetScript(source);
            return *shader;
        }

        GfxDeviceRecording m_Device;
        std::vector<Shader*> m_Shaders;
        PPtr<Orlim::Material> m_Material;
        PPtr<Orlim::Material> m_Other;
    };
}

TEST_F(CustomRenderPathMaterialTest, AShaderWithTooFewPassesIsNamedAndTheMaterialKept)
{
    ExpectLogged provoked1(LogType_Error, "This custom render path shader needs to have at least 2 passes.");
    BuiltinShaderSettings settings;
    settings.CreateMaterialIfNeeded(m_Material, 2);
    // The settings have no shader yet, so the call returns without a material and without the
    // error.
    EXPECT_EQ(m_Material.GetInstanceID(), 0) << "no shader: nothing happens";

    Shader& onePass = MakeShader(1);
    settings.m_Shader = &onePass;
    TestLogCapture log;
    // One pass where two are needed: the error carries the shader's instance ID, and the empty
    // reference stays empty.
    settings.CreateMaterialIfNeeded(m_Material, 2);
    EXPECT_EQ(m_Material.GetInstanceID(), 0);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "This custom render path shader needs to have at least 2 passes.");
    EXPECT_EQ(log.Entries()[0].instanceID, onePass.GetInstanceID());

    Shader& twoPasses = MakeShader(2);
    m_Other = Orlim::Material::CreateMaterial(twoPasses, 61);
    const int kept = m_Other.GetInstanceID();
    // The settings still point to the shader with one pass. The refusal must leave a material
    // already in place alone, with its own shader, instead of clearing or switching it.
    settings.CreateMaterialIfNeeded(m_Other, 2);
    EXPECT_EQ(m_Other.GetInstanceID(), kept);
    EXPECT_EQ(static_cast<Orlim::Material*>(m_Other)->GetShader(), &twoPasses) << "the path keeps its previous material";
}

TEST_F(CustomRenderPathMaterialTest, TheMaterialIsMadeOnceAndSwitchedToANewShader)
{
    BuiltinShaderSettings settings;
    // Exactly the 3 passes asked for below, so this also shows that the minimum itself is enough.
    Shader& first = MakeShader(3);
    settings.m_Shader = &first;
    settings.CreateMaterialIfNeeded(m_Material, 3);
    Orlim::Material* made = m_Material;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetShader(), &first);
    // The material made by the settings carries the same hide flags the other test passes to
    // CreateMaterial.
    EXPECT_EQ(made->GetHideFlags(), 61);

    settings.CreateMaterialIfNeeded(m_Material, 3);
    EXPECT_EQ(static_cast<Orlim::Material*>(m_Material), made) << "the same shader again makes no new material";

    Shader& second = MakeShader(4);
    settings.m_Shader = &second;
    settings.CreateMaterialIfNeeded(m_Material, 3);
    // The same object is given the new shader, so pointers to the material taken earlier stay good
    // after a switch.
    EXPECT_EQ(static_cast<Orlim::Material*>(m_Material), made);
    EXPECT_EQ(made->GetShader(), &second);
}
