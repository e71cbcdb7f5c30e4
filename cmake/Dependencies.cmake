# External packages of OrlimRuntime, all from Debian (scripts/install-deps).

# OrlimGUID::Init: the system's UUID generator.
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
target_link_libraries(OrlimRuntime PUBLIC PkgConfig::UUID)

# ComputeMD5Hash and ComputeSHA1Hash: OpenSSL's digests.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_link_libraries(OrlimRuntime PUBLIC PkgConfig::LIBCRYPTO)

# The platform layers of windows, events, input devices and the clipboard.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(OrlimRuntime PUBLIC PkgConfig::SDL2)
