#pragma once

// The environment of a process whose cryptography library loads but refuses every digest,
// key and cipher, as a library confined to a module that is not installed does: its
// configuration asks for implementations no provider offers.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

// Writes the configuration into the folder; the variable that points the library at it.
inline std::pair<std::string, std::string> RefusingCryptographyEnvironment(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path config = folder / "refusing.cnf";
    std::ofstream(config) << "openssl_conf = init\n[init]\nalg_section = algorithms\n[algorithms]\ndefault_properties = fips=yes\n";
    return { "OPENSSL_CONF", config.string() };
}
