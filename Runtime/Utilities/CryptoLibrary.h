#pragma once

#include "Runtime/Modules/LibraryFunctions.h"
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

// The calls of OpenSSL's crypto library that the digests, the device identifier and the
// legacy network peer's secured connections make, found in the library when the first of
// them runs: a player that makes none never loads it, nor relocates its thousands of
// symbols at start.
#define ORLIM_CRYPTO_FUNCTIONS(X)                                                                                       \
    X(EVP_Digest) X(EVP_md5) X(EVP_sha1) X(EVP_sha256) X(HMAC) X(RAND_bytes) X(CRYPTO_memcmp) X(OPENSSL_cleanse)          \
    X(EVP_aes_256_gcm) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl) X(EVP_CipherInit_ex)          \
    X(EVP_CipherUpdate) X(EVP_CipherFinal_ex) X(EVP_PKEY_free) X(EVP_PKEY_Q_keygen) X(EVP_PKEY_get_raw_public_key)      \
    X(EVP_PKEY_new_raw_public_key) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_free) X(EVP_PKEY_derive_init)                    \
    X(EVP_PKEY_derive_set_peer) X(EVP_PKEY_derive)

struct CryptoLibrary
{
    ORLIM_CRYPTO_FUNCTIONS(ORLIM_LIBRARY_MEMBER)
};

// The library, opened once from any thread; null after saying on the console, once, why it
// cannot be opened (the callers then take their own failure paths).
const CryptoLibrary* GetCryptoLibrary();
