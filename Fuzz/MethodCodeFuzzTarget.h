#pragma once

// One run of the method code check over arbitrary bytes: the first byte gives the
// method's shape (its parameters, whether it has an instance and returns a value) and where
// the body lies in its file modulo 4, the rest is its body, checked against tables of 64 rows each and a user-string heap of
// 4 KiB whose call tokens name methods of shapes drawn from their row numbers.

#include <cstddef>
#include <cstdint>
#include <string>

// True when the check accepted the body.
bool FuzzMethodCodeOnce(const uint8_t* bytes, size_t size);

// Seeds: every method body of the script assemblies the build compiles with mcs.
bool WriteMethodCodeSeeds(const std::string& folder);
