#pragma once

// The lightweight database's table as the master server sends it, and the row
// updates, removals and queries a client sends. A table from the network is
// outside input: every count and length is checked against the bytes left.

#include <cstdint>
#include <string>
#include <vector>
#include "External/RakNet/RakNetTypes.h"

namespace RakNet { class BitStream; class RakPeer; }

namespace Database
{
    enum CellType { kNumeric = 0, kString = 1, kBinary = 2 };
    enum { kMaxColumnNameLength = 64 };

    // Message IDs of the database requests and answers.
    enum
    {
        ID_DATABASE_QUERY_REQUEST = 75,
        ID_DATABASE_UPDATE_ROW = 76,
        ID_DATABASE_REMOVE_ROW = 77,
        ID_DATABASE_QUERY_REPLY = 78,
        ID_DATABASE_UNKNOWN_TABLE = 79,
        ID_DATABASE_INCORRECT_PASSWORD = 80,
    };

    struct Cell
    {
        bool isEmpty = true;
        double number = 0.0;
        // String text or binary bytes.
        std::string bytes;

        void SetNumber(double value) { isEmpty = false; number = value; bytes.clear(); }
        void SetBytes(const std::string& value) { isEmpty = false; number = 0.0; bytes = value; }
        void Clear() { isEmpty = true; number = 0.0; bytes.clear(); }
        bool operator==(const Cell& other) const { return isEmpty == other.isEmpty && number == other.number && bytes == other.bytes; }
    };

    struct Column
    {
        std::string name;
        CellType type = kNumeric;
    };

    struct Row
    {
        uint32_t rowId = 0;
        std::vector<Cell> cells;
    };

    struct Table
    {
        std::vector<Column> columns;
        std::vector<Row> rows;
    };

    // One announced column value of a row update.
    struct CellUpdate
    {
        std::string columnName;
        CellType columnType = kNumeric;
        Cell cell;
    };

    void SerializeTable(const Table& table, RakNet::BitStream& stream);
    // False, with the table left partly read, on any count, length or type that the
    // bytes cannot carry.
    bool DeserializeTable(RakNet::BitStream& stream, Table& table);

    // Every request starts with the ID, the three protocol bytes and the table name.
    void WriteRowUpdate(RakNet::BitStream& stream, const unsigned char protocol[3], const std::string& tableName,
                        int updateMode, bool hasRowId, uint32_t rowId, const std::vector<CellUpdate>& cells);
    void WriteRemoveRow(RakNet::BitStream& stream, const unsigned char protocol[3], const std::string& tableName, uint32_t rowId);
    void WriteQueryTable(RakNet::BitStream& stream, const unsigned char protocol[3], const std::string& tableName);
}
