#include "Runtime/Utilities/CryptoLibrary.h"

#include <string>
#include "Runtime/Modules/LibraryFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* kCryptoLibraryName = "libcrypto.so.3";

    void SayWhyNotOpened(const std::string* why) { printf_console("%s\n", why->c_str()); }
}

const CryptoLibrary* GetCryptoLibrary()
{
    static CryptoLibrary library;
    static LibraryOpening opening;
    static std::once_flag told;
    const LibraryFunction functions[] = {
#define ORLIM_CRYPTO_ENTRY(name) { #name, reinterpret_cast<void**>(&library.name) },
        ORLIM_CRYPTO_FUNCTIONS(ORLIM_CRYPTO_ENTRY)
#undef ORLIM_CRYPTO_ENTRY
    };
    std::string why;
    if (OpenLibraryOnce(opening, kCryptoLibraryName, "The cryptography library", functions, int(sizeof(functions) / sizeof(functions[0])), nullptr, why))
        return &library;
    std::call_once(told, SayWhyNotOpened, &why);
    return nullptr;
}
