#pragma once

// One run of the host-list reader over arbitrary bytes: the input is a master
// server's answer after its message ID, read into a list that already holds a host.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzMasterServerHostListOnce(const uint8_t* bytes, size_t size);

// Seeds: answers of no, one and three hosts (one with a bad address size, one
// without a GUID), written by the table serializer. False when a seed could not be written.
bool WriteMasterServerHostListSeeds(const std::string& folder);
