// OpenSSL's crypto library, opened when first used: its digests where it can be opened, and
// where it cannot, no functions and one console line naming it, however often it is asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/UnloadableLibrary.h"
#include "Runtime/Utilities/CryptoLibrary.h"

namespace
{
    // Two lowercase digits per byte; the buffer's third character is for the terminator snprintf
    // writes.
    std::string Hex(const unsigned char* bytes, unsigned int length)
    {
        std::string text;
        char digit[3];
        for (unsigned int i = 0; i < length; ++i)
        {
            snprintf(digit, sizeof(digit), "%02x", bytes[i]);
            text += digit;
        }
        return text;
    }
}

TEST(CryptoLibrary, OpenedWhenFirstAskedItGivesTheDigestsOfTheirPublishedVectors)
{
    const CryptoLibrary* crypto = GetCryptoLibrary();
    ASSERT_NE(crypto, nullptr);
    EXPECT_EQ(GetCryptoLibrary(), crypto);
    // EVP_MAX_MD_SIZE has room for any digest OpenSSL produces; the calls put the real size in
    // length.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(crypto->EVP_Digest("abc", 3, digest, &length, crypto->EVP_sha256(), nullptr), 1);
    EXPECT_EQ(Hex(digest, length), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 43 is the length of the sentence without its terminator, which must not be hashed.
    ASSERT_NE(crypto->HMAC(crypto->EVP_sha256(), "key", 3, reinterpret_cast<const unsigned char*>("The quick brown fox jumps over the lazy dog"), 43,
                           digest, &length),
              nullptr);
    EXPECT_EQ(Hex(digest, length), "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(CryptoLibrary, WithoutTheLibraryNothingIsGivenAndTheConsoleSaysSoOnce)
{
    const char* kChildVariable = "ORLIM_CRYPTO_LIBRARY_CHILD";
    // The test plays two parts. The parent runs it again by name in a child process with this
    // variable set, and the child takes this branch. A separate process is needed because this one
    // may already have opened the library.
    if (getenv(kChildVariable) != nullptr)
    {
        // The capture has to exist before the first request, or the console line would be missed.
        TestLogCapture log;
        for (int i = 0; i < 3; ++i)
            fprintf(stderr, "opened: %d\n", int(GetCryptoLibrary() != nullptr));
        // Printed again with a prefix so that the parent can find the lines in the child's error
        // output.
        for (const std::string& line : log.ConsoleLines())
            fprintf(stderr, "console: %s\n", line.c_str());
        return;
    }
    // The first argument has to match this test's own suite and name, so renaming the test means
    // changing it too.
    const UnloadableLibraryRun run = RunTestWithoutLibrary("CryptoLibrary.WithoutTheLibraryNothingIsGivenAndTheConsoleSaysSoOnce", kChildVariable, "libcrypto.so.3");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("opened: 0\nopened: 0\nopened: 0\n"), std::string::npos) << run.errors;
    const size_t said = run.errors.find("console: The cryptography library could not be opened: ");
    EXPECT_NE(said, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("libcrypto.so.3", said), std::string::npos) << run.errors;
    // Searching from one past the first hit finds only a second message, which would mean that it
    // was repeated.
    EXPECT_EQ(run.errors.find("console: The cryptography library", said + 1), std::string::npos) << run.errors;
}
