#pragma once

// What a game server announces to the master server and what a client reads back
// from a host-list answer. The master server is a remote peer: its answer is read
// defensively and a bad one never replaces the list already held.

#include <string>
#include <vector>
#include "Runtime/Network/MasterServer/LightweightDatabase.h"

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// The announced values of this host, before they become the eight cells.
struct HostCellValues
{
    bool useNat = false;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    bool passwordProtected = false;
    std::vector<std::string> ips;
    int port = 0;
    std::string comment;
};

enum { kHostCellCount = 8, kHostIPSlotSize = 16 };

// Addresses as 16-byte slots of dotted text padded with zero bytes.
std::string EncodeHostIPs(const std::vector<std::string>& ips);

// Fills the eight cells from the values; false, with the cells untouched, when
// nothing differs from what they hold (the update need not be sent).
bool PopulateHostCells(const HostCellValues& values, std::vector<Database::CellUpdate>& cells);

// Reads a host-list answer (the bytes after the message ID). Rows that lack a game
// name, addresses, port or GUID are logged and skipped. False when the table itself
// cannot be read: `hosts` then keeps what it held.
bool ReadHostList(const unsigned char* data, unsigned int length, const std::string& gameType, std::vector<HostData>& hosts);
