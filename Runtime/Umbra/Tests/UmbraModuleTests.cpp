/*
 * Exercises the occlusion module with null, empty and unreadable data, and checks that each call
 * gives its neutral answer. The object list must keep its full size, and only the unreadable bytes
 * may cause a log message.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Umbra/UmbraModule.h"

// Without readable data every scene takes the frustum-only path, and nothing the module
// answers may make culling drop what the planes keep.
TEST(UmbraModule, WithoutReadableDataQueriesFailAndNothingIsOccluded)
{
    UmbraModule module;
    TestLogCapture log;
    const unsigned char bytes[16] = { 1, 2, 3, 4 };
    EXPECT_EQ(nullptr, module.LoadUmbraTome(nullptr, 16));
    EXPECT_EQ(nullptr, module.LoadUmbraTome(bytes, 0));
    {
        // A capture of its own takes the expected warning, so that the outer log can still be
        // required to be empty at the end.
        TestLogCapture garbage;
        EXPECT_EQ(nullptr, module.LoadUmbraTome(bytes, sizeof(bytes)));
        EXPECT_EQ(garbage.Messages(),
                  std::vector<std::string>{"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."});
    }
    EXPECT_EQ(0, module.GetUmbraObjectCount(nullptr));
    EXPECT_EQ(nullptr, module.AllocateVisibility(nullptr, nullptr, kMemTempAlloc));
    // True means failure here, the reverse of the usual reading.
    EXPECT_TRUE(module.QueryPortalVisibility(nullptr, nullptr, 0, 0, 1)) << "a query that cannot run reports failure";

    const AABB boxes[3] = { AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)),
                            AABB(Vector3f(9, 0, 0), Vector3f(1, 1, 1)) };
    int indices[3] = { 0, 1, 2 };
    IndexList list;
    list.indices = indices;
    list.size = list.reservedSize = 3;
    module.CullDynamicObjectsUmbra(boxes, nullptr, list);
    EXPECT_EQ(3, list.size);
    // Index 7 causes no range error because the null tome is tested before the index is.
    module.SetOcclusionPortalEnabled(nullptr, nullptr, 7, true);
    module.FreeVisibility(nullptr, true, kMemTempAlloc);
    EXPECT_TRUE(log.Entries().empty()) << "no data is not an error";
}
