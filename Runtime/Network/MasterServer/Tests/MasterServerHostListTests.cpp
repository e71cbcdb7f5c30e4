#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "Runtime/Network/MasterServer/LightweightDatabase.h"
#include "Runtime/Network/MasterServer/MasterServerHostList.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Database;

namespace
{
    const char* const kMalformed = "Received malformed data in the host list from the master server\n";

    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    int CountLogged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return int(std::count(messages.begin(), messages.end(), text));
    }

    // A host row as the master server keeps it: four cells of its own, then the host's.
    struct RowValues
    {
        int nat = 0;
        std::string gameName = "Arena";
        int players = 2;
        int limit = 8;
        int password = 0;
        std::string ip = EncodeHostIPs({ "192.168.1.5", "10.0.0.2" });
        int port = 25000;
        std::string comment = "come in";
        std::string guid = "1234567890";
        bool dropGameName = false, dropIP = false, dropGUID = false;
    };

    Table HostTable(const std::vector<RowValues>& rows)
    {
        static const CellType kTypes[13] = { kNumeric, kNumeric, kString, kNumeric, kNumeric, kString, kNumeric, kNumeric,
                                             kNumeric, kBinary, kNumeric, kString, kString };
        Table table;
        for (int c = 0; c < 13; ++c)
            table.columns.push_back({ "column " + std::to_string(c), kTypes[c] });
        uint32_t id = 1;
        for (const RowValues& v : rows)
        {
            Row row;
            row.rowId = id++;
            row.cells.resize(13);
            row.cells[0].SetNumber(row.rowId);
            row.cells[4].SetNumber(v.nat);
            if (!v.dropGameName)
                row.cells[5].SetBytes(v.gameName);
            row.cells[6].SetNumber(v.players);
            row.cells[7].SetNumber(v.limit);
            row.cells[8].SetNumber(v.password);
            if (!v.dropIP)
                row.cells[9].SetBytes(v.ip);
            row.cells[10].SetNumber(v.port);
            row.cells[11].SetBytes(v.comment);
            if (!v.dropGUID)
                row.cells[12].SetBytes(v.guid);
            table.rows.push_back(row);
        }
        return table;
    }

    std::vector<unsigned char> Bytes(const Table& table)
    {
        RakNet::BitStream stream;
        SerializeTable(table, stream);
        return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }

    std::vector<HostData> OldList()
    {
        HostData old;
        old.gameName = "old";
        return { old };
    }
}

TEST(MasterServerHostList, AnAnswerBecomesHostsWithTheirAddressesUpToTheFirstEmptySlot)
{
    RowValues first;
    RowValues second;
    second.gameName = "Duel";
    second.nat = 1;
    second.password = 1;
    second.ip = EncodeHostIPs({ "203.0.113.7" }) + std::string(16, '\0') + EncodeHostIPs({ "10.1.1.1" });
    const std::vector<unsigned char> bytes = Bytes(HostTable({ first, second }));

    std::vector<HostData> hosts = OldList();
    ASSERT_TRUE(ReadHostList(bytes.data(), unsigned(bytes.size()), "shooter", hosts));
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].gameType, "shooter");
    EXPECT_EQ(hosts[0].gameName, "Arena");
    EXPECT_EQ(hosts[0].useNat, 0);
    EXPECT_EQ(hosts[0].connectedPlayers, 2);
    EXPECT_EQ(hosts[0].playerLimit, 8);
    EXPECT_FALSE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].IP, (std::vector<std::string>{ "192.168.1.5", "10.0.0.2" }));
    EXPECT_EQ(hosts[0].port, 25000);
    EXPECT_EQ(hosts[0].comment, "come in");
    EXPECT_EQ(hosts[0].guid, "1234567890");
    EXPECT_EQ(hosts[1].gameName, "Duel");
    EXPECT_EQ(hosts[1].useNat, 1);
    EXPECT_TRUE(hosts[1].passwordProtected);
    EXPECT_EQ(hosts[1].IP, std::vector<std::string>{ "203.0.113.7" });
}

TEST(MasterServerHostList, RowsWithoutNameAddressesPortOrGUIDAreSkippedAndABadAddressSizeLeavesNoAddresses)
{
    ExpectLogged provoked1(LogType_Error, "Malformed data inside IP information packet. Size was 20.");
    ExpectLogged provoked2(LogType_Error, "Received malformed data in the host list from the master server");
    RowValues good, noName, noIP, noPort, noGUID, oddIP;
    noName.dropGameName = true;
    noIP.dropIP = true;
    noPort.port = 0;
    noGUID.dropGUID = true;
    oddIP.gameName = "Odd";
    oddIP.ip = std::string("192.168.1.5").append(9, '\0');   // 20 bytes
    const std::vector<unsigned char> bytes = Bytes(HostTable({ noName, good, noIP, noPort, noGUID, oddIP }));

    TestLogCapture log;
    std::vector<HostData> hosts;
    ASSERT_TRUE(ReadHostList(bytes.data(), unsigned(bytes.size()), "shooter", hosts));
    EXPECT_EQ(CountLogged(log, kMalformed), 4);
    EXPECT_TRUE(Logged(log, "Malformed data inside IP information packet. Size was 20.000000"));
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].gameName, "Arena");
    EXPECT_EQ(hosts[1].gameName, "Odd");
    EXPECT_TRUE(hosts[1].IP.empty());
}

TEST(MasterServerHostList, NumbersNoIntHoldsReadAsZero)
{
    ExpectLogged provoked1(LogType_Error, "Received malformed data in the host list from the master server");
    Table table = HostTable({ RowValues(), RowValues(), RowValues() });
    table.rows[0].cells[10].SetNumber(1.0e12);                                     // port: none, so malformed
    table.rows[1].cells[6].SetNumber(std::numeric_limits<double>::quiet_NaN());    // connected players
    table.rows[2].cells[7].SetNumber(-1.0e300);                                    // player limit
    const std::vector<unsigned char> bytes = Bytes(table);
    TestLogCapture log;
    std::vector<HostData> hosts;
    ASSERT_TRUE(ReadHostList(bytes.data(), unsigned(bytes.size()), "shooter", hosts));
    EXPECT_EQ(CountLogged(log, kMalformed), 1);
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].connectedPlayers, 0);
    EXPECT_EQ(hosts[0].playerLimit, 8);
    EXPECT_EQ(hosts[1].connectedPlayers, 2);
    EXPECT_EQ(hosts[1].playerLimit, 0);
}

TEST(MasterServerHostList, AnAnswerThatCannotBeReadKeepsTheOldList)
{
    ExpectLogged provoked1(LogType_Error, "Received malformed data in the host list from the master server");
    const std::vector<unsigned char> valid = Bytes(HostTable({ RowValues(), RowValues() }));
    struct Case { const char* what; std::vector<unsigned char> bytes; };
    std::vector<Case> cases;
    cases.push_back({ "empty", {} });
    // Every cut of a valid answer: some field is always short.
    for (size_t length = 1; length < valid.size(); length += 3)
        cases.push_back({ "cut", std::vector<unsigned char>(valid.begin(), valid.begin() + length) });
    // Counts and lengths far beyond the bytes sent.
    cases.push_back({ "column count", { 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 } });
    cases.push_back({ "column name length", { 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a' } });
    cases.push_back({ "long column name", [] { Table t; t.columns.push_back({ std::string(65, 'n'), kNumeric }); return Bytes(t); }() });
    cases.push_back({ "row count", { 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF } });
    cases.push_back({ "column type", { 0, 0, 0, 1, 7, 0, 0, 0, 1, 'a', 0, 0, 0, 0 } });
    std::vector<unsigned char> cellLength = Bytes(HostTable({ RowValues() }));
    // The game name cell's length (the first string cell of the row) made huge.
    const std::vector<unsigned char> marker = { 0, 0, 0, 5, 'A', 'r', 'e', 'n', 'a' };
    auto at = std::search(cellLength.begin(), cellLength.end(), marker.begin(), marker.end());
    ASSERT_NE(at, cellLength.end());
    at[0] = 0xFF;
    cases.push_back({ "cell length", cellLength });

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestLogCapture log;
        std::vector<HostData> hosts = OldList();
        EXPECT_FALSE(ReadHostList(c.bytes.data(), unsigned(c.bytes.size()), "shooter", hosts));
        ASSERT_EQ(hosts.size(), 1u);
        EXPECT_EQ(hosts[0].gameName, "old");
        EXPECT_TRUE(Logged(log, kMalformed));
    }
}

TEST(MasterServerHostList, HostCellsChangeOnlyWhenAValueDoes)
{
    HostCellValues values;
    values.gameName = "Arena";
    values.connectedPlayers = 3;
    values.playerLimit = 9;
    values.ips = { "192.168.1.5", "10.0.0.2" };
    values.port = 25000;
    values.comment = "hi";
    std::vector<CellUpdate> cells;
    ASSERT_TRUE(PopulateHostCells(values, cells));
    ASSERT_EQ(cells.size(), 8u);
    const char* const names[] = { "NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                  "IP address", "Port", "Comment" };
    const CellType types[] = { kNumeric, kString, kNumeric, kNumeric, kNumeric, kBinary, kNumeric, kString };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(cells[i].columnName, names[i]);
        EXPECT_EQ(cells[i].columnType, types[i]);
    }
    EXPECT_EQ(cells[2].cell.number, 3);
    EXPECT_EQ(cells[5].cell.bytes, std::string("192.168.1.5\0\0\0\0\0" "10.0.0.2\0\0\0\0\0\0\0\0", 32));

    EXPECT_FALSE(PopulateHostCells(values, cells));
    values.ips = { "192.168.1.5", "10.0.0.3" };
    EXPECT_TRUE(PopulateHostCells(values, cells));
    EXPECT_FALSE(PopulateHostCells(values, cells));
    values.passwordProtected = true;
    EXPECT_TRUE(PopulateHostCells(values, cells));
    EXPECT_EQ(cells[4].cell.number, 1);
}

TEST(MasterServerHostList, RequestsCarryTheProtocolBytesAheadOfTheTableName)
{
    const unsigned char protocol[3] = { 2, 0, 0 };
    RakNet::BitStream update, query, remove;
    WriteRowUpdate(update, protocol, "shooter", 1, false, 0, {});
    WriteQueryTable(query, protocol, "shooter");
    WriteRemoveRow(remove, protocol, "shooter", 7);
    const std::vector<unsigned char> head = { 2, 0, 0, 0, 0, 0, 7, 's', 'h', 'o', 'o', 't', 'e', 'r' };
    for (RakNet::BitStream* stream : { &update, &query, &remove })
    {
        ASSERT_GT(stream->GetNumberOfBytesUsed(), head.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), stream->GetData() + 1));
    }
    EXPECT_EQ(update.GetData()[0], ID_DATABASE_UPDATE_ROW);
    EXPECT_EQ(query.GetData()[0], ID_DATABASE_QUERY_REQUEST);
    EXPECT_EQ(remove.GetData()[0], ID_DATABASE_REMOVE_ROW);
}
