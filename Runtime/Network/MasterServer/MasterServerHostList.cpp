/*
 * Turns a host's announced values into the cells sent to the master server, and turns its answer
 * back into HostData. Going out, PopulateHostCells compares freshly built cells with the caller's
 * previous ones, which double as the record of what was last built. Coming in, ReadHostList lets
 * DeserializeTable parse the bytes, then checks and copies row by row into a local list that it
 * swaps out at the end.
 */
#include "Runtime/Network/MasterServer/MasterServerHostList.h"
#include <cstdint>
#include "External/RakNet/BitStream.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace Database;

namespace
{
    // Cells 0-3 of a row belong to the database server.
    enum
    {
        // The first eight follow the column order of PopulateHostCells shifted by four: "Port" is
        // cell 6 there and cell 10 here. Reordering one side means reordering the other.
        kRowNat = 4, kRowGameName, kRowConnectedPlayers, kRowPlayerLimit, kRowPasswordProtected, kRowIP, kRowPort,
        kRowComment, kRowGUID, kRowCellCount
    };

    void Error(const std::string& text) { DEBUG_LOG_WITH_MODE(text, kLogError, 0); }

    // The master server's numbers are outside input: one that no int holds (NaN among them) reads as 0.
    int NumberOf(const Cell& cell)
    {
        // Written as a negated range so that NaN, which fails both comparisons, takes the zero
        // branch. Converting an out-of-range double to int is undefined.
        if (cell.isEmpty || !(cell.number >= double(INT32_MIN) && cell.number <= double(INT32_MAX)))
            return 0;
        return int(cell.number);
    }
    bool HasBytes(const Cell& cell) { return !cell.isEmpty && !cell.bytes.empty(); }
}

std::string EncodeHostIPs(const std::vector<std::string>& ips)
{
    std::string bytes;
    for (const std::string& ip : ips)
    {
        std::string slot = ip.substr(0, kHostIPSlotSize - 1);
        slot.resize(kHostIPSlotSize, '\0');
        bytes += slot;
    }
    return bytes;
}

bool PopulateHostCells(const HostCellValues& values, std::vector<CellUpdate>& cells)
{
    static const char* const kNames[kHostCellCount] = { "NAT", "Game name", "Connected players", "Player limit",
                                                        "Password protected", "IP address", "Port", "Comment" };
    static const CellType kTypes[kHostCellCount] = { kNumeric, kString, kNumeric, kNumeric, kNumeric, kBinary, kNumeric, kString };

    std::vector<CellUpdate> next(kHostCellCount);
    for (int i = 0; i < kHostCellCount; ++i)
    {
        next[i].columnName = kNames[i];
        next[i].columnType = kTypes[i];
    }
    next[0].cell.SetNumber(values.useNat ? 1 : 0);
    next[1].cell.SetBytes(values.gameName);
    next[2].cell.SetNumber(values.connectedPlayers);
    next[3].cell.SetNumber(values.playerLimit);
    next[4].cell.SetNumber(values.passwordProtected ? 1 : 0);
    next[5].cell.SetBytes(EncodeHostIPs(values.ips));
    next[6].cell.SetNumber(values.port);
    next[7].cell.SetBytes(values.comment);

    // The size test covers a first call with an empty vector and keeps cells[i] in range. Names
    // and types are fixed per index, so comparing values is enough.
    bool changed = cells.size() != next.size();
    for (size_t i = 0; !changed && i < next.size(); ++i)
        changed = !(cells[i].cell == next[i].cell);
    if (!changed)
        return false;
    cells.swap(next);
    return true;
}

bool ReadHostList(const unsigned char* data, unsigned int length, const std::string& gameType, std::vector<HostData>& hosts)
{
    RakNet::BitStream stream(data, length, false);
    Table table;
    if (!DeserializeTable(stream, table))
    {
        Error("Received malformed data in the host list from the master server\n");
        return false;
    }

    std::vector<HostData> read;
    read.reserve(table.rows.size());
    for (const Row& row : table.rows)
    {
        // The size test comes first because the others index the row. An empty, non-numeric or
        // out-of-range port reads as 0 and is rejected with it.
        if (row.cells.size() < kRowCellCount || !HasBytes(row.cells[kRowGameName]) || !HasBytes(row.cells[kRowIP]) ||
            NumberOf(row.cells[kRowPort]) == 0 || !HasBytes(row.cells[kRowGUID]))
        {
            Error("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = NumberOf(row.cells[kRowNat]);
        host.gameType = gameType;
        host.gameName = row.cells[kRowGameName].bytes;
        host.connectedPlayers = NumberOf(row.cells[kRowConnectedPlayers]);
        host.playerLimit = NumberOf(row.cells[kRowPlayerLimit]);
        host.passwordProtected = NumberOf(row.cells[kRowPasswordProtected]) != 0;
        host.port = NumberOf(row.cells[kRowPort]);
        host.comment = row.cells[kRowComment].bytes;
        // Text cells may carry a terminating zero; names stop there.
        host.gameName = host.gameName.c_str();
        host.comment = host.comment.c_str();
        host.guid = std::string(row.cells[kRowGUID].bytes.c_str());

        const std::string& ipBytes = row.cells[kRowIP].bytes;
        // Bytes that do not divide into whole slots, such as 20, are logged and the host is kept
        // with an empty IP list.
        if (ipBytes.size() % kHostIPSlotSize != 0)
            Error(Format("Malformed data inside IP information packet. Size was %f", double(ipBytes.size())));
        else
        {
            for (size_t offset = 0; offset < ipBytes.size(); offset += kHostIPSlotSize)
            {
                // The copy ends in a terminator of its own, so c_str() stays inside the slot even
                // when all 16 bytes are non-zero.
                const std::string slot(ipBytes.data() + offset, kHostIPSlotSize);
                const std::string text = slot.c_str();
                if (text.empty())
                    break;
                host.IP.push_back(text);
            }
        }
        read.push_back(host);
    }
    hosts.swap(read);
    return true;
}
