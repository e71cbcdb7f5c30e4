#include "Fuzz/MasterServerHostListFuzzTarget.h"
#include <vector>
#include "External/RakNet/BitStream.h"
#include "Fuzz/FuzzSeeds.h"
#include "Runtime/Network/MasterServer/LightweightDatabase.h"
#include "Runtime/Network/MasterServer/MasterServerHostList.h"

using namespace Database;

void FuzzMasterServerHostListOnce(const uint8_t* bytes, size_t size)
{
    std::vector<HostData> hosts(1);
    hosts[0].gameName = "kept";
    if (!ReadHostList(bytes, unsigned(size), "fuzz", hosts) && (hosts.size() != 1 || hosts[0].gameName != "kept"))
        __builtin_trap();   // a refused answer must leave the list as it was
}

namespace
{
    // From the third host on the list is malformed on purpose: the second host's address cell
    // is no whole number of slots and the third has no GUID, which refuses the list.
    std::vector<uint8_t> HostListSeed(int hosts)
    {
        static const CellType kTypes[13] = { kNumeric, kNumeric, kString, kNumeric, kNumeric, kString, kNumeric, kNumeric,
                                             kNumeric, kBinary, kNumeric, kString, kString };
        Table table;
        for (int c = 0; c < 13; ++c)
            table.columns.push_back({ "c" + std::to_string(c), kTypes[c] });
        for (int h = 0; h < hosts; ++h)
        {
            Row row;
            row.rowId = uint32_t(h + 1);
            row.cells.resize(13);
            row.cells[4].SetNumber(h & 1);
            row.cells[5].SetBytes("Game " + std::to_string(h));
            row.cells[6].SetNumber(h);
            row.cells[7].SetNumber(8);
            row.cells[8].SetNumber(0);
            row.cells[9].SetBytes(h == 1 ? std::string(20, '1') : EncodeHostIPs({ "192.168.1.5", "10.0.0.2" }));
            row.cells[10].SetNumber(25000 + h);
            row.cells[11].SetBytes("comment");
            if (h != 2)
                row.cells[12].SetBytes(std::to_string(1000 + h));
            table.rows.push_back(row);
        }
        RakNet::BitStream stream;
        SerializeTable(table, stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
}

bool WriteMasterServerHostListSeeds(const std::string& folder)
{
    const std::vector<std::vector<uint8_t>> seeds = { HostListSeed(0), HostListSeed(1), HostListSeed(3) };
    return WriteSeedFiles(folder, seeds);
}
