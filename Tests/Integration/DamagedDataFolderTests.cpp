// The player over data folders whose files were damaged after the writer made them:
// cut short, bits flipped, counts and identifiers made hostile, files replaced by
// directories, loops or files nobody may read. Whatever the damage, the player never
// crashes, hangs or trips a sanitizer: it ends with status 1 naming the file, or it
// skips what it cannot load with an error naming the file and plays on.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Testing/ExpectedLog.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    typedef std::vector<uint8_t> Bytes;

    Bytes ReadBytes(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    void WriteBytes(const fs::path& path, const Bytes& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    size_t CountOf(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
            ++count;
        return count;
    }

    template<class T> T Get(const Bytes& bytes, size_t offset)
    {
        T value;
        memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    template<class T> void Put(Bytes& bytes, size_t offset, T value) { memcpy(bytes.data() + offset, &value, sizeof(T)); }

    uint32_t GetBigEndian(const Bytes& bytes, size_t offset)
    {
        return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
    }
    void PutBigEndian(Bytes& bytes, size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }

    // Where the fields of a newest-version, little-endian file as the writer makes it lie.
    struct ObjectEntry
    {
        size_t tableOffset; // of the entry's local identifier
        int64_t localIdentifier;
        size_t dataOffset; // of the object's bytes in the file
        uint32_t byteSize;
        int16_t classID;
    };
    struct Layout
    {
        size_t objectCountOffset = 0;
        size_t typeCountOffset = 0;
        size_t firstTreeOffset = 0;
        std::vector<size_t> treeOffsets;
        size_t externalsCountOffset = 0;
        std::vector<ObjectEntry> objects;

        const ObjectEntry* Find(int16_t classID, size_t nth = 0) const
        {
            for (const ObjectEntry& entry : objects)
                if (entry.classID == classID && nth-- == 0)
                    return &entry;
            return nullptr;
        }
    };

    Layout ReadLayout(const Bytes& bytes)
    {
        Layout layout;
        const size_t base = 20;
        const size_t dataOffset = GetBigEndian(bytes, 12);
        size_t at = base;
        at = size_t(std::find(bytes.begin() + long(at), bytes.end(), 0) - bytes.begin()) + 1; // engine version
        at += 4;                                                                          // target platform
        const bool trees = bytes[at++] != 0;
        layout.typeCountOffset = at;
        const int32_t typeCount = Get<int32_t>(bytes, at);
        at += 4;
        for (int32_t i = 0; i < typeCount; ++i)
        {
            const int32_t key = Get<int32_t>(bytes, at);
            at += 4 + (key < 0 ? 16 : 0) + 16;
            if (!trees)
                continue;
            if (layout.firstTreeOffset == 0)
                layout.firstTreeOffset = at;
            layout.treeOffsets.push_back(at);
            at += 8 + size_t(Get<uint32_t>(bytes, at)) * 24 + Get<uint32_t>(bytes, at + 4);
        }
        layout.objectCountOffset = at;
        const int32_t objectCount = Get<int32_t>(bytes, at);
        at += 4;
        for (int32_t i = 0; i < objectCount; ++i)
        {
            at = base + (((at - base) + 3) & ~size_t(3));
            ObjectEntry entry;
            entry.tableOffset = at;
            entry.localIdentifier = Get<int64_t>(bytes, at);
            entry.dataOffset = dataOffset + Get<uint32_t>(bytes, at + 8);
            entry.byteSize = Get<uint32_t>(bytes, at + 12);
            entry.classID = Get<int16_t>(bytes, at + 20);
            layout.objects.push_back(entry);
            at += 25;
        }
        const int32_t scriptTypes = Get<int32_t>(bytes, at);
        at += 4;
        for (int32_t i = 0; i < scriptTypes; ++i)
            at = base + (((at + 4 - base) + 3) & ~size_t(3)) + 8;
        layout.externalsCountOffset = at;
        return layout;
    }

    enum { kGameObject = 1, kTransform = 4, kBehaviour = 114 };

    // The scripted game object of the first scene, named after its script class.
    const char kScriptObject[] = "SceneEnabled";

    // Byte damage to one file; false when the file does not have what the damage needs.
    typedef std::function<bool(Bytes&, const Layout&)> Damage;

    Damage Truncate(size_t size)
    {
        return [size](Bytes& b, const Layout&) { b.resize(std::min(size, b.size())); return true; };
    }
    Damage Cut(double fraction)
    {
        return [fraction](Bytes& b, const Layout&) { b.resize(size_t(double(b.size()) * fraction)); return true; };
    }
    Damage HeaderWord(size_t offset, uint32_t value)
    {
        return [offset, value](Bytes& b, const Layout&) { PutBigEndian(b, offset, value); return true; };
    }
    Damage FlipBit(size_t offset, int bit)
    {
        return [offset, bit](Bytes& b, const Layout&) { b[offset] ^= uint8_t(1u << bit); return true; };
    }
    Damage Int32At(size_t Layout::*field, int32_t value)
    {
        return [field, value](Bytes& b, const Layout& l) { Put<int32_t>(b, l.*field, value); return true; };
    }
    // A field of the object table entry of the n-th object of a class (0 local identifier,
    // 8 start, 12 size, 16 type, 20 class).
    template<class T> Damage TableField(int16_t classID, size_t nth, size_t offset, T value)
    {
        return [=](Bytes& b, const Layout& l) {
            const ObjectEntry* entry = l.Find(classID, nth);
            if (entry == nullptr)
                return false;
            Put<T>(b, entry->tableOffset + offset, value);
            return true;
        };
    }
    // Every byte zero, the length kept: a header of nothing that claims version 0.
    Damage Zeroed()
    {
        return [](Bytes& b, const Layout&) { std::fill(b.begin(), b.end(), uint8_t(0)); return true; };
    }
    Damage ShiftDataOffset(int32_t by)
    {
        return [by](Bytes& b, const Layout&) { PutBigEndian(b, 12, GetBigEndian(b, 12) + uint32_t(by)); return true; };
    }
    Damage SwapFirstTwoEntries()
    {
        return [](Bytes& b, const Layout& l) {
            if (l.objects.size() < 2)
                return false;
            const int64_t a = l.objects[0].localIdentifier;
            Put<int64_t>(b, l.objects[0].tableOffset, l.objects[1].localIdentifier);
            Put<int64_t>(b, l.objects[1].tableOffset, a);
            return true;
        };
    }
    Damage DuplicateFirstIdentifier()
    {
        return [](Bytes& b, const Layout& l) {
            if (l.objects.size() < 2)
                return false;
            Put<int64_t>(b, l.objects[1].tableOffset, l.objects[0].localIdentifier);
            return true;
        };
    }
    Damage FirstTreeNodeCount(uint32_t count)
    {
        return [count](Bytes& b, const Layout& l) {
            if (l.firstTreeOffset == 0)
                return false;
            Put<uint32_t>(b, l.firstTreeOffset, count);
            return true;
        };
    }
    Damage RandomBytes()
    {
        return [](Bytes& b, const Layout&) {
            uint32_t state = 99;
            for (uint8_t& byte : b)
            {
                state = state * 1664525u + 1013904223u;
                byte = uint8_t(state >> 24);
            }
            return true;
        };
    }

    // Every object's bytes rewritten by one function of the byte's place.
    Damage ObjectData(uint8_t (*byte)(size_t at))
    {
        return [byte](Bytes& b, const Layout& l) {
            for (const ObjectEntry& entry : l.objects)
                for (size_t at = entry.dataOffset; at < entry.dataOffset + entry.byteSize && at < b.size(); ++at)
                    b[at] = byte(at);
            return !l.objects.empty();
        };
    }
    uint8_t Zero(size_t) { return 0; }
    uint8_t Scrambled(size_t at) { return uint8_t((at * 2654435761u) >> 13); }

    // Every node's type and name offsets past the tree's string buffer (and not into the
    // common strings).
    Damage TreeStringsPointingNowhere()
    {
        return [](Bytes& b, const Layout& l) {
            for (size_t tree : l.treeOffsets)
            {
                const uint32_t nodes = Get<uint32_t>(b, tree);
                for (uint32_t i = 0; i < nodes; ++i)
                {
                    Put<int32_t>(b, tree + 8 + i * 24 + 4, 0x3FFFFFF0);
                    Put<int32_t>(b, tree + 8 + i * 24 + 8, 0x3FFFFFF0 + int32_t(i));
                }
            }
            return !l.treeOffsets.empty();
        };
    }

    // The scene's objects (all after the settings managers) renumbered from a first local
    // identifier, in order; references to them then point nowhere.
    Damage RenumberSceneObjects(int64_t first)
    {
        return [first](Bytes& b, const Layout& l) {
            int64_t next = first;
            bool scene = false;
            for (const ObjectEntry& entry : l.objects)
            {
                scene = scene || entry.classID == kGameObject;
                if (scene)
                    Put<int64_t>(b, entry.tableOffset, next++);
            }
            return scene;
        };
    }

    // A game object as stored: its component list (class, file ID, path ID), then the layer
    // and the name.
    const ObjectEntry* FindGameObject(const Bytes& b, const Layout& l, const std::string& name)
    {
        for (const ObjectEntry& entry : l.objects)
        {
            if (entry.classID != kGameObject)
                continue;
            const size_t nameAt = entry.dataOffset + 4 + size_t(Get<uint32_t>(b, entry.dataOffset)) * 16 + 4;
            if (nameAt + 4 + name.size() <= b.size() && Get<uint32_t>(b, nameAt) == name.size() &&
                memcmp(b.data() + nameAt + 4, name.data(), name.size()) == 0)
                return &entry;
        }
        return nullptr;
    }
    // A field of the stored scripted game object: 0 the component count, else the offset
    // from the component list's first entry (16 bytes each: class, file ID, path ID).
    template<class T> Damage ScriptObjectField(size_t offset, T value)
    {
        return [=](Bytes& b, const Layout& l) {
            const ObjectEntry* scripted = FindGameObject(b, l, kScriptObject);
            if (scripted == nullptr)
                return false;
            Put<T>(b, scripted->dataOffset + (offset == 0 ? 0 : 4 + offset), value);
            return true;
        };
    }
    Damage ScriptObjectNameLength(int32_t length)
    {
        return [length](Bytes& b, const Layout& l) {
            const ObjectEntry* scripted = FindGameObject(b, l, kScriptObject);
            if (scripted == nullptr)
                return false;
            Put<int32_t>(b, scripted->dataOffset + 4 + size_t(Get<uint32_t>(b, scripted->dataOffset)) * 16 + 4, length);
            return true;
        };
    }
    // The first transform's game object reference (file ID 0, then the path ID) made to
    // name the second transform.
    Damage TransformOwnedByATransform()
    {
        return [](Bytes& b, const Layout& l) {
            const ObjectEntry* owned = l.Find(kTransform, 0);
            const ObjectEntry* owner = l.Find(kTransform, 1);
            if (owned == nullptr || owner == nullptr)
                return false;
            Put<int64_t>(b, owned->dataOffset + 4, owner->localIdentifier);
            return true;
        };
    }

    // The first transform's game object reference made null: the game object that lists
    // it takes it back.
    Damage TransformWithoutItsGameObject()
    {
        return [](Bytes& b, const Layout& l) {
            const ObjectEntry* transform = l.Find(kTransform, 0);
            if (transform == nullptr)
                return false;
            Put<int64_t>(b, transform->dataOffset + 4, 0);
            return true;
        };
    }

    // The scripted game object's second component replaced by a transform that has a
    // parent, the transform made to name that game object as its own: the game object
    // then lists two transforms, one of them a child of another hierarchy.
    Damage SecondTransformWithAParent()
    {
        return [](Bytes& b, const Layout& l) {
            const ObjectEntry* scripted = FindGameObject(b, l, kScriptObject);
            const ObjectEntry* child = l.Find(kTransform, 2);
            if (scripted == nullptr || child == nullptr || Get<uint32_t>(b, scripted->dataOffset) < 2)
                return false;
            Put<int32_t>(b, scripted->dataOffset + 4 + 16, kTransform);
            Put<int64_t>(b, scripted->dataOffset + 4 + 16 + 8, child->localIdentifier);
            Put<int64_t>(b, child->dataOffset + 4, scripted->localIdentifier);
            return true;
        };
    }

    // Where the columns of a script assembly's metadata tables lie, read as the runtime
    // reads them (the tables stream "#~" in front of the CustomAttribute table).
    struct AssemblyTables
    {
        uint32_t rows[64] = {};
        size_t tableOffset[64] = {};
        size_t rowSize[64] = {};
        size_t stringIndexSize = 2, guidIndexSize = 2, blobIndexSize = 2;
        size_t stringHeap = 0;

        size_t IndexSize(int table) const { return rows[table] < 0x10000 ? 2 : 4; }
        size_t CodedSize(std::initializer_list<int> tables, int tagBits) const
        {
            uint32_t most = 0;
            for (int table : tables)
                most = std::max(most, rows[table]);
            return most < (1u << (16 - tagBits)) ? 2 : 4;
        }
    };

    uint32_t RVAToFileOffset(const Bytes& b, uint32_t rva)
    {
        const size_t pe = Get<uint32_t>(b, 0x3c);
        const size_t sections = pe + 24 + Get<uint16_t>(b, pe + 20);
        for (size_t i = 0; i < Get<uint16_t>(b, pe + 6); ++i)
        {
            const size_t header = sections + i * 40;
            const uint32_t address = Get<uint32_t>(b, header + 12);
            if (rva >= address && rva < address + Get<uint32_t>(b, header + 8))
                return rva - address + Get<uint32_t>(b, header + 20);
        }
        return 0;
    }

    bool ReadAssemblyTables(const Bytes& b, AssemblyTables& t)
    {
        const size_t pe = Get<uint32_t>(b, 0x3c);
        const size_t cli = RVAToFileOffset(b, Get<uint32_t>(b, pe + 24 + 96 + 14 * 8));
        const size_t root = RVAToFileOffset(b, Get<uint32_t>(b, cli + 8));
        if (cli == 0 || root == 0 || Get<uint32_t>(b, root) != 0x424A5342u)
            return false;
        size_t at = root + 16 + Get<uint32_t>(b, root + 12);
        const int streams = Get<uint16_t>(b, at + 2);
        at += 4;
        size_t tables = 0;
        for (int i = 0; i < streams; ++i)
        {
            const std::string name(reinterpret_cast<const char*>(b.data() + at + 8));
            if (name == "#~")
                tables = root + Get<uint32_t>(b, at);
            if (name == "#Strings")
                t.stringHeap = root + Get<uint32_t>(b, at);
            at += (8 + name.size() + 4) & ~size_t(3);
        }
        if (tables == 0)
            return false;
        const uint8_t heaps = b[tables + 6];
        t.stringIndexSize = (heaps & 1) ? 4 : 2;
        t.guidIndexSize = (heaps & 2) ? 4 : 2;
        t.blobIndexSize = (heaps & 4) ? 4 : 2;
        const uint64_t valid = Get<uint64_t>(b, tables + 8);
        size_t next = tables + 24;
        for (int table = 0; table < 64; ++table)
            if ((valid >> table) & 1)
            {
                t.rows[table] = Get<uint32_t>(b, next);
                next += 4;
            }
        const size_t s = t.stringIndexSize, g = t.guidIndexSize, bl = t.blobIndexSize;
        const size_t typeDefOrRef = t.CodedSize({ 0x02, 0x01, 0x1b }, 2);
        // The tables up to CustomAttribute, in their order in the stream.
        t.rowSize[0x00] = 2 + s + 3 * g;
        t.rowSize[0x01] = t.CodedSize({ 0x00, 0x1a, 0x23, 0x01 }, 2) + 2 * s;
        t.rowSize[0x02] = 4 + 2 * s + typeDefOrRef + t.IndexSize(0x04) + t.IndexSize(0x06);
        t.rowSize[0x03] = t.IndexSize(0x04);
        t.rowSize[0x04] = 2 + s + bl;
        t.rowSize[0x05] = t.IndexSize(0x06);
        t.rowSize[0x06] = 8 + s + bl + t.IndexSize(0x08);
        t.rowSize[0x07] = t.IndexSize(0x08);
        t.rowSize[0x08] = 4 + s;
        t.rowSize[0x09] = t.IndexSize(0x02) + typeDefOrRef;
        t.rowSize[0x0a] = t.CodedSize({ 0x02, 0x01, 0x1a, 0x06, 0x1b }, 3) + s + bl;
        t.rowSize[0x0b] = 2 + t.CodedSize({ 0x04, 0x08, 0x17 }, 2) + bl;
        for (int table = 0; table <= 0x0c; ++table)
        {
            t.tableOffset[table] = next;
            next += t.rows[table] * t.rowSize[table];
        }
        return t.rows[0x0c] > 0 && next <= b.size();
    }

    // The CustomAttribute table's row layout: owner, attribute type, value.
    struct CustomAttributeColumns
    {
        size_t parentSize, typeSize, rowSize;
    };
    CustomAttributeColumns CustomAttributeLayout(const AssemblyTables& t)
    {
        const size_t parent = t.CodedSize({ 0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0a, 0x00, 0x0e, 0x17, 0x14, 0x11, 0x1a, 0x1b, 0x20,
                                            0x23, 0x26, 0x27, 0x28, 0x2a, 0x2c, 0x2b }, 5);
        const size_t type = t.CodedSize({ 0x06, 0x0a }, 3);
        return { parent, type, parent + type + t.blobIndexSize };
    }

    // Several bytes of the CustomAttribute table: each row's attribute type (its coded
    // index's low byte) set to a tag that names no table, as one changed byte did.
    Damage CustomAttributeTypes(uint8_t value)
    {
        return [value](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t))
                return false;
            const CustomAttributeColumns columns = CustomAttributeLayout(t);
            for (uint32_t row = 0; row < t.rows[0x0c]; ++row)
                b[t.tableOffset[0x0c] + row * columns.rowSize + columns.parentSize] = value;
            return true;
        };
    }

    // Each attribute's owner made a method far past the method table.
    Damage CustomAttributeParentsPastTheirTable()
    {
        return [](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t))
                return false;
            const CustomAttributeColumns columns = CustomAttributeLayout(t);
            for (uint32_t row = 0; row < t.rows[0x0c]; ++row)
            {
                const size_t at = t.tableOffset[0x0c] + row * columns.rowSize;
                if (columns.parentSize == 2)
                    Put<uint16_t>(b, at, uint16_t(0xffe0));
                else
                    Put<uint32_t>(b, at, 0xffffffe0u);
            }
            return true;
        };
    }

    // Every type's name pointed past the end of the string heap.
    Damage TypeNamesPastTheStringHeap()
    {
        return [](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t) || t.rows[0x02] == 0)
                return false;
            for (uint32_t row = 0; row < t.rows[0x02]; ++row)
            {
                const size_t at = t.tableOffset[0x02] + row * t.rowSize[0x02] + 4;
                if (t.stringIndexSize == 2)
                    Put<uint16_t>(b, at, uint16_t(0xfff0));
                else
                    Put<uint32_t>(b, at, 0xfffffff0u);
            }
            return true;
        };
    }

    // Every method body's first instruction made an opcode that does not exist: the file's
    // tables are sound, and the runtime only finds the damage when it compiles a method.
    // The methods of that name (every method without one) get code the runtime refuses to
    // compile; the others stay sound.
    Damage InvalidCodeInMethodsNamed(const char* name)
    {
        return [name](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t) || t.rows[0x06] == 0 || t.stringHeap == 0)
                return false;
            bool damaged = false;
            for (uint32_t row = 0; row < t.rows[0x06]; ++row)
            {
                const size_t entry = t.tableOffset[0x06] + row * t.rowSize[0x06];
                const size_t nameIndex = t.stringIndexSize == 4 ? Get<uint32_t>(b, entry + 8) : Get<uint16_t>(b, entry + 8);
                if (name != nullptr && strcmp(reinterpret_cast<const char*>(b.data() + t.stringHeap + nameIndex), name) != 0)
                    continue;
                const uint32_t rva = Get<uint32_t>(b, entry);
                const size_t body = rva != 0 ? RVAToFileOffset(b, rva) : 0;
                if (body == 0 || body + 12 >= b.size())
                    continue;
                // A tiny header is one byte; a fat one twelve.
                const size_t code = (b[body] & 3) == 2 ? body + 1 : body + 12;
                b[code] = 0xa6;
                damaged = true;
            }
            return damaged;
        };
    }

    Damage InvalidCodeInEveryMethod() { return InvalidCodeInMethodsNamed(nullptr); }

    // The code of the methods of that name made to add two null references: every
    // instruction known, every branch and the stack's depth sound, so only the runtime's
    // compiler finds it wrong, at each call. Methods with exception clauses are left alone.
    Damage MistypedCodeInMethodsNamed(const char* name)
    {
        return [name](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t) || t.rows[0x06] == 0 || t.stringHeap == 0)
                return false;
            bool damaged = false;
            for (uint32_t row = 0; row < t.rows[0x06]; ++row)
            {
                const size_t entry = t.tableOffset[0x06] + row * t.rowSize[0x06];
                const size_t nameIndex = t.stringIndexSize == 4 ? Get<uint32_t>(b, entry + 8) : Get<uint16_t>(b, entry + 8);
                if (strcmp(reinterpret_cast<const char*>(b.data() + t.stringHeap + nameIndex), name) != 0)
                    continue;
                const uint32_t rva = Get<uint32_t>(b, entry);
                const size_t body = rva != 0 ? RVAToFileOffset(b, rva) : 0;
                if (body == 0 || body + 12 >= b.size())
                    continue;
                const bool tiny = (b[body] & 3) == 2;
                const size_t code = tiny ? body + 1 : body + 12;
                const size_t size = tiny ? b[body] >> 2 : Get<uint32_t>(b, body + 4);
                if (size < 5 || code + size > b.size() || (!tiny && ((b[body] & 0x08) != 0 || Get<uint16_t>(b, body + 2) < 2)))
                    continue;
                const uint8_t kNullPlusNull[] = { 0x14, 0x14, 0x58, 0x26 };
                memcpy(b.data() + code, kNullPlusNull, sizeof(kNullPlusNull));
                memset(b.data() + code + sizeof(kNullPlusNull), 0x00, size - sizeof(kNullPlusNull) - 1);
                b[code + size - 1] = 0x2a;
                damaged = true;
            }
            return damaged;
        };
    }

    // The body of the method of that name moved past the end of the file: its RVA lies in
    // no section's bytes.
    Damage MethodBodyPastTheFileEnd(const char* method)
    {
        return [method](Bytes& b, const Layout&) {
            AssemblyTables t;
            if (!ReadAssemblyTables(b, t) || t.stringHeap == 0)
                return false;
            for (uint32_t row = 0; row < t.rows[0x06]; ++row)
            {
                const size_t at = t.tableOffset[0x06] + row * t.rowSize[0x06];
                const size_t name = t.stringIndexSize == 2 ? Get<uint16_t>(b, at + 8) : Get<uint32_t>(b, at + 8);
                if (t.stringHeap + name < b.size() && strcmp(reinterpret_cast<const char*>(b.data() + t.stringHeap + name), method) == 0)
                {
                    Put<uint32_t>(b, at, uint32_t(b.size()) + 0x40000u);
                    return true;
                }
            }
            return false;
        };
    }

    // Replacements of the file itself.
    enum class Replace { kNone, kDirectory, kSymlinkLoop, kUnreadable, kZeroLength };

    struct Case
    {
        const char* what;
        const char* file;
        Damage damage;
        Replace replace = Replace::kNone;
        // Played with the managed runtime, so that damaged objects reach running scripts;
        // without it the script components load as missing. A scripted run is slow.
        bool scripted = false;
        // A line the log must hold, where the damage has one message of its own.
        const char* expected = nullptr;
        // A damage the player must refuse with status 1 rather than play past.
        bool refused = false;
        // The file lies beside the player, not in its data folder: the built-in resources'
        // "Resources" folder, which every case's folder holds.
        bool besideThePlayer = false;
        // The line that holds the expected text names the damaged file too.
        bool namesTheFileOnItsLine = false;
        // The expected line is the only one about the file: said once, with no line of each
        // read that failed after it.
        bool saidOnce = false;
    };

    const char kMainData[] = "mainData";
    const char kSharedAssets[] = "sharedassets0.assets";
    const char kScriptAssembly[] = "Managed/Assembly-CSharp.dll";

    std::vector<Case> DamageKinds()
    {
        std::vector<Case> cases;
        for (const char* file : { kMainData, kSharedAssets })
        {
            cases.push_back({ "zero-length", file, nullptr, Replace::kZeroLength, false,
                              file == kMainData ? "mainData' is empty." : "sharedassets0.assets' is empty." });
            cases.push_back({ "a directory", file, nullptr, Replace::kDirectory });
            cases.push_back({ "a symlink loop", file, nullptr, Replace::kSymlinkLoop });
            cases.push_back({ "unreadable", file, nullptr, Replace::kUnreadable });
            cases.push_back({ "cut to 19 bytes", file, Truncate(19) });
            cases.push_back({ "cut to the header", file, Truncate(20) });
            cases.push_back({ "cut in half", file, Cut(0.5) });
            cases.push_back({ "last byte missing", file, Cut(0.9999) });
            cases.push_back({ "empty metadata", file, HeaderWord(0, 0) });
            cases.push_back({ "metadata size all ones", file, HeaderWord(0, 0xFFFFFFFFu) });
            cases.push_back({ "version 1", file, HeaderWord(8, 1) });
            cases.push_back({ "a newer version", file, HeaderWord(8, 16) });
            cases.push_back({ "file size past the end", file, HeaderWord(4, 0x7FFFFFFFu) });
            cases.push_back({ "data offset past the end", file, HeaderWord(12, 0x7FFFFFFFu) });
            cases.push_back({ "shifted data offset", file, ShiftDataOffset(8) });
            cases.push_back({ "endianness 2", file, FlipBit(16, 1) });
            cases.push_back({ "huge object count", file, Int32At(&Layout::objectCountOffset, 0x7FFFFFFF) });
            cases.push_back({ "negative type count", file, Int32At(&Layout::typeCountOffset, -5) });
            cases.push_back({ "huge externals count", file, Int32At(&Layout::externalsCountOffset, 0x40000000) });
            cases.push_back({ "huge tree node count", file, FirstTreeNodeCount(0x10000000u) });
            cases.push_back({ "identifiers out of order", file, SwapFirstTwoEntries() });
            cases.push_back({ "identifier twice", file, DuplicateFirstIdentifier() });
            cases.push_back({ "random bytes", file, RandomBytes() });
            cases.push_back({ "zeroed object data", file, ObjectData(&Zero), Replace::kNone, true });
            cases.push_back({ "scrambled object data", file, ObjectData(&Scrambled), Replace::kNone, true });
            cases.push_back({ "tree strings pointing nowhere", file, TreeStringsPointingNowhere(), Replace::kNone, true });
        }
        cases.push_back({ "every byte zero", kMainData, Zeroed(), Replace::kNone, false, nullptr, true });
        // A folder that may not be searched hides its files: they are unreadable, not corrupted.
        cases.push_back({ "unreadable", "Resources", nullptr, Replace::kUnreadable, false,
                          "Resources/orlim default resources' could not be read: Permission denied.", false, true, false, true });
        cases.push_back({ "a scene object with local identifier -1", kMainData, TableField<int64_t>(kTransform, 1, 0, -1) });
        cases.push_back({ "a game object's size past its data", kMainData, TableField<uint32_t>(kGameObject, 0, 12, 0x7FFFFFFFu) });
        cases.push_back({ "scripts of a newer version", kSharedAssets, HeaderWord(8, 16), Replace::kNone, true });
        cases.push_back({ "scripts cut in half", kSharedAssets, Cut(0.5), Replace::kNone, true });
        cases.push_back({ "scene objects renumbered from 2147483640", kMainData, RenumberSceneObjects(2147483640), Replace::kNone, true });
        cases.push_back({ "scene objects renumbered past 32 bits", kMainData, RenumberSceneObjects(int64_t(1) << 33), Replace::kNone, true });
        cases.push_back({ "the script component at file ID 65536", kMainData, ScriptObjectField<int32_t>(16 + 4, 65536), Replace::kNone, true });
        cases.push_back({ "a transform owned by a transform", kMainData, TransformOwnedByATransform(), Replace::kNone, true,
                          "mainData' is corrupted! Remove it and launch orlim again!\n[A PPtr<GameObject> refers to a Transform!]" });
        cases.push_back({ "a transform stored as a game object", kMainData, TableField<int16_t>(kTransform, 0, 20, kGameObject), Replace::kNone, true });
        cases.push_back({ "a game object with a second transform that has a parent", kMainData, SecondTransformWithAParent() });
        cases.push_back({ "a transform without its game object", kMainData, TransformWithoutItsGameObject(), Replace::kNone, false,
                          "Component (Transform) has a broken GameObject reference. Fixing!", false, false, true });
        cases.push_back({ "an unknown class", kMainData, TableField<int16_t>(kGameObject, 1, 20, 9999), Replace::kNone, true });
        cases.push_back({ "a class that cannot be produced", kMainData, TableField<int16_t>(kGameObject, 1, 20, 3), Replace::kNone, false,
                          "Could not produce class with ID 3 (file '" });
        cases.push_back({ "a huge component count", kMainData, ScriptObjectField<int32_t>(0, 0x7FFFFFF0), Replace::kNone, true });
        cases.push_back({ "a negative name length", kMainData, ScriptObjectNameLength(-5), Replace::kNone, true });
        // A script assembly the runtime would abort on is refused by name; its components load as missing.
        cases.push_back({ "custom attribute types naming no table", kScriptAssembly, CustomAttributeTypes(0xf4), Replace::kNone, true,
                          "Assembly-CSharp.dll' is damaged: row 1 of the CustomAttribute table: the CustomAttributeType index" });
        cases.push_back({ "custom attribute owners past their table", kScriptAssembly, CustomAttributeParentsPastTheirTable(), Replace::kNone,
                          true, "Assembly-CSharp.dll' is damaged: row 1 of the CustomAttribute table: the HasCustomAttribute index" });
        cases.push_back({ "type names past the string heap", kScriptAssembly, TypeNamesPastTheStringHeap(), Replace::kNone, true,
                          "Assembly-CSharp.dll' is damaged: row 1 of the TypeDef table: a string index past the string heap" });
        cases.push_back({ "a method body past the end of the file", kScriptAssembly, MethodBodyPastTheFileEnd("RectOffsetArithmetic"), Replace::kNone,
                          true, "Assembly-CSharp.dll' is damaged: the body of method 'GUIBindingCases.RectOffsetArithmetic' lies past the end of the file" });
        // Code the runtime's compiler cannot follow is refused before the first frame, naming
        // the assembly, the method and the place.
        cases.push_back({ "invalid code in every method", kScriptAssembly, InvalidCodeInEveryMethod(), Replace::kNone, true,
                          "Assembly-CSharp.dll' is damaged: the code of '", true });
        // Code only the runtime's compiler finds wrong, when it compiles a method, names the assembly too.
        cases.push_back({ "mistyped code in every Update", kScriptAssembly, MistypedCodeInMethodsNamed("Update"), Replace::kNone, true,
                          "Assembly-CSharp.dll' is damaged: the code of " });
        return cases;
    }

    class DamagedDataFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Under the system's temporary folder: a player run as another user must reach
            // every folder above its own, which a checkout's folders need not allow.
            std::string pattern = (fs::temp_directory_path() / "orlim-damaged-XXXXXX").string();
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            m_Root = pattern;
            fs::create_directories(m_Root / "home");
            // The player may run as another user below: it needs its home and the folder.
            fs::permissions(m_Root / "home", fs::perms::all);
            // A script component in the first scene; the scripted folder adds the managed
            // runtime's assemblies and the scripting manager.
            GeneratedMainData content;
            content.scripts = { kScriptObject };
            content.contentsFolder = (m_Root / "PristineContents").string();
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "Pristine").string(), content));
            content.contentsFolder.clear();
            content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
            ASSERT_TRUE(WriteGeneratedDataFolder((m_Root / "PristineScripted").string(), content));
            fs::create_directories(m_Root / "PristineScripted/Managed");
            fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", m_Root / "PristineScripted/Managed/OrlimEngine.dll");
            fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", m_Root / "PristineScripted/Managed/Assembly-CSharp.dll");
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // A folder of the case's own: the player and a fresh copy of the pristine folder
        // as "Data", with the case's damage.
        bool Prepare(const Case& c, const fs::path& folder)
        {
            fs::create_directories(folder);
            std::error_code error;
            fs::create_hard_link(PlayerBinary("OrlimTestPlayer"), folder / "OrlimPlayer", error);
            if (error)
                fs::copy_file(PlayerBinary("OrlimTestPlayer"), folder / "OrlimPlayer");
            const fs::path data = folder / "Data";
            fs::copy(m_Root / (c.scripted ? "PristineScripted" : "Pristine"), data, fs::copy_options::recursive);
            // The built-in resources lie beside the player, as a game ships them.
            fs::copy(m_Root / "PristineContents", folder, fs::copy_options::recursive);
            const fs::path target = (c.besideThePlayer ? folder : data) / c.file;
            switch (c.replace)
            {
                case Replace::kDirectory:
                    fs::remove(target);
                    fs::create_directory(target);
                    return true;
                case Replace::kSymlinkLoop:
                    fs::remove(target);
                    fs::create_symlink(target.filename().string() + ".loop", target);
                    fs::create_symlink(target.filename(), data / (target.filename().string() + ".loop"));
                    return true;
                case Replace::kUnreadable:
                    fs::permissions(target, fs::perms::none);
                    return true;
                case Replace::kZeroLength:
                    WriteBytes(target, Bytes());
                    return true;
                case Replace::kNone:
                    break;
            }
            Bytes bytes = ReadBytes(target);
            const bool applied = c.damage(bytes, ReadLayout(bytes));
            WriteBytes(target, bytes);
            return applied;
        }

        fs::path m_Root;
    };
}

namespace
{
    // Where the scene file's objects are garbled, the script manager it holds is too.
    bool LosesTheEngineScripts(const Case& c)
    {
        const std::string what = c.what;
        return std::string(c.file) == kMainData &&
               (what == "zeroed object data" || what == "scrambled object data" || what == "tree strings pointing nowhere");
    }

    // The errors a damage makes that do not name the damaged file. Objects the loader repairs
    // are named by their class. Where the scene file's objects are garbled, the script manager
    // it holds is too, and the engine's own script types are not found; the binary reader's
    // check of a garbled type tree speaks in its own terms.
    std::vector<const char*> WordsOfTheDamage(const Case& c)
    {
        const std::vector<const char*> repaired = {
            "CheckConsistency: GameObject ", "Transform component could not be found on game object. Adding one!",
            "GameObject has multiple Transform components! Merged into single one.", " could not be loaded when loading game object.",
        };
        const std::vector<const char*> noEngineScripts = {
            "Unable to find type [OrlimEngine.dll]OrlimEngine.", "Couldn't call method RecreateDisplayList because the class Display",
        };
        const std::string what = c.what;
        std::vector<const char*> words;
        if (what == "scrambled object data" || what == "tree strings pointing nowhere")
            words.push_back("name != m_OldBaseType.Name ()");
        if (std::string(c.file) != kMainData)
            return words;
        if (what == "a game object with a second transform that has a parent" || what == "a huge component count" ||
            what == "a transform stored as a game object" || what == "the script component at file ID 65536" ||
            what == "zeroed object data" || what == "scrambled object data" || what == "tree strings pointing nowhere")
            words.insert(words.end(), repaired.begin(), repaired.end());
        if (LosesTheEngineScripts(c))
            words.insert(words.end(), noEngineScripts.begin(), noEngineScripts.end());
        return words;
    }
}

TEST_F(DamagedDataFolder, EveryDamageEndsCleanlyNamingTheFile)
{
    // Root reads any file whatever its mode: the player then runs as nobody.
    const bool asNobody = geteuid() == 0;
    if (asNobody)
        fs::permissions(m_Root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::vector<std::pair<std::string, std::string>> environment = {
        { "HOME", (m_Root / "home").string() },
        { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" },
        // A sanitizer's report must not pass for the player's own status 1.
        { "ASAN_OPTIONS", "exitcode=86:detect_leaks=0" },
        { "UBSAN_OPTIONS", "halt_on_error=1:exitcode=87" },
    };
    const std::vector<Case> cases = DamageKinds();
    std::vector<fs::path> folders;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        folders.push_back(m_Root / ("case" + std::to_string(i)));
        ASSERT_TRUE(Prepare(cases[i], folders.back())) << cases[i].file << ", " << cases[i].what;
    }
    // Damaged built-in resources miss what the player looks up in them; damaged script code
    // fails as its method is first compiled.
    AllowLogged missingResources(LogType_Error, "could not be loaded from the resource file!");
    AllowLogged invalidCode(LogType_Exception, "InvalidProgramException: Invalid IL code in SceneScript:");
    // Most of a run is the player starting and ending: a few run at a time, each judged below
    // under its own case's declarations.
    std::vector<Result> results(cases.size());
    std::atomic<size_t> next(0);
    std::vector<std::thread> runners;
    for (int i = 0; i < 4; ++i)
    {
        runners.emplace_back([&] {
            const JudgePlayersLater later;
            for (size_t index = next++; index < cases.size(); index = next++)
                results[index] = RunPlayer(folders[index] / "OrlimPlayer", { "-batchmode" }, nullptr, environment, asNobody ? 65534 : -1);
        });
    }
    for (std::thread& runner : runners)
        runner.join();
    for (size_t index = 0; index < cases.size(); ++index)
    {
        const Case& c = cases[index];
        const std::string what = std::string(c.file) + ", " + c.what;
        Result& result = results[index];
        {
            SCOPED_TRACE(what);
            // Each damage makes its reader say what it found in its own words (a corrupted
            // header, a short read, a mismatched object), naming the file.
            const AllowLogged namesTheFile(LogType_Error, c.file);
            std::vector<std::unique_ptr<AllowLogged>> theirOwn;
            for (const char* words : WordsOfTheDamage(c))
                theirOwn.push_back(std::make_unique<AllowLogged>(LogType_Error, words));
            // Without the engine's script types, each method the engine calls on them is missed
            // once, and each attribute class the serializer looks for.
            std::optional<ExpectLoggedMatching> missedMethods;
            std::vector<std::unique_ptr<ExpectLogged>> missedAttributes;
            if (LosesTheEngineScripts(c))
            {
                missedMethods.emplace(LogType_Error, "^Unable to find method [A-Za-z_]+ in \\[OrlimEngine\\.dll\\]OrlimEngine\\.[A-Za-z]+$", 24);
                for (const char* attribute : { "SerializePrivateVariables", "HideInInspector", "FormerlySerializedAsAttribute" })
                    missedAttributes.push_back(std::make_unique<ExpectLogged>(
                        LogType_Error, std::string("Mono Class ") + attribute + " couldn't be found! This might lead to random crashes later on!", 1));
            }
            JudgePlayerLines(result);
        }
        EXPECT_TRUE(result.status == 0 || result.status == 1) << what << ": status " << result.status << "\n" << result.output;
        EXPECT_EQ(result.output.find("runtime error:"), std::string::npos) << what << "\n" << result.output;
        EXPECT_EQ(result.output.find("Sanitizer"), std::string::npos) << what << "\n" << result.output;
        if (c.refused)
        {
            EXPECT_EQ(result.status, 1) << what << "\n" << result.output;
        }
        if (c.expected != nullptr)
        {
            const size_t at = result.output.find(c.expected);
            EXPECT_NE(at, std::string::npos) << what << "\n" << result.output;
            if (c.saidOnce)
            {
                EXPECT_EQ(CountOf(result.output, c.expected), 1u) << what << "\n" << result.output.substr(0, 3000);
                for (const char* each : { "Could not open file ", "Failed to read " })
                    EXPECT_EQ(CountOf(result.output, each), 0u) << what << ": " << each;
            }
            if (c.namesTheFileOnItsLine && at != std::string::npos)
            {
                const std::string line = result.output.substr(at, result.output.find('\n', at) - at);
                EXPECT_NE(line.find(std::string(c.file) + "'"), std::string::npos) << what << ": " << line;
            }
        }
        // Every record names the source file that raised it, from the top of the tree, and its line.
        for (size_t at = result.output.find("Filename: "); at != std::string::npos; at = result.output.find("Filename: ", at + 1))
        {
            const size_t end = result.output.find(" Line: ", at);
            ASSERT_NE(end, std::string::npos) << what << "\n" << result.output;
            const std::string source = result.output.substr(at + strlen("Filename: "), end - at - strlen("Filename: "));
            EXPECT_TRUE(!source.empty() && fs::is_regular_file(fs::path(ORLIM_SOURCE_DIR) / source))
                << what << ": '" << source << "'\n" << result.output.substr(at > 300 ? at - 300 : 0, 400);
            EXPECT_GT(atoi(result.output.c_str() + end + strlen(" Line: ")), 0) << what << ": " << source;
        }
        // A reference into a file that did not load is missing, never a load the reader refuses.
        EXPECT_EQ(result.output.find("Recursive Serialization"), std::string::npos) << what << "\n" << result.output;
        // Refused or skipped, the file is named; a damage that changed nothing that matters plays.
        // Without a readable "mainData" there is no data folder at all, and the player says so.
        const bool noDataFolder = c.file == kMainData && (c.replace == Replace::kDirectory || c.replace == Replace::kSymlinkLoop);
        if (result.status == 1)
            EXPECT_NE(result.output.find(noDataFolder ? "Failed to locate data folder" : c.file), std::string::npos) << what << "\n" << result.output;
        else
            EXPECT_NE(result.output.find("Initialize engine version"), std::string::npos) << what << "\n" << result.output;
        if (noDataFolder)
        {
            // And it says which file could not be read, and why.
            const std::string cause = std::string("mainData' could not be read: ") + strerror(c.replace == Replace::kDirectory ? EISDIR : ELOOP) + ".";
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_NE(result.output.find(cause), std::string::npos) << what << "\n" << result.output;
        }
    }
}

// A damaged assembly, the game's or the engine's, ends the start before any of the game runs,
// batch or in a window: the scripts of the game's sound assemblies never wake (their Awake
// writes a line), and the player ends with status 1, by no signal, on the line that names the
// damaged file. The same folder undamaged wakes them.
TEST_F(DamagedDataFolder, ADamagedAssemblyEndsTheStartBeforeAnyScriptWakes)
{
    // The damaged assembly the start refuses.
    AllowLogged refusedAssembly(LogType_Error, "Loading script assembly \"Managed/");
    struct StartCase
    {
        bool windowed;
        // The assembly whose every method's code is made invalid; none for the sound folder.
        const char* damaged;
    };
    const StartCase kCases[] = {
        { false, nullptr },
        { false, "Assembly-CSharp-firstpass.dll" },
        { false, "Assembly-CSharp.dll" },
        { false, "OrlimEngine.dll" },
        { true, nullptr },
        { true, "Assembly-CSharp-firstpass.dll" },
        { true, "Assembly-CSharp.dll" },
        { true, "OrlimEngine.dll" },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    GeneratedMainData content;
    content.scripts = { "QuitOnSignal" };
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp-firstpass.dll", "Assembly-CSharp.dll" };
    int index = 0;
    for (const StartCase& c : kCases)
    {
        const std::string name = std::string(c.windowed ? "window, " : "batch, ") + (c.damaged != nullptr ? c.damaged : "sound");
        SCOPED_TRACE(name);
        const std::vector<std::pair<std::string, std::string>> environment = {
            { "HOME", (m_Root / "home").string() },
            { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" },
            { "DISPLAY", c.windowed ? server.Display() : "" },
            { "WAYLAND_DISPLAY", "" },
        };
        const fs::path folder = m_Root / ("start" + std::to_string(index++));
        fs::create_directories(folder);
        fs::copy_file(PlayerBinary("OrlimTestPlayer"), folder / "OrlimPlayer");
        content.contentsFolder = folder.string();
        ASSERT_TRUE(WriteGeneratedDataFolder((folder / "Data").string(), content));
        const fs::path managed = folder / "Data/Managed";
        fs::create_directories(managed);
        const std::pair<const char*, const char*> kAssemblies[] = {
            { "OrlimEngine.dll", ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll" },
            { "Assembly-CSharp.dll", ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll" },
            { "Assembly-CSharp-firstpass.dll", ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll" },
        };
        for (const auto& [file, source] : kAssemblies)
        {
            Bytes bytes = ReadBytes(source);
            if (c.damaged != nullptr && strcmp(c.damaged, file) == 0)
            {
                ASSERT_TRUE(InvalidCodeInEveryMethod()(bytes, ReadLayout(bytes))) << file;
            }
            WriteBytes(managed / file, bytes);
        }
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (!c.windowed)
            args.push_back("-batchmode");

        const Result result = RunPlayer(folder / "OrlimPlayer", args, nullptr, environment);
        const size_t woke = result.output.find("QuitOnSignal: loading");
        EXPECT_EQ(result.signal, 0) << result.output;
        if (c.damaged == nullptr)
        {
            EXPECT_EQ(result.status, 0) << result.output;
            EXPECT_NE(woke, std::string::npos) << result.output;
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(woke, std::string::npos) << result.output;
        EXPECT_NE(result.output.find(std::string(c.damaged) + "' is damaged: the code of '"), std::string::npos) << result.output;
    }
}

namespace
{
    // Each file under the preferences folder, by name, with its bytes.
    std::map<std::string, std::string> PreferencesFiles(const fs::path& home)
    {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(home / "Library/Preferences", error))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return files;
    }

    std::string Listed(const std::map<std::string, std::string>& files)
    {
        std::string text;
        for (const auto& [name, bytes] : files)
            text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
        return text;
    }
}

// A start refused for a damaged assembly never played the game: it leaves the user's
// preferences as they were, none made where there were none, the game's own unchanged, and
// the file a former player kept under the program's name not taken over.
TEST_F(DamagedDataFolder, ARefusedStartLeavesThePreferencesAsTheyWere)
{
    // The damaged assembly the start refuses.
    AllowLogged refusedAssembly(LogType_Error, "Loading script assembly \"Managed/");
    enum Stored { kNone, kTheGames, kTheProgramsOnly };
    struct StartCase
    {
        bool windowed;
        Stored stored;
    };
    const StartCase kCases[] = {
        { false, kNone }, { false, kTheGames }, { false, kTheProgramsOnly },
        { true, kNone }, { true, kTheGames }, { true, kTheProgramsOnly },
    };
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    GeneratedMainData content;
    content.scripts = { "QuitOnSignal" };
    content.assemblyNames = { "OrlimEngine.dll", "", "Assembly-CSharp.dll" };
    content.companyName = "Maker";
    content.productName = "Game";
    int index = 0;
    for (const StartCase& c : kCases)
    {
        const std::string name = std::string(c.windowed ? "window, " : "batch, ") +
            (c.stored == kNone ? "no preferences" : c.stored == kTheGames ? "the game's preferences" : "the program's preferences only");
        SCOPED_TRACE(name);
        const fs::path folder = m_Root / ("refused" + std::to_string(index++));
        const fs::path home = folder / "home";
        fs::create_directories(home);
        if (c.stored != kNone)
        {
            const fs::path file = home / "Library/Preferences" / (c.stored == kTheGames ? "Maker.Game.prefs" : "OrlimPlayer.prefs");
            fs::create_directories(file.parent_path());
            UserDefaults::SetPreferencesPath(file.string());
            UserDefaults::SetInteger("Screenmanager Resolution Width", 300);
            UserDefaults::SetString("Stored before", "the refused start");
            UserDefaults::Synchronize();
            UserDefaults::SetPreferencesPath(std::string());
        }
        const std::map<std::string, std::string> before = PreferencesFiles(home);
        ASSERT_EQ(before.size(), c.stored == kNone ? 0u : 1u) << Listed(before);
        fs::copy_file(PlayerBinary("OrlimTestPlayer"), folder / "OrlimPlayer");
        content.contentsFolder = folder.string();
        ASSERT_TRUE(WriteGeneratedDataFolder((folder / "Data").string(), content));
        fs::create_directories(folder / "Data/Managed");
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", folder / "Data/Managed/OrlimEngine.dll");
        Bytes bytes = ReadBytes(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll");
        ASSERT_TRUE(InvalidCodeInEveryMethod()(bytes, ReadLayout(bytes)));
        WriteBytes(folder / "Data/Managed/Assembly-CSharp.dll", bytes);
        std::vector<std::string> args = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
        if (!c.windowed)
            args.push_back("-batchmode");
        const Result result = RunPlayer(folder / "OrlimPlayer", args, nullptr,
                                        { { "HOME", home.string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" },
                                          { "DISPLAY", c.windowed ? server.Display() : "" }, { "WAYLAND_DISPLAY", "" } });
        const std::map<std::string, std::string> after = PreferencesFiles(home);
        const std::string told = name + ": status " + std::to_string(result.status) + ", before [" + Listed(before) + "], after [" + Listed(after) + "]\n" + result.output;
        EXPECT_EQ(result.status, 1) << told;
        EXPECT_NE(result.output.find("Assembly-CSharp.dll' is damaged: the code of '"), std::string::npos) << told;
        EXPECT_TRUE(after == before) << told;
    }
}

// A fault that repeats every frame or every lookup is said once, then counted: the log of
// a few seconds of play holds its line at most twice, the second time with the count.
TEST_F(DamagedDataFolder, AFaultRepeatedEveryFrameIsSaidOnceAndCounted)
{
    const int kFrames = 150;
    const std::vector<std::pair<std::string, std::string>> environment = {
        { "HOME", (m_Root / "home").string() },
        { "ORLIM_TEST_QUIT_AFTER_FRAMES", std::to_string(kFrames) },
        { "DISPLAY", "" },
        { "WAYLAND_DISPLAY", "" },
    };
    struct Flood
    {
        Case damage;
        // What each line of the repeated fault says.
        const char* line;
        std::vector<std::string> args;
    };
    const std::vector<std::string> kWindowed = { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240" };
    std::vector<Flood> floods = {
        { { "mistyped code in Update", kScriptAssembly, MistypedCodeInMethodsNamed("Update"), Replace::kNone, true },
          "is damaged: the code of SceneScript:Update is invalid.", { "-batchmode" } },
    };
    for (const Case& c : DamageKinds())
        if (c.besideThePlayer)
            floods.push_back({ c, "could not be loaded from the resource file!", kWindowed });
    ASSERT_EQ(floods.size(), 2u);
    // The floods' own lines: the mistyped code throws each frame it runs, and the damaged
    // resources miss a resource at each lookup.
    AllowLogged invalidCode(LogType_Exception, "InvalidProgramException: Invalid IL code in SceneScript:Update");
    AllowLogged missingResources(LogType_Error, "could not be loaded from the resource file!");
    AllowLogged unreadableResources(LogType_Error, "orlim default resources' could not be read: Permission denied.");
    AllowLogged saidOnce(LogType_Error, "is damaged: the code of SceneScript:Update is invalid.");
    // Root reads any file whatever its mode: the player then runs as nobody.
    const bool asNobody = geteuid() == 0;
    if (asNobody)
        fs::permissions(m_Root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (size_t i = 0; i < floods.size(); ++i)
    {
        const Flood& flood = floods[i];
        SCOPED_TRACE(std::string(flood.damage.file) + ", " + flood.damage.what);
        const fs::path folder = m_Root / ("flood" + std::to_string(i));
        ASSERT_TRUE(Prepare(flood.damage, folder));
        const Result result = RunPlayer(folder / "OrlimPlayer", flood.args, nullptr, environment, asNobody ? 65534 : -1);
        EXPECT_TRUE(result.status == 0 || result.status == 1) << result.output;
        std::vector<std::string> lines;
        std::istringstream text(result.output);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        // Each fault by its text (a missing resource is one fault per resource): said at
        // once; the later times, fewer than an interval's worth, said with their number at
        // the end of the run.
        std::map<std::string, std::vector<std::string>> repeatsByFault;
        for (const std::string& line : lines)
            if (line.find(flood.line) != std::string::npos)
                repeatsByFault[line.substr(0, line.find(" (", line.find(flood.line)))].push_back(line);
        ASSERT_FALSE(repeatsByFault.empty()) << result.output;
        bool someFaultRepeatedEveryFrame = false;
        for (const auto& [fault, repeats] : repeatsByFault)
        {
            SCOPED_TRACE(fault);
            ASSERT_LE(repeats.size(), 2u) << result.output;
            EXPECT_EQ(repeats[0].find(" since the last report: "), std::string::npos) << repeats[0];
            if (repeats.size() < 2)
                continue;
            const size_t counted = repeats[1].find(" since the last report: ");
            ASSERT_NE(counted, std::string::npos) << repeats[1];
            someFaultRepeatedEveryFrame |= atoi(repeats[1].c_str() + counted + strlen(" since the last report: ")) >= kFrames - 1;
        }
        EXPECT_TRUE(someFaultRepeatedEveryFrame) << result.output;
        EXPECT_LT(lines.size(), 100u) << result.output;
    }
}
