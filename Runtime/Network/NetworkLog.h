#pragma once

// The legacy network's log levels: errors and warnings always, info from level 1,
// chatter from level 2 (the network manager's debug level).

#include <string>
#include "External/RakNet/RakNetTypes.h"

void NetworkError(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkWarning(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkInfo(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string NetworkAddressText(const RakNet::SystemAddress& address, bool withPort = true);
