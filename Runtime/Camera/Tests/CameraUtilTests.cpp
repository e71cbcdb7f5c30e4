/*
 * Checks the camera helpers that load pixel matrices, flip screen rects, save and restore device
 * matrices and extract frustum planes. The fixture installs a null device with chosen conventions,
 * and each test drives the helpers and reads matrices, viewports and built-in shader parameters
 * back from that device. Device, screen manager and render manager sit in global slots, so set-up
 * fills them and tear-down empties them around each test. A test has to call Use before it touches
 * m_Device, which starts out null.
 */
#include <gtest/gtest.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
    // The null device with the conventions a test asks for.
    class ConventionDevice : public GfxDeviceNull
    {
    public:
        ConventionDevice(bool halfTexel, bool openGLCoords)
        {
            m_UsesHalfTexelOffset = halfTexel;
            m_UsesOpenGLTextureCoords = openGLCoords;
        }
    };

    // Gives the screen a known height without a window; the flipped rects expected below are
    // computed from it.
    class ScreenOfHeight : public ScreenManager
    {
    public:
        explicit ScreenOfHeight(int height) { m_Height = height; }
    };

    // Only its address matters: a non-null pointer tells the device that a render texture is
    // active.
    int gRenderTexture;

    class CameraUtilTest : public ::testing::Test
    {
    protected:
        // Replaces the device, so matrices, viewport and active render texture set on the previous
        // one are gone. Set such state after this call, not before. On the first call m_Device is
        // null and the delete does nothing.
        void Use(bool halfTexel, bool openGLCoords = true)
        {
            // The global slot is emptied first so that it never points at a deleted device.
            SetGfxDevice(nullptr);
            delete m_Device;
            m_Device = new ConventionDevice(halfTexel, openGLCoords);
            SetGfxDevice(m_Device);
        }
        void SetUp() override
        {
            // The clip plane test looks built-in parameters up by name, which needs these names
            // registered.
            InitializeBuiltinShaderParamNames();
            // The screen manager slot owns what it holds.
            SetScreenManager(ORLIM_NEW(ScreenOfHeight, kMemManager)(600));
            RenderManager::InitializeClass();
        }
        void TearDown() override
        {
            SetGfxDevice(nullptr);
            delete m_Device;
            SetScreenManager(nullptr);
            RenderManager::CleanupClass();
            // The built-in names are the runtime's, made at its start: later tests use them.
        }
        ConventionDevice* m_Device = nullptr;
    };

    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.GetPtr()[i], actual.GetPtr()[i], 1e-5f) << "element " << i;
    }
}

TEST_F(CameraUtilTest, PixelMatricesArePlainOrthographicOnesUnlessTheDeviceUsesHalfTexels)
{
    const Rectf rect(10, 20, 200, 100);
    Matrix4x4f ortho;
    ortho.SetOrtho(10, 210, 20, 120, -1, 100);

    Use(false);
    // The view starts as something other than identity, so the check below proves that the load
    // reset it.
    m_Device->SetViewMatrix(ortho);
    LoadPixelMatrix(rect, *m_Device, true, false);
    ExpectMatrixNear(ortho, m_Device->GetProjectionMatrix());
    ExpectMatrixNear(Matrix4x4f::identity, m_Device->GetViewMatrix());

    struct Case { bool renderTexture; bool invertY; float x; float y; };
    // The x shift is always half a pixel, while y is -0.5 when renderTexture and invertY are equal
    // and 0.5 when they differ.
    const Case cases[] = { { false, false, 0.5f, -0.5f }, { true, false, 0.5f, 0.5f }, { false, true, 0.5f, 0.5f }, { true, true, 0.5f, -0.5f } };
    Use(true);
    for (const Case& c : cases)
    {
        m_Device->SetActiveRenderTexture(c.renderTexture ? &gRenderTexture : nullptr);
        m_Device->SetViewMatrix(ortho);
        LoadPixelMatrix(rect, *m_Device, false, c.invertY);
        Matrix4x4f expected = ortho;
        // The shift is in pixels and the matrix scale turns it into clip space: for a width of 200
        // the scale is 2/200 = 0.01, so half a pixel moves x by 0.005.
        expected.Get(0, 3) -= c.x * ortho.Get(0, 0);
        expected.Get(1, 3) -= c.y * ortho.Get(1, 1);
        ExpectMatrixNear(expected, m_Device->GetProjectionMatrix());
        ExpectMatrixNear(ortho, m_Device->GetViewMatrix()); // the view is left alone
    }

    // The last case left a render texture active, and that would change the sign of the y shift.
    m_Device->SetActiveRenderTexture(nullptr);
    m_Device->SetViewport(RectInt(0, 0, 200, 100));
    LoadFullScreenOrthoMatrix(-1, 1, false, *m_Device);
    Matrix4x4f shifted;
    // Half a pixel of a 200x100 viewport is 0.5/200 = 0.0025 across and 0.5/100 = 0.005 down in
    // the unit square. Passing true below expects no shift.
    shifted.SetOrtho(0.0025f, 1.0025f, -0.005f, 0.995f, -1, 1);
    ExpectMatrixNear(shifted, m_Device->GetProjectionMatrix());
    LoadFullScreenOrthoMatrix(-1, 1, true, *m_Device);
    shifted.SetOrtho(0, 1, 0, 1, -1, 1);
    ExpectMatrixNear(shifted, m_Device->GetProjectionMatrix());
}

TEST_F(CameraUtilTest, ScreenRectsFlipOnlyForDevicesWithAnotherOriginAndStayOnTheScreen)
{
    struct Case { bool openGLCoords; bool invertProjection; bool renderTexture; RectInt rect; RectInt flipped; };
    // A flip gives y = 600 - y - height, so 20 with height 50 becomes 530. A rect at 550 with
    // height 100 would land at -50, so y is clamped to 0 and the height cut to 50; at 700 nothing
    // is left and the height is 0.
    const Case cases[] = {
        { true, false, false, RectInt(10, 20, 100, 50), RectInt(10, 20, 100, 50) },
        { false, false, false, RectInt(10, 20, 100, 50), RectInt(10, 530, 100, 50) },
        { true, true, false, RectInt(10, 20, 100, 50), RectInt(10, 530, 100, 50) },
        { false, false, true, RectInt(10, 20, 100, 50), RectInt(10, 20, 100, 50) },
        // Partly above the top of a 600-pixel screen: clipped, never negative.
        { false, false, false, RectInt(0, 550, 100, 100), RectInt(0, 0, 100, 50) },
        { false, false, false, RectInt(0, 700, 100, 100), RectInt(0, 0, 100, 0) },
    };
    for (const Case& c : cases)
    {
        Use(false, c.openGLCoords);
        m_Device->SetInvertProjectionMatrix(c.invertProjection);
        m_Device->SetActiveRenderTexture(c.renderTexture ? &gRenderTexture : nullptr);
        RectInt rect = c.rect;
        FlipScreenRectIfNeeded(*m_Device, rect);
        EXPECT_EQ(c.flipped.y, rect.y) << c.rect.y << " gl " << c.openGLCoords;
        EXPECT_EQ(c.flipped.height, rect.height) << c.rect.y << " gl " << c.openGLCoords;
        EXPECT_EQ(c.flipped.x, rect.x);
    }

    // Rounded first, then flipped.
    Use(false, false);
    SetGLViewport(Rectf(0.6f, 19.6f, 100, 50));
    EXPECT_EQ(RectInt(1, 530, 100, 50), m_Device->GetViewport());
    const Rectf back = RectIntToRectf(RectInt(-3, 4, 5, 6));
    EXPECT_EQ(Rectf(-3, 4, 5, 6), back);

    Use(false);
    GetRenderManager().SetWindowRect(Rectf(0.5f, 0, 320.4f, 240));
    SetupPixelCorrectCoordinates();
    // The viewport is rounded to whole pixels, 0.5 going up to 1, but the projection keeps the
    // unrounded edges 0.5 and 0.5 + 320.4 = 320.9.
    EXPECT_EQ(RectInt(1, 0, 320, 240), m_Device->GetViewport());
    Matrix4x4f ortho;
    ortho.SetOrtho(0.5f, 320.9f, 0, 240, -1, 100);
    ExpectMatrixNear(ortho, m_Device->GetProjectionMatrix());
}

TEST_F(CameraUtilTest, MatrixStatesPutTheDeviceBackAndRefreshTheClipPlanes)
{
    Use(false);
    Matrix4x4f view, world, projection, other;
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetScale(Vector3f(2, 2, 2));
    projection.SetPerspective(50, 1.25f, 0.5f, 80);
    other.SetTranslate(Vector3f(-9, 0, 0));
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    m_Device->SetProjectionMatrix(projection);
    {
        // The destructor restores the matrices, so the inner scope must close before the checks.
        DeviceMVPMatricesState saved(*m_Device);
        m_Device->SetViewMatrix(other);
        m_Device->SetWorldMatrix(other);
        m_Device->SetProjectionMatrix(other);
    }
    ExpectMatrixNear(view, m_Device->GetViewMatrix());
    ExpectMatrixNear(world, m_Device->GetWorldMatrix());
    ExpectMatrixNear(projection, m_Device->GetProjectionMatrix());
    {
        DeviceViewProjMatricesState saved(*m_Device);
        m_Device->SetViewMatrix(other);
        m_Device->SetProjectionMatrix(other);
        m_Device->SetWorldMatrix(other);
    }
    ExpectMatrixNear(view, m_Device->GetViewMatrix());
    ExpectMatrixNear(other, m_Device->GetWorldMatrix()); // only view and projection are kept

    Plane planes[6];
    // These planes come from the restored view and projection. The stored parameters match them
    // only if restoring also refreshed the planes, since the scope above had set other matrices.
    ExtractProjectionPlanes(m_Device->GetDeviceProjectionMatrix() * view, planes);
    Plane nearPlane;
    ExtractProjectionNearPlane(m_Device->GetDeviceProjectionMatrix() * view, &nearPlane);
    // Index 4 is the near plane in the extracted order.
    EXPECT_EQ(planes[4].distance, nearPlane.distance);
    const char* names[6] = { "orlim_CameraWorldClipPlanes0", "orlim_CameraWorldClipPlanes1", "orlim_CameraWorldClipPlanes2",
                             "orlim_CameraWorldClipPlanes3", "orlim_CameraWorldClipPlanes4", "orlim_CameraWorldClipPlanes5" };
    for (int i = 0; i < 6; ++i)
    {
        int index = -1;
        // An assertion rather than an expectation, because a failed lookup must not go on to read
        // a parameter with index -1.
        ASSERT_TRUE(IsVectorBuiltinParam(names[i], &index));
        const Vector4f& stored = m_Device->GetBuiltinParamValues().GetVectorParam(index);
        EXPECT_NEAR(planes[i].normal.x, stored.x, 1e-5f) << names[i];
        // A plane is stored as one vector, with its normal from x on and its distance in w.
        EXPECT_NEAR(planes[i].distance, stored.w, 1e-5f) << names[i];
    }
}
