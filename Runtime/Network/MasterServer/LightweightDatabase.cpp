/*
 * Converts tables to and from a RakNet bit stream and builds the messages that update, remove and
 * query rows. SerializeTable and DeserializeTable mirror each other field by field, so a change of
 * layout must be made in both. The request writers share WriteHeader, then add an empty password
 * and their own fields. Names and binary cells travel behind a four-byte length, and the reader
 * checks lengths and counts against the bytes left before it allocates.
 */
#include "Runtime/Network/MasterServer/LightweightDatabase.h"
#include "External/RakNet/BitStream.h"

using RakNet::BitStream;

namespace Database
{
    namespace
    {
        // "abc" takes 7 bytes and an empty string 4, as the length is written even when it is 0.
        void WriteBytes(BitStream& stream, const std::string& bytes)
        {
            stream.Write(uint32_t(bytes.size()));
            stream.Write(bytes.data(), unsigned(bytes.size()));
        }

        bool ReadBytes(BitStream& stream, std::string& bytes, uint32_t maxLength)
        {
            uint32_t length = 0;
            // The length is checked before the resize, so a false one cannot cause a huge
            // allocation. With 9 whole bytes left, a length of 10 fails here.
            if (!stream.Read(length) || length > maxLength || length > stream.GetNumberOfUnreadBits() / 8)
                return false;
            bytes.resize(length);
            return length == 0 || stream.Read(&bytes[0], length);
        }

        // The protocol bytes go out without a length, so the receiver must expect exactly three.
        void WriteHeader(BitStream& stream, unsigned char id, const unsigned char protocol[3], const std::string& tableName)
        {
            stream.Write(id);
            stream.Write(reinterpret_cast<const char*>(protocol), 3);
            WriteBytes(stream, tableName);
        }
    }

    void SerializeTable(const Table& table, BitStream& stream)
    {
        stream.Write(uint32_t(table.columns.size()));
        for (const Column& column : table.columns)
        {
            stream.Write(uint8_t(column.type));
            WriteBytes(stream, column.name);
        }
        stream.Write(uint32_t(table.rows.size()));
        for (const Row& row : table.rows)
        {
            stream.Write(row.rowId);
            // The loop follows the columns, not the row's cells, because the reader expects one
            // entry per column. A row with one cell in a two-column table gets an empty second
            // entry, and surplus cells are not sent.
            for (size_t c = 0; c < table.columns.size(); ++c)
            {
                const Cell empty;
                const Cell& cell = c < row.cells.size() ? row.cells[c] : empty;
                stream.Write(uint8_t(cell.isEmpty ? 0 : 1));
                if (cell.isEmpty)
                    continue;
                // The cell carries no type of its own; reader and writer both take it from the
                // column list sent first.
                if (table.columns[c].type == kNumeric)
                    stream.Write(cell.number);
                else
                    WriteBytes(stream, cell.bytes);
            }
        }
    }

    // On false the table may be partly filled, so callers must discard it.
    bool DeserializeTable(BitStream& stream, Table& table)
    {
        table.columns.clear();
        table.rows.clear();
        // The five bytes are one for the type and four for the length of an empty name. With 12
        // bytes left, at most 2 columns are accepted.
        uint32_t columnCount = 0;
        // A column takes at least five bytes, so a count beyond that is a lie.
        if (!stream.Read(columnCount) || columnCount > stream.GetNumberOfUnreadBits() / (8 * 5))
            return false;
        table.columns.resize(columnCount);
        for (Column& column : table.columns)
        {
            uint8_t type = 0;
            // The range is checked before the cast, so no value above kBinary becomes a CellType.
            if (!stream.Read(type) || type > kBinary || !ReadBytes(stream, column.name, kMaxColumnNameLength))
                return false;
            column.type = CellType(type);
        }
        uint32_t rowCount = 0;
        // The smallest row is a four-byte ID plus one presence byte per column. Three columns make
        // 7 bytes, so 20 remaining bytes allow at most 2 rows.
        const uint64_t rowBytes = 4 + uint64_t(columnCount);
        if (!stream.Read(rowCount) || rowCount > stream.GetNumberOfUnreadBits() / (8 * rowBytes))
            return false;
        table.rows.resize(rowCount);
        for (Row& row : table.rows)
        {
            if (!stream.Read(row.rowId))
                return false;
            row.cells.resize(columnCount);
            for (uint32_t c = 0; c < columnCount; ++c)
            {
                uint8_t present = 0;
                if (!stream.Read(present) || present > 1)
                    return false;
                Cell& cell = row.cells[c];
                // The cell was newly created by the resize and stays empty.
                if (present == 0)
                    continue;
                cell.isEmpty = false;
                // Cell data has no limit of its own; the check against the unread bytes in
                // ReadBytes bounds it.
                if (table.columns[c].type == kNumeric ? !stream.Read(cell.number)
                                                      : !ReadBytes(stream, cell.bytes, UINT32_MAX))
                    return false;
            }
        }
        return true;
    }

    void WriteRowUpdate(BitStream& stream, const unsigned char protocol[3], const std::string& tableName, int updateMode,
                        bool hasRowId, uint32_t rowId, const std::vector<CellUpdate>& cells)
    {
        WriteHeader(stream, ID_DATABASE_UPDATE_ROW, protocol, tableName);
        WriteBytes(stream, std::string());   // no password
        stream.Write(uint8_t(updateMode));
        // This flag tells the receiver whether a row ID follows.
        stream.Write(uint8_t(hasRowId ? 1 : 0));
        if (hasRowId)
            stream.Write(rowId);
        // The count is sent as one byte, so callers must pass no more than 255 cells.
        stream.Write(uint8_t(cells.size()));
        for (const CellUpdate& update : cells)
        {
            // Each cell brings its column's name and type, since this message has no column list
            // to refer to.
            WriteBytes(stream, update.columnName);
            stream.Write(uint8_t(update.columnType));
            stream.Write(uint8_t(update.cell.isEmpty ? 0 : 1));
            if (update.cell.isEmpty)
                continue;
            if (update.columnType == kNumeric)
                stream.Write(update.cell.number);
            else
                WriteBytes(stream, update.cell.bytes);
        }
    }

    void WriteRemoveRow(BitStream& stream, const unsigned char protocol[3], const std::string& tableName, uint32_t rowId)
    {
        WriteHeader(stream, ID_DATABASE_REMOVE_ROW, protocol, tableName);
        // The empty password still takes its four length bytes; leaving them out would shift the
        // row ID.
        WriteBytes(stream, std::string());
        stream.Write(rowId);
    }

    void WriteQueryTable(BitStream& stream, const unsigned char protocol[3], const std::string& tableName)
    {
        // No password, all columns, no filters, no row IDs.
        WriteHeader(stream, ID_DATABASE_QUERY_REQUEST, protocol, tableName);
        WriteBytes(stream, std::string());
        // With these three zero bytes, a query for a table named "Game" takes 1 + 3 + 8 + 4 + 3 =
        // 19 bytes.
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
    }
}
