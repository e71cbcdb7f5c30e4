/*
 * Checks the 128-bit hash against known values for messages of 0 to 15 bytes, against a single
 * verification code, and against itself when a message is fed in pieces. The adapter at the top
 * gives Hash128 the callback shape the verification helper takes. Seeds go in through the same two
 * variables that receive the hash, so they are set afresh before each one-shot call.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Testing/HashVerification.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
void SpookyHash128(const void* key, int length, uint32_t seed, void* out)
{
    uint64_t h[2] = { seed, seed };
    SpookyHash::Hash128(key, length, &h[0], &h[1]);
    memcpy(out, h, 16);
}

TEST(SpookyHash, MatchesPublishedShortMessageValues)
{
    // The published V2 table: message bytes i + 128, seed 0, low 32 bits of the first word.
    const uint32_t kExpected[] = {
        0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233,
        0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886, 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9,
    };
    uint8_t message[16];
    for (int i = 0; i < 16; ++i)
        message[i] = static_cast<uint8_t>(i + 128);
    for (int length = 0; length < 16; ++length)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(message, length, &h1, &h2);
        EXPECT_EQ(static_cast<uint32_t>(h1), kExpected[length]) << length;
    }
}

TEST(SpookyHash, VerificationCodeCoversShortAndLongPaths)
{
    // The final hash runs over 4096 bytes: the block path beside the short one.
    EXPECT_EQ(ComputeHashVerificationCode(&SpookyHash128, 16), 0x893CFCBEu);
}

TEST(SpookyHash, IncrementalEqualsOneShot)
{
    std::vector<uint8_t> message(700);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 131 + 7);

    // The lengths sit on and beside multiples of SpookyHash's 96-byte block; at 192 bytes it
    // leaves its short-message path.
    const size_t kLengths[] = { 0, 1, 95, 96, 191, 192, 193, 287, 288, 480, 700 };
    const size_t kPieces[] = { 1, 7, 96, 150, 191, 192, 500 };
    for (size_t length : kLengths)
    {
        uint64_t expected1 = 11, expected2 = 0x1234;
        SpookyHash::Hash128(message.data(), length, &expected1, &expected2);
        for (size_t piece : kPieces)
        {
            SpookyHash state;
            state.Init(11, 0x1234);
            // The last piece is cut to what remains: 700 bytes in pieces of 500 go in as 500 and
            // 200. For length 0 the loop never runs, so Final must work with no Update before it.
            for (size_t offset = 0; offset < length; offset += piece)
                state.Update(message.data() + offset, std::min(piece, length - offset));
            uint64_t h1, h2;
            state.Final(&h1, &h2);
            EXPECT_EQ(h1, expected1) << length << " in pieces of " << piece;
            EXPECT_EQ(h2, expected2) << length << " in pieces of " << piece;
        }
    }
}
}
