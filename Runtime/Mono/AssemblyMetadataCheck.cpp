/*
 * Checks the bytes of a .NET assembly before the Mono runtime relies on them, and stops at the
 * first problem with a text in why. ReadLayout turns the file headers into a Layout, and
 * CheckTableExtent then shows that the table rows lie in their stream; DecodeRow and ReadColumn
 * test no bounds and depend on both. CheckAssemblyFile goes on to the index columns, the
 * signatures, the extent of method bodies and last their code. CheckAssemblyMetadata compares an
 * opened image with the same layout, and ListMethodBodies uses the layout to report where the code
 * lies.
 */
#include "Runtime/Mono/AssemblyMetadataCheck.h"

#include <cstdint>
#include <cstring>
#include <mono/metadata/blob.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>
#include "Runtime/Mono/MethodCodeCheck.h"
#include "Runtime/Utilities/Word.h"

// The runtime's own row size of a table, exported beside its public metadata calls.
extern "C" int mono_metadata_compute_size(MonoImage* image, int table, uint32_t* columns);

namespace
{
// Sizes are in bytes, except guids. The three flags tell a heap that is missing from one that is
// there with size zero.
struct HeapSizes
{
    uint32_t strings = 0;
    uint32_t blob = 0;
    // Counted in entries of sixteen bytes: a stream of 32 bytes gives 2. Indexes into it start at
    // 1.
    uint32_t guids = 0;
    uint64_t stringsAt = 0;  // file offsets
    uint64_t blobAt = 0;
    // Stays 0 when the file has no #US stream. That stream is optional, so it has no flag beside
    // the others.
    uint32_t userStrings = 0;
    uint64_t userStringsAt = 0;
    bool hasStrings = false;
    bool hasBlob = false;
    bool hasGuids = false;
};

// Reads little-endian and leaves value alone on failure. The offset is 64 bits wide so that sums
// of 32-bit header fields do not wrap before the size test. The casts to uint8_t keep bytes from
// 0x80 up from being sign-extended.
bool ReadU16(const std::string& bytes, uint64_t at, uint32_t& value)
{
    if (at + 2 > bytes.size())
        return false;
    value = uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
    return true;
}

bool ReadU32(const std::string& bytes, uint64_t at, uint32_t& value)
{
    // The low half comes first: the bytes 42 53 4A 42 give low 0x5342 and high 0x424A, together
    // 0x424A5342.
    uint32_t low = 0, high = 0;
    if (!ReadU16(bytes, at, low) || !ReadU16(bytes, at + 2, high))
        return false;
    value = low | high << 16;
    return true;
}

// A blob's compressed length (one, two or four bytes) at the offset; false when the
// prefix itself runs past the end.
bool DecodeBlobLength(const std::string& bytes, uint64_t at, uint64_t end, uint32_t& length, uint32_t& prefix)
{
    // This test comes before the first byte is read, so an empty range is refused without touching
    // the data.
    if (at >= end)
        return false;
    const uint8_t first = uint8_t(bytes[at]);
    // The leading bits give the size of the prefix: 0 means one byte, 10 two, 110 four. A first
    // byte starting with 111 fits none of them and gets 0, which the next test refuses.
    prefix = (first & 0x80) == 0 ? 1 : (first & 0xC0) == 0x80 ? 2 : (first & 0xE0) == 0xC0 ? 4 : 0;
    if (prefix == 0 || at + prefix > end)
        return false;
    // The marker bits are masked off and the remaining bytes appended, high byte first: 81 02
    // gives 1, then 1 << 8 | 2 = 258. Whether that many bytes really follow is left to the caller.
    length = prefix == 1 ? first : prefix == 2 ? uint32_t(first & 0x3F) : uint32_t(first & 0x1F);
    for (uint32_t i = 1; i < prefix; ++i)
        length = length << 8 | uint8_t(bytes[at + i]);
    return true;
}

// The file offset of a relative virtual address, through the section table.
bool RVAToOffset(const std::string& bytes, uint64_t sections, uint32_t count, uint32_t rva, uint64_t& offset)
{
    // Section headers are 40 bytes apart, and the first section that covers the address decides.
    // With a virtual address of 0x2000 and a raw pointer of 0x200, RVA 0x2050 becomes offset
    // 0x250.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t header = sections + uint64_t(i) * 40;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
        if (!ReadU32(bytes, header + 8, virtualSize) || !ReadU32(bytes, header + 12, virtualAddress)
            || !ReadU32(bytes, header + 16, rawSize) || !ReadU32(bytes, header + 20, rawPointer))
            return false;
        // The larger size counts, so an address in a part of the section that has no bytes in the
        // file is still translated. The offset may therefore lie past the data, and callers
        // compare it with the file size.
        const uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
        // The first comparison keeps the unsigned subtraction from wrapping for an address below
        // the section.
        if (rva >= virtualAddress && rva - virtualAddress < extent)
        {
            offset = uint64_t(rawPointer) + (rva - virtualAddress);
            return true;
        }
    }
    return false;
}

// The widest row of a table the runtime knows has nine columns.
const int kMostColumns = 9;

// Where the file's metadata lies, read from its headers as the runtime reads them
// when it opens the file.
struct Layout
{
    HeapSizes heaps;
    uint64_t tables = 0;       // file offset of the table stream
    // Stays 0 when no table stream is found, which the test for its 24-byte header then refuses.
    uint32_t tablesSize = 0;
    uint8_t heapFlags = 0;        // which heap indexes take four bytes
    uint32_t headerSize = 0;      // of the table stream, up to the first row
    // Indexed by table number and 0 for a table the file does not have, so loops over the rows of
    // an absent table simply do nothing.
    uint32_t rows[MONO_TABLE_GENERICPARAMCONSTRAINT + 1] = {};
    uint64_t sections = 0;        // file offset of the section table
    uint32_t sectionCount = 0;
    // Worked out once from the row counts and heap flags: every row read uses them.
    uint64_t tableAt[MONO_TABLE_GENERICPARAMCONSTRAINT + 1] = {};  // file offset of the first row
    // Bytes per row, the sum of the table's column sizes. Index columns are two or four bytes wide
    // depending on the file, so this differs between assemblies.
    uint32_t rowSize[MONO_TABLE_GENERICPARAMCONSTRAINT + 1] = {};
    uint8_t columnSize[MONO_TABLE_GENERICPARAMCONSTRAINT + 1][kMostColumns] = {};
    uint8_t columnAt[MONO_TABLE_GENERICPARAMCONSTRAINT + 1][kMostColumns] = {};  // in the row
};

// Subtracts instead of adding, so a huge size cannot wrap round: offset 90 and size 20 against
// limit 100 compares 20 with 10 and fails. An empty range at the very end fits.
bool FitsIn(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

// Declared ahead because ReadLayout ends with this call, while the column schemas it needs stand
// further down.
void ComputeTableOffsets(Layout& layout);

// Each step proves the range that the next one reads from, so the order of the tests matters. On
// failure why is set and layout may be half filled, so it must not be used.
bool ReadLayout(const std::string& bytes, Layout& layout, std::string& why)
{
    uint32_t peOffset = 0, signature = 0, sectionCount = 0, optionalSize = 0, magic = 0;
    // Evaluation stops at the first failed read, so no offset is used before it has been read. The
    // field at 0x3c gives the place of the PE signature, the letters PE and two zero bytes, which
    // read as 0x4550.
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z' || !ReadU32(bytes, 0x3c, peOffset) || !ReadU32(bytes, peOffset, signature)
        || signature != 0x4550 || !ReadU16(bytes, uint64_t(peOffset) + 6, sectionCount)
        || !ReadU16(bytes, uint64_t(peOffset) + 20, optionalSize) || !ReadU16(bytes, uint64_t(peOffset) + 24, magic))
    {
        why = "the file header is cut short or is not one of an assembly";
        return false;
    }
    const uint64_t optional = uint64_t(peOffset) + 24;
    // The 64-bit form of the optional header, magic 0x20b, has wider fields, so its data
    // directories start at 112 instead of 96.
    const uint64_t directories = optional + (magic == 0x20b ? 112 : 96);
    const uint64_t sections = optional + optionalSize;
    // The smallest sizes leave room for sixteen directories of eight bytes: 96 + 128 = 224 and 112
    // + 128 = 240. This makes the read of directory 14 below one inside the optional header.
    if (optionalSize < (magic == 0x20b ? 240 : 224) || !FitsIn(sections, uint64_t(sectionCount) * 40, bytes.size()))
    {
        why = "the section table lies outside the file";
        return false;
    }
    layout.sections = sections;
    layout.sectionCount = sectionCount;
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        uint32_t rawSize = 0, rawPointer = 0;
        // The results of these two reads are not tested because the whole section table was just
        // shown to lie in the file.
        ReadU32(bytes, sections + uint64_t(i) * 40 + 16, rawSize);
        ReadU32(bytes, sections + uint64_t(i) * 40 + 20, rawPointer);
        if (!FitsIn(rawPointer, rawSize, bytes.size()))
        {
            why = Format("section %u lies outside the file", i + 1);
            return false;
        }
    }
    uint32_t cliRVA = 0, metadataRVA = 0, metadataSize = 0;
    uint64_t cliHeader = 0, root = 0;
    // Follows the chain from directory 14 to the CLI header and from its fields at 8 and 12 to the
    // metadata. Each RVA is translated through the section table and the range it names tested,
    // since a translated offset alone says nothing about the file's end.
    if (!ReadU32(bytes, directories + 14 * 8, cliRVA) || !RVAToOffset(bytes, sections, sectionCount, cliRVA, cliHeader)
        || !FitsIn(cliHeader, 72, bytes.size()) || !ReadU32(bytes, cliHeader + 8, metadataRVA) || !ReadU32(bytes, cliHeader + 12, metadataSize)
        || !RVAToOffset(bytes, sections, sectionCount, metadataRVA, root) || !FitsIn(root, metadataSize, bytes.size()))
    {
        why = "the metadata lies outside the file";
        return false;
    }
    const uint64_t metadataEnd = root + metadataSize;
    uint32_t rootSignature = 0, versionLength = 0, streamCount = 0;
    // The root has 16 bytes before the version text and four after it, two of flags and two for
    // the stream count; hence the 20 plus the version's length. The signature test refuses data
    // that is not a metadata root.
    if (!ReadU32(bytes, root, rootSignature) || rootSignature != 0x424A5342 || !ReadU32(bytes, root + 12, versionLength)
        || versionLength > 255 || !FitsIn(0, 20 + uint64_t(versionLength), metadataSize)
        || !ReadU16(bytes, root + 16 + versionLength + 2, streamCount))
    {
        why = "the metadata root is cut short";
        return false;
    }
    // The stream headers follow the count directly: with a version text of 12 bytes the first one
    // starts at root + 32.
    uint64_t at = root + 16 + versionLength + 4;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        uint32_t offset = 0, size = 0;
        if (at + 8 > metadataEnd || !ReadU32(bytes, at, offset) || !ReadU32(bytes, at + 4, size))
        {
            why = "the metadata stream headers are cut short";
            return false;
        }
        const uint64_t name = at + 8;
        // The search runs on through the whole file, so a terminator found past the metadata's end
        // must be refused as well. The npos test stands first because the subtraction after it
        // means nothing without a match.
        const size_t end = bytes.find('\0', name);
        if (end == std::string::npos || end - name > 32 || end >= metadataEnd)
        {
            why = "a metadata stream name is not terminated";
            return false;
        }
        const std::string streamName = bytes.substr(name, end - name);
        // Stream offsets count from the metadata root, so they are held against the metadata's
        // size and not the file's. Passing this makes root + offset + size lie in the file.
        if (!FitsIn(offset, size, metadataSize))
        {
            why = Format("the metadata stream %s lies outside the metadata", streamName.c_str());
            return false;
        }
        if (streamName == "#Strings")
        {
            layout.heaps.strings = size;
            layout.heaps.stringsAt = root + offset;
            layout.heaps.hasStrings = true;
        }
        else if (streamName == "#Blob")
        {
            layout.heaps.blob = size;
            layout.heaps.blobAt = root + offset;
            layout.heaps.hasBlob = true;
        }
        else if (streamName == "#GUID")
        {
            layout.heaps.guids = size / 16;
            layout.heaps.hasGuids = true;
        }
        else if (streamName == "#~" || streamName == "#-")
        {
            // Either name marks the table stream, and both are read with the same layout. Should
            // more than one such stream appear, the last one is kept.
            layout.tables = root + offset;
            layout.tablesSize = size;
        }
        else if (streamName == "#US")
        {
            layout.heaps.userStrings = size;
            layout.heaps.userStringsAt = root + offset;
        }
        else if (streamName != "#Pdb" && streamName != "#JTD")
        {
            // The runtime skips a stream it does not know and then misses its heap.
            why = Format("the metadata stream '%s' is not one the runtime knows", streamName.c_str());
            return false;
        }
        // Headers start at multiples of four, so this goes to the next one past the terminator. A
        // three-letter name at 0x100 ends at 0x103 and leads to 0x104; a four-letter one ends at
        // 0x104 and leads to 0x108.
        at = (end + 4) & ~uint64_t(3);
    }
    // The runtime takes these heaps to be there.
    if (!layout.heaps.hasStrings || !layout.heaps.hasBlob || !layout.heaps.hasGuids)
    {
        why = "the metadata lacks its string, blob or GUID heap";
        return false;
    }
    // The table stream's header: a row count for every table its mask names.
    uint32_t maskLow = 0, maskHigh = 0;
    // The fixed header takes 24 bytes, with the heap flags at 6 and the 64-bit mask of present
    // tables at 8. The row counts start right behind it.
    if (layout.tablesSize < 24 || !ReadU32(bytes, layout.tables + 8, maskLow) || !ReadU32(bytes, layout.tables + 12, maskHigh))
    {
        why = "the metadata tables are missing or cut short";
        return false;
    }
    const uint64_t present = uint64_t(maskLow) | uint64_t(maskHigh) << 32;
    // A game's assembly has no debugging tables.
    if (present >> (MONO_TABLE_GENERICPARAMCONSTRAINT + 1) != 0)
    {
        why = "the metadata names tables that do not exist";
        return false;
    }
    // One count of four bytes for each set bit: ten tables need 24 + 40 = 64 bytes. The loop below
    // ignores the result of its reads and relies on this test.
    if (24 + 4 * uint64_t(__builtin_popcountll(present)) > layout.tablesSize)
    {
        why = "the metadata tables' row counts are cut short";
        return false;
    }
    uint64_t count = layout.tables + 24;
    // The counts are packed, so the offset moves on only for a table that is present. With bits 0
    // and 2 set, table 0 has its count at 24, table 2 at 28, and table 1 stays at 0 rows.
    for (int table = 0; table <= MONO_TABLE_GENERICPARAMCONSTRAINT; ++table)
        if (present >> table & 1)
        {
            ReadU32(bytes, count, layout.rows[table]);
            count += 4;
        }
    layout.heapFlags = uint8_t(bytes[layout.tables + 6]);
    layout.headerSize = uint32_t(count - layout.tables);
    // A name is read up to its terminator: the last string must end in the heap.
    if (layout.heaps.strings != 0 && bytes[layout.heaps.stringsAt + layout.heaps.strings - 1] != '\0')
    {
        why = "the string heap does not end with a terminator";
        return false;
    }
    // With this flag four more bytes stand between the row counts and the first row. Leaving them
    // out would shift every row of every table.
    if (layout.heapFlags & 0x40)
        layout.headerSize += 4;
    // Comes last because it needs the row counts, the heap flags and the final header size.
    ComputeTableOffsets(layout);
    return true;
}

// Selects the test that CheckColumn applies to a value, and with it the meaning of the table field
// of Column.
enum ColumnKind
{
    kString,
    kBlob,
    kGuid,
    kRow,   // one row of a table, or none
    kList,  // the first row of a run: one past the last row ends an empty run
    kCoded,
};

// A coded index: the low bits pick the table, the rest is its row. -1 marks a tag
// that names no table.
struct CodedIndex
{
    const char* name;
    // The number of low bits taken by the tag. They are lost to the row number, so more tag bits
    // make the column grow to four bytes at a lower row count.
    int tagBits;
    // Indexed by the tag, so the order of the entries is part of the file format and must not
    // change.
    int tables[32];
    // The number of listed entries, counting those that are -1. Tags from here up are refused.
    int tableCount;
};

// The value 9 is binary 1001: tag 1 selects TypeRef and the remaining bits give row 2. Tag 3 has
// no entry and is refused.
const CodedIndex kTypeDefOrRef = { "TypeDefOrRef", 2, { MONO_TABLE_TYPEDEF, MONO_TABLE_TYPEREF, MONO_TABLE_TYPESPEC }, 3 };
const CodedIndex kHasConstant = { "HasConstant", 2, { MONO_TABLE_FIELD, MONO_TABLE_PARAM, MONO_TABLE_PROPERTY }, 3 };
const CodedIndex kHasCustomAttribute = { "HasCustomAttribute", 5,
    { MONO_TABLE_METHOD, MONO_TABLE_FIELD, MONO_TABLE_TYPEREF, MONO_TABLE_TYPEDEF, MONO_TABLE_PARAM, MONO_TABLE_INTERFACEIMPL,
      MONO_TABLE_MEMBERREF, MONO_TABLE_MODULE, MONO_TABLE_DECLSECURITY, MONO_TABLE_PROPERTY, MONO_TABLE_EVENT,
      MONO_TABLE_STANDALONESIG, MONO_TABLE_MODULEREF, MONO_TABLE_TYPESPEC, MONO_TABLE_ASSEMBLY, MONO_TABLE_ASSEMBLYREF,
      MONO_TABLE_FILE, MONO_TABLE_EXPORTEDTYPE, MONO_TABLE_MANIFESTRESOURCE, MONO_TABLE_GENERICPARAM,
      MONO_TABLE_GENERICPARAMCONSTRAINT, MONO_TABLE_METHODSPEC }, 22 };
const CodedIndex kHasFieldMarshal = { "HasFieldMarshal", 1, { MONO_TABLE_FIELD, MONO_TABLE_PARAM }, 2 };
const CodedIndex kHasDeclSecurity = { "HasDeclSecurity", 2, { MONO_TABLE_TYPEDEF, MONO_TABLE_METHOD, MONO_TABLE_ASSEMBLY }, 3 };
const CodedIndex kMemberRefParent = { "MemberRefParent", 3,
    { MONO_TABLE_TYPEDEF, MONO_TABLE_TYPEREF, MONO_TABLE_MODULEREF, MONO_TABLE_METHOD, MONO_TABLE_TYPESPEC }, 5 };
const CodedIndex kHasSemantics = { "HasSemantics", 1, { MONO_TABLE_EVENT, MONO_TABLE_PROPERTY }, 2 };
const CodedIndex kMethodDefOrRef = { "MethodDefOrRef", 1, { MONO_TABLE_METHOD, MONO_TABLE_MEMBERREF }, 2 };
const CodedIndex kMemberForwarded = { "MemberForwarded", 1, { MONO_TABLE_FIELD, MONO_TABLE_METHOD }, 2 };
const CodedIndex kImplementation = { "Implementation", 2, { MONO_TABLE_FILE, MONO_TABLE_ASSEMBLYREF, MONO_TABLE_EXPORTEDTYPE }, 3 };
// The tags 0 and 1 name no table but keep their places, so that MethodDef stays at 2 and MemberRef
// at 3. The value 26 is tag 2 with row 3, the third MethodDef row.
const CodedIndex kCustomAttributeType = { "CustomAttributeType", 3, { -1, -1, MONO_TABLE_METHOD, MONO_TABLE_MEMBERREF }, 4 };
const CodedIndex kResolutionScope = { "ResolutionScope", 2,
    { MONO_TABLE_MODULE, MONO_TABLE_MODULEREF, MONO_TABLE_ASSEMBLYREF, MONO_TABLE_TYPEREF }, 4 };
const CodedIndex kTypeOrMethodDef = { "TypeOrMethodDef", 1, { MONO_TABLE_TYPEDEF, MONO_TABLE_METHOD }, 2 };

// Every table's row, one letter a column in the runtime's column order: 1, 2 and 4 fixed sizes; s, g and b indexes
// of the string, GUID and blob heaps; t, f, m, p, e, r, o, a and G rows of TypeDef,
// Field, MethodDef, Param, Event, Property, ModuleRef, AssemblyRef and GenericParam;
// the other capitals coded indexes.
const char* const kRowSchemas[MONO_TABLE_GENERICPARAMCONSTRAINT + 1] = {
    "2sggg", "Rss", "4ssDfm", "f", "2sb", "m", "422sbp", "p", "22s", "tD", "Psb", "11Cb", "HAb", "Mb", "2Sb", "24t",
    "4f", "b", "te", "e", "2sD", "tr", "r", "2sb", "2mE", "tOO", "s", "b", "2Fso", "4f", "44", "4",
    "422224bss", "4", "444", "22224bssb", "4a", "444a", "4sb", "44ssI", "44sI", "tt", "22Ts", "Ob", "GD",
};

// Up to 65535 rows, a two-byte index can name each row and still keep 0 for none.
uint32_t RowIndexSize(const Layout& layout, int table) { return layout.rows[table] > 0xFFFF ? 4 : 2; }

uint32_t CodedIndexSize(const Layout& layout, const CodedIndex& coded)
{
    // The largest of the possible tables decides, since one width serves the whole column. A
    // two-bit tag leaves 14 bits, so 16383 rows still fit two bytes and 16384 need four; with a
    // five-bit tag the change comes at 2048. The entries of -1 are passed over before they could
    // index rows.
    uint32_t most = 0;
    for (int i = 0; i < coded.tableCount; ++i)
        if (coded.tables[i] >= 0 && layout.rows[coded.tables[i]] > most)
            most = layout.rows[coded.tables[i]];
    return most < (1u << (16 - coded.tagBits)) ? 2 : 4;
}

// Turns a schema letter into a width in bytes. A letter added to kRowSchemas needs a case here, or
// its column is taken to be four bytes wide and the columns after it are read from the wrong
// place.
uint32_t ColumnSize(const Layout& layout, char column)
{
    switch (column)
    {
        case '1': return 1;
        case '2': return 2;
        case '4': return 4;
        // One flag bit for each heap: 1 widens string indexes, 2 GUID indexes and 4 blob indexes.
        case 's': return layout.heapFlags & 1 ? 4 : 2;
        case 'g': return layout.heapFlags & 2 ? 4 : 2;
        case 'b': return layout.heapFlags & 4 ? 4 : 2;
        case 't': return RowIndexSize(layout, MONO_TABLE_TYPEDEF);
        case 'f': return RowIndexSize(layout, MONO_TABLE_FIELD);
        case 'm': return RowIndexSize(layout, MONO_TABLE_METHOD);
        case 'p': return RowIndexSize(layout, MONO_TABLE_PARAM);
        case 'e': return RowIndexSize(layout, MONO_TABLE_EVENT);
        case 'r': return RowIndexSize(layout, MONO_TABLE_PROPERTY);
        case 'o': return RowIndexSize(layout, MONO_TABLE_MODULEREF);
        case 'a': return RowIndexSize(layout, MONO_TABLE_ASSEMBLYREF);
        case 'G': return RowIndexSize(layout, MONO_TABLE_GENERICPARAM);
        case 'D': return CodedIndexSize(layout, kTypeDefOrRef);
        case 'C': return CodedIndexSize(layout, kHasConstant);
        case 'H': return CodedIndexSize(layout, kHasCustomAttribute);
        case 'M': return CodedIndexSize(layout, kHasFieldMarshal);
        case 'S': return CodedIndexSize(layout, kHasDeclSecurity);
        case 'P': return CodedIndexSize(layout, kMemberRefParent);
        case 'E': return CodedIndexSize(layout, kHasSemantics);
        case 'O': return CodedIndexSize(layout, kMethodDefOrRef);
        case 'F': return CodedIndexSize(layout, kMemberForwarded);
        case 'I': return CodedIndexSize(layout, kImplementation);
        case 'A': return CodedIndexSize(layout, kCustomAttributeType);
        case 'R': return CodedIndexSize(layout, kResolutionScope);
        case 'T': return CodedIndexSize(layout, kTypeOrMethodDef);
    }
    return 4;
}

uint32_t RowSize(const Layout& layout, int table) { return layout.rowSize[table]; }

// The column and row sizes and where each table begins, from the row counts and heap flags.
void ComputeTableOffsets(Layout& layout)
{
    // The tables lie one after another in order of their number, without gaps, so one wrong width
    // would shift every later table. An absent table adds nothing.
    uint64_t at = layout.tables + layout.headerSize;
    for (int table = 0; table <= MONO_TABLE_GENERICPARAMCONSTRAINT; ++table)
    {
        uint32_t size = 0;
        int c = 0;
        for (const char* column = kRowSchemas[table]; *column != '\0'; ++column, ++c)
        {
            layout.columnSize[table][c] = uint8_t(ColumnSize(layout, *column));
            // The column's offset is taken before its own width is added. An InterfaceImpl row
            // with two narrow indexes gets offsets 0 and 2 and a size of 4, so ten rows move the
            // next table on by 40 bytes.
            layout.columnAt[table][c] = uint8_t(size);
            size += layout.columnSize[table][c];
        }
        layout.rowSize[table] = size;
        layout.tableAt[table] = at;
        // Widened before the multiplication, as the row count comes from the file and may be close
        // to the 32-bit limit.
        at += uint64_t(layout.rows[table]) * size;
    }
}

// The runtime opens the file by reading rows at the offsets the row counts give: the
// tables must end inside their stream before it may.
bool CheckTableExtent(const Layout& layout, std::string& why)
{
    // Sums the same rows as ComputeTableOffsets, but counted from the start of the stream. As
    // ReadLayout placed the stream inside the file, passing this test puts every row of every
    // table inside the file too.
    uint64_t extent = layout.headerSize;
    for (int table = 0; table <= MONO_TABLE_GENERICPARAMCONSTRAINT; ++table)
        extent += uint64_t(layout.rows[table]) * RowSize(layout, table);
    if (extent > layout.tablesSize)
    {
        why = Format("the metadata tables need %llu bytes, their stream holds %u", (unsigned long long)extent, layout.tablesSize);
        return false;
    }
    return true;
}

// A coded index that may name no row: a type without a base type, a resource or
// exported type in this file.
const int kMayBeNone = 1;

// What a blob column holds, when the runtime reads it as a signature.
enum SignatureKind
{
    // For blobs such as constants and attribute values: only their extent in the heap is tested,
    // not their content.
    kNoSignature,
    kFieldSignature,
    kMethodSignature,
    kMemberSignature,  // a field's or a method's
    kTypeSignature,
    kPropertySignature,
    kInstantiationSignature,
    // Either a list of local variables or the signature of a call site; the first byte tells
    // which.
    kStandAloneSignature,
};

// One index column to be tested. What the table field means depends on kind, so entries are
// written through the macros below, which fill it in accordingly.
struct Column
{
    // The column's position in the runtime's row order, used to pick the value out of what
    // DecodeRow wrote.
    int index;
    ColumnKind kind;
    int table;                 // kRow and kList; the signature kind of kBlob; kMayBeNone of kCoded
    const CodedIndex* coded;   // kCoded
};

// A table and those of its columns that need a test. Columns that hold plain numbers, such as
// flags, are not listed.
struct Table
{
    int id;
    const char* name;
    int columnCount;
    // Room for six; the array of list starts in CheckAssemblyFile has the same length and must
    // grow with it.
    Column columns[6];
    // How many entries of columns are filled in. An entry past this number is not tested.
    int checkedColumns;
};

#define STR(c) { c, kString, 0, nullptr }
#define BLOB(c) { c, kBlob, kNoSignature, nullptr }
#define SIG(c, k) { c, kBlob, k, nullptr }
#define GUID(c) { c, kGuid, 0, nullptr }
#define ROW(c, t) { c, kRow, t, nullptr }
#define LIST(c, t) { c, kList, t, nullptr }
#define CODED(c, k) { c, kCoded, 0, &k }
#define CODED_OR_NONE(c, k) { c, kCoded, kMayBeNone, &k }

// The columns that hold indexes, of every table the runtime reads while it loads an
// assembly's classes, fields, methods and attributes.
const Table kTables[] = {
    { MONO_TABLE_MODULE, "Module", MONO_MODULE_SIZE, { STR(MONO_MODULE_NAME), GUID(MONO_MODULE_MVID) }, 2 },
    { MONO_TABLE_TYPEREF, "TypeRef", MONO_TYPEREF_SIZE,
      { CODED(MONO_TYPEREF_SCOPE, kResolutionScope), STR(MONO_TYPEREF_NAME), STR(MONO_TYPEREF_NAMESPACE) }, 3 },
    { MONO_TABLE_TYPEDEF, "TypeDef", MONO_TYPEDEF_SIZE,
      { STR(MONO_TYPEDEF_NAME), STR(MONO_TYPEDEF_NAMESPACE), CODED_OR_NONE(MONO_TYPEDEF_EXTENDS, kTypeDefOrRef),
        LIST(MONO_TYPEDEF_FIELD_LIST, MONO_TABLE_FIELD), LIST(MONO_TYPEDEF_METHOD_LIST, MONO_TABLE_METHOD) }, 5 },
    { MONO_TABLE_FIELD, "Field", MONO_FIELD_SIZE, { STR(MONO_FIELD_NAME), SIG(MONO_FIELD_SIGNATURE, kFieldSignature) }, 2 },
    { MONO_TABLE_METHOD, "MethodDef", MONO_METHOD_SIZE,
      { STR(MONO_METHOD_NAME), SIG(MONO_METHOD_SIGNATURE, kMethodSignature), LIST(MONO_METHOD_PARAMLIST, MONO_TABLE_PARAM) }, 3 },
    { MONO_TABLE_PARAM, "Param", MONO_PARAM_SIZE, { STR(MONO_PARAM_NAME) }, 1 },
    { MONO_TABLE_INTERFACEIMPL, "InterfaceImpl", MONO_INTERFACEIMPL_SIZE,
      { ROW(MONO_INTERFACEIMPL_CLASS, MONO_TABLE_TYPEDEF), CODED(MONO_INTERFACEIMPL_INTERFACE, kTypeDefOrRef) }, 2 },
    { MONO_TABLE_MEMBERREF, "MemberRef", MONO_MEMBERREF_SIZE,
      { CODED(MONO_MEMBERREF_CLASS, kMemberRefParent), STR(MONO_MEMBERREF_NAME), SIG(MONO_MEMBERREF_SIGNATURE, kMemberSignature) }, 3 },
    { MONO_TABLE_CONSTANT, "Constant", MONO_CONSTANT_SIZE,
      { CODED(MONO_CONSTANT_PARENT, kHasConstant), BLOB(MONO_CONSTANT_VALUE) }, 2 },
    { MONO_TABLE_CUSTOMATTRIBUTE, "CustomAttribute", MONO_CUSTOM_ATTR_SIZE,
      { CODED(MONO_CUSTOM_ATTR_PARENT, kHasCustomAttribute), CODED(MONO_CUSTOM_ATTR_TYPE, kCustomAttributeType),
        BLOB(MONO_CUSTOM_ATTR_VALUE) }, 3 },
    { MONO_TABLE_FIELDMARSHAL, "FieldMarshal", MONO_FIELD_MARSHAL_SIZE,
      { CODED(MONO_FIELD_MARSHAL_PARENT, kHasFieldMarshal), BLOB(MONO_FIELD_MARSHAL_NATIVE_TYPE) }, 2 },
    { MONO_TABLE_DECLSECURITY, "DeclSecurity", MONO_DECL_SECURITY_SIZE,
      { CODED(MONO_DECL_SECURITY_PARENT, kHasDeclSecurity), BLOB(MONO_DECL_SECURITY_PERMISSIONSET) }, 2 },
    { MONO_TABLE_CLASSLAYOUT, "ClassLayout", MONO_CLASS_LAYOUT_SIZE, { ROW(MONO_CLASS_LAYOUT_PARENT, MONO_TABLE_TYPEDEF) }, 1 },
    { MONO_TABLE_FIELDLAYOUT, "FieldLayout", MONO_FIELD_LAYOUT_SIZE, { ROW(MONO_FIELD_LAYOUT_FIELD, MONO_TABLE_FIELD) }, 1 },
    { MONO_TABLE_STANDALONESIG, "StandAloneSig", MONO_STAND_ALONE_SIGNATURE_SIZE, { SIG(MONO_STAND_ALONE_SIGNATURE, kStandAloneSignature) }, 1 },
    { MONO_TABLE_EVENTMAP, "EventMap", MONO_EVENT_MAP_SIZE,
      { ROW(MONO_EVENT_MAP_PARENT, MONO_TABLE_TYPEDEF), LIST(MONO_EVENT_MAP_EVENTLIST, MONO_TABLE_EVENT) }, 2 },
    { MONO_TABLE_EVENT, "Event", MONO_EVENT_SIZE, { STR(MONO_EVENT_NAME), CODED(MONO_EVENT_TYPE, kTypeDefOrRef) }, 2 },
    { MONO_TABLE_PROPERTYMAP, "PropertyMap", MONO_PROPERTY_MAP_SIZE,
      { ROW(MONO_PROPERTY_MAP_PARENT, MONO_TABLE_TYPEDEF), LIST(MONO_PROPERTY_MAP_PROPERTY_LIST, MONO_TABLE_PROPERTY) }, 2 },
    { MONO_TABLE_PROPERTY, "Property", MONO_PROPERTY_SIZE, { STR(MONO_PROPERTY_NAME), SIG(MONO_PROPERTY_TYPE, kPropertySignature) }, 2 },
    { MONO_TABLE_METHODSEMANTICS, "MethodSemantics", MONO_METHOD_SEMA_SIZE,
      { ROW(MONO_METHOD_SEMA_METHOD, MONO_TABLE_METHOD), CODED(MONO_METHOD_SEMA_ASSOCIATION, kHasSemantics) }, 2 },
    { MONO_TABLE_METHODIMPL, "MethodImpl", MONO_METHODIMPL_SIZE,
      { ROW(MONO_METHODIMPL_CLASS, MONO_TABLE_TYPEDEF), CODED(MONO_METHODIMPL_BODY, kMethodDefOrRef),
        CODED(MONO_METHODIMPL_DECLARATION, kMethodDefOrRef) }, 3 },
    { MONO_TABLE_MODULEREF, "ModuleRef", MONO_MODULEREF_SIZE, { STR(MONO_MODULEREF_NAME) }, 1 },
    { MONO_TABLE_TYPESPEC, "TypeSpec", MONO_TYPESPEC_SIZE, { SIG(MONO_TYPESPEC_SIGNATURE, kTypeSignature) }, 1 },
    { MONO_TABLE_IMPLMAP, "ImplMap", MONO_IMPLMAP_SIZE,
      { CODED(MONO_IMPLMAP_MEMBER, kMemberForwarded), STR(MONO_IMPLMAP_NAME), ROW(MONO_IMPLMAP_SCOPE, MONO_TABLE_MODULEREF) }, 3 },
    { MONO_TABLE_FIELDRVA, "FieldRVA", MONO_FIELD_RVA_SIZE, { ROW(MONO_FIELD_RVA_FIELD, MONO_TABLE_FIELD) }, 1 },
    { MONO_TABLE_ASSEMBLY, "Assembly", MONO_ASSEMBLY_SIZE,
      { BLOB(MONO_ASSEMBLY_PUBLIC_KEY), STR(MONO_ASSEMBLY_NAME), STR(MONO_ASSEMBLY_CULTURE) }, 3 },
    { MONO_TABLE_ASSEMBLYREF, "AssemblyRef", MONO_ASSEMBLYREF_SIZE,
      { BLOB(MONO_ASSEMBLYREF_PUBLIC_KEY), STR(MONO_ASSEMBLYREF_NAME), STR(MONO_ASSEMBLYREF_CULTURE),
        BLOB(MONO_ASSEMBLYREF_HASH_VALUE) }, 4 },
    { MONO_TABLE_FILE, "File", MONO_FILE_SIZE, { STR(MONO_FILE_NAME), BLOB(MONO_FILE_HASH_VALUE) }, 2 },
    { MONO_TABLE_EXPORTEDTYPE, "ExportedType", MONO_EXP_TYPE_SIZE,
      { STR(MONO_EXP_TYPE_NAME), STR(MONO_EXP_TYPE_NAMESPACE), CODED_OR_NONE(MONO_EXP_TYPE_IMPLEMENTATION, kImplementation) }, 3 },
    { MONO_TABLE_MANIFESTRESOURCE, "ManifestResource", MONO_MANIFEST_SIZE,
      { STR(MONO_MANIFEST_NAME), CODED_OR_NONE(MONO_MANIFEST_IMPLEMENTATION, kImplementation) }, 2 },
    { MONO_TABLE_NESTEDCLASS, "NestedClass", MONO_NESTED_CLASS_SIZE,
      { ROW(MONO_NESTED_CLASS_NESTED, MONO_TABLE_TYPEDEF), ROW(MONO_NESTED_CLASS_ENCLOSING, MONO_TABLE_TYPEDEF) }, 2 },
    { MONO_TABLE_GENERICPARAM, "GenericParam", MONO_GENERICPARAM_SIZE,
      { CODED(MONO_GENERICPARAM_OWNER, kTypeOrMethodDef), STR(MONO_GENERICPARAM_NAME) }, 2 },
    { MONO_TABLE_METHODSPEC, "MethodSpec", MONO_METHODSPEC_SIZE,
      { CODED(MONO_METHODSPEC_METHOD, kMethodDefOrRef), SIG(MONO_METHODSPEC_SIGNATURE, kInstantiationSignature) }, 2 },
    { MONO_TABLE_GENERICPARAMCONSTRAINT, "GenericParamConstraint", MONO_GENPARCONSTRAINT_SIZE,
      { ROW(MONO_GENPARCONSTRAINT_GENERICPAR, MONO_TABLE_GENERICPARAM), CODED(MONO_GENPARCONSTRAINT_CONSTRAINT, kTypeDefOrRef) }, 2 },
};

#undef STR
#undef BLOB
#undef SIG
#undef GUID
#undef ROW
#undef LIST
#undef CODED
#undef CODED_OR_NONE

// Accepts any table number, since the callers may take it from the top byte of a token. An unknown
// table has 0 rows, so every comparison of a row with this count fails.
uint32_t RowCount(const Layout& layout, int table) { return table >= 0 && table <= MONO_TABLE_GENERICPARAMCONSTRAINT ? layout.rows[table] : 0; }


// A column's value of one, two or four bytes.
inline uint32_t ReadLittleEndian(const uint8_t* at, uint32_t size)
{
    // Put together byte by byte, because rows are packed and a value may start at any address. A
    // size other than 2 or 4 reads a single byte.
    return size == 2   ? uint32_t(at[0]) | uint32_t(at[1]) << 8
           : size == 4 ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24
                       : uint32_t(at[0]);
}

// The columns of one row, read as the runtime reads them.
void DecodeRow(const std::string& bytes, const Layout& layout, int table, uint32_t row, uint32_t* values)
{
    // The row counts from 0 here, while indexes stored in the metadata count from 1. Nothing is
    // tested, so the row must be below the table's row count and CheckTableExtent must have
    // passed. The caller's array needs room for all columns of the table, at most nine.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data()) + layout.tableAt[table] + uint64_t(row) * layout.rowSize[table];
    int c = 0;
    for (const char* column = kRowSchemas[table]; *column != '\0'; ++column, ++c)
    {
        const uint32_t size = layout.columnSize[table][c];
        values[c] = ReadLittleEndian(at, size);
        at += size;
    }
}

// One column of one row: a call's callee needs only its signature.
uint32_t ReadColumn(const std::string& bytes, const Layout& layout, int table, uint32_t row, int column)
{
    // Goes straight to the column through the offsets worked out beforehand. Row numbering and
    // preconditions are those of DecodeRow.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data()) + layout.tableAt[table] + uint64_t(row) * layout.rowSize[table] +
                        layout.columnAt[table][column];
    return ReadLittleEndian(at, layout.columnSize[table][column]);
}

// Reads one signature blob as the runtime will when it loads the member: every element
// type one it knows, every type token a row of its table, nothing past the blob.
class SignatureReader
{
public:
    // Keeps references, so the layout and the bytes must outlive the reader. The range holds the
    // signature without its length prefix, as file offsets with the end exclusive.
    SignatureReader(const Layout& layout, const std::string& bytes, uint64_t at, uint64_t end)
        : m_Layout(layout), m_Bytes(bytes), m_At(at), m_End(end) {}

    // 0x06 marks a field. Each call moves the reader on, so the order of the operands is the order
    // of the parts in the blob.
    bool Field() { return Byte() == 0x06 && CustomModifiers() && Type(0); }

    // Reads a whole method signature. The bytes 20 01 01 08 mean an instance method, one
    // parameter, no return value and a parameter of type int32.
    bool Method()
    {
        const int convention = Byte();
        // An empty blob gives -1 and is refused before the masks are applied. The low four bits
        // must be a calling convention from 0 to 5; the bits 0x20 and 0x40, which concern the
        // instance, may be set.
        if (convention < 0 || (convention & 0x0F) > 0x05 || (convention & 0x80) != 0)
            return false;
        uint32_t generics = 0, count = 0;
        // The count of generic parameters is stored only when bit 0x10 is set, and a generic
        // method without any is refused.
        if ((convention & 0x10) && (!Compressed(generics) || generics == 0))
            return false;
        if (!Compressed(count) || !ReturnType())
            return false;
        // The count comes from the file and may be huge, but every parameter that is accepted uses
        // up at least one byte, so the loop ends at the end of the blob at the latest.
        for (uint32_t i = 0; i < count; ++i)
        {
            // A variable-argument call site marks where its extra arguments begin.
            if (Peek() == 0x41)
                ++m_At;
            if (!Parameter())
                return false;
        }
        return true;
    }

    // Looks at the first byte without taking it, because Field and Method both read it again.
    bool Member() { return Peek() == 0x06 ? Field() : Method(); }

    bool Property()
    {
        const int kind = Byte();
        uint32_t count = 0;
        // Bit 0x20 marks an instance property, so 0x08 and 0x28 both pass. At the end of the blob
        // kind is -1, which does not match after masking either.
        if ((kind & ~0x20) != 0x08 || !Compressed(count) || !CustomModifiers() || !Type(0))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!Parameter())
                return false;
        return true;
    }

    bool Instantiation()
    {
        uint32_t count = 0;
        // Type arguments of a generic method: 0A 01 0E is one argument, a string. An empty list is
        // refused, as it would instantiate nothing.
        if (Byte() != 0x0A || !Compressed(count) || count == 0)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!Type(0))
                return false;
        return true;
    }

    bool StandAlone()
    {
        // 0x07 starts a list of local variables. Anything else must be the signature of an
        // indirect call.
        if (Peek() != 0x07)
            return Method();
        ++m_At;
        uint32_t count = 0;
        if (!Compressed(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            // A typed reference is complete in one byte and takes neither modifiers nor a
            // by-reference mark, so the rest of the loop is skipped.
            if (Peek() == 0x16)
            {
                ++m_At;
                continue;
            }
            if (!CustomModifiers())
                return false;
            // A local may be pinned (0x45) and then by reference (0x10). Both marks are optional
            // and are accepted in this order.
            if (Peek() == 0x45)
                ++m_At;
            if (Peek() == 0x10)
                ++m_At;
            if (!Type(0))
                return false;
        }
        return true;
    }

    bool TypeSpec() { return Type(0); }

private:
    // The greatest depth at which Type still reads an element. A chain of 64 nested arrays around
    // an int32 passes, one of 65 is refused.
    enum { kDeepest = 64 };

    // The end of the blob gives -1, which equals no element code, so callers can compare without a
    // separate end test. The cast keeps bytes from 0x80 up positive and apart from -1.
    int Peek() const { return m_At < m_End ? uint8_t(m_Bytes[m_At]) : -1; }
    // At the end it returns -1 and stays where it is, so repeated calls cannot run past the blob.
    int Byte() { return m_At < m_End ? uint8_t(m_Bytes[m_At++]) : -1; }

    bool Compressed(uint32_t& value)
    {
        // Numbers inside a signature use the same encoding as a blob's length, so the same decoder
        // serves for both. The position moves only on success.
        uint32_t length = 0, prefix = 0;
        if (!DecodeBlobLength(m_Bytes, m_At, m_End, length, prefix))
            return false;
        m_At += prefix;
        value = length;
        return true;
    }

    // A TypeDef, TypeRef or TypeSpec row, tag in the low two bits.
    bool TypeToken()
    {
        uint32_t value = 0;
        if (!Compressed(value))
            return false;
        static const int kTables[] = { MONO_TABLE_TYPEDEF, MONO_TABLE_TYPEREF, MONO_TABLE_TYPESPEC };
        // The value 0x49 is binary 1001001: tag 1 and row 18, the TypeRef row 18. Rows count from
        // 1, so the last valid one equals the row count. The tag is tested before it indexes the
        // array.
        const uint32_t tag = value & 3, row = value >> 2;
        return tag < 3 && row != 0 && row <= RowCount(m_Layout, kTables[tag]);
    }

    bool CustomModifiers()
    {
        // There may be any number of modifiers, also none, which counts as success. Each is a
        // mark, 0x1F when required or 0x20 when optional, followed by a type token.
        while (Peek() == 0x1F || Peek() == 0x20)
        {
            ++m_At;
            if (!TypeToken())
                return false;
        }
        return true;
    }

    bool ReturnType()
    {
        if (!CustomModifiers())
            return false;
        // Void (0x01) is accepted here but not by Parameter, which is the only difference between
        // the two. Void and a typed reference (0x16) end the return type at once, without a
        // by-reference mark.
        if (Peek() == 0x01 || Peek() == 0x16)
        {
            ++m_At;
            return true;
        }
        if (Peek() == 0x10)
            ++m_At;
        return Type(0);
    }

    bool Parameter()
    {
        if (!CustomModifiers())
            return false;
        if (Peek() == 0x16)
        {
            ++m_At;
            return true;
        }
        if (Peek() == 0x10)
            ++m_At;
        return Type(0);
    }

    // Reads exactly one type and leaves the position behind it. Types made of other types call it
    // again with a greater depth.
    bool Type(int depth)
    {
        if (depth > kDeepest)
            return false;
        const int element = Byte();
        uint32_t number = 0;
        switch (element)
        {
            // These are complete in one byte: the primitive types, string, typed reference, native
            // integers and object. Void, 0x01, is not among them, so it passes only as a return
            // type or behind a pointer.
            case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
            case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x16: case 0x18: case 0x19: case 0x1C:
                return true;
            case 0x0F:  // a pointer, possibly to nothing
                if (!CustomModifiers())
                    return false;
                if (Peek() == 0x01)
                {
                    ++m_At;
                    return true;
                }
                return Type(depth + 1);
            case 0x10:
                return Type(depth + 1);
            // A value type or a class: the token that follows names it, and its row must exist.
            case 0x11: case 0x12:
                return TypeToken();
            // A generic parameter of the type or of the method, followed by its number.
            case 0x13: case 0x1E:
                return Compressed(number);
            case 0x14:
            {
                // An array with a stated shape: element type, rank, then the sizes and lower
                // bounds, which may cover fewer dimensions than the rank. In 14 08 02 00 00 the
                // element is int32, the rank 2, and neither sizes nor bounds are given.
                uint32_t rank = 0, sizes = 0, bounds = 0;
                if (!Type(depth + 1) || !Compressed(rank) || rank == 0 || rank > 32 || !Compressed(sizes) || sizes > rank)
                    return false;
                for (uint32_t i = 0; i < sizes; ++i)
                    if (!Compressed(number))
                        return false;
                if (!Compressed(bounds) || bounds > rank)
                    return false;
                for (uint32_t i = 0; i < bounds; ++i)
                    if (!Compressed(number))
                        return false;
                return true;
            }
            case 0x15:
            {
                // A generic type with its arguments: class or value type, token, count, then the
                // types. For example 15 12 49 01 08 is the generic class of TypeRef row 18 with
                // int32 as its one argument.
                const int kind = Byte();
                uint32_t count = 0;
                if ((kind != 0x11 && kind != 0x12) || !TypeToken() || !Compressed(count) || count == 0)
                    return false;
                for (uint32_t i = 0; i < count; ++i)
                    if (!Type(depth + 1))
                        return false;
                return true;
            }
            case 0x1B:
                return Method();
            case 0x1D:
                return CustomModifiers() && Type(depth + 1);
            default:
                // Also reached when the blob ends where a type is due, because Byte then returns
                // -1.
                return false;
        }
    }

    const Layout& m_Layout;
    const std::string& m_Bytes;
    // A file offset, not one in the blob. It does not pass m_End, since every read tests against
    // that first.
    uint64_t m_At;
    uint64_t m_End;
};

bool SignatureIsSound(const Layout& layout, const std::string& bytes, uint64_t at, uint64_t end, int signature)
{
    SignatureReader reader(layout, bytes, at, end);
    switch (signature)
    {
        case kFieldSignature: return reader.Field();
        case kMethodSignature: return reader.Method();
        case kMemberSignature: return reader.Member();
        case kTypeSignature: return reader.TypeSpec();
        case kPropertySignature: return reader.Property();
        case kInstantiationSignature: return reader.Instantiation();
        case kStandAloneSignature: return reader.StandAlone();
    }
    return true;
}

// Returns null when the value is sound. Otherwise the result is the problem's text, or an empty
// text when detail holds one with the value in it; callers must therefore test the pointer and
// then prefer detail.
const char* CheckColumn(const Layout& layout, const std::string& bytes, const Column& column, uint32_t value, std::string& detail)
{
    const HeapSizes& heaps = layout.heaps;
    switch (column.kind)
    {
        // Even the empty string and the empty blob are read from their heap.
        case kString:
            return value < heaps.strings ? nullptr : "a string index past the string heap";
        case kBlob:
        {
            if (value >= heaps.blob)
                return "a blob index past the blob heap";
            uint32_t length = 0, prefix = 0;
            // The decoder vouches only for the prefix, so the content is tested here. The sum is
            // 64 bits wide so that a large length cannot wrap.
            if (!DecodeBlobLength(bytes, heaps.blobAt + value, heaps.blobAt + heaps.blob, length, prefix)
                || uint64_t(value) + prefix + length > heaps.blob)
                return "a blob that runs past the blob heap";
            // The signature starts behind the length prefix and ends where its own length says,
            // not at the end of the heap.
            const uint64_t start = heaps.blobAt + value + prefix;
            if (column.table != kNoSignature && !SignatureIsSound(layout, bytes, start, start + length, column.table))
                return "a signature the runtime cannot read";
            return nullptr;
        }
        case kGuid:
            // GUIDs are numbered from 1 and 0 means none, so an index equal to the count is still
            // valid.
            return value <= heaps.guids ? nullptr : "a GUID index past the GUID heap";
        // The runtime follows these rows without asking whether they are none.
        case kRow:
            if (value == 0)
                return "a row index of none";
            return value <= RowCount(layout, column.table) ? nullptr : "a row index past its table";
        case kList:
            if (value == 0)
                return "a list start of none";
            // With ten Field rows a start of 11 is allowed, for a type at the end without fields,
            // while 12 is refused.
            return value <= RowCount(layout, column.table) + 1 ? nullptr : "a list start past its table";
        case kCoded:
        {
            const CodedIndex& coded = *column.coded;
            // With a one-bit tag the mask is 1, so the value 7 is tag 1 and row 3.
            const uint32_t tag = value & ((1u << coded.tagBits) - 1);
            const uint32_t row = value >> coded.tagBits;
            if (int(tag) >= coded.tableCount || coded.tables[tag] < 0)
            {
                detail = Format("the %s index %08x names no table", coded.name, value);
                return "";
            }
            // The tag has to be valid even where none is allowed: a base type of 0 passes as row 0
            // with tag 0, whereas tag 3 with row 0 has already been refused.
            if (row == 0 && column.table != kMayBeNone)
            {
                detail = Format("the %s index %08x names no row", coded.name, value);
                return "";
            }
            if (row > RowCount(layout, coded.tables[tag]))
            {
                detail = Format("the %s index %08x points past its table", coded.name, value);
                return "";
            }
            return nullptr;
        }
    }
    return nullptr;
}
}

// A string of the checked string heap.
std::string HeapString(const std::string& bytes, const Layout& layout, uint32_t index)
{
    // The text is read up to its terminator. ReadLayout made sure that the heap ends with one, so
    // a string that starts in the heap also ends there. An index past the heap gives an empty
    // string.
    return index < layout.heaps.strings ? std::string(bytes.c_str() + layout.heaps.stringsAt + index) : std::string();
}

// "Namespace.Type.Method" of a method row, its type the last whose method list starts at
// or before the row (the lists were checked to go forward).
std::string MethodName(const std::string& bytes, const Layout& layout, uint32_t method)
{
    uint32_t values[16];
    std::string type;
    for (uint32_t row = 0; row < layout.rows[MONO_TABLE_TYPEDEF]; ++row)
    {
        DecodeRow(bytes, layout, MONO_TABLE_TYPEDEF, row, values);
        // The method counts from 0 and the lists from 1, hence the + 1. With lists starting at 1,
        // 4, 4 and 9, method 4 is row 5: the loop stops at 9 and keeps the third type, as the
        // second one's run is empty.
        if (values[MONO_TYPEDEF_METHOD_LIST] > method + 1)
            break;
        const std::string space = HeapString(bytes, layout, values[MONO_TYPEDEF_NAMESPACE]);
        type = (space.empty() ? "" : space + ".") + HeapString(bytes, layout, values[MONO_TYPEDEF_NAME]);
    }
    DecodeRow(bytes, layout, MONO_TABLE_METHOD, method, values);
    return (type.empty() ? "" : type + ".") + HeapString(bytes, layout, values[MONO_METHOD_NAME]);
}

namespace
{
// The tables and heaps a method's code names, for the code check.
class LayoutCodeMetadata final : public MethodCodeMetadata
{
public:
    LayoutCodeMetadata(const std::string& bytes, const Layout& layout) : m_Shapes(kMemTempAlloc), m_Bytes(bytes), m_Layout(layout)
    {
        // Where each table's part of the shared cache begins. With 100 MethodDef, 40 MemberRef and
        // 10 MethodSpec rows this gives 0, 100, 140 and 150, the last being the size of the whole
        // cache.
        m_ShapesAt[0] = 0;
        m_ShapesAt[1] = Rows(MONO_TABLE_METHOD);
        m_ShapesAt[2] = m_ShapesAt[1] + Rows(MONO_TABLE_MEMBERREF);
        m_ShapesAt[3] = m_ShapesAt[2] + Rows(MONO_TABLE_METHODSPEC);
    }

    uint32_t Rows(int table) const override { return RowCount(m_Layout, table); }
    uint32_t UserStringHeapSize() const override { return m_Layout.heaps.userStrings; }

    // Most calls name a callee called before: its shape is read from its row once.
    bool CallShape(uint32_t token, MethodShape& shape) const override
    {
        // A token holds the table in its top byte and the row, counted from 1, in the other three.
        const int table = int(token >> 24);
        const uint32_t row = token & 0xFFFFFF;
        const int cached = table == MONO_TABLE_METHOD ? 0 : table == MONO_TABLE_MEMBERREF ? 1 : table == MONO_TABLE_METHODSPEC ? 2 : -1;
        // Tokens without a place in the cache, such as call site signatures, are read directly.
        // The row must be tested before it indexes m_Shapes; ReadCallShape tests it again and
        // refuses a bad one.
        if (cached < 0 || row == 0 || row > Rows(table))
            return ReadCallShape(token, shape);
        if (m_Shapes.empty())
        {
            // Allocated at the first cacheable call, so files without calls need no cache. The
            // clearing is required because the resize leaves the memory as it was, and 0 has to
            // mean unread.
            m_Shapes.resize_uninitialized(m_ShapesAt[kCachedTables]);
            memset(m_Shapes.data(), 0, m_Shapes.size() * sizeof(uint32_t));
        }
        // The reference stays valid across ReadCallShape. That may come back here for the method
        // behind a MethodSpec, but the cache already has its full size and is not moved again.
        uint32_t& entry = m_Shapes[m_ShapesAt[cached] + row - 1];
        if (entry == 0)
        {
            // A failure is kept as well, as known but not found, so a bad callee is not read again
            // at each call.
            const bool found = ReadCallShape(token, shape);
            // A count too large to keep is read again at each call.
            if (shape.parameters <= kMostParameters)
                entry = kKnown | (found ? kFound : 0u) | (shape.hasThis ? kHasThis : 0u) | (shape.instance ? kInstance : 0u) |
                        (shape.returnsValue ? kReturnsValue : 0u) | shape.parameters << 8;
            return found;
        }
        // An instance method with two parameters and a return value is kept as 0x21F: all five
        // flags make 0x1F, and 2 << 8 makes 0x200.
        shape.parameters = entry >> 8;
        shape.hasThis = (entry & kHasThis) != 0;
        shape.instance = (entry & kInstance) != 0;
        shape.returnsValue = (entry & kReturnsValue) != 0;
        return (entry & kFound) != 0;
    }

    bool ReadCallShape(uint32_t token, MethodShape& shape) const
    {
        const int table = int(token >> 24);
        uint32_t row = token & 0xFFFFFF;
        if (row == 0 || row > Rows(table))
            return false;
        if (table == MONO_TABLE_METHODSPEC)
        {
            // The generic method it instantiates: a MethodDef or a MemberRef, tag in the low bit.
            const uint32_t method = ReadColumn(m_Bytes, m_Layout, MONO_TABLE_METHODSPEC, row - 1, MONO_METHODSPEC_METHOD);
            // The value 11 has its low bit set and row 5, so it becomes the token 0A000005 of a
            // MemberRef. Going through CallShape keeps that method's shape too, and as the result
            // is never a MethodSpec the calls nest only once.
            return CallShape(uint32_t((method & 1) ? int(MONO_TABLE_MEMBERREF) : int(MONO_TABLE_METHOD)) << 24 | (method >> 1), shape);
        }
        uint32_t signature = 0;
        if (table == MONO_TABLE_METHOD || table == MONO_TABLE_MEMBERREF || table == MONO_TABLE_STANDALONESIG)
        {
            // The signature stands in a different column in each of the three tables.
            const int column = table == MONO_TABLE_METHOD ? int(MONO_METHOD_SIGNATURE) : table == MONO_TABLE_MEMBERREF ? int(MONO_MEMBERREF_SIGNATURE) : int(MONO_STAND_ALONE_SIGNATURE);
            signature = ReadColumn(m_Bytes, m_Layout, table, row - 1, column);
        }
        else
            return false;
        return MethodSignatureShape(signature, shape);
    }

    bool LocalCount(uint32_t token, uint32_t& count) const override
    {
        const uint32_t row = token & 0xFFFFFF;
        if (token >> 24 != MONO_TABLE_STANDALONESIG || row == 0 || row > Rows(MONO_TABLE_STANDALONESIG))
            return false;
        uint64_t at = 0, end = 0;
        // The blob must not be empty and must start with 0x07, the mark of a local variable list;
        // the signature of a call site in the same table is refused.
        if (!Blob(ReadColumn(m_Bytes, m_Layout, MONO_TABLE_STANDALONESIG, row - 1, MONO_STAND_ALONE_SIGNATURE), at, end) || at >= end || uint8_t(m_Bytes[at]) != 0x07)
            return false;
        return Compressed(++at, end, count);
    }

    // The shape of a method signature blob: its convention one of a method, its counts read.
    bool MethodSignatureShape(uint32_t signature, MethodShape& shape) const
    {
        // Reads only as far as the return type, since the shape needs the number of parameters but
        // not their types. The bytes 20 01 01 08 give one parameter, an instance and no return
        // value. The shape counts only when the result is true.
        uint64_t at = 0, end = 0;
        if (!Blob(signature, at, end) || at >= end)
            return false;
        const uint8_t convention = uint8_t(m_Bytes[at++]);
        if ((convention & 0x0F) > 5)
            return false;
        uint32_t count = 0;
        // The number of generic parameters is read just to get past it.
        if ((convention & 0x10) != 0 && !Compressed(at, end, count))
            return false;
        if (!Compressed(at, end, shape.parameters))
            return false;
        shape.instance = (convention & 0x20) != 0;
        // Bit 0x40 says that the instance is already listed among the parameters, so it must not
        // be counted a second time.
        shape.hasThis = shape.instance && (convention & 0x40) == 0;
        // Custom modifiers before the return type: a tag and a type token each.
        while (at < end && (uint8_t(m_Bytes[at]) == 0x1F || uint8_t(m_Bytes[at]) == 0x20))
        {
            uint32_t type = 0;
            if (!Compressed(++at, end, type))
                return false;
        }
        if (at >= end)
            return false;
        // The modifiers had to be passed first, because a modified void would otherwise look like
        // a returned value.
        shape.returnsValue = uint8_t(m_Bytes[at]) != 0x01;
        return true;
    }

private:
    // A shape kept in 32 bits: what it is in the low byte, the parameter count above.
    static const uint32_t kKnown = 1, kFound = 2, kHasThis = 4, kInstance = 8, kReturnsValue = 16, kMostParameters = 0xFFFFFF;
    // The shapes of the MethodDef, then MemberRef, then MethodSpec rows, by row; 0 while unread.
    static const int kCachedTables = 3;
    // Filled from const methods without a lock, so one object should serve only one thread at a
    // time.
    mutable dynamic_array<uint32_t> m_Shapes;
    uint32_t m_ShapesAt[kCachedTables + 1];

    // Turns a blob index into the file range of its content, without the length prefix. The range
    // may be used only when the result is true, as it is set before its end is compared with the
    // heap's.
    bool Blob(uint32_t index, uint64_t& at, uint64_t& end) const
    {
        if (index >= m_Layout.heaps.blob)
            return false;
        const uint64_t heapEnd = m_Layout.heaps.blobAt + m_Layout.heaps.blob;
        uint32_t length = 0, prefix = 0;
        if (!DecodeBlobLength(m_Bytes, m_Layout.heaps.blobAt + index, heapEnd, length, prefix))
            return false;
        at = m_Layout.heaps.blobAt + index + prefix;
        end = at + length;
        return end <= heapEnd;
    }
    // Reads one number and moves the caller's position past it; on failure the position stays.
    bool Compressed(uint64_t& at, uint64_t end, uint32_t& value) const
    {
        uint32_t prefix = 0;
        if (!DecodeBlobLength(m_Bytes, at, end, value, prefix))
            return false;
        at += prefix;
        return true;
    }

    // Both are references, so the bytes and the layout must outlive this object.
    const std::string& m_Bytes;
    const Layout& m_Layout;
};
}

// Whether the body at the method's RVA, its header and its code, lies inside the file:
// the runtime takes it as it finds it when it first compiles the method.
bool MethodBodyInFile(const std::string& bytes, const Layout& layout, uint32_t rva)
{
    uint64_t at = 0;
    // The size test is needed in addition, because an address may belong to a section without
    // having bytes in the file.
    if (!RVAToOffset(bytes, layout.sections, layout.sectionCount, rva, at) || at >= bytes.size())
        return false;
    const uint8_t first = uint8_t(bytes[at]);
    // A tiny header is one byte holding the code size; a fat one is twelve or more.
    if ((first & 3) == 2)
        return FitsIn(at + 1, first >> 2, bytes.size());
    // The remaining two patterns are neither header form, so there is no size that could be
    // measured here.
    if ((first & 3) != 3)
        return true;
    uint32_t flags = 0, codeSize = 0;
    if (!ReadU16(bytes, at, flags) || !ReadU32(bytes, at + 4, codeSize))
        return false;
    // The top four bits of the flags give the header's size in units of four bytes: 0x3013 >> 12
    // is 3, so 12 bytes.
    const uint64_t headerSize = uint64_t(flags >> 12) * 4;
    // The header is tested before the code, since the code starts where the header's own size
    // says.
    return headerSize >= 12 && FitsIn(at, headerSize, bytes.size()) && FitsIn(at + headerSize, codeSize, bytes.size());
}

// Every method's code, as the runtime's compiler will read it when it first compiles the method.
static bool CheckMethodBodies(const std::string& bytes, const Layout& layout, std::string& why)
{
    // Requires that MethodBodyInFile has passed for every method with an RVA; the offsets worked
    // out below are used without a further test. One metadata object serves all methods, so callee
    // shapes read for one are reused by the next.
    const LayoutCodeMetadata metadata(bytes, layout);
    MethodCodeChecker checker;
    uint32_t values[16];
    for (uint32_t row = 0; row < layout.rows[MONO_TABLE_METHOD]; ++row)
    {
        DecodeRow(bytes, layout, MONO_TABLE_METHOD, row, values);
        const uint32_t rva = values[MONO_METHOD_RVA];
        // Only intermediate code is compiled: native and runtime-provided bodies are not read.
        if (rva == 0 || (values[MONO_METHOD_IMPLFLAGS] & 3) != 0)
            continue;
        uint64_t at = 0;
        RVAToOffset(bytes, layout.sections, layout.sectionCount, rva, at);
        MethodShape shape;
        uint32_t offset = 0;
        std::string detail;
        // The shape is needed first, because the code is checked against it. When it cannot be
        // read the code is not looked at, and the message gives offset 0.
        if (!metadata.MethodSignatureShape(values[MONO_METHOD_SIGNATURE], shape))
            detail = "a signature that is not one of a method";
        else if (checker.Check(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, at, shape, metadata, offset, detail))
            continue;
        why = Format("the code of '%s' is invalid at IL offset %u (%s)", MethodName(bytes, layout, row).c_str(), offset, detail.c_str());
        return false;
    }
    return true;
}

bool CheckAssemblyFile(const std::string& bytes, std::string& why)
{
    // Nothing may be decoded before both tests have passed, and the rows are read only after that.
    Layout layout;
    if (!ReadLayout(bytes, layout, why) || !CheckTableExtent(layout, why))
        return false;
    uint32_t values[16];
    for (const Table& table : kTables)
    {
        // A run ends where the next row's run begins: the starts may not go back.
        uint32_t listStarts[6] = {};
        for (uint32_t row = 0; row < layout.rows[table.id]; ++row)
        {
            // The whole row is decoded once, and the checked columns then pick their values out of
            // it.
            DecodeRow(bytes, layout, table.id, row, values);
            for (int c = 0; c < table.checkedColumns; ++c)
            {
                const Column& column = table.columns[c];
                const uint32_t value = values[column.index];
                std::string detail;
                const char* problem = CheckColumn(layout, bytes, column, value, detail);
                // Equal starts are fine, as they make an empty run: 1, 4, 4 passes and a following
                // 3 is refused. For the first row the start is compared with 0.
                if (problem == nullptr && column.kind == kList && value < listStarts[c])
                    problem = "a list that starts before the one of the row above";
                if (problem != nullptr)
                {
                    // Rows are reported counting from 1, as metadata tokens do. The detailed text
                    // takes precedence over the fixed one.
                    why = Format("row %u of the %s table: %s", row + 1, table.name, detail.empty() ? problem : detail.c_str());
                    return false;
                }
                listStarts[c] = column.kind == kList ? value : 0;
            }
        }
    }
    // Stands after the column checks because MethodName relies on them: its type search needs
    // method lists that do not go back.
    for (uint32_t row = 0; row < layout.rows[MONO_TABLE_METHOD]; ++row)
    {
        DecodeRow(bytes, layout, MONO_TABLE_METHOD, row, values);
        const uint32_t rva = values[MONO_METHOD_RVA];
        if (rva != 0 && !MethodBodyInFile(bytes, layout, rva))
        {
            why = Format("the body of method '%s' lies past the end of the file (row %u of the MethodDef table, RVA %08x)",
                         MethodName(bytes, layout, row).c_str(), row + 1, rva);
            return false;
        }
    }
    // Last, since it reads the code through tables, signatures and body extents that the steps
    // above have tested.
    return CheckMethodBodies(bytes, layout, why);
}

// Meant for an image opened from the same bytes, after CheckAssemblyFile has accepted them. It
// reads no rows itself and compares only counts and row sizes.
bool CheckAssemblyMetadata(MonoImage* image, const std::string& bytes, std::string& why)
{
    Layout layout;
    if (!ReadLayout(bytes, layout, why))
        return false;
    // The runtime reads rows where its own counts and sizes put them: they must be the
    // ones the file was checked with.
    for (int table = 0; table <= MONO_TABLE_GENERICPARAMCONSTRAINT; ++table)
    {
        const MonoTableInfo* info = mono_image_get_table_info(image, table);
        // A table without information counts as having no rows, which matches an absent table in
        // the layout.
        const uint32_t rows = info != nullptr ? uint32_t(mono_table_info_get_rows(info)) : 0;
        uint32_t columns = 0;
        // The row size is compared only where there are rows, as the width of an empty table moves
        // nothing.
        if (rows != layout.rows[table] || (rows != 0 && uint32_t(mono_metadata_compute_size(image, table, &columns)) != RowSize(layout, table)))
        {
            why = Format("the runtime reads the table %d otherwise than it was checked", table);
            return false;
        }
    }
    return true;
}

// Adds to places without clearing it. False means that the layout could not be read; a method
// without intermediate code, or whose body is not in the file, is passed over and does not fail
// the call.
bool ListMethodBodies(const std::string& bytes, std::vector<MethodBodyPlace>& places)
{
    Layout layout;
    std::string why;
    if (!ReadLayout(bytes, layout, why) || !CheckTableExtent(layout, why))
        return false;
    uint32_t values[16];
    for (uint32_t row = 0; row < layout.rows[MONO_TABLE_METHOD]; ++row)
    {
        DecodeRow(bytes, layout, MONO_TABLE_METHOD, row, values);
        const uint32_t rva = values[MONO_METHOD_RVA];
        uint64_t at = 0;
        if (rva == 0 || (values[MONO_METHOD_IMPLFLAGS] & 3) != 0 || !MethodBodyInFile(bytes, layout, rva) ||
            !RVAToOffset(bytes, layout.sections, layout.sectionCount, rva, at))
            continue;
        MethodBodyPlace place;
        place.name = MethodName(bytes, layout, row);
        // The offset is that of the header; the code itself starts headerSize bytes later.
        place.offset = at;
        const uint8_t first = uint8_t(bytes[at]);
        if ((first & 3) == 2)
        {
            place.headerSize = 1;
            // A tiny header keeps the size above its two low bits: 0x2A >> 2 gives ten bytes of
            // code.
            place.codeSize = first >> 2;
        }
        else
        {
            uint32_t flags = 0;
            ReadU16(bytes, at, flags);
            ReadU32(bytes, at + 4, place.codeSize);
            place.headerSize = (flags >> 12) * 4;
        }
        places.push_back(place);
    }
    return true;
}
