// The renderer, line, trail, skinned renderer and static batching calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The count has to match the length of the arguments array, because the callee can't learn it from
// the pointer. The defaults serve cases without parameters. The result is the raw managed object,
// so the helpers below decide how to unpack it and what a null means.
MonoObject* RendererCall(const char* name, void** arguments = nullptr, int count = 0)
{
    return InvokeScriptCase("RendererBindingCases", name, arguments, count);
}

// A null result turns into the text "<null>", so the comparison in the test fails with a readable
// value instead of converting a string that isn't there.
std::string RendererCase(const char* name, void** arguments = nullptr, int count = 0)
{
    MonoObject* result = RendererCall(name, arguments, count);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// Mono takes a value type by address and hands an int back boxed, hence the unbox. A null result
// gives -999, which no expected column in the tables below holds, so it can't pass for a real
// answer.
int IntCase(const char* name, int value)
{
    void* arguments[] = {&value};
    MonoObject* result = RendererCall(name, arguments, 1);
    return result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -999;
}

// The cast is unchecked: T must be the native type that really stands behind the wrapper. A
// wrapper whose object is gone gives null, which callers test with ASSERT_NE before use.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    return static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}
}

TEST(RendererBindings, SortingOrderKeepsItsLowSixteenBits)
{
    struct Case { int value; int expected; };
    // The value wraps into a signed 16-bit number: 40000 - 65536 = -25536, -40000 + 65536 = 25536,
    // and 65536 leaves 0. The two limits, 32767 and -32768, come back unchanged.
    const Case kCases[] = {{40000, -25536}, {-40000, 25536}, {32767, 32767}, {-32768, -32768}, {65536, 0}, {7, 7}};
    for (const Case& c : kCases)
        EXPECT_EQ(IntCase("SortingOrderReadsBack", c.value), c.expected) << c.value;
}

TEST(RendererBindings, ALightmapIndexPastTheLastIsRefusedWithTheMessage)
{
    // Two rows below provoke the error, 70000 and -2, so this count has to follow the table when a
    // row is added.
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than", 2);
    struct Case { int value; int expected; bool logs; };
    // 65535 and -1 both read back as -1 without a message, so 65534 is the greatest index that is
    // kept. -2 is refused with the same message as 70000 and also reads back as -1.
    const Case kCases[] = {{70000, -1, true}, {65535, -1, false}, {65534, 65534, false}, {-1, -1, false}, {-2, -1, true}, {3, 3, false}};
    for (const Case& c : kCases)
    {
        // A new capture for each row keeps the message of 70000 from being found again in the
        // check of 65535.
        BindingLogCapture log;
        EXPECT_EQ(IntCase("LightmapIndexReadsBack", c.value), c.expected) << c.value;
        EXPECT_EQ(log.Find("Lightmap index must be less than 65535") != nullptr, c.logs) << c.value;
    }
}

TEST(RendererBindings, MaterialSlotsGrowOnDemandAndANullArrayRaisesFirst)
{
    Orlim::Material* material =
        static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    material->Reset();
    void* arguments[] = {Scripting::ScriptingWrapperFor(material)};
    EXPECT_EQ(RendererCase("MaterialSlots", arguments, 1),
              "True 0 1 True 3 True True NullReferenceException:material array is null 3 "
              "NullReferenceException:material array is null NullReferenceException:");
    // The material hangs on no game object, so nothing else in the test frees it. It has to
    // outlive the managed case, which gets its wrapper.
    DestroySingleObject(material);
}

TEST(RendererBindings, CastShadowsIsAViewOfTheCastingMode)
{
    EXPECT_EQ(RendererCase("ShadowViews"), "True On Off False True False True True");
}

TEST(RendererBindings, ADestroyedRendererRaisesTheEmptyNullReference)
{
    EXPECT_EQ(RendererCase("DeadRendererRaises"), "NullReferenceException: NullReferenceException:");
}

TEST(RendererBindings, AProbeListLongerThanNeededKeepsItsArray)
{
    EXPECT_EQ(RendererCase("ProbeListKeepsItsArray"), "0 8");
}

TEST(RendererBindings, TrailAndSkinnedSettingsReadBackAndABadBlendShapeIndexLogs)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Array index (5) is out of bounds (size=0)", 1);
    EXPECT_EQ(RendererCase("TrailAndSkinnedSettings"), "3 0.25 4 True 2 True True 0 True 0 NullReferenceException:");
    EXPECT_NE(log.Find("Array index (5) is out of bounds (size=0)"), nullptr);
}

TEST(RendererBindings, LinePositionsColoursAndANegativeCount)
{
    // The index error is expected in all three rows, once for each, while the negative count is
    // refused in the first row alone.
    ExpectLogged provoked1(LogType_Error, "LineRenderer.SetPosition index out of bounds!", 3);
    ExpectLogged provoked2(LogType_Error, "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", 1);
    struct Case { int count; int positions; bool visible; bool logs; };
    // A count of -3 leaves no positions and logs. One position is stored but draws nothing, so the
    // line isn't visible; with six it is.
    const Case kCases[] = {{-3, 0, false, true}, {1, 1, false, false}, {6, 6, true, false}};
    for (const Case& c : kCases)
    {
        BindingLogCapture log;
        int count = c.count;
        void* arguments[] = {&count};
        MonoObject* wrapper = RendererCall("NewLine", arguments, 1);
        LineRenderer* line = NativeOf<LineRenderer>(wrapper);
        ASSERT_NE(line, nullptr) << c.count;
        EXPECT_EQ(line->GetVertexCount(), c.positions) << c.count;
        EXPECT_EQ(line->GetVisible(), c.visible) << c.count;
        EXPECT_EQ(log.Find("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!") != nullptr, c.logs) << c.count;
        EXPECT_NE(log.Find("LineRenderer.SetPosition index out of bounds!"), nullptr);
        // Position 1 exists from two positions on, so the rows with none or one must not read it.
        if (c.positions > 1)
        {
            EXPECT_EQ(line->GetPosition(1), Vector3f(1, 2, 3));
        }
        const LineParameters& parameters = line->GetParameters();
        EXPECT_EQ(parameters.startWidth, 0.5f);
        EXPECT_EQ(parameters.endWidth, 2.0f);
        EXPECT_EQ(parameters.color1, ColorRGBA32(255, 128, 0, 64));
        EXPECT_EQ(parameters.color2, ColorRGBA32(0, 255, 51, 255));
        // Destroying the game object takes the line renderer with it, so the native pointer and
        // the parameters reference are dead from here on.
        DestroyObjectHighLevel(&line->GetGameObject(), true);
    }
}

TEST(StaticBatchingBindings, EachInstanceBecomesASubMeshShiftedByItsVertexOffset)
{
    struct Case { int secondOffset; uint32_t secondFirstIndex; };
    // Both rows give six vertices, three for each triangle. The offset moves the indices alone:
    // with 3 the second triangle starts at vertex 3, with 0 it points back at the first triangle's
    // vertices.
    const Case kCases[] = {{3, 3}, {0, 0}};
    for (const Case& c : kCases)
    {
        int offset = c.secondOffset;
        void* arguments[] = {&offset};
        Mesh* mesh = NativeOf<Mesh>(RendererCall("CombineTwoTriangles", arguments, 1));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetName(), std::string("Batch"));
        EXPECT_EQ(mesh->GetVertexCount(), 6u);
        ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
        // Sub-mesh 1 is the second instance. The native read works although the mesh is closed to
        // scripts, as the check further down shows.
        TriangleList second(kMemTempAlloc);
        mesh->GetTriangles(second, 1);
        ASSERT_EQ(second.size(), 3u);
        EXPECT_EQ(second[0], c.secondFirstIndex) << c.secondOffset;
        EXPECT_FALSE(mesh->CanAccessFromScript());
        DestroySingleObject(mesh);
    }
}

TEST(StaticBatchingBindings, CombiningIndicesIntoANullOrDestroyedMeshRaises)
{
    EXPECT_EQ(RendererCase("CombineIndicesRefusesAMissingMesh"), "NullReferenceException: NullReferenceException:");
}
