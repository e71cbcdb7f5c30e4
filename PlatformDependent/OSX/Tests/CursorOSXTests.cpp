// Texture cursors: the cache of native cursors per texture and hotspot, software
// cursors, the default cursor, and the pixels a native cursor is made from.

#include <gtest/gtest.h>

#include <vector>
#include "PlatformDependent/OSX/CursorOSX.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/SoftwareCursor.h"
#include "Runtime/Testing/InputManagerForTests.h"

namespace
{
    // Native cursors as numbered tokens, with every call counted.
    struct CursorCalls
    {
        // The calls in the table are plain function pointers with no context argument, so their
        // counters live in one shared instance.
        static CursorCalls& Get()
        {
            static CursorCalls calls;
            return calls;
        }
        // Doubles as the token of the newest texture cursor: the first one made is 1, the second
        // 2.
        int made = 0;
        int blackMade = 0;
        std::vector<intptr_t> destroyed;
        std::vector<intptr_t> applied;
        Vector2f lastHotspot;

        static void* FromTexture(Object&, const Vector2f& hotspot)
        {
            Get().lastHotspot = hotspot;
            return reinterpret_cast<void*>(static_cast<intptr_t>(++Get().made));
        }
        static void* FromBlack()
        {
            ++Get().blackMade;
            // Black cursors count from 1001, so a token tells by itself which function made it.
            return reinterpret_cast<void*>(static_cast<intptr_t>(1000 + Get().blackMade));
        }
        static void* Arrow() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
        static void Apply(void* cursor) { Get().applied.push_back(reinterpret_cast<intptr_t>(cursor)); }
        static void Destroy(void* cursor) { Get().destroyed.push_back(reinterpret_cast<intptr_t>(cursor)); }
        static void Size(Object&, int& width, int& height)
        {
            width = 32;
            height = 16;
        }
    };
    // Aggregate initialisation goes by position, so the entries must keep the order in which
    // NativeCursorCalls declares its pointers.
    const Cursors::NativeCursorCalls kCountingCalls = { &CursorCalls::FromTexture, &CursorCalls::FromBlack, &CursorCalls::Arrow,
                                                       &CursorCalls::Apply, &CursorCalls::Destroy, &CursorCalls::Size };

    class CursorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Counters restart first, so tokens begin at 1 in each test, and the counting calls
            // are installed before the cursors are initialised.
            CursorCalls::Get() = CursorCalls();
            m_Previous = Cursors::SetNativeCursorCalls(&kCountingCalls);
            Cursors::InitializeCursors(nullptr, Vector2f(0, 0));
        }
        void TearDown() override
        {
            // Cleanup runs while the counting calls are still installed. The cached cursors are
            // small numbers rather than real pointers, and must not reach the previous calls'
            // destroy function. The textures go last, after the cursors made from them.
            Cursors::CleanupCursors();
            Cursors::SetNativeCursorCalls(m_Previous);
            for (Texture2D* texture : m_Textures)
                DestroySingleObject(texture);
        }
        // The fixture owns the texture and destroys it in TearDown, so a test must not destroy it
        // itself.
        Texture2D& NewTexture(int width, int height)
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
            texture->InitTexture(width, height, kTexFormatRGBA32, 0);
            m_Textures.push_back(texture);
            return *texture;
        }
        static intptr_t Current() { return reinterpret_cast<intptr_t>(Cursors::GetHardwareCursor()); }

        ScopedInputManager m_Classes;
        const Cursors::NativeCursorCalls* m_Previous = nullptr;
        std::vector<Texture2D*> m_Textures;
    };
}

TEST_F(CursorTest, HotspotsWithinAMillionthReuseTheCachedCursorAndHalfAPixelReplacesIt)
{
    Texture2D& texture = NewTexture(8, 8);
    Cursors::SetCursor(&texture, Vector2f(1, 2), Cursors::kAutoCursor);
    EXPECT_EQ(CursorCalls::Get().made, 1);
    EXPECT_EQ(Current(), 1);
    // As a float this is about 0.0000005 above 1, so it is unequal to the cached hotspot yet
    // within the tolerance. An exact comparison would make a second cursor here.
    Cursors::SetCursor(&texture, Vector2f(1.0000005f, 2), Cursors::kAutoCursor);
    EXPECT_EQ(CursorCalls::Get().made, 1) << "reused";
    EXPECT_EQ(Current(), 1);
    EXPECT_TRUE(CursorCalls::Get().destroyed.empty());

    Cursors::SetCursor(&texture, Vector2f(1.5f, 2), Cursors::kAutoCursor);
    EXPECT_EQ(CursorCalls::Get().made, 2);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(CursorCalls::Get().destroyed, std::vector<intptr_t>{ 1 }) << "the replaced record leaves the cache";
    EXPECT_EQ(CursorCalls::Get().lastHotspot.x, 1.5f);
    EXPECT_EQ(CursorCalls::Get().applied.back(), 2);
    EXPECT_EQ(Cursors::GetSoftwareCursor(), nullptr);

    // Resetting leaves the texture's cursor as the last one applied, not the arrow (-1).
    Cursors::ResetCursor();
    EXPECT_EQ(CursorCalls::Get().applied.back(), 2);
}

TEST_F(CursorTest, SoftwareModeShowsTheBlackStandInAndAnswersTheTexture)
{
    Texture2D& texture = NewTexture(32, 16);
    Cursors::SetCursor(&texture, Vector2f(3, 4), Cursors::kForceSoftwareCursor);
    EXPECT_EQ(CursorCalls::Get().blackMade, 1);
    EXPECT_EQ(CursorCalls::Get().made, 0);
    EXPECT_EQ(Cursors::GetSoftwareCursor(), &texture);
    EXPECT_EQ(Cursors::GetSoftwareCursorInstanceID(), texture.GetInstanceID());
    EXPECT_EQ(Cursors::GetCursorHotspot().y, 4.0f);
    // The first black cursor is 1000 + 1. It hides the native cursor while the texture is answered
    // as the software cursor.
    EXPECT_EQ(Current(), 1001);
    Cursors::SetCursor(&texture, Vector2f(3, 4), Cursors::kForceSoftwareCursor);
    EXPECT_EQ(CursorCalls::Get().blackMade, 1) << "reused while the texture lives";

    // The same texture as a hardware cursor: the invisible stand-in must not stay.
    Cursors::SetCursor(&texture, Vector2f(3, 4), Cursors::kAutoCursor);
    // The hotspot is the same as before, so the mode alone must force a new cursor: token 1 from
    // the texture instead of the cached 1001.
    EXPECT_EQ(CursorCalls::Get().made, 1);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Cursors::GetSoftwareCursor(), nullptr);
    EXPECT_EQ(Cursors::GetSoftwareCursorInstanceID(), 0);
}

TEST_F(CursorTest, NoTextureRestoresTheArrowOrTheProjectsDefault)
{
    Texture2D& texture = NewTexture(8, 8);
    Cursors::SetCursor(&texture, Vector2f(0, 0), Cursors::kAutoCursor);
    // With no project default set by SetUp, a null texture falls back to the arrow, whose token is
    // -1.
    Cursors::SetCursor(nullptr, Vector2f(5, 5), Cursors::kAutoCursor);
    EXPECT_EQ(Current(), -1) << "the system arrow";

    Texture2D& project = NewTexture(8, 8);
    Cursors::InitializeCursors(&project, Vector2f(2, 2));
    EXPECT_EQ(Cursors::GetDefaultCursorInstanceID(), project.GetInstanceID());
    const intptr_t projectCursor = Current();
    // The first texture took token 1, so the project's cursor is 2.
    EXPECT_EQ(projectCursor, 2);
    Cursors::SetCursor(&texture, Vector2f(0, 0), Cursors::kForceSoftwareCursor);
    Cursors::SetCursor(nullptr, Vector2f(0, 0), Cursors::kAutoCursor);
    // Still token 2: the default comes back without being made again, which would have given 3.
    EXPECT_EQ(Current(), projectCursor);
    EXPECT_EQ(Cursors::GetSoftwareCursor(), nullptr);
}

TEST_F(CursorTest, ACursorImageHasTheTexturesTopRowFirst)
{
    Texture2D& texture = NewTexture(2, 16);
    // Two columns by 16 rows make 32 pixels. Red holds the y and green the x, so a flipped or
    // shifted row shows in the bytes.
    std::vector<ColorRGBA32> pixels(32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 2; ++x)
            pixels[y * 2 + x] = ColorRGBA32(static_cast<uint8_t>(y), static_cast<uint8_t>(x), 7, 255);
    texture.SetPixels32(0, pixels.data(), 32);
    std::vector<uint8_t> rows;
    int width = 0, height = 0;
    ASSERT_TRUE(GetCursorImageRows(texture, rows, width, height));
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 16);
    ASSERT_EQ(rows.size(), 2u * 16u * 4u);
    for (int row = 0; row < 16; ++row)
    {
        // The texture's last row (y 15) is its top: the cursor's first.
        EXPECT_EQ(rows[row * 8 + 0], 15 - row) << row;
        // A row is 2 pixels of 4 bytes, hence the 8. Adding 4 reaches the second pixel and 1 more
        // its green byte, which holds x = 1.
        EXPECT_EQ(rows[row * 8 + 4 + 1], 1) << row;
        EXPECT_EQ(rows[row * 8 + 3], 255) << row;
    }
}
