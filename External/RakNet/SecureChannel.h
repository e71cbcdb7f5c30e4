#pragma once

// The cryptography of the peer's connections: X25519 key agreement with keys made at
// run time, keys of each direction derived from the shared secret, and AES-256-GCM
// sealing. Keys live in memory only.

#include <cstddef>
#include <cstdint>

namespace RakNet
{
    enum { kPublicKeySize = 32, kSessionKeySize = 32, kSealTagSize = 16, kCookieSize = 16 };

    // A key pair made when asked; destroyed with the object.
    class SecureKeyPair
    {
    public:
        SecureKeyPair() = default;
        ~SecureKeyPair();
        SecureKeyPair(SecureKeyPair&& other) noexcept;
        SecureKeyPair& operator=(SecureKeyPair&& other) noexcept;
        bool Generate();
        bool IsSet() const { return m_Key != nullptr; }
        const uint8_t* PublicKey() const { return m_Public; }
        // The secret shared with the owner of the other public key; false for a key the
        // agreement refuses (such as the all-zero one).
        bool Agree(const uint8_t* otherPublic, uint8_t* shared) const;

    private:
        SecureKeyPair(const SecureKeyPair&) = delete;
        SecureKeyPair& operator=(const SecureKeyPair&) = delete;
        void* m_Key = nullptr;
        uint8_t m_Public[kPublicKeySize] = {};
    };

    // The key of one use (the label) from the shared secret and both public keys; false
    // (the key zeroed) when the library cannot make it.
    bool DeriveSessionKey(const uint8_t* shared, const char* label, const uint8_t* clientPublic, const uint8_t* serverPublic, uint8_t* key);
    // The first 16 bytes of HMAC-SHA256 of the data under the key; false (the tag zeroed)
    // when the library cannot make it.
    bool ComputeTag(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, uint8_t* tag);
    bool TagsEqual(const uint8_t* a, const uint8_t* b);
    bool FillRandom(uint8_t* bytes, size_t length);

    // Seals `length` bytes into `out` (length + kSealTagSize bytes) under the key and the
    // counter (the nonce; each counter is used once per key), binding `aad` too. Open
    // returns false for anything that does not authenticate.
    bool Seal(const uint8_t* key, uint64_t counter, const uint8_t* aad, size_t aadLength, const uint8_t* plain, size_t length, uint8_t* out);
    bool Open(const uint8_t* key, uint64_t counter, const uint8_t* aad, size_t aadLength, const uint8_t* sealed, size_t sealedLength, uint8_t* plain);
}
