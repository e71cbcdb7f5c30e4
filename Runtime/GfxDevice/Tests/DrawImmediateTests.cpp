/*
 * Drives a recording device through its immediate-mode calls, then checks the log of calls and the
 * bytes left in its buffers. A primitive runs from ImmediateBegin over its vertices to
 * ImmediateEnd; the vertices collect in storage for 768 and go out as draws, through a vertex
 * buffer or, with useDynamicVBOForImmediate, through a dynamic chunk. The expected texts name
 * buffers by number, such as vb1, so tests with several cases or changed capabilities replace
 * m_Device with a new device first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The drawing calls of the buffer path and of the dynamic path, so an empty result means that
    // neither path drew.
    const std::vector<std::string> kDrawCalls = {"DrawBuffers(", "DynamicVBO::DrawChunk("};

    // Each vertex carries its own number as x, which lets a test tell from the stored data which
    // vertex sits in a slot.
    void EmitVertices(GfxDevice& device, GfxPrimitiveType type, int count)
    {
        device.ImmediateBegin(type, nullptr);
        for (int i = 0; i < count; ++i)
            device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
        device.ImmediateEnd();
    }
}

TEST_F(RecordingDeviceTest, ImmediatePrimitivesAreFlushedEvery768Vertices)
{
    struct Case { const char* name; GfxPrimitiveType type; int vertices; std::vector<std::string> draws; };
    const char* const kStream = "[vb1/88]";
    auto draw = [&](const char* range) { return std::string("DrawBuffers(null, ") + kStream + ", [" + range + "], ptr, ch(7f,f7))"; };
    // In a range the first number is the primitive type and the sixth the vertex count. After a
    // flush at 768, 232 of 1000 vertices remain. A triangle strip repeats its last two to go on
    // (234), a line strip its last one (233), and a line list none (800 - 768 = 32). As 768 is
    // even, the continued triangle strip also keeps its winding.
    const Case kCases[] = {
        {"769 triangle vertices: the last one makes no triangle", kPrimitiveTriangles, 769, {draw("{0,0,0,0,0,768,0}")}},
        {"1000-vertex strip goes on across the flush", kPrimitiveTriangleStrip, 1000, {draw("{1,0,0,0,0,768,0}"), draw("{1,0,0,0,0,234,0}")}},
        {"1000-point line strip goes on from its last point", kPrimitiveLineStrip, 1000, {draw("{4,0,0,0,0,768,0}"), draw("{4,0,0,0,0,233,0}")}},
        {"line list of 800", kPrimitiveLines, 800, {draw("{3,0,0,0,0,768,0}"), draw("{3,0,0,0,0,32,0}")}},
        {"points", kPrimitivePoints, 3, {draw("{5,0,0,0,0,3,0}")}},
        {"one line-strip point draws nothing", kPrimitiveLineStrip, 1, {}},
    };
    for (const Case& c : kCases)
    {
        // A fresh device numbers its buffers from the start, so each case can expect vb1 and finds
        // only its own draws in the log.
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        EmitVertices(*m_Device, c.type, c.vertices);
        EXPECT_EQ(CallsStartingWith(kDrawCalls), c.draws) << c.name;
    }
}

TEST_F(RecordingDeviceTest, ContinuedStripsStartWithTheirLastVertices)
{
    // firstX holds the x of the first vertices in the second storage: the repeated ones, then 768,
    // the first new one. written counts the repeated ones too.
    struct Case { GfxPrimitiveType type; std::vector<float> firstX; int written; };
    const Case kCases[] = {
        {kPrimitiveTriangleStrip, {766.0f, 767.0f, 768.0f}, 234},
        {kPrimitiveLineStrip, {767.0f, 768.0f, 769.0f}, 233},
    };
    for (const Case& c : kCases)
    {
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        EmitVertices(*m_Device, c.type, 1000);
        // The buffer now holds the second storage.
        const DrawImmediate::ImmediateVert* stored = reinterpret_cast<const DrawImmediate::ImmediateVert*>(m_Device->GetVertexBufferData(1));
        // ASSERT ends the test here on null; the lines below read through the pointer.
        ASSERT_NE(stored, nullptr);
        for (size_t i = 0; i < c.firstX.size(); ++i)
            EXPECT_EQ(stored[i].vertex[0], c.firstX[i]) << c.type << " " << i;
        // The last slot holds the last vertex: for the triangle strip slot 233 is vertex 766 + 233
        // = 999.
        EXPECT_EQ(stored[c.written - 1].vertex[0], 999.0f) << c.type;
        // The buffer is closed with the bytes in use, not its full size: 234 x 88 = 20592 for the
        // triangle strip.
        EXPECT_EQ(CallsStartingWith({"EndWriteVertices("}).back(),
                  "EndWriteVertices(vb1, " + std::to_string(c.written * DrawImmediate::kVertexSize) + ")");
    }
}

TEST_F(RecordingDeviceTest, StoredVerticesCarryTheirAttributes)
{
    m_Device->ImmediateBegin(kPrimitivePoints, nullptr);
    m_Device->ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    // Must come before the call for unit 2, which it would otherwise overwrite.
    m_Device->ImmediateTexCoordAll(7.0f, 8.0f, 9.0f);
    m_Device->ImmediateTexCoord(2, 1.0f, 2.0f, 3.0f);
    // The units are 0 to 3, so this call must change nothing; a stray 100 would show in the
    // comparison of the coordinates.
    m_Device->ImmediateTexCoord(4, 100.0f, 100.0f, 100.0f);
    m_Device->ImmediateVertex(1.0f, 2.0f, 3.0f);
    // Set after the first vertex, so only the second carries it: ImmediateVertex stores the
    // attributes current at that moment.
    m_Device->ImmediateNormal(0.0f, 1.0f, 0.0f);
    m_Device->ImmediateVertex(4.0f, 5.0f, 6.0f);
    m_Device->ImmediateEnd();
    const DrawImmediate::ImmediateVert* stored = reinterpret_cast<const DrawImmediate::ImmediateVert*>(m_Device->GetVertexBufferData(1));
    ASSERT_NE(stored, nullptr);
    const float expectedColor[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    const float expectedUV[4][3] = {{7, 8, 9}, {7, 8, 9}, {1, 2, 3}, {7, 8, 9}};
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_EQ(0, std::memcmp(stored[v].color, expectedColor, sizeof(expectedColor))) << v;
        EXPECT_EQ(0, std::memcmp(stored[v].texCoords, expectedUV, sizeof(expectedUV))) << v;
    }
    EXPECT_EQ(stored[0].normal[1], 0.0f);
    EXPECT_EQ(stored[1].normal[1], 1.0f);
    EXPECT_EQ(stored[1].vertex[2], 6.0f);

    // A new primitive starts from a fresh vertex: white, no normal, no coordinates.
    m_Device->ImmediateBegin(kPrimitivePoints, nullptr);
    m_Device->ImmediateVertex(0.0f, 0.0f, 0.0f);
    m_Device->ImmediateEnd();
    // Read through the earlier pointer, so the new primitive must have been written to the start
    // of the same storage, over the old green of 0.25.
    EXPECT_EQ(stored[0].color[1], 1.0f);
    EXPECT_EQ(stored[0].normal[1], 0.0f);
    EXPECT_EQ(stored[0].texCoords[0][0], 0.0f);
}

TEST_F(RecordingDeviceTest, QuadsBecomeIndexedTrianglesWithoutNativeQuads)
{
    EmitVertices(*m_Device, kPrimitiveQuads, 8);
    // The index buffer is filled once for a full storage: 768 / 4 = 192 quads, 6 indices each, 2
    // bytes per index, makes 2304 bytes. The draw then uses 12 indices for the two quads given.
    EXPECT_EQ(CallsStartingWith({"CreateIndexBuffer", "UpdateIndexBuffer", "DrawBuffers"}),
              (std::vector<std::string>{"CreateIndexBuffer() = ib1", "UpdateIndexBuffer(ib1, 0, 1, 2304, ptr, 0)",
                                        "DrawBuffers(ib1, [vb1/88], [{0,0,12,0,0,8,0}], ptr, ch(7f,f7))"}));
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_Device->GetIndexBufferData(1));
    ASSERT_NE(indices, nullptr);
    const std::vector<uint16_t> firstQuads(indices, indices + 12);
    EXPECT_EQ(firstQuads, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    // The last index belongs to quad 191, whose first vertex is 191 x 4 = 764.
    EXPECT_EQ(indices[DrawImmediate::kQuadIndexCount - 1], 764);

    // Set before the new device is made. Quads then go out as primitive type 2, with no index
    // buffer created.
    gGraphicsCaps.hasNativeQuad = true;
    delete m_Device;
    m_Device = new GfxDeviceRecording();
    EmitVertices(*m_Device, kPrimitiveQuads, 8);
    EXPECT_EQ(CallsStartingWith({"CreateIndexBuffer", "DrawBuffers"}),
              (std::vector<std::string>{"DrawBuffers(null, [vb1/88], [{2,0,0,0,0,8,0}], ptr, ch(7f,f7))"}));
}

TEST_F(RecordingDeviceTest, DynamicBufferPathDrawsChunks)
{
    gGraphicsCaps.useDynamicVBOForImmediate = true;
    delete m_Device;
    m_Device = new GfxDeviceRecording();
    m_Device->ClearLog();
    EmitVertices(*m_Device, kPrimitiveTriangles, 6);
    // The order matters: a chunk for the full 768 vertices is taken, released with the 6 written,
    // and only then drawn. The device makes no vertex buffer and calls no DrawBuffers.
    EXPECT_EQ(CallsStartingWith({"CreateVertexBuffer", "CreateDynamicVBO", "DynamicVBO::", "DrawBuffers"}),
              (std::vector<std::string>{"CreateDynamicVBO()", "DynamicVBO::GetChunk(88, 768, 0, 0) = true",
                                        "DynamicVBO::ReleaseChunk(6, 0)", "DynamicVBO::DrawChunk(ch(7f,f7), ptr)"}));
}

TEST_F(RecordingDeviceTest, ImmediateMisuseDrawsNothing)
{
    struct Case { const char* name; std::function<void(GfxDevice&)> calls; };
    const Case kCases[] = {
        {"end without begin", [](GfxDevice& d) { d.ImmediateEnd(); }},
        {"vertex without begin", [](GfxDevice& d) { d.ImmediateVertex(1, 2, 3); d.ImmediateEnd(); }},
        {"no storage to be had", [](GfxDevice& d) {
             // Only the recording device can make locks fail, hence the cast; the loop below makes
             // a device of that type. The switch goes away with the device, so it cannot reach
             // another case.
             static_cast<GfxDeviceRecording&>(d).SetFailBufferLocks(true);
             EmitVertices(d, kPrimitiveTriangles, 3);
         }},
    };
    for (const Case& c : kCases)
    {
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        c.calls(*m_Device);
        EXPECT_TRUE(CallsStartingWith(kDrawCalls).empty()) << c.name;
    }
}

TEST_F(RecordingDeviceTest, NestedBeginIsIgnored)
{
    m_Device->ImmediateBegin(kPrimitiveTriangles, nullptr);
    m_Device->ImmediateVertex(0, 0, 0);
    m_Device->ImmediateBegin(kPrimitiveLines, nullptr);
    m_Device->ImmediateVertex(1, 0, 0);
    m_Device->ImmediateVertex(2, 0, 0);
    m_Device->ImmediateEnd();
    // The type stays 0, triangles, and the vertex given before the second begin is kept, so the
    // three vertices make one draw.
    EXPECT_EQ(CallsStartingWith(kDrawCalls), (std::vector<std::string>{"DrawBuffers(null, [vb1/88], [{0,0,0,0,0,3,0}], ptr, ch(7f,f7))"}));
}

TEST_F(RecordingDeviceTest, ImmediateShapes)
{
    // Stands for the whole test; the unknown shape at the end provokes this message.
    ExpectLogged provoked1(LogType_Error, "Unknown ImmediateShape");
    m_Device->ImmediateShape(1.0f, 2.0f, 3.0f, 1.0f, GfxDevice::kShapeDodecahedron);
    std::vector<std::string> vertices = CallsStartingWith({"ImmediateVertex("});
    // Twelve faces of three triangles with three vertices each make 108.
    ASSERT_EQ(vertices.size(), 108u);
    char first[128];
    // The first corner is scaled and added to the centre: x is 1 + 0.607 x 1.258408, about 1.764.
    // The text must be formatted as the log formats it, with %g.
    std::snprintf(first, sizeof(first), "ImmediateVertex(%g, %g, %g)", 1.0f + 0.607f * 1.258408f, 2.0f, 3.0f + 0.795f * 1.258408f);
    EXPECT_EQ(vertices[0], first);
    EXPECT_EQ(CallsStartingWith({"ImmediateBegin", "ImmediateNormal", "ImmediateEnd"}),
              (std::vector<std::string>{"ImmediateBegin(0, null)", "ImmediateNormal(0, 0, 0)", "ImmediateEnd()"}));

    m_Device->ClearLog();
    m_Device->ImmediateShape(0.0f, 0.0f, 0.0f, 2.0f, GfxDevice::kShapeCube);
    vertices = CallsStartingWith({"ImmediateVertex("});
    // Six faces of four vertices each make 24.
    ASSERT_EQ(vertices.size(), 24u);
    // Every corner of the cube, each used by three faces.
    std::map<std::string, int> corners;
    for (const std::string& v : vertices)
        ++corners[v];
    EXPECT_EQ(corners.size(), 8u);
    for (const auto& corner : corners)
        EXPECT_EQ(corner.second, 3) << corner.first;
    // The size is the distance from the centre to a face, not the edge length: size 2 puts the
    // corners at 2 and -2.
    EXPECT_EQ(corners.count("ImmediateVertex(2, -2, 2)"), 1u);

    TestLogCapture log;
    m_Device->ClearLog();
    m_Device->ImmediateShape(0.0f, 0.0f, 0.0f, 1.0f, static_cast<GfxDevice::ImmediateShapeType>(2));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unknown ImmediateShape"});
    // An unknown shape must be refused before ImmediateBegin, or a primitive would be left open.
    EXPECT_TRUE(CallsStartingWith({"ImmediateBegin"}).empty());
}
