#pragma once

// A master server on loopback for tests: keeps the row updates, queries and removals
// it gets, answers an update with row 7 and a query with the last update's row in
// the database's table form.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Network/MasterServer/LightweightDatabase.h"

namespace MasterServerTesting
{
using namespace RakNet;
using namespace Database;

struct TestMasterServer
{
    RakPeer peer;
    std::vector<std::vector<unsigned char>> updates;
    std::vector<std::vector<unsigned char>> queries;
    std::vector<std::vector<unsigned char>> removals;
    SystemAddress host;

    TestMasterServer()
    {
        EXPECT_TRUE(peer.Startup(4, 1, 0, "127.0.0.1"));
        peer.SetMaximumIncomingConnections(4);
    }
    ~TestMasterServer() { peer.Shutdown(0); }
    SystemAddress Address() const { return SystemAddress("127.0.0.1", peer.GetInternalID().port); }

    void Serve()
    {
        while (Packet* packet = peer.Receive())
        {
            const std::vector<unsigned char> bytes(packet->data, packet->data + packet->length);
            if (!bytes.empty() && bytes[0] == ID_DATABASE_UPDATE_ROW)
            {
                updates.push_back(bytes);
                host = packet->systemAddress;
                BitStream answer;
                answer.Write(uint8_t(200));
                answer.Write(uint32_t(7));
                peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
            else if (!bytes.empty() && bytes[0] == ID_DATABASE_QUERY_REQUEST)
            {
                queries.push_back(bytes);
                BitStream answer;
                answer.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
                SerializeTable(updates.empty() ? Table() : RowOf(updates.back()), answer);
                peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
            else if (!bytes.empty() && bytes[0] == ID_DATABASE_REMOVE_ROW)
                removals.push_back(bytes);
            peer.DeallocatePacket(packet);
        }
    }

    void Send(const BitStream& message, const SystemAddress& to)
    {
        peer.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }

    // The update's eight cells become cells 4-11 of a row; 12 is the host's GUID.
    Table RowOf(const std::vector<unsigned char>& update) const
    {
        BitStream in(update.data(), unsigned(update.size()), false);
        in.IgnoreBytes(4);
        auto readBytes = [&in](std::string& text) {
            uint32_t length = 0;
            if (!in.Read(length) || length > 4096)
                return false;
            text.resize(length);
            return length == 0 || in.Read(&text[0], length);
        };
        std::string tableName, password;
        uint8_t mode = 0, hasRow = 0, count = 0;
        uint32_t rowID = 0;
        EXPECT_TRUE(readBytes(tableName) && readBytes(password) && in.Read(mode) && in.Read(hasRow) &&
                    (hasRow == 0 || in.Read(rowID)) && in.Read(count));
        Table table;
        for (int c = 0; c < 4; ++c)
            table.columns.push_back({ "server " + std::to_string(c), kNumeric });
        Row row;
        row.rowId = 7;
        row.cells.resize(4);
        for (int c = 0; c < count; ++c)
        {
            Column column;
            uint8_t type = 0, present = 0;
            Cell cell;
            EXPECT_TRUE(readBytes(column.name) && in.Read(type) && in.Read(present));
            column.type = CellType(type);
            if (present && type == kNumeric)
                cell.isEmpty = !in.Read(cell.number);
            else if (present)
                cell.isEmpty = !readBytes(cell.bytes);
            table.columns.push_back(column);
            row.cells.push_back(cell);
        }
        table.columns.push_back({ "GUID", kString });
        Cell guid;
        guid.SetBytes("4242");
        row.cells.push_back(guid);
        table.rows.push_back(row);
        return table;
    }
};
}

using MasterServerTesting::TestMasterServer;
