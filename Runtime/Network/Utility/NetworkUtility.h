#pragma once

// Small services of legacy multiplayer: the machine's IPv4 addresses and host
// name, whether it has a public address, default hosts for unset addresses, and
// the ICMP echo request a ping sends.

#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr_in;
namespace RakNet { struct SystemAddress; }

enum { kMaxLocalIPs = 10, kLocalIPLength = 16, kEchoRequestSize = 64 };

bool NetworkInitialize();
void NetworkCleanup();

// Up to ten dotted IPv4 addresses of the interfaces that are up, never 127.0.0.1.
int GetIPs(char ips[kMaxLocalIPs][kLocalIPLength]);
std::string GetLocalIP();
std::string GetHostName();
std::string InAddrToIP(const sockaddr_in& address);

// True when the network-order IPv4 address is outside the private ranges and not 127.0.0.1.
bool CompareToPrivateRange(uint32_t networkOrderAddress);
bool CheckForPublicAddress(const char ips[][kLocalIPLength], int count);
bool CheckForPublicAddress();

// Dotted text of the host's first IPv4 address, or an empty text.
std::string DNSLookup(const char* host);
// Fills an unset address from the host, keeping its port.
void ResolveAddress(RakNet::SystemAddress& address, const char* host, const char* secondHost, const char* errorText);

int GetInternetReachability();

uint16_t makeChecksum(const uint8_t* data, size_t size);
void BuildEchoRequest(uint8_t request[kEchoRequestSize]);
