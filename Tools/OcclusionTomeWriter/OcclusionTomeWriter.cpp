/*
 * Serialises a description into one byte block: four magic bytes, the version, three counts, then
 * the object, cell and gate records in that order. Every field after the magic goes through one
 * appending buffer as a 32-bit word, with no padding. A second function builds a description of
 * touching cells in a row, which can be handed straight to the writer. Indices are written as
 * given, so the caller keeps them in range.
 */
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

#include <cstring>
#include "PlatformLayer/OcclusionKit/OcclusionTomeFormat.h"

namespace
{
    class TomeBytes
    {
    public:
        // Shifting makes the bytes the same on a host of either byte order: 0x01020304 is appended
        // as 04 03 02 01.
        void Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                m_Bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        // Keeps the bit pattern, so -1 becomes FF FF FF FF.
        void Int(int value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            Word(word);
        }
        void Float(float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            Word(word);
        }
        void Box(const OcclusionTomeDescription::Box& box)
        {
            for (const Vector3f* v : {&box.minimum, &box.maximum})
            {
                Float(v->x);
                Float(v->y);
                Float(v->z);
            }
        }
        std::vector<unsigned char> m_Bytes;
    };
}

OcclusionTomeDescription::OcclusionTomeDescription()
    : version(OcclusionTomeFormat::kCurrentVersion)
{
}

std::vector<unsigned char> WriteOcclusionTome(const OcclusionTomeDescription& description)
{
    TomeBytes out;
    out.m_Bytes.assign(OcclusionTomeFormat::kMagic, OcclusionTomeFormat::kMagic + 4);
    out.Word(description.version);
    // The counts come before the records because no section carries an end marker.
    out.Word(uint32_t(description.objects.size()));
    out.Word(uint32_t(description.cells.size()));
    out.Word(uint32_t(description.gates.size()));
    for (const OcclusionTomeDescription::Object& object : description.objects)
    {
        out.Int(object.userID);
        out.Box(object.bounds);
    }
    for (const OcclusionTomeDescription::Cell& cell : description.cells)
    {
        out.Box(cell.bounds);
        // Cell records vary in length: 24 bytes of box, this count, then 4 bytes per visible
        // object.
        out.Word(uint32_t(cell.visibleObjects.size()));
        for (uint32_t object : cell.visibleObjects)
            out.Word(object);
    }
    for (const OcclusionTomeDescription::Gate& gate : description.gates)
    {
        out.Int(gate.userID);
        out.Word(gate.cellA);
        out.Word(gate.cellB);
    }
    return out.m_Bytes;
}

OcclusionTomeDescription MakeCellRowTome(int cellCount, float width, float height, const std::vector<uint32_t>& objectCells,
                                         const std::vector<OcclusionTomeDescription::Box>& objectBoxes)
{
    OcclusionTomeDescription tome;
    for (int i = 0; i < cellCount; ++i)
    {
        OcclusionTomeDescription::Cell cell;
        cell.bounds.minimum = Vector3f(float(i) * width, -height * 0.5f, -height * 0.5f);
        cell.bounds.maximum = Vector3f(float(i + 1) * width, height * 0.5f, height * 0.5f);
        tome.cells.push_back(cell);
    }
    // Entries of objectCells must be below cellCount, and objectBoxes needs at least as many
    // entries as objectCells.
    for (size_t i = 0; i < objectCells.size(); ++i)
    {
        tome.objects.push_back({int(i), objectBoxes[i]});
        tome.cells[objectCells[i]].visibleObjects.push_back(uint32_t(i));
    }
    // Zero or one cell gives no gates; three cells and two objects give gate 2 (cells 0 and 1) and
    // gate 3 (cells 1 and 2).
    for (int i = 0; i + 1 < cellCount; ++i)
        tome.gates.push_back({int(objectCells.size()) + i, uint32_t(i), uint32_t(i + 1)});
    return tome;
}
