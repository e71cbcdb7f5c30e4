/*
 * Wraps the cryptographic library behind plain byte arrays and bool results. Keys come about in a
 * fixed order: Generate makes a pair, Agree joins it with the other side's public key into a
 * shared secret, DeriveSessionKey turns that secret into a key for one use, and Seal and Open work
 * with such a key and a counter. ComputeTag and TagsEqual stand apart and take a key of any
 * origin. The key pair object owns its library key and frees it.
 */
#include "External/RakNet/SecureChannel.h"
#include <cstring>
#include "Runtime/Utilities/CryptoLibrary.h"

namespace RakNet
{
    namespace
    {
        // Four zero bytes, then the counter with its highest byte first: counter 258 (0x0102)
        // gives nonce[10] = 1 and nonce[11] = 2. Both ends must lay it out alike, or nothing
        // opens.
        void CounterNonce(uint64_t counter, uint8_t* nonce)
        {
            memset(nonce, 0, 12);
            for (int i = 0; i < 8; ++i)
                nonce[4 + i] = uint8_t(counter >> (56 - 8 * i));
        }

        // One path for both directions, so sealing and opening cannot drift apart. The tag is
        // written when sealing and read when opening. When opening, `out` is filled before the tag
        // is checked, so its bytes mean nothing if the result is false.
        bool RunCipher(bool sealing, const uint8_t* key, uint64_t counter, const uint8_t* aad, size_t aadLength, const uint8_t* in, size_t length,
                       uint8_t* out, uint8_t* tag)
        {
            const CryptoLibrary* crypto = GetCryptoLibrary();
            EVP_CIPHER_CTX* context = crypto != nullptr ? crypto->EVP_CIPHER_CTX_new() : nullptr;
            if (context == nullptr)
                return false;
            uint8_t nonce[12];
            CounterNonce(counter, nonce);
            int written = 0;
            bool ok = crypto->EVP_CipherInit_ex(context, crypto->EVP_aes_256_gcm(), nullptr, key, nonce, sealing ? 1 : 0) == 1;
            // A null output marks these bytes as authenticated but not encrypted. The call also
            // sets `written`, to aadLength.
            ok = ok && (aadLength == 0 || crypto->EVP_CipherUpdate(context, nullptr, &written, aad, int(aadLength)) == 1);
            ok = ok && (length == 0 || crypto->EVP_CipherUpdate(context, out, &written, in, int(length)) == 1);
            // The expected tag has to be set before the final call, which does the comparison and
            // fails on a mismatch.
            if (ok && !sealing)
                ok = crypto->EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kSealTagSize, tag) == 1;
            // With no payload `written` may still hold the AAD's length, so the offset is then
            // forced to 0.
            ok = ok && crypto->EVP_CipherFinal_ex(context, out + (length == 0 ? 0 : written), &written) == 1;
            if (ok && sealing)
                ok = crypto->EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kSealTagSize, tag) == 1;
            // Reached on failure too, since the steps above are chained through `ok` instead of
            // returning early.
            crypto->EVP_CIPHER_CTX_free(context);
            return ok;
        }
    }

    namespace
    {
        // A key exists only where the library was opened.
        void FreeKey(void* key)
        {
            if (key != nullptr)
                GetCryptoLibrary()->EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
        }
    }

    SecureKeyPair::~SecureKeyPair()
    {
        FreeKey(m_Key);
    }

    // The source is left without a key, so just one destructor frees it.
    SecureKeyPair::SecureKeyPair(SecureKeyPair&& other) noexcept : m_Key(other.m_Key)
    {
        memcpy(m_Public, other.m_Public, kPublicKeySize);
        other.m_Key = nullptr;
    }

    SecureKeyPair& SecureKeyPair::operator=(SecureKeyPair&& other) noexcept
    {
        // Without this test, assigning an object to itself would free its key and leave it unset.
        if (this != &other)
        {
            FreeKey(m_Key);
            m_Key = other.m_Key;
            memcpy(m_Public, other.m_Public, kPublicKeySize);
            other.m_Key = nullptr;
        }
        return *this;
    }

    bool SecureKeyPair::Generate()
    {
        // The old key goes first, so after a failure the pair is unset. PublicKey() is meaningful
        // only while IsSet() is true.
        FreeKey(m_Key);
        m_Key = nullptr;
        const CryptoLibrary* crypto = GetCryptoLibrary();
        EVP_PKEY* key = crypto != nullptr ? crypto->EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519") : nullptr;
        size_t length = kPublicKeySize;
        if (key == nullptr || crypto->EVP_PKEY_get_raw_public_key(key, m_Public, &length) != 1 || length != kPublicKeySize)
        {
            FreeKey(key);
            return false;
        }
        m_Key = key;
        return true;
    }

    bool SecureKeyPair::Agree(const uint8_t* otherPublic, uint8_t* shared) const
    {
        if (m_Key == nullptr)
            return false;
        const CryptoLibrary* crypto = GetCryptoLibrary();
        // The other side's raw bytes are wrapped in a temporary key object. If that fails, the
        // context stays null and the chain below stops at its first test.
        EVP_PKEY* other = crypto->EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, otherPublic, kPublicKeySize);
        EVP_PKEY_CTX* context = other != nullptr ? crypto->EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_Key), nullptr) : nullptr;
        size_t length = kSessionKeySize;
        const bool ok = context != nullptr && crypto->EVP_PKEY_derive_init(context) == 1 && crypto->EVP_PKEY_derive_set_peer(context, other) == 1 &&
                        crypto->EVP_PKEY_derive(context, shared, &length) == 1 && length == kSessionKeySize;
        // Both frees accept null, so this cleanup serves each way the steps above can fail.
        crypto->EVP_PKEY_CTX_free(context);
        FreeKey(other);
        return ok;
    }

    // HMAC-SHA256 keyed with the shared secret, over label, client key and server key. Both ends
    // must pass the client's key first, whichever side they are, or their keys differ.
    bool DeriveSessionKey(const uint8_t* shared, const char* label, const uint8_t* clientPublic, const uint8_t* serverPublic, uint8_t* key)
    {
        uint8_t message[64 + kPublicKeySize * 2];
        // At most 64 bytes of the label count, which is what the buffer has room for, so labels
        // must differ within them. A 6-byte label gives a message of 6 + 32 + 32 = 70 bytes.
        const size_t labelLength = strnlen(label, 64);
        memcpy(message, label, labelLength);
        memcpy(message + labelLength, clientPublic, kPublicKeySize);
        memcpy(message + labelLength + kPublicKeySize, serverPublic, kPublicKeySize);
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // Only a key pair made with the library has a shared secret to derive from.
        const CryptoLibrary* crypto = GetCryptoLibrary();
        const bool made = crypto->HMAC(crypto->EVP_sha256(), shared, kSessionKeySize, message, labelLength + 2 * kPublicKeySize, digest, &length) != nullptr &&
                          length >= kSessionKeySize;
        memcpy(key, digest, kSessionKeySize);
        if (!made)
            memset(key, 0, kSessionKeySize);
        // The digest is the session key itself, so its stack copy is wiped. A plain memset just
        // before returning could be optimised away.
        crypto->OPENSSL_cleanse(message, sizeof(message));
        crypto->OPENSSL_cleanse(digest, sizeof(digest));
        return made;
    }

    bool ComputeTag(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, uint8_t* tag)
    {
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        const CryptoLibrary* crypto = GetCryptoLibrary();
        // SHA-256 yields 32 bytes, of which the first 16 become the tag. Unlike DeriveSessionKey,
        // this may be called when the library is absent.
        const bool made = crypto != nullptr && crypto->HMAC(crypto->EVP_sha256(), key, int(keyLength), data, length, digest, &digestLength) != nullptr &&
                          digestLength >= kCookieSize;
        if (!made)
            memset(digest, 0, kCookieSize);
        memcpy(tag, digest, kCookieSize);
        return made;
    }

    // Without the library no tag was made: none is taken.
    bool TagsEqual(const uint8_t* a, const uint8_t* b)
    {
        const CryptoLibrary* crypto = GetCryptoLibrary();
        // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
        // tell how much of a tag matched.
        return crypto != nullptr && crypto->CRYPTO_memcmp(a, b, kCookieSize) == 0;
    }

    bool FillRandom(uint8_t* bytes, size_t length)
    {
        const CryptoLibrary* crypto = GetCryptoLibrary();
        return crypto != nullptr && crypto->RAND_bytes(bytes, int(length)) == 1;
    }

    // GCM keeps the length, so the tag goes right behind the ciphertext: 100 plain bytes become
    // 116.
    bool Seal(const uint8_t* key, uint64_t counter, const uint8_t* aad, size_t aadLength, const uint8_t* plain, size_t length, uint8_t* out)
    {
        return RunCipher(true, key, counter, aad, aadLength, plain, length, out, out + length);
    }

    bool Open(const uint8_t* key, uint64_t counter, const uint8_t* aad, size_t aadLength, const uint8_t* sealed, size_t sealedLength, uint8_t* plain)
    {
        // Anything shorter than a tag would wrap the unsigned subtraction below to a huge length.
        // Exactly 16 bytes is valid: an empty payload whose tag still covers the AAD.
        if (sealedLength < kSealTagSize)
            return false;
        const size_t length = sealedLength - kSealTagSize;
        uint8_t tag[kSealTagSize];
        memcpy(tag, sealed + length, kSealTagSize);
        return RunCipher(false, key, counter, aad, aadLength, sealed, length, plain, tag);
    }
}
