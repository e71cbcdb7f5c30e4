#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <climits>
#include <cstring>
#include <map>
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const uint32_t kAlignmentFlags = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;

    bool HasVariableSize(const TypeTreeNode& node)
    {
        return node.m_ByteSize == -1 || (node.m_MetaFlag & kAlignmentFlags) != 0;
    }
}

SafeBinaryRead::SafeBinaryRead()
    : m_MemLabel(kMemSerialization)
    , m_BaseBytePosition(0)
    , m_BaseByteSize(0)
    , m_CurrentStackInfo(nullptr)
    , m_CurrentPositionInArray(nullptr)
    , m_DidReadLastProperty(false)
    , m_AllowNameConversions(nullptr)
{
}

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& root, int byteStart, int byteSize, int flags, MemLabelId label)
{
    m_OldBaseType = root;
    m_BaseBytePosition = byteStart;
    m_BaseByteSize = byteSize;
    m_Flags = flags;
    m_UserData = nullptr;
    m_MemLabel = label;
    m_AllowNameConversions = nullptr;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_CurrentStackInfo = nullptr;
    m_CurrentPositionInArray = nullptr;
    m_DidReadLastProperty = false;
    // A reader that went out of bounds stays so: each object gets a fresh one.
    m_Cache = CachedReader();
    return m_Cache;
}

CachedReader& SafeBinaryRead::Init(SafeBinaryRead& parent)
{
    const StackedInfo* field = parent.m_CurrentStackInfo;
    const TypeTreeIterator root = field != nullptr ? field->type : TypeTreeIterator();
    const int start = field != nullptr ? field->bytePosition : parent.m_BaseBytePosition;
    const int size = parent.m_BaseBytePosition + parent.m_BaseByteSize - start;
    Init(root, start, size > 0 ? size : 0, parent.m_Flags, parent.m_MemLabel);
    m_AllowNameConversions = parent.m_AllowNameConversions;
    if (CacheReaderBase* cacher = parent.m_Cache.GetCacher())
        m_Cache.InitRead(*cacher, size_t(start > 0 ? start : 0), size_t(size > 0 ? size : 0));
    return m_Cache;
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeString)
{
    if (m_CurrentStackInfo != nullptr)
        m_CurrentStackInfo->currentTypeName = typeString;
}

void SafeBinaryRead::PushStack(const TypeTreeIterator& type, const char* typeName, int position)
{
    m_StackInfo.push_back(StackedInfo{ type, typeName, position, 1, position, type.Children() });
    m_CurrentStackInfo = &m_StackInfo.back();
}

void SafeBinaryRead::PopStack()
{
    m_StackInfo.pop_back();
    m_CurrentStackInfo = m_StackInfo.empty() ? nullptr : &m_StackInfo.back();
}

bool SafeBinaryRead::IsInData(int64_t position, int64_t size) const
{
    return position >= m_BaseBytePosition && size >= 0 && position + size <= int64_t(m_BaseBytePosition) + m_BaseByteSize;
}

void SafeBinaryRead::ReportCorruption(int64_t position)
{
    m_Cache.OutOfBoundsError(position > 0 ? size_t(position) : 0, SIZE_MAX);
}

bool SafeBinaryRead::ReadAt(int64_t position, void* data, size_t size)
{
    if (m_Cache.IsOutOfBounds())
        return false;
    if (!IsInData(position, int64_t(size)))
    {
        ReportCorruption(position);
        return false;
    }
    m_Cache.SetPosition(size_t(position));
    m_Cache.Read(data, size);
    return !m_Cache.IsOutOfBounds();
}

bool SafeBinaryRead::ReadStoredValue(void* data, size_t size)
{
    if (m_CurrentStackInfo == nullptr || !ReadAt(m_CurrentStackInfo->bytePosition, data, size))
        return false;
    if (NeedsByteSwap())
    {
        if (size == 2)
            SwapEndianBytes(*static_cast<uint16_t*>(data));
        else if (size == 4)
            SwapEndianBytes(*static_cast<uint32_t*>(data));
        else if (size == 8)
            SwapEndianBytes(*static_cast<uint64_t*>(data));
    }
    return true;
}

bool SafeBinaryRead::IsPlausibleCount(int count, int64_t position, int elementBytes)
{
    const int64_t end = int64_t(m_BaseBytePosition) + m_BaseByteSize;
    const int64_t available = end - position;
    bool plausible = count >= 0 && available >= 0;
    if (plausible)
        plausible = elementBytes > 0 ? int64_t(count) * elementBytes <= available : int64_t(count) <= available;
    if (!plausible)
        ReportCorruption(position);
    return plausible;
}

bool SafeBinaryRead::IsPlausibleArraySize(int size)
{
    TypeTreeIterator element = m_CurrentStackInfo->type.Children();
    if (!element.IsNull())
        element = element.Next();
    const int elementBytes = element.IsNull() ? 0 : element.GetNode()->m_ByteSize;
    return IsPlausibleCount(size, int64_t(m_CurrentStackInfo->bytePosition) + 4, elementBytes);
}

void SafeBinaryRead::Walk(const TypeTreeIterator& node, int* position)
{
    int64_t p = *position;
    WalkChecked(node, p);
    *position = ClampedPosition(p);
}

bool SafeBinaryRead::WalkChecked(const TypeTreeIterator& node, int64_t& position)
{
    const TypeTreeNode& n = *node.GetNode();
    if (n.m_ByteSize < -1)
    {
        ReportCorruption(position);
        return false;
    }
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
        position += n.m_ByteSize;
    else if (n.m_IsArray)
    {
        int32_t count;
        if (!ReadAt(position, &count, sizeof(count)))
            return false;
        if (NeedsByteSwap())
            SwapEndianBytes(count);
        position += 4;
        TypeTreeIterator element = node.Children();
        if (!element.IsNull())
            element = element.Next();
        if (element.IsNull())
        {
            ReportCorruption(position);
            return false;
        }
        const TypeTreeNode& e = *element.GetNode();
        if (!IsPlausibleCount(count, position, e.m_ByteSize))
            return false;
        if (HasVariableSize(e))
        {
            for (int32_t i = 0; i < count; ++i)
            {
                if (!WalkChecked(element, position))
                    return false;
            }
        }
        else
            position += int64_t(count) * e.m_ByteSize;
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        {
            if (!WalkChecked(child, position))
                return false;
        }
    }
    if (n.m_MetaFlag & kAlignBytesFlag)
        position = (position + 3) & ~int64_t(3);
    if (!IsInData(position, 0))
    {
        ReportCorruption(position);
        return false;
    }
    return true;
}

int SafeBinaryRead::PositionOfArrayElement(const TypeTreeIterator& element, int firstPosition)
{
    const int n = *m_CurrentPositionInArray;
    const TypeTreeNode& node = *element.GetNode();
    if (!HasVariableSize(node))
        return ClampedPosition(int64_t(firstPosition) + int64_t(n) * node.m_ByteSize);

    // Sequential requests walk each element once, from the element cached last.
    ArrayPositionInfo& info = m_PositionInArray.back();
    int start = 0;
    int64_t position = firstPosition;
    if (info.cachedArrayPosition <= n)
    {
        start = info.cachedArrayPosition;
        position = info.cachedBytePosition;
    }
    for (int i = start; i < n; ++i)
    {
        if (!WalkChecked(element, position))
            return -1;
    }
    info.cachedArrayPosition = n;
    info.cachedBytePosition = ClampedPosition(position);
    return info.cachedBytePosition;
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeString, ConversionFunction** converter, bool allowTypeMismatch)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_CurrentStackInfo == nullptr)
    {
        if (m_OldBaseType.IsNull())
            return kNotFound;
        if (strcmp(name, m_OldBaseType.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name ()");
        PushStack(m_OldBaseType, typeString, m_BaseBytePosition);
        return kMatchesType;
    }

    StackedInfo& current = *m_CurrentStackInfo;
    TypeTreeIterator found;
    int64_t position = current.cachedBytePosition;
    for (TypeTreeIterator it = current.cachedIterator; !it.IsNull(); it = it.Next())
    {
        if (TypeStringsEqual(it.Name(), name))
        {
            found = it;
            break;
        }
        if (!WalkChecked(it, position))
            return kNotFound;
    }

    if (found.IsNull())
    {
        const AllowNameConversions::OldNames* own = GetAllowNameConversions(m_AllowNameConversions, current.currentTypeName, name);
        const AllowNameConversions::OldNames* global = GetAllowNameConversions(GetGlobalAllowNameConversions(), current.currentTypeName, name);
        position = current.bytePosition;
        for (TypeTreeIterator it = current.type.Children(); !it.IsNull(); it = it.Next())
        {
            const char* storedName = it.Name();
            if (TypeStringsEqual(storedName, name) || (own != nullptr && own->count(storedName) != 0) ||
                (global != nullptr && global->count(storedName) != 0))
            {
                found = it;
                break;
            }
            if (!WalkChecked(it, position))
                return kNotFound;
        }
        if (found.IsNull())
            return kNotFound;
    }

    current.cachedIterator = found;
    current.cachedBytePosition = ClampedPosition(position);
    int fieldPosition = current.cachedBytePosition;
    if (current.type.GetNode()->m_IsArray && found != current.type.Children())
    {
        if (m_CurrentPositionInArray == nullptr)
            return kNotFound;
        fieldPosition = PositionOfArrayElement(found, fieldPosition);
        if (fieldPosition < 0)
            return kNotFound;
        ++*m_CurrentPositionInArray;
    }

    PushStack(found, typeString, fieldPosition);
    const TypeTreeNode& node = *found.GetNode();
    if (allowTypeMismatch || TypeStringsEqual(found.Type(), typeString))
        return HasVariableSize(node) ? kMatchesType : kFastPathMatchesType;
    if (converter != nullptr)
        *converter = FindConverter(found.Type(), typeString);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    PopStack();
    m_DidReadLastProperty = true;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeString, int& size)
{
    if (BeginTransfer(name, typeString, nullptr, false) == kNotFound)
        return false;
    TransferWithTypeString(size, Orlim::CommonString::gLiteral_size, Orlim::CommonString::gLiteral_int);
    m_PositionInArray.push_back(ArrayPositionInfo{ 0, -1, 0x7FFFFFFF });
    m_CurrentPositionInArray = &m_PositionInArray.back().arrayPosition;
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    m_PositionInArray.pop_back();
    m_CurrentPositionInArray = m_PositionInArray.empty() ? nullptr : &m_PositionInArray.back().arrayPosition;
    PopStack();
    m_DidReadLastProperty = true;
}

void SafeBinaryRead::TransferTypeless(unsigned* byteCount, const char* name, int)
{
    int size = 0;
    if (!BeginArrayTransfer(name, Orlim::CommonString::gLiteral_TypelessData, size))
    {
        *byteCount = 0;
        return;
    }
    if (!IsPlausibleCount(size, int64_t(m_CurrentStackInfo->bytePosition) + 4, 1))
        size = 0;
    *byteCount = unsigned(size);
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessData(unsigned byteCount, void* data, int)
{
    if (data != nullptr && byteCount != 0)
        ReadAt(int64_t(m_Cache.GetPosition()), data, byteCount);
}

// --- Converters -------------------------------------------------------------

namespace
{
    typedef std::map<std::pair<const char*, const char*>, ConversionFunction*, CStringPairLess> ConverterTable;

    ConverterTable& GetConverterTable()
    {
        static ConverterTable table;
        return table;
    }

    // A stored bool is one byte; any value but 0 is true.
    template<class Stored> struct StoredValue { typedef Stored type; static Stored Value(Stored v) { return v; } };
    template<> struct StoredValue<bool> { typedef uint8_t type; static bool Value(uint8_t v) { return v != 0; } };

    template<class From, class To>
    bool ConvertStoredValue(void* data, SafeBinaryRead& transfer)
    {
        typename StoredValue<From>::type stored;
        if (!transfer.ReadStoredValue(&stored, sizeof(stored)))
            return true;
        const From value = StoredValue<From>::Value(stored);
        To converted;
        if constexpr (std::is_same_v<To, bool>)
            converted = value != 0;
        else
            converted = To(value);
        memcpy(data, &converted, sizeof(converted));
        return true;
    }

    template<class From>
    void RegisterIntegerConvertersFrom(const char* fromName, bool remove)
    {
        using namespace Orlim::CommonString;
        struct Target { const char* name; ConversionFunction* function; };
        const Target targets[] = {
            { gLiteral_UInt64, &ConvertStoredValue<From, uint64_t> },
            { gLiteral_SInt64, &ConvertStoredValue<From, int64_t> },
            { gLiteral_int, &ConvertStoredValue<From, int32_t> },
            { gLiteral_unsigned_int, &ConvertStoredValue<From, uint32_t> },
            { gLiteral_UInt16, &ConvertStoredValue<From, uint16_t> },
            { gLiteral_SInt16, &ConvertStoredValue<From, int16_t> },
            { gLiteral_UInt8, &ConvertStoredValue<From, uint8_t> },
            { gLiteral_SInt8, &ConvertStoredValue<From, int8_t> },
            { gLiteral_bool, &ConvertStoredValue<From, bool> },
        };
        for (const Target& target : targets)
        {
            if (remove)
                GetConverterTable().erase(std::make_pair(fromName, target.name));
            else
                RegisterConverter(fromName, target.name, target.function);
        }
    }

    void RegisterStdConverters(bool remove)
    {
        using namespace Orlim::CommonString;
        struct Pair { const char* from; const char* to; ConversionFunction* function; };
        const Pair floats[] = {
            { gLiteral_float, gLiteral_double, &ConvertStoredValue<float, double> },
            { gLiteral_double, gLiteral_float, &ConvertStoredValue<double, float> },
            { gLiteral_int, gLiteral_float, &ConvertStoredValue<int32_t, float> },
        };
        for (const Pair& pair : floats)
        {
            if (remove)
                GetConverterTable().erase(std::make_pair(pair.from, pair.to));
            else
                RegisterConverter(pair.from, pair.to, pair.function);
        }
        RegisterIntegerConvertersFrom<uint64_t>(gLiteral_UInt64, remove);
        RegisterIntegerConvertersFrom<int32_t>(gLiteral_int, remove);
        RegisterIntegerConvertersFrom<uint32_t>(gLiteral_unsigned_int, remove);
        RegisterIntegerConvertersFrom<uint16_t>(gLiteral_UInt16, remove);
        RegisterIntegerConvertersFrom<int16_t>(gLiteral_SInt16, remove);
        RegisterIntegerConvertersFrom<uint8_t>(gLiteral_UInt8, remove);
        RegisterIntegerConvertersFrom<int8_t>(gLiteral_SInt8, remove);
        RegisterIntegerConvertersFrom<bool>(gLiteral_bool, remove);
    }
}

void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* converter)
{
    GetConverterTable()[std::make_pair(storedType, requestedType)] = converter;
}

ConversionFunction* FindConverter(const char* storedType, const char* requestedType)
{
    const ConverterTable& table = GetConverterTable();
    auto it = table.find(std::make_pair(storedType, requestedType));
    return it != table.end() ? it->second : nullptr;
}

void CleanupConverterTable()
{
    GetConverterTable().clear();
}

void InitializeStdConverters()
{
    RegisterStdConverters(false);
}

void CleanupStdConverters()
{
    RegisterStdConverters(true);
}
