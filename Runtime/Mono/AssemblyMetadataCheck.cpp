#include "Runtime/Mono/AssemblyMetadataCheck.h"

#include <cstdint>
#include <cstring>
#include <mono/metadata/blob.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>
#include "Runtime/Utilities/Word.h"

namespace
{
struct HeapSizes
{
    uint32_t strings = 0;
    uint32_t blob = 0;
    uint32_t guids = 0;
};

bool ReadU16(const std::string& bytes, uint64_t at, uint32_t& value)
{
    if (at + 2 > bytes.size())
        return false;
    value = uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
    return true;
}

bool ReadU32(const std::string& bytes, uint64_t at, uint32_t& value)
{
    uint32_t low = 0, high = 0;
    if (!ReadU16(bytes, at, low) || !ReadU16(bytes, at + 2, high))
        return false;
    value = low | high << 16;
    return true;
}

// The file offset of a relative virtual address, through the section table.
bool RVAToOffset(const std::string& bytes, uint64_t sections, uint32_t count, uint32_t rva, uint64_t& offset)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t header = sections + uint64_t(i) * 40;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
        if (!ReadU32(bytes, header + 8, virtualSize) || !ReadU32(bytes, header + 12, virtualAddress)
            || !ReadU32(bytes, header + 16, rawSize) || !ReadU32(bytes, header + 20, rawPointer))
            return false;
        const uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
        if (rva >= virtualAddress && rva - virtualAddress < extent)
        {
            offset = uint64_t(rawPointer) + (rva - virtualAddress);
            return true;
        }
    }
    return false;
}

// The sizes of the string, blob and GUID heaps, from the metadata root's stream headers.
bool ReadHeapSizes(const std::string& bytes, HeapSizes& sizes, std::string& why)
{
    uint32_t peOffset = 0, sectionCount = 0, optionalSize = 0, magic = 0;
    if (!ReadU32(bytes, 0x3c, peOffset) || !ReadU16(bytes, uint64_t(peOffset) + 6, sectionCount)
        || !ReadU16(bytes, uint64_t(peOffset) + 20, optionalSize) || !ReadU16(bytes, uint64_t(peOffset) + 24, magic))
    {
        why = "the file header is cut short";
        return false;
    }
    const uint64_t optional = uint64_t(peOffset) + 24;
    const uint64_t directories = optional + (magic == 0x20b ? 112 : 96);
    const uint64_t sections = optional + optionalSize;
    uint32_t cliRVA = 0, metadataRVA = 0;
    uint64_t cliHeader = 0, root = 0;
    if (!ReadU32(bytes, directories + 14 * 8, cliRVA) || !RVAToOffset(bytes, sections, sectionCount, cliRVA, cliHeader)
        || !ReadU32(bytes, cliHeader + 8, metadataRVA) || !RVAToOffset(bytes, sections, sectionCount, metadataRVA, root))
    {
        why = "the metadata lies outside the file";
        return false;
    }
    uint32_t versionLength = 0, streamCount = 0;
    if (!ReadU32(bytes, root + 12, versionLength) || versionLength > 255
        || !ReadU16(bytes, root + 16 + versionLength + 2, streamCount))
    {
        why = "the metadata root is cut short";
        return false;
    }
    uint64_t at = root + 16 + versionLength + 4;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        uint32_t offset = 0, size = 0;
        if (!ReadU32(bytes, at, offset) || !ReadU32(bytes, at + 4, size))
        {
            why = "the metadata stream headers are cut short";
            return false;
        }
        const uint64_t name = at + 8;
        const size_t end = bytes.find('\0', name);
        if (end == std::string::npos || end - name > 32)
        {
            why = "a metadata stream name is not terminated";
            return false;
        }
        const std::string streamName = bytes.substr(name, end - name);
        if (streamName == "#Strings")
            sizes.strings = size;
        else if (streamName == "#Blob")
            sizes.blob = size;
        else if (streamName == "#GUID")
            sizes.guids = size / 16;
        at = (end + 4) & ~uint64_t(3);
    }
    return true;
}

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
    int tagBits;
    int tables[32];
    int tableCount;
};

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
const CodedIndex kCustomAttributeType = { "CustomAttributeType", 3, { -1, -1, MONO_TABLE_METHOD, MONO_TABLE_MEMBERREF }, 4 };
const CodedIndex kResolutionScope = { "ResolutionScope", 2,
    { MONO_TABLE_MODULE, MONO_TABLE_MODULEREF, MONO_TABLE_ASSEMBLYREF, MONO_TABLE_TYPEREF }, 4 };
const CodedIndex kTypeOrMethodDef = { "TypeOrMethodDef", 1, { MONO_TABLE_TYPEDEF, MONO_TABLE_METHOD }, 2 };

struct Column
{
    int index;
    ColumnKind kind;
    int table;                 // kRow and kList
    const CodedIndex* coded;   // kCoded
};

struct Table
{
    int id;
    const char* name;
    int columnCount;
    Column columns[6];
    int checkedColumns;
};

#define STR(c) { c, kString, 0, nullptr }
#define BLOB(c) { c, kBlob, 0, nullptr }
#define GUID(c) { c, kGuid, 0, nullptr }
#define ROW(c, t) { c, kRow, t, nullptr }
#define LIST(c, t) { c, kList, t, nullptr }
#define CODED(c, k) { c, kCoded, 0, &k }

// The columns that hold indexes, of every table the runtime reads while it loads an
// assembly's classes, fields, methods and attributes.
const Table kTables[] = {
    { MONO_TABLE_MODULE, "Module", MONO_MODULE_SIZE, { STR(MONO_MODULE_NAME), GUID(MONO_MODULE_MVID) }, 2 },
    { MONO_TABLE_TYPEREF, "TypeRef", MONO_TYPEREF_SIZE,
      { CODED(MONO_TYPEREF_SCOPE, kResolutionScope), STR(MONO_TYPEREF_NAME), STR(MONO_TYPEREF_NAMESPACE) }, 3 },
    { MONO_TABLE_TYPEDEF, "TypeDef", MONO_TYPEDEF_SIZE,
      { STR(MONO_TYPEDEF_NAME), STR(MONO_TYPEDEF_NAMESPACE), CODED(MONO_TYPEDEF_EXTENDS, kTypeDefOrRef),
        LIST(MONO_TYPEDEF_FIELD_LIST, MONO_TABLE_FIELD), LIST(MONO_TYPEDEF_METHOD_LIST, MONO_TABLE_METHOD) }, 5 },
    { MONO_TABLE_FIELD, "Field", MONO_FIELD_SIZE, { STR(MONO_FIELD_NAME), BLOB(MONO_FIELD_SIGNATURE) }, 2 },
    { MONO_TABLE_METHOD, "MethodDef", MONO_METHOD_SIZE,
      { STR(MONO_METHOD_NAME), BLOB(MONO_METHOD_SIGNATURE), LIST(MONO_METHOD_PARAMLIST, MONO_TABLE_PARAM) }, 3 },
    { MONO_TABLE_PARAM, "Param", MONO_PARAM_SIZE, { STR(MONO_PARAM_NAME) }, 1 },
    { MONO_TABLE_INTERFACEIMPL, "InterfaceImpl", MONO_INTERFACEIMPL_SIZE,
      { ROW(MONO_INTERFACEIMPL_CLASS, MONO_TABLE_TYPEDEF), CODED(MONO_INTERFACEIMPL_INTERFACE, kTypeDefOrRef) }, 2 },
    { MONO_TABLE_MEMBERREF, "MemberRef", MONO_MEMBERREF_SIZE,
      { CODED(MONO_MEMBERREF_CLASS, kMemberRefParent), STR(MONO_MEMBERREF_NAME), BLOB(MONO_MEMBERREF_SIGNATURE) }, 3 },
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
    { MONO_TABLE_STANDALONESIG, "StandAloneSig", MONO_STAND_ALONE_SIGNATURE_SIZE, { BLOB(MONO_STAND_ALONE_SIGNATURE) }, 1 },
    { MONO_TABLE_EVENTMAP, "EventMap", MONO_EVENT_MAP_SIZE,
      { ROW(MONO_EVENT_MAP_PARENT, MONO_TABLE_TYPEDEF), LIST(MONO_EVENT_MAP_EVENTLIST, MONO_TABLE_EVENT) }, 2 },
    { MONO_TABLE_EVENT, "Event", MONO_EVENT_SIZE, { STR(MONO_EVENT_NAME), CODED(MONO_EVENT_TYPE, kTypeDefOrRef) }, 2 },
    { MONO_TABLE_PROPERTYMAP, "PropertyMap", MONO_PROPERTY_MAP_SIZE,
      { ROW(MONO_PROPERTY_MAP_PARENT, MONO_TABLE_TYPEDEF), LIST(MONO_PROPERTY_MAP_PROPERTY_LIST, MONO_TABLE_PROPERTY) }, 2 },
    { MONO_TABLE_PROPERTY, "Property", MONO_PROPERTY_SIZE, { STR(MONO_PROPERTY_NAME), BLOB(MONO_PROPERTY_TYPE) }, 2 },
    { MONO_TABLE_METHODSEMANTICS, "MethodSemantics", MONO_METHOD_SEMA_SIZE,
      { ROW(MONO_METHOD_SEMA_METHOD, MONO_TABLE_METHOD), CODED(MONO_METHOD_SEMA_ASSOCIATION, kHasSemantics) }, 2 },
    { MONO_TABLE_METHODIMPL, "MethodImpl", MONO_METHODIMPL_SIZE,
      { ROW(MONO_METHODIMPL_CLASS, MONO_TABLE_TYPEDEF), CODED(MONO_METHODIMPL_BODY, kMethodDefOrRef),
        CODED(MONO_METHODIMPL_DECLARATION, kMethodDefOrRef) }, 3 },
    { MONO_TABLE_MODULEREF, "ModuleRef", MONO_MODULEREF_SIZE, { STR(MONO_MODULEREF_NAME) }, 1 },
    { MONO_TABLE_TYPESPEC, "TypeSpec", MONO_TYPESPEC_SIZE, { BLOB(MONO_TYPESPEC_SIGNATURE) }, 1 },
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
      { STR(MONO_EXP_TYPE_NAME), STR(MONO_EXP_TYPE_NAMESPACE), CODED(MONO_EXP_TYPE_IMPLEMENTATION, kImplementation) }, 3 },
    { MONO_TABLE_MANIFESTRESOURCE, "ManifestResource", MONO_MANIFEST_SIZE,
      { STR(MONO_MANIFEST_NAME), CODED(MONO_MANIFEST_IMPLEMENTATION, kImplementation) }, 2 },
    { MONO_TABLE_NESTEDCLASS, "NestedClass", MONO_NESTED_CLASS_SIZE,
      { ROW(MONO_NESTED_CLASS_NESTED, MONO_TABLE_TYPEDEF), ROW(MONO_NESTED_CLASS_ENCLOSING, MONO_TABLE_TYPEDEF) }, 2 },
    { MONO_TABLE_GENERICPARAM, "GenericParam", MONO_GENERICPARAM_SIZE,
      { CODED(MONO_GENERICPARAM_OWNER, kTypeOrMethodDef), STR(MONO_GENERICPARAM_NAME) }, 2 },
    { MONO_TABLE_METHODSPEC, "MethodSpec", MONO_METHODSPEC_SIZE,
      { CODED(MONO_METHODSPEC_METHOD, kMethodDefOrRef), BLOB(MONO_METHODSPEC_SIGNATURE) }, 2 },
    { MONO_TABLE_GENERICPARAMCONSTRAINT, "GenericParamConstraint", MONO_GENPARCONSTRAINT_SIZE,
      { ROW(MONO_GENPARCONSTRAINT_GENERICPAR, MONO_TABLE_GENERICPARAM), CODED(MONO_GENPARCONSTRAINT_CONSTRAINT, kTypeDefOrRef) }, 2 },
};

#undef STR
#undef BLOB
#undef GUID
#undef ROW
#undef LIST
#undef CODED

uint32_t RowCount(MonoImage* image, int table)
{
    const MonoTableInfo* info = mono_image_get_table_info(image, table);
    return info != nullptr ? uint32_t(mono_table_info_get_rows(info)) : 0;
}

const char* CheckColumn(MonoImage* image, const HeapSizes& heaps, const Column& column, uint32_t value, std::string& detail)
{
    switch (column.kind)
    {
        case kString:
            return value == 0 || value < heaps.strings ? nullptr : "a string index past the string heap";
        case kBlob:
            return value == 0 || value < heaps.blob ? nullptr : "a blob index past the blob heap";
        case kGuid:
            return value <= heaps.guids ? nullptr : "a GUID index past the GUID heap";
        case kRow:
            return value <= RowCount(image, column.table) ? nullptr : "a row index past its table";
        case kList:
            return value <= RowCount(image, column.table) + 1 ? nullptr : "a list start past its table";
        case kCoded:
        {
            const CodedIndex& coded = *column.coded;
            const uint32_t tag = value & ((1u << coded.tagBits) - 1);
            const uint32_t row = value >> coded.tagBits;
            if (int(tag) >= coded.tableCount || coded.tables[tag] < 0)
            {
                detail = Format("the %s index %08x names no table", coded.name, value);
                return "";
            }
            if (row > RowCount(image, coded.tables[tag]))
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

bool CheckAssemblyMetadata(MonoImage* image, const std::string& bytes, std::string& why)
{
    HeapSizes heaps;
    if (!ReadHeapSizes(bytes, heaps, why))
        return false;
    for (const Table& table : kTables)
    {
        const MonoTableInfo* info = mono_image_get_table_info(image, table.id);
        const int rows = info != nullptr ? mono_table_info_get_rows(info) : 0;
        uint32_t values[16];
        for (int row = 0; row < rows; ++row)
        {
            mono_metadata_decode_row(info, row, values, table.columnCount);
            for (int c = 0; c < table.checkedColumns; ++c)
            {
                const Column& column = table.columns[c];
                std::string detail;
                if (const char* problem = CheckColumn(image, heaps, column, values[column.index], detail))
                {
                    why = Format("row %d of the %s table: %s", row + 1, table.name, detail.empty() ? problem : detail.c_str());
                    return false;
                }
            }
        }
    }
    return true;
}
