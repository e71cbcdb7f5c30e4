// Graphics settings stored in a file beside a shader of three keyword variants and a
// collection listing them: warming the preloaded collections compiles the three GL
// programs on the legacy device before anything is drawn with them.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"

using namespace ShaderDrawing;

namespace
{
    // Counts the sub-programs in the vertex slot of the first pass of the first sub-shader that
    // already hold a GPU program. A pass with no vertex program gives 0, because the null test
    // stops the loop before its first turn.
    int CompiledVariants(Shader& shader)
    {
        const Techne::Program* program = shader.GetParsedShader()->m_SubShaders[0]->m_Passes[0]->m_State.m_Programs[kShaderVertex];
        int compiled = 0;
        for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
            compiled += program->GetSubProgram(i)->GetGpuProgram() != nullptr ? 1 : 0;
        return compiled;
    }
}
namespace
{
class ShaderWarmupDrawingOnEachDevice : public OnEachHeadlessDevice<ShaderAssetDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ShaderWarmupDrawingOnEachDevice);
}


TEST_P(ShaderWarmupDrawingOnEachDevice, PreloadedVariantsAreCompiledBeforeTheFirstFrame)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
    shader->SetScriptDontDirty(WithGLCorePrograms(KeywordVariantsShader("Test/Warmed", {"WARM_A", "WARM_B", "WARM_C"})));
    // The collection names the same three keywords as the shader, so each listed variant has a
    // sub-program to compile.
    ShaderVariantCollection* collection = CreateVariantCollection(*shader, 0, {"WARM_A", "WARM_B", "WARM_C"});
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(Object::Produce(ClassID(GraphicsSettings), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->Reset();
    settings->SetPreloadedShaders({PPtr<ShaderVariantCollection>(collection)});
    const std::string path = m_Folder + "/settings.asset";
    SerializedFileWriter writer(path);
    // The ids 1, 2 and 3 given here are the ones the test later looks up in the file: 3 for the
    // settings, 1 for the shader.
    writer.AddObject(*shader, 1);
    writer.AddObject(*collection, 2);
    writer.AddObject(*settings, 3);
    ASSERT_TRUE(writer.WriteToFile(path));
    // The originals go before anything is read, so whatever the test finds afterwards came from
    // the file and not from memory.
    for (Object* object : std::initializer_list<Object*>{settings, collection, shader})
        DestroySingleObject(object);

    // Only the settings are read by hand; the collection and the shader have to follow through the
    // references stored in the file.
    GraphicsSettings* loaded = dynamic_cast<GraphicsSettings*>(
        m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 3), kAwakeFromLoadQueueMode));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetPreloadedShaders().size(), 1u);
    loaded->WarmupPreloadedShaders();

    Shader* warmed = dynamic_cast<Shader*>(Object::IDToPointer(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1)));
    ASSERT_NE(warmed, nullptr) << "the warm-up loaded the shader from its file";
    m_Loaded.push_back(warmed);
    // Nothing has been drawn yet, so all three programs, one per keyword, come from the warm-up.
    EXPECT_EQ(CompiledVariants(*warmed), 3);
    ShaderVariantCollection* warmedCollection = loaded->GetPreloadedShaders()[0];
    ASSERT_NE(warmedCollection, nullptr);
    EXPECT_TRUE(warmedCollection->IsWarmedUp());
    DestroySingleObject(warmedCollection);
    DestroySingleObject(loaded);
}
