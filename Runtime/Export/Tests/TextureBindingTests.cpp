// The texture, command buffer, LOD group and projector calls as scripts make them: the
// readable and mip checks, refused creations, what the command buffer calls record, and
// the level checks of LOD groups.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Camera/Flare.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTargetScripting.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "generated/common/modules/TextureBindings.h"

namespace
{
// Text form of a case's result. Cases that return an object, such as NewRenderTexture, go through
// InvokeScriptCase directly.
std::string CaseText(const char* name, void** arguments = nullptr, int count = 0)
{
    MonoObject* result = InvokeScriptCase("TextureBindingCases", name, arguments, count);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// Puts a recording graphics device in place for the length of each test, so the calls run without
// a real one.
class TextureBindings : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    // The global device pointer is cleared while m_Device still exists; otherwise it would point
    // into a destroyed fixture.
    void TearDown() override { SetGfxDevice(nullptr); }
    GfxDeviceRecording m_Device;
};

// A command buffer made by the script, and the engine buffer behind it.
struct ScriptCommandBuffer
{
    // Constructing the struct runs the script, so a ScriptCommandBuffer declared inside a loop is
    // a new, empty buffer on every pass.
    MonoObject* holder = InvokeScriptCase("TextureBindingCases", "NewCommandBuffer", nullptr, 0);
    // Reads the native pointer out of the script object's field at each call, so it follows what
    // the script has done to the buffer since.
    RenderingCommandBuffer* Native() const { return ScriptingObjectWithIntPtrField<RenderingCommandBuffer>{holder}.GetPtr(); }
    // Copies by length because the commands are binary and may hold zero bytes. The buffer must
    // not have been released, as the pointer is used unchecked.
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(Native()->GetData()), Native()->GetSizeInBytes()); }
};

// Makes the expected bytes by recording the same command natively, to be compared byte for byte
// with the script's buffer. It takes a plain function pointer, so the lambdas cannot capture and
// the tests pass their values through static variables.
std::string Recorded(void (*record)(RenderingCommandBuffer&))
{
    RenderingCommandBuffer* buffer = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    record(*buffer);
    // The bytes are copied out before Release, after which the buffer's data may no longer be
    // read.
    const std::string bytes(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSizeInBytes());
    buffer->Release();
    return bytes;
}
}

TEST_F(TextureBindings, RefusedCreationsLogTheEngineMessageThenRaise)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Texture has out of range width / height", 1);
    ExpectLogged provoked2(LogType_Error, "Texture has non-power of two size", 1);
    ExpectLogged provoked3(LogType_Error, "Texture3D has out of range width / height / depth", 1);
    // Three creations fail, each first logging its own reason and then raising the same general
    // exception. The log is what tells them apart.
    EXPECT_EQ(CaseText("RefusedCreations"),
              "OrlimException:Failed to create texture because of invalid parameters.|"
              "OrlimException:Failed to create texture because of invalid parameters.|"
              "OrlimException:Failed to create texture because of invalid parameters.|True");
    EXPECT_NE(log.Find("Texture has out of range width / height"), nullptr);
    EXPECT_NE(log.Find("Texture has non-power of two size"), nullptr);
    EXPECT_NE(log.Find("Texture3D has out of range width / height / depth"), nullptr);
}

TEST_F(TextureBindings, AnUnreadableTextureRaisesOnEveryReadableOnlyCall)
{
    // Nine calls raise. The first is written with its whole message, which names the texture, and
    // the other eight by type.
    EXPECT_EQ(CaseText("Unreadable"),
              "OrlimException:Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
              "readable in the Texture Import Settings.|OrlimException|OrlimException|OrlimException|OrlimException|OrlimException|"
              "OrlimException|OrlimException|OrlimException|0");
}

TEST_F(TextureBindings, Color32WritesCheckTheMipAndTheAreaAndReadNothingPastTheArray)
{
    BindingLogCapture log;
    // The range 0 to 1 in the messages means the texture has two mip levels.
    ExpectLogged provoked1(LogType_Error, "SetPixels32 failed: invalid miplevel, must be between 0 and 1", 1);
    ExpectLogged provoked2(LogType_Error, "SetPixels32 failed: array of size 3 cannot contain 2x2 area", 1);
    // The negative block needs its own case because its area looks ordinary: -2 * -2 is 4, the
    // same as 2 * 2, and more than the three colours given.
    ExpectLogged provoked3(LogType_Error, "SetPixels32 failed: array of size 3 cannot contain -2x-2 area", 1);
    ExpectLogged provoked4(LogType_Error, "GetPixels32 failed: invalid miplevel, must be between 0 and 1", 1);
    // A 2 x 2 block needs four colours: three are refused, and so is a negative block.
    EXPECT_EQ(CaseText("Pixels32Checks"), "1 True 16 16");
    EXPECT_NE(log.Find("SetPixels32 failed: invalid miplevel, must be between 0 and 1"), nullptr);
    EXPECT_NE(log.Find("GetPixels32 failed: invalid miplevel, must be between 0 and 1"), nullptr);
    EXPECT_NE(log.Find("SetPixels32 failed: array of size 3 cannot contain 2x2 area"), nullptr);
    EXPECT_NE(log.Find("SetPixels32 failed: array of size 3 cannot contain -2x-2 area"), nullptr);
}

TEST_F(TextureBindings, JpgQualityIsClampedToZeroToAHundred)
{
    EXPECT_EQ(CaseText("JpgQualityClamps"), "True True False");
}

TEST_F(TextureBindings, BlocksPastTheEdgeComeBackClearAndTexelSizesBackByValue)
{
    // A block of 8 starting at 60 would end at 68, past the 64 pixels there are. It is logged and
    // not raised, so the script goes on.
    ExpectLogged pastTheEdge(LogType_Error, "Texture rectangle is out of bounds (60 + 8 > 64)");
    ExpectLogged emptyBlock(LogType_Error, "Width and height must be positive");
    EXPECT_EQ(CaseText("BlocksAndTexels"), "16 0 0 1 6 1 1 64x32");
}

TEST_F(TextureBindings, RenderTextureDepthBitsPowerOfTwoAndDimension)
{
    // The numbers 24, 16 and 0 are the depth bits as read back.
    EXPECT_EQ(CaseText("RenderTextureSettings"), "True False 24 16 0 True False False True quiet 0 0");
}

TEST_F(TextureBindings, ARenderTextureMadeByAScriptCarriesTheScriptCreatedFlag)
{
    // The wrapper is fetched as an object so that the native texture can be looked at before the
    // script destroys it.
    MonoObject* wrapper = InvokeScriptCase("TextureBindingCases", "NewRenderTexture", nullptr, 0);
    RenderTexture* texture = wrapper != nullptr ? static_cast<RenderTexture*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->GetDiscardableSurfaces()) << "the flag that marks its surfaces when they are created";
    void* arguments[1] = {wrapper};
    // The script made the texture, so the script also destroys it; there is no result to check.
    InvokeScriptCase("TextureBindingCases", "DestroyRenderTexture", arguments, 1);
}

TEST_F(TextureBindings, ADestroyedRenderTextureGivesAnEmptyBufferWithoutRaising)
{
    // A bare script object of the right type with no native texture behind it stands in for a
    // destroyed one.
    MonoObject* wrapper = scripting_object_new(Scripting::ClassIDToScriptingType(RenderTexture::GetClassIDStatic()));
    // Filled with values that are not empty on purpose: zeros afterwards prove that the call wrote
    // them, and did not merely leave the buffer alone.
    ScriptingRenderBuffer buffer{77, 1, reinterpret_cast<RenderSurfaceBase*>(&buffer)};
    // The binding function is called directly, not through a script, so the buffer can be prepared
    // beforehand.
    RenderTexture_CUSTOM_GetColorBuffer(ReadOnlyScriptingObjectOfType<RenderTexture>{wrapper}, buffer);
    EXPECT_EQ(buffer.instanceID, 0);
    EXPECT_EQ(buffer.surface, nullptr);
}

TEST_F(TextureBindings, ANewCommandBufferIsUnnamedAndEmptyAndDisposeLetsGo)
{
    // After Dispose the size reads 0 quietly, while a call that needs the native buffer raises
    // from GetRef.
    EXPECT_EQ(CaseText("CommandBufferLife"), "Unnamed command buffer|0 True Mine 0 NullReferenceException:GetRef");
}

TEST_F(TextureBindings, CountAndNullArgsChecksLogEvenOnAReleasedBuffer)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Invalid color buffer count for SetRenderTarget", 2);
    ExpectLogged provoked2(LogType_Error, "CommandBuffer.DrawProceduralIndirect with null buffer", 1);
    // The three quiet entries match the three logged errors, two for the count and one for the
    // null buffer: those checks come before the released buffer is noticed. The last call passes
    // its checks and so reaches the buffer and raises.
    EXPECT_EQ(CaseText("ReleasedBufferChecks"), "quiet quiet quiet NullReferenceException:GetRef");
    EXPECT_NE(log.Find("Invalid color buffer count for SetRenderTarget"), nullptr);
    EXPECT_NE(log.Find("CommandBuffer.DrawProceduralIndirect with null buffer"), nullptr);
}

TEST_F(TextureBindings, ClearRenderTargetRecordsColourAsOneAndDepthAsDepthAndStencil)
{
    struct Case { bool depth, color; unsigned flags; };
    // Colour adds 1 and depth adds 6, which is 2 for depth and 4 for stencil. Both give 7, depth
    // alone 6, and neither 0.
    const Case kCases[] = {{true, true, 7u}, {false, true, 1u}, {true, false, 6u}, {false, false, 0u}};
    // Static so that the lambda below can read it without a capture. It has to be set before
    // Recorded runs on each pass.
    static unsigned s_Flags;
    for (const Case& c : kCases)
    {
        ScriptCommandBuffer buffer;
        // The script reads its parameters through these addresses, so they use the scripting bool
        // type and not the native one.
        ScriptingBool depth = c.depth, color = c.color;
        void* arguments[] = {buffer.holder, &depth, &color};
        InvokeScriptCase("TextureBindingCases", "RecordClear", arguments, 3);
        s_Flags = c.flags;
        // The colour, the depth of 0.5 and the stencil of 0 repeat what RecordClear passes.
        // Changing them in one place alone breaks the comparison.
        EXPECT_EQ(buffer.Bytes(), Recorded([](RenderingCommandBuffer& b) { b.AddClearRenderTarget(s_Flags, ColorRGBAf(0.25f, 0.5f, 1, 1), 0.5f, 0); }))
            << c.depth << c.color;
    }
}

TEST_F(TextureBindings, TemporaryTexturesTakeTheDepthFormatOfTheirBitCount)
{
    struct Case { int bits; int format; };
    // The cases sit on both sides of the two borders: more than 16 bits gives 2, from 1 to 16
    // gives 1, and zero or less gives 0. So 17 already takes the deeper format and -8 is treated
    // as none.
    const Case kCases[] = {{24, 2}, {17, 2}, {16, 1}, {1, 1}, {0, 0}, {-8, 0}};
    static int s_Format;
    for (const Case& c : kCases)
    {
        ScriptCommandBuffer buffer;
        int bits = c.bits;
        void* arguments[] = {buffer.holder, &bits};
        InvokeScriptCase("TextureBindingCases", "RecordTemporary", arguments, 2);
        s_Format = c.format;
        EXPECT_EQ(buffer.Bytes(), Recorded([](RenderingCommandBuffer& b) {
                      // Apart from the format, these arguments are fixed and must equal those in
                      // RecordTemporary.
                      b.AddGetTempRT(Techne::FastPropertyName(5), 32, 16, RenderTextureFormat(0), DepthBufferFormat(s_Format), TextureFilterMode(1), 1, 2);
                  }))
            << c.bits;
    }
}

TEST_F(TextureBindings, MultipleTargetsRecordTheArraysIdentifiersOverEmptyOnes)
{
    ScriptCommandBuffer buffer;
    RenderTexture* textures[2];
    // Iterates by reference to the pointer, so the assignment fills the array itself.
    for (RenderTexture*& texture : textures)
    {
        texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The textures get no size and no surfaces, since the recorded command needs nothing from
        // them but their instance IDs.
        texture->Reset();
    }
    void* arguments[] = {buffer.holder, Scripting::ScriptingWrapperFor(textures[0]), Scripting::ScriptingWrapperFor(textures[1])};
    InvokeScriptCase("TextureBindingCases", "RecordTargets", arguments, 3);
    static int s_IDs[2];
    // IDs are handed out at run time, so they are copied into statics that the lambda can reach.
    s_IDs[0] = textures[0]->GetInstanceID();
    s_IDs[1] = textures[1]->GetInstanceID();
    EXPECT_EQ(buffer.Bytes(), Recorded([](RenderingCommandBuffer& recorded) {
                  // The two colour entries differ in their third field, which carries the
                  // texture's ID. The depth target names no texture, so its ID is 0.
                  RenderTextureParam colors[2] = {{15, -1, s_IDs[0]}, {15, -1, s_IDs[1]}};
                  recorded.AddSetRenderTarget(2, colors, RenderTextureParam{3, -1, 0});
              }));
    // The textures are destroyed after the comparison, as the buffer refers to them by ID.
    for (RenderTexture* texture : textures)
        DestroySingleObject(texture);
}

TEST_F(TextureBindings, LODLevelsAreClampedCheckedInOrderAndCutAtEight)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher d", 2);
    // Sizes must fall strictly from one level to the next, so a level equal to the one before is
    // refused. The list with 1 and 0.5 obeys this and is printed the same twice, and the first
    // number, 8, is the cut-off count.
    EXPECT_EQ(CaseText("LODLevels"), "8 True True 2:1/1/0,0.5/1/0, 2:1/1/0,0.5/1/0, quiet NullReferenceException 0 "
                                     "ArgumentException:Duration must be positive. 0.25");
    // The clamping message and the forced level message have no ExpectLogged above, so these
    // searches are their check.
    EXPECT_NE(log.Find("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"), nullptr);
    EXPECT_NE(log.Find("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level."), nullptr);
    EXPECT_NE(log.Find("SetLODs: Attempting to force a LOD outside the number available LODs"), nullptr);
}

TEST_F(TextureBindings, ProjectorLensFlareAndOcclusionSettingsAreStoredAsGiven)
{
    // The flare is made natively because the script needs an existing asset to assign. Its name
    // comes back in the text as Glow.
    Flare* flare = static_cast<Flare*>(Object::Produce(Flare::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    flare->Reset();
    flare->SetName("Glow");
    void* arguments[] = {Scripting::ScriptingWrapperFor(flare)};
    // The -2 and the -1 values come back unchanged, so the setters do not clamp negative numbers.
    EXPECT_EQ(CaseText("StoredSettings", arguments, 1), "-2 7 500 0 True -1 -1 True 3 0.5 0.25 Glow True 2 6 False");
    DestroySingleObject(flare);
}
