/*
 * Generates GetCryptoLibrary() from the shared getter macro and the header's function list.
 */
#include "Runtime/Utilities/CryptoLibrary.h"

ORLIM_LIBRARY_GETTER(CryptoLibrary, GetCryptoLibrary, "libcrypto.so.3", "The cryptography library", ORLIM_CRYPTO_FUNCTIONS)
