/*
 * Keeps a type tree as one flat list of nodes in depth-first order, where the levels alone say who
 * is whose parent. Names and types are offsets, either into the shared common string buffer or
 * into the tree's own one. Iterators hold a tree and an index and find relatives by scanning
 * levels. A tree is built with AddChild, copied from another, or read from the flat blob or the
 * older recursive format; comparison, size calculation and path lookup then walk it through
 * iterators.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/CommonStringTable.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

    // The table exists once runtime initialisation has run; before that the
    // buffer is searched directly.
    const char* FindCommonString(const char* text)
    {
        if (const CommonStringTable* table = GetCommonStringTable())
            return table->FindCommonString(text);
        // A pointer into the buffer is already the answer, which spares the search.
        if (Orlim::CommonString::IsInBuffer(text))
            return text;
        // The strings lie back to back, each with its zero, so length plus one leads to the next.
        for (const char* s = Orlim::CommonString::BufferBegin; s < Orlim::CommonString::BufferEnd; s += strlen(s) + 1)
        {
            if (strcmp(s, text) == 0)
                return s;
        }
        return nullptr;
    }

    // Goes through memcpy because p need not be aligned. The caller must have checked that four
    // bytes are there.
    uint32_t ReadU32(const uint8_t* p, bool swap)
    {
        uint32_t v;
        memcpy(&v, p, 4);
        return swap ? __builtin_bswap32(v) : v;
    }

    void AppendU32(dynamic_array<uint8_t>& data, uint32_t v, bool swap)
    {
        if (swap)
            v = __builtin_bswap32(v);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        data.insert(data.end(), p, p + 4);
    }

    // Swapping twice restores the node, so reading and writing share this function. m_Level and
    // m_IsArray stay as they are.
    TypeTreeNode SwapNode(TypeTreeNode n)
    {
        n.m_Version = int16_t(__builtin_bswap16(uint16_t(n.m_Version)));
        n.m_TypeStrOffset = __builtin_bswap32(n.m_TypeStrOffset);
        n.m_NameStrOffset = __builtin_bswap32(n.m_NameStrOffset);
        n.m_ByteSize = int32_t(__builtin_bswap32(uint32_t(n.m_ByteSize)));
        n.m_Index = int32_t(__builtin_bswap32(uint32_t(n.m_Index)));
        n.m_MetaFlag = __builtin_bswap32(n.m_MetaFlag);
        return n;
    }

    // Levels must describe a tree (each node at most one deeper than the one
    // before it) within the depth and width the reader accepts.
    bool IsValidShape(const TypeTreeNode* nodes, uint32_t count)
    {
        if (count == 0 || nodes[0].m_Level != 0)
            return false;
        // children[d] counts the children of the latest node at depth d, so one pass checks the
        // width of the whole tree without a stack.
        uint32_t children[TypeTree::kMaxDepth + 1] = {};
        for (uint32_t i = 1; i < count; ++i)
        {
            const int level = nodes[i].m_Level;
            // Levels 0, 1, 2, 1 pass; 0, 1, 3 fails because a parent is skipped, and a second 0
            // fails because there is one root. The depth limit also keeps the index into children
            // in range.
            if (level < 1 || level > nodes[i - 1].m_Level + 1 || level > TypeTree::kMaxDepth)
                return false;
            if (++children[level - 1] > uint32_t(TypeTree::kMaxChildren))
                return false;
            // A new node at this depth starts its own count, replacing that of its previous
            // sibling.
            children[level] = 0;
        }
        return true;
    }

    // Parses the recursive format: a node's two strings, its integers and child count, then its
    // children in full. cursor is a reference, so the caller sees how far parsing got, also after
    // a failure, when the tree keeps the nodes read so far.
    struct LegacyReader
    {
        TypeTree& tree;
        const uint8_t*& cursor;
        const uint8_t* end;
        int version;
        bool swap;

        bool ReadInt(int32_t& value)
        {
            if (end - cursor < 4)
                return false;
            value = int32_t(ReadU32(cursor, swap));
            cursor += 4;
            return true;
        }

        // The text is not copied: it points into the input and is valid as long as that is. A
        // string with no zero before end fails and leaves cursor in place.
        bool ReadString(const char*& text)
        {
            const void* zero = memchr(cursor, 0, size_t(end - cursor));
            if (zero == nullptr)
                return false;
            text = reinterpret_cast<const char*>(cursor);
            cursor = static_cast<const uint8_t*>(zero) + 1;
            return true;
        }

        // Fills the node that already exists at index, then appends and fills its children.
        // Starting at 0 requires a tree that holds just its root, since children go to the end of
        // the list.
        bool ReadNode(int index)
        {
            const char* type;
            const char* name;
            if (!ReadString(type) || !ReadString(name))
                return false;
            // These two stored names are replaced by the common strings for int and unsigned int,
            // so that NodesCompatible, which compares type names as text, matches them with trees
            // using those names.
            if (strcmp(type, "SInt32") == 0)
                type = Orlim::CommonString::gLiteral_int;
            else if (strcmp(type, "UInt32") == 0)
                type = Orlim::CommonString::gLiteral_unsigned_int;
            TypeTreeIterator it(&tree, index);
            tree.AssignTypeString(it, type);
            tree.AssignNameString(it, name);

            // Version 3 stores neither field index nor meta flags, so these defaults reach the
            // node.
            int32_t byteSize, fieldIndex = -1, isArray, nodeVersion, metaFlag = 0;
            if (!ReadInt(byteSize))
                return false;
            // Version 2 has four more bytes after the size; they are skipped to keep the following
            // integers in step.
            if (version == 2)
            {
                if (end - cursor < 4)
                    return false;
                cursor += 4;
            }
            if (version == 3)
            {
                if (!ReadInt(isArray) || !ReadInt(nodeVersion))
                    return false;
            }
            else if (!ReadInt(fieldIndex) || !ReadInt(isArray) || !ReadInt(nodeVersion) || !ReadInt(metaFlag))
                return false;

            TypeTreeNode& node = tree.GetNode(index);
            node.m_ByteSize = byteSize;
            node.m_Index = fieldIndex;
            node.m_IsArray = uint8_t(isArray);
            node.m_Version = int16_t(nodeVersion);
            node.m_MetaFlag = uint32_t(metaFlag);

            int32_t childCount;
            if (!ReadInt(childCount))
                return false;
            // Everything needed from node is read before the loop: AddChild can move the node
            // array and leave the reference dangling.
            const int level = node.m_Level;
            // The unsigned comparison also rejects negative counts, as -1 becomes 4294967295. The
            // depth check bounds the recursion; a node at the deepest level passes if it has no
            // children.
            if (uint32_t(childCount) > uint32_t(TypeTree::kMaxChildren) || (childCount != 0 && level + 1 > TypeTree::kMaxDepth))
            {
                ErrorString(kHeaderInvalid);
                return false;
            }
            // Reading a child completely before adding the next one is what keeps the list in
            // depth-first order.
            for (int32_t i = 0; i < childCount; ++i)
            {
                int child = tree.AddChild(index).GetIndex();
                if (!ReadNode(child))
                    return false;
            }
            return true;
        }
    };

    // Compares what determines the stored bytes: size, version, names, types and alignment,
    // through the whole subtree and in order. Field indices do not affect the stream, so they
    // count only on request.
    bool NodesCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b, bool compareIndices)
    {
        const TypeTreeNode& na = *a.GetNode();
        const TypeTreeNode& nb = *b.GetNode();
        if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version)
            return false;
        if (!TypeStringsEqual(a.Name(), b.Name()) || !TypeStringsEqual(a.Type(), b.Type()))
            return false;
        // 0x4000 is kAlignBytesFlag: padding after a field shifts what follows. Differences in
        // other meta flags are ignored.
        if ((na.m_MetaFlag & 0x4000u) != (nb.m_MetaFlag & 0x4000u))
            return false;
        if (compareIndices && na.m_Index != nb.m_Index)
            return false;
        TypeTreeIterator ca = a.Children();
        TypeTreeIterator cb = b.Children();
        for (; !ca.IsNull() && !cb.IsNull(); ca = ca.Next(), cb = cb.Next())
        {
            if (!NodesCompatible(ca, cb, compareIndices))
                return false;
        }
        // Both lists must run out together; two children against three is a mismatch even if the
        // first two agree.
        return ca.IsNull() && cb.IsNull();
    }
}

// A size of -1 stands for unknown or varying, an index of -1 for not numbered yet. String offset 0
// resolves to an empty text while the tree's own string buffer is empty.
void TypeTreeNode::Reset(uint8_t level)
{
    m_Version = 1;
    m_Level = level;
    m_IsArray = 0;
    m_TypeStrOffset = 0;
    m_NameStrOffset = 0;
    m_ByteSize = -1;
    m_Index = -1;
    m_MetaFlag = 0;
}

bool TypeStringsEqual(const char* a, const char* b)
{
    if (a == b)
        return true;
    // Every common string occurs once in the buffer: two different addresses there
    // are two different strings.
    if (Orlim::CommonString::IsInBuffer(a) && Orlim::CommonString::IsInBuffer(b))
        return false;
    // At least one text lies outside the common buffer here, so addresses prove nothing and the
    // characters decide.
    return strcmp(a, b) == 0;
}

// --- TypeTreeIterator -------------------------------------------------------

const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    return m_Tree != nullptr ? &m_Tree->GetNode(m_Index) : nullptr;
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree != nullptr ? m_Tree->ResolveString(GetNode()->m_NameStrOffset) : "";
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree != nullptr ? m_Tree->ResolveString(GetNode()->m_TypeStrOffset) : "";
}

// Returns the first child, from which Next steps through the others. In depth-first order a first
// child can only be the very next node, one level deeper; otherwise the node is a leaf and the
// result is null.
TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr || m_Index + 1 >= m_Tree->GetNodeCount())
        return TypeTreeIterator();
    if (m_Tree->GetNode(m_Index + 1).m_Level != m_Tree->GetNode(m_Index).m_Level + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(m_Tree, m_Index + 1);
}

// Skips the node's own subtree, which is the run of deeper nodes after it. With levels 0, 1, 2, 1,
// node 1 passes node 2 and returns node 3, while node 2 meets the shallower node 3 and returns
// null, because its parent's children have ended.
TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const int level = m_Tree->GetNode(m_Index).m_Level;
    const int count = m_Tree->GetNodeCount();
    for (int i = m_Index + 1; i < count; ++i)
    {
        const int l = m_Tree->GetNode(i).m_Level;
        if (l <= level)
            return l == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

// The nearest earlier node one level up is the parent, since depth-first order puts no other node
// of that level in between. The root finds none and gives null.
TypeTreeIterator TypeTreeIterator::Father() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const int level = m_Tree->GetNode(m_Index).m_Level;
    for (int i = m_Index - 1; i >= 0; --i)
    {
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); !next.IsNull(); next = next.Next())
        it = next;
    return it;
}

// 0xFFFFFFFF means no offset is known. The offset list reaches just to the highest index assigned,
// so later nodes fall outside it.
uint32_t TypeTreeIterator::ByteOffset() const
{
    if (m_Tree == nullptr || size_t(m_Index) >= m_Tree->GetByteOffsets().size())
        return 0xFFFFFFFFu;
    return m_Tree->GetByteOffsets()[m_Index];
}

void TypeTreeIterator::DebugPrint(std::string& text, int indent) const
{
    if (m_Tree == nullptr)
        return;
    const TypeTreeNode& node = *GetNode();
    text.append(size_t(indent), '\t');
    text += Name();
    text += " Type:";
    text += Type();
    text += " ByteSize:" + std::to_string(node.m_ByteSize);
    text += " MetaFlag:" + std::to_string(node.m_MetaFlag);
    if (node.m_IsArray)
        text += " IsArray";
    text += " (node index: " + std::to_string(m_Index) + ")\n";
    for (TypeTreeIterator child = Children(); !child.IsNull(); child = child.Next())
        child.DebugPrint(text, indent + 1);
}

// --- TypeTree ---------------------------------------------------------------

TypeTree::TypeTree(MemLabelId label)
    : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    Reset();
}

void TypeTree::Reset()
{
    // A tree keeps at least its root. The resize does not initialise it, so the root must be reset
    // explicitly.
    m_Nodes.resize_uninitialized(1);
    m_Nodes[0].Reset(0);
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// The node goes to the end of the list, so parent must be the last node or one of its ancestors;
// otherwise the new node would end up under a different parent. The append can move the array:
// references to nodes taken earlier become invalid, iterators stay usable.
TypeTreeIterator TypeTree::AddChild(int parent)
{
    TypeTreeNode node;
    node.Reset(uint8_t(m_Nodes[parent].m_Level + 1));
    m_Nodes.push_back(node);
    return TypeTreeIterator(this, int(m_Nodes.size()) - 1);
}

// The flag bit selects the shared buffer, the remaining bits are the offset in it. Offsets may
// come from a stored blob, whose reader does not check them, so one out of range gives an empty
// text here.
const char* TypeTree::ResolveString(uint32_t offset) const
{
    if (offset & kCommonStringBit)
    {
        const uint32_t common = offset & ~kCommonStringBit;
        return common < uint32_t(Orlim::CommonString::kBufferSize) ? Orlim::CommonString::BufferBegin + common : "";
    }
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

uint32_t TypeTree::FindOrAddString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return kCommonStringBit | uint32_t(common - Orlim::CommonString::BufferBegin);
    const size_t size = m_StringBuffer.size();
    // A repeated text is stored once. With "Foo" and "Bar" in the buffer, "Bar" returns 4, while
    // "Baz" is appended and returns 8.
    for (size_t i = 0; i < size;)
    {
        const char* s = m_StringBuffer.data() + i;
        if (strcmp(s, text) == 0)
            return uint32_t(i);
        i += strlen(s) + 1;
    }
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + strlen(text) + 1);
    return uint32_t(size);
}

void TypeTree::AssignTypeString(const TypeTreeIterator& it, const char* text)
{
    const uint32_t offset = FindOrAddString(text);
    m_Nodes[it.GetIndex()].m_TypeStrOffset = offset;
}

void TypeTree::AssignNameString(const TypeTreeIterator& it, const char* text)
{
    const uint32_t offset = FindOrAddString(text);
    m_Nodes[it.GetIndex()].m_NameStrOffset = offset;
}

// Offsets may arrive in any node order; the gap up to index is filled with the unknown mark that
// ByteOffset also returns.
void TypeTree::AssignByteOffset(const TypeTreeIterator& it, uint32_t offset)
{
    const size_t index = size_t(it.GetIndex());
    if (m_ByteOffsets.size() <= index)
        m_ByteOffsets.resize(index + 1, 0xFFFFFFFFu);
    m_ByteOffsets[index] = offset;
}

void TypeTree::CopySubTree(const TypeTree& source, int sourceIndex, int parent)
{
    // The node must be added before from and to are taken: if source is this tree, the append can
    // move the nodes both refer to. Byte offsets are not copied.
    const int index = AddChild(parent).GetIndex();
    const TypeTreeNode& from = source.GetNode(sourceIndex);
    TypeTreeNode& to = m_Nodes[index];
    to.m_Version = from.m_Version;
    to.m_IsArray = from.m_IsArray;
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_MetaFlag = from.m_MetaFlag;
    TypeTreeIterator src(&source, sourceIndex);
    // Copy the texts first: the source may be this tree, whose buffer can move.
    const std::string type = src.Type();
    const std::string name = src.Name();
    AssignTypeString(TypeTreeIterator(this, index), type.c_str());
    AssignNameString(TypeTreeIterator(this, index), name.c_str());
    // The iterator survives the growth of the node array during the recursion because it holds an
    // index, not a pointer.
    for (TypeTreeIterator child = src.Children(); !child.IsNull(); child = child.Next())
        CopySubTree(source, child.GetIndex(), index);
}

void TypeTree::AppendChildren(const TypeTreeIterator& source)
{
    AppendChildrenRange(source, 0, GetTypeChildrenCount(source), false);
}

// Copies the source's children numbered first up to but not including end under this tree's root:
// 1 and 3 take the second and third child. The source must not be a null iterator. Existing
// children of the root stay in front.
void TypeTree::AppendChildrenRange(const TypeTreeIterator& source, int first, int end, bool copyRoot)
{
    const TypeTree& tree = *source.GetTree();
    if (copyRoot)
    {
        const TypeTreeNode& from = *source.GetNode();
        TypeTreeNode& root = m_Nodes[0];
        root.m_ByteSize = from.m_ByteSize;
        root.m_Index = from.m_Index;
        root.m_IsArray = from.m_IsArray;
        root.m_Version = from.m_Version;
        root.m_MetaFlag = from.m_MetaFlag;
        const std::string type = source.Type();
        const std::string name = source.Name();
        AssignTypeString(Root(), type.c_str());
        AssignNameString(Root(), name.c_str());
    }
    int number = 0;
    for (TypeTreeIterator child = source.Children(); !child.IsNull() && number < end; child = child.Next(), ++number)
    {
        if (number >= first)
            CopySubTree(tree, child.GetIndex(), 0);
    }
    // A root that still has no children is skipped by the recalculation and must not keep the
    // source's size. With children, the size is worked out anew. The counter from 0 renumbers the
    // entire tree.
    m_Nodes[0].m_ByteSize = -1;
    int counter = 0;
    RecalculateTypeTreeByteSize(*this, Root(), &counter);
}

void TypeTree::BlobWrite(dynamic_array<uint8_t>& data, bool swap) const
{
    // The blob is node count, string buffer size, nodes, strings. Nodes go out as their memory
    // image, so a change to the layout of TypeTreeNode changes the stored format.
    AppendU32(data, uint32_t(m_Nodes.size()), swap);
    AppendU32(data, uint32_t(m_StringBuffer.size()), swap);
    data.reserve(data.size() + m_Nodes.size() * sizeof(TypeTreeNode) + m_StringBuffer.size());
    for (const TypeTreeNode& node : m_Nodes)
    {
        const TypeTreeNode stored = swap ? SwapNode(node) : node;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&stored);
        data.insert(data.end(), p, p + sizeof(stored));
    }
    const uint8_t* s = reinterpret_cast<const uint8_t*>(m_StringBuffer.data());
    data.insert(data.end(), s, s + m_StringBuffer.size());
}

bool TypeTree::BlobRead(const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
{
    (void)version;
    if (end - cursor < 8)
        return false;
    const uint32_t nodeCount = ReadU32(cursor, swap);
    const uint32_t stringSize = ReadU32(cursor + 4, swap);
    // Computed in 64 bits so that huge stored counts cannot wrap to a small total and pass the
    // check. The arrays are sized only after it, so the input's length limits them.
    const uint64_t total = 8 + uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize;
    if (uint64_t(end - cursor) < total)
        return false;

    // The nodes are checked in a separate array: on failure the tree and cursor are unchanged.
    dynamic_array<TypeTreeNode> nodes(m_Nodes.get_memory_label());
    nodes.resize_uninitialized(nodeCount);
    // An empty tree has no node storage to copy into.
    if (nodeCount != 0)
        memcpy(nodes.data(), cursor + 8, size_t(nodeCount) * sizeof(TypeTreeNode));
    if (swap)
    {
        for (TypeTreeNode& node : nodes)
            node = SwapNode(node);
    }
    const char* strings = reinterpret_cast<const char*>(cursor + 8 + size_t(nodeCount) * sizeof(TypeTreeNode));
    // A zero as the last byte ends a string started at whatever offset inside the buffer. An empty
    // string buffer is accepted.
    if (!IsValidShape(nodes.data(), nodeCount) || (stringSize != 0 && strings[stringSize - 1] != 0))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    m_Nodes = std::move(nodes);
    m_StringBuffer.assign(strings, strings + stringSize);
    // The old offsets were indexed by the nodes just replaced.
    m_ByteOffsets.clear();
    cursor += total;
    return true;
}

std::string TypeTree::DebugText() const
{
    std::string text;
    Root().DebugPrint(text, 0);
    return text;
}

void TypeTree::DumpToConsole() const
{
    printf_console("%s\n", DebugText().c_str());
}

// --- Free functions ---------------------------------------------------------

void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& data, bool swap)
{
    tree.BlobWrite(data, swap);
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap)
{
    // Version 10 and those from 12 up use the blob; 11 and those below 10 use the recursive
    // format.
    if (fileVersion > 11 || fileVersion == 10)
        return tree.BlobRead(cursor, end, fileVersion, swap);
    LegacyReader reader{ tree, cursor, end, fileVersion, swap };
    return reader.ReadNode(0);
}

// Here the data names its own version in the first four bytes, and the recursive format is used
// whatever it says. False means that this number could not be read; the tree is then just an empty
// root.
bool ReadVersionedTypeTreeFromVector(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    if (end - cursor < 4)
    {
        tree.Reset();
        return false;
    }
    const int version = int(ReadU32(cursor, swap));
    cursor += 4;
    LegacyReader reader{ tree, cursor, end, version, swap };
    reader.ReadNode(0);
    return true;
}

bool IsStreamedBinaryCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    return NodesCompatible(a, b, false);
}

bool IsStreamedBinaryCompatibleAndIndices(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    return NodesCompatible(a, b, true);
}

// Numbers nodes from *counter in depth-first order and sizes each parent after its children.
// Leaves keep the size they had. Children of 4, 4 and 4 bytes give 12; if one of them is -1, the
// parent becomes -1, and so do its ancestors.
void RecalculateTypeTreeByteSize(TypeTree& tree, const TypeTreeIterator& it, int* counter)
{
    const int index = it.GetIndex();
    tree.GetNode(index).m_Index = (*counter)++;
    TypeTreeIterator child = it.Children();
    if (child.IsNull())
        return;
    // An array's size depends on its element count, so it varies even when its children have fixed
    // sizes.
    bool varies = tree.GetNode(index).m_IsArray != 0;
    int32_t sum = 0;
    for (; !child.IsNull(); child = child.Next())
    {
        RecalculateTypeTreeByteSize(tree, child, counter);
        const int32_t size = tree.GetNode(child.GetIndex()).m_ByteSize;
        if (size == -1)
            varies = true;
        else
            sum += size;
    }
    tree.GetNode(index).m_ByteSize = varies ? -1 : sum;
}

// Gives the length of the first path component: 5 for "m_Foo.x", the full length if there is no
// dot.
int FindTypeTreeSeperator(const char* text)
{
    int i = 0;
    while (text[i] != 0 && text[i] != '.')
        ++i;
    return i;
}

// The path starts below the given node, whose own name is not part of it. For "a.b", child a is
// found first and b is sought among its children; a missing component gives null.
TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path)
{
    TypeTreeIterator current = it;
    while (!current.IsNull())
    {
        const int length = FindTypeTreeSeperator(path);
        TypeTreeIterator found;
        for (TypeTreeIterator child = current.Children(); !child.IsNull(); child = child.Next())
        {
            const char* name = child.Name();
            // The check for the zero demands a full match, so "pos" does not find "position".
            // Reading name[length] is valid because the first length characters have just matched.
            if (strncmp(name, path, size_t(length)) == 0 && name[length] == 0)
            {
                found = child;
                break;
            }
        }
        if (found.IsNull() || path[length] == 0)
            return found;
        current = found;
        path += length + 1;
    }
    return TypeTreeIterator();
}

// Expects the container's first child to be the array node, with the size first and the element
// second below it. A missing step gives a null iterator.
TypeTreeIterator GetContainerElementType(const TypeTreeIterator& it)
{
    TypeTreeIterator array = it.Children();
    if (array.IsNull())
        return TypeTreeIterator();
    TypeTreeIterator size = array.Children();
    return size.IsNull() ? TypeTreeIterator() : size.Next();
}

// data must point at the stored count, in native byte order; memcpy allows it to be unaligned.
int GetContainerArraySize(const TypeTreeIterator&, const void* data)
{
    int32_t size;
    memcpy(&size, data, sizeof(size));
    return size;
}

// Cuts five characters in front and one at the end: "PPtr<Texture>" has 13, leaving the 7 of
// "Texture". Names with '$' belong to ExtractMonoPPtrClassName and give an empty text here, as do
// types that are not pointers.
std::string ExtractPPtrClassName(const TypeTreeIterator& it)
{
    const char* type = it.Type();
    const size_t length = strlen(type);
    if (strncmp(type, "PPtr<", 5) != 0 || length <= 6 || type[5] == '$')
        return std::string();
    return std::string(type + 5, length - 6);
}

// The '$' makes the prefix six characters: "PPtr<$Enemy>" has 12, leaving the 5 of "Enemy".
std::string ExtractMonoPPtrClassName(const TypeTreeIterator& it)
{
    const char* type = it.Type();
    const size_t length = strlen(type);
    if (strncmp(type, "PPtr<$", 6) != 0 || length <= 7)
        return std::string();
    return std::string(type + 6, length - 7);
}

// Climbs from the node to the root and puts each part in front, so the result reads from the root
// down, as in "Base (Foo) -> m_X (int)". It is appended to what text already holds.
void GetTypePath(const TypeTreeIterator& it, std::string& text)
{
    std::string path;
    for (TypeTreeIterator node = it; !node.IsNull(); node = node.Father())
    {
        std::string part = std::string(node.Name()) + " (" + node.Type() + ")";
        path = path.empty() ? part : part + " -> " + path;
    }
    text += path;
}

// Counts direct children only; deeper nodes are scanned on the way but not counted.
int GetTypeChildrenCount(const TypeTreeIterator& it)
{
    int count = 0;
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        ++count;
    return count;
}
