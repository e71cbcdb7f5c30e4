#pragma once

// The persisted layout of one class: one node per field and sub-field in
// depth-first pre-order, in one flat array, with the names and type strings in a
// string buffer of the tree's own or in the common string buffer every tree shares.

#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

// 24 bytes, in this order: also the stored record of the blob form.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;

    void Reset(uint8_t level);
};
static_assert(sizeof(TypeTreeNode) == 24, "the node is stored as it is in memory");

class TypeTree;

// A (tree, node index) pair. A null tree is the null iterator; navigation that
// finds nothing gives it.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, int index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    int GetIndex() const { return m_Index; }
    const TypeTreeNode* GetNode() const;

    const char* Name() const;
    const char* Type() const;
    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Father() const;
    TypeTreeIterator Last() const;
    uint32_t ByteOffset() const;

    void DebugPrint(std::string& text, int indent) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree;
    int m_Index;
};

class TypeTree
{
public:
    // Stored trees deeper or wider than this are rejected as damaged.
    enum
    {
        kMaxDepth = 50,
        kMaxChildren = 5000,
    };
    static constexpr uint32_t kCommonStringBit = 0x80000000u;

    explicit TypeTree(MemLabelId label = kMemTypeTree);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    int GetNodeCount() const { return int(m_Nodes.size()); }
    const TypeTreeNode& GetNode(int index) const { return m_Nodes[index]; }
    TypeTreeNode& GetNode(int index) { return m_Nodes[index]; }
    TypeTreeNode& GetNode(const TypeTreeIterator& it) { return m_Nodes[it.GetIndex()]; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<uint32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Back to a single default root.
    void Reset();

    TypeTreeIterator AddChild(int parent);
    TypeTreeIterator AddChild(const TypeTreeIterator& parent) { return AddChild(parent.GetIndex()); }

    void AssignTypeString(const TypeTreeIterator& it, const char* text);
    void AssignNameString(const TypeTreeIterator& it, const char* text);
    void AssignByteOffset(const TypeTreeIterator& it, uint32_t offset);

    void AppendChildren(const TypeTreeIterator& source);
    void AppendChildrenRange(const TypeTreeIterator& source, int first, int end, bool copyRoot);

    void BlobWrite(dynamic_array<uint8_t>& data, bool swap) const;
    bool BlobRead(const uint8_t*& cursor, const uint8_t* end, int version, bool swap);

    void DumpToConsole() const;
    std::string DebugText() const;

    // Offsets are resolved with a bounds check, so a stored offset that points
    // nowhere reads as the empty string.
    const char* ResolveString(uint32_t offset) const;

private:
    uint32_t FindOrAddString(const char* text);
    void CopySubTree(const TypeTree& source, int sourceIndex, int parent);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<uint32_t> m_ByteOffsets;
};

void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& data, bool swap);
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap);
bool ReadVersionedTypeTreeFromVector(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap);

bool IsStreamedBinaryCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b);
bool IsStreamedBinaryCompatibleAndIndices(const TypeTreeIterator& a, const TypeTreeIterator& b);
void RecalculateTypeTreeByteSize(TypeTree& tree, const TypeTreeIterator& it, int* counter);

int FindTypeTreeSeperator(const char* text);
TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path);
TypeTreeIterator GetContainerElementType(const TypeTreeIterator& it);
int GetContainerArraySize(const TypeTreeIterator& it, const void* data);
std::string ExtractPPtrClassName(const TypeTreeIterator& it);
std::string ExtractMonoPPtrClassName(const TypeTreeIterator& it);
void GetTypePath(const TypeTreeIterator& it, std::string& text);
int GetTypeChildrenCount(const TypeTreeIterator& it);

// True when the two strings are the same text; common strings compare by address.
bool TypeStringsEqual(const char* a, const char* b);
