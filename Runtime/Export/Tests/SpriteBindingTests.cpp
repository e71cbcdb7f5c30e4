// The sprite, sprite renderer and sprite data calls as scripts make them, over a texture
// made here and handed to the script.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    // The wrapper of the argument is the one parameter the script method gets. A null result
    // becomes "<null>", so a case that returns nothing fails as a text mismatch instead of reading
    // a null string.
    std::string SpriteCase(const char* name, Object* argument)
    {
        void* arguments[] = {Scripting::ScriptingWrapperFor(argument)};
        MonoObject* result = InvokeScriptCase("SpriteBindingCases", name, arguments, 1);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    // The texture is built in engine order: Produce, Reset, InitTexture, then AwakeFromLoad. The
    // caller owns it and ends its life with DestroySingleObject.
    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return texture;
    }
}

TEST(SpriteBindings, ARectangleEndingAtTheTexturesEdgeMakesASpriteAndOnePixelFurtherRaises)
{
    Texture2D* texture = NewTexture(8, 4);
    // The refused rectangle starts at x = 1 and is 8 wide, so it would end at 9 on a texture 8
    // wide. A width of 7 from there ends exactly at the edge.
    EXPECT_EQ(SpriteCase("CreateAgainstTheTexture", texture),
              "null 8 100 same False ArgumentException:Could not create sprite (1.000000, 0.000000, 8.000000, 4.000000) from a 8x4 texture."
              " OrlimException:Sprite is not packed. OrlimException:Sprite is not packed. 8 4 6");
    DestroySingleObject(texture);
}

TEST(SpriteBindings, TheMinimumSizeAddsOppositeBordersAndADestroyedSpriteRaises)
{
    Texture2D* texture = NewTexture(8, 4);
    // Nothing follows the last colon because the destroyed sprite's exception carries an empty
    // message.
    EXPECT_EQ(SpriteCase("MinSize", texture), "6 8 5 NullReferenceException:");
    DestroySingleObject(texture);
}
