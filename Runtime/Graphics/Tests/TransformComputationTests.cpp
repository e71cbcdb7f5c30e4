/*
 * Checks how a transform gets its world pose from local values along its parent chain, and what
 * its setters announce. Local setters compare first, then mark world caches below them stale and
 * log a message with a hexadecimal change mask; position is bit 1, rotation bit 2 and scale bit 8.
 * World queries are compared with the full matrix or with hand-built products. The message log is
 * shared by all transforms of a scene, so tests clear it after their setup and before the step
 * they measure.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"

using Log = std::vector<std::string>;

// The comparison has a tolerance: 1.00005 still counts as 1, while 1.0002 does not. A negative
// scale is never uniform, even with equal axes, and the odd flag is set for one or three negative
// axes: (-1, -1, 1) has two and is only non-uniform.
TEST(TransformComputation, ScaleClassification)
{
    struct Case { Vector3f scale; int expected; };
    const Case kCases[] = {
        { Vector3f(1, 1, 1.00005f), kScaleNone },
        { Vector3f(1, 1, 1.0002f), kScaleNonUniform },
        { Vector3f(2, 2, 2), kScaleUniform },
        { Vector3f(-2, -2, -2), kScaleNonUniform | kScaleOddNegative },
        { Vector3f(-1, -1, -1), kScaleNonUniform | kScaleOddNegative },
        { Vector3f(1, 1, -1), kScaleNonUniform | kScaleOddNegative },
        { Vector3f(-1, -1, 1), kScaleNonUniform },
        { Vector3f(1, 2, 3), kScaleNonUniform },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ClassifyTransformScale(c.scale), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

// A chain's type is not a plain OR of its parts: the odd-negative flag toggles with each
// mirroring, and non-uniform replaces uniform.
TEST(TransformComputation, CombinedTypeOfAChain)
{
    struct Case { Vector3f parentScale; Vector3f childScale; int expected; };
    const Case kCases[] = {
        { Vector3f(-1, 1, 1), Vector3f(-1, 1, 1), kScaleNonUniform },   // two mirrorings cancel
        { Vector3f(2, 2, 2), Vector3f(1, 1, 1), kScaleUniform },
        { Vector3f(2, 2, 2), Vector3f(1, 3, 1), kScaleNonUniform },     // bit 1 gives way to bit 2
        { Vector3f(1, 1, 1), Vector3f(1, 1, -1), kScaleNonUniform | kScaleOddNegative },
    };
    for (const Case& c : kCases)
    {
        Scene scene;
        Transform& parent = scene.Add("Parent");
        Transform& child = scene.Add("Child", &parent);
        parent.SetLocalScale(c.parentScale);
        child.SetLocalScale(c.childScale);
        Matrix4x4f m;
        EXPECT_EQ(child.CalculateTransformMatrix(m), c.expected);
        // The first call has filled the cache, so the type has to be stored along with the matrix
        // to come out the same here.
        EXPECT_EQ(child.CalculateTransformMatrix(m), c.expected) << "from the cache";
        Vector3f position;
        Quaternionf rotation;
        // This query builds no matrix, yet it must classify the chain just as the matrix path
        // does.
        EXPECT_EQ(child.GetPositionAndRotationWithTransformType(position, rotation), c.expected);
    }
}

TEST(TransformComputation, SettersCompareBeforeTheyNotify)
{
    Scene scene;
    Transform& t = scene.AddLogged("T");
    Transform& child = scene.AddLogged("Child", &t);
    t.SetLocalPosition(Vector3f(1, 2, 3));
    // Fills the child's world cache, so that its validity below shows whether a setter has touched
    // the subtree.
    child.GetLocalToWorldMatrix();
    HierarchyMessageLog().clear();

    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalScale(Vector3f(1, 1, 1));
    t.SetLocalRotation(Quaternionf::identity());
    t.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1));
    EXPECT_TRUE(HierarchyMessageLog().empty());
    EXPECT_TRUE(child.IsWorldCacheValid());

    // The plain scale setter reports b, that is 8 + 2 + 1, and not the scale bit alone.
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(HierarchyMessageLog(), (Log{"T:OnTransformChanged:b", "Child:OnTransformChanged:b"}));
    EXPECT_FALSE(child.IsWorldCacheValid());

    // A NaN never compares equal, so the same bits still notify.
    const float nan = std::nanf("");
    // The first call only stores the NaN; the second one, after the log is cleared, is the one
    // under test.
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    HierarchyMessageLog().clear();
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    EXPECT_EQ(HierarchyMessageLog(), (Log{"T:OnTransformChanged:1", "Child:OnTransformChanged:1"}));

    HierarchyMessageLog().clear();
    // The stored scale is already (2, 2, 2), so its bit stays out and the mask is 1 + 2 = 3. The
    // rotation (0, 0, 0, 2) is normalised to the identity.
    t.SetLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 2), Vector3f(2, 2, 2));
    EXPECT_EQ(t.GetLocalRotation(), Quaternionf::identity()) << "normalised";
    EXPECT_EQ(HierarchyMessageLog(), (Log{"T:OnTransformChanged:3", "Child:OnTransformChanged:3"}));
}

// The setters used here store the value at once but only note the change in a pending mask. One
// later call on the root then sends each changed transform a single message, which spares a
// subtree from being notified once per setter.
TEST(TransformComputation, CompareSettersCollectChangesForOneLaterNotification)
{
    Scene scene;
    Transform& root = scene.AddLogged("Root");
    Transform& a = scene.AddLogged("A", &root);
    Transform& leaf = scene.AddLogged("Leaf", &a);
    Transform& b = scene.AddLogged("B", &root);
    root.SendTransformChanged(0);
    HierarchyMessageLog().clear();

    a.SetLocalPositionOnCompareWithoutNotification(Vector3f(0, 0, 0.000001f));
    // A quaternion and its negation describe the same rotation, so (0, 0, 0, -1) is no change from
    // the identity.
    a.SetLocalRotationOnCompareWithoutNotification(Quaternionf(0, 0, 0, -1));
    EXPECT_EQ(a.GetPendingChangeMask(), 0) << "within tolerance, or the same orientation";
    a.SetLocalPositionOnCompareWithoutNotification(Vector3f(0, 1, 0));
    leaf.SetLocalScaleOnCompareWithoutNotification(Vector3f(3, 3, 3));
    b.SetLocalRotationOnCompareWithoutNotification(Quaternionf(0, 1, 0, 0));
    // The scale type is up to date before any notification is sent; only the message waits.
    EXPECT_EQ(leaf.GetTransformType(), kScaleUniform);
    EXPECT_TRUE(HierarchyMessageLog().empty());

    root.SendTransformChangedToModifiedTransforms();

    // The leaf joins its own pending scale bit with the position bit coming down from A: 8 + 1 =
    // 9. Root has no change of its own and logs nothing, and B is not affected by A.
    const Log expected = { "A:OnTransformChanged:1", "Leaf:OnTransformChanged:9", "B:OnTransformChanged:2" };
    EXPECT_EQ(HierarchyMessageLog(), expected);
    EXPECT_EQ(leaf.GetPendingChangeMask(), 0);
}

// The matrix is built by walking up the parents, and only a bounded number of caches is filled on
// the way. A chain of 100 levels is well beyond that bound, so the result must also be right where
// the walk goes on without storing.
TEST(TransformComputation, DeepHierarchyFillsThirtyOneCachesAndOneMoreIteratively)
{
    Scene scene;
    std::vector<Transform*> chain;
    Matrix4x4f product = Matrix4x4f::identity;
    for (int i = 0; i < 100; ++i)
    {
        Transform& t = scene.Add("Level", chain.empty() ? nullptr : chain.back());
        const float f = static_cast<float>(i);
        t.SetLocalTRS(Vector3f(0.1f * f, 0.01f, -0.02f * f), EulerToQuaternion(Vector3f(0.01f * f, 0.02f, -0.015f)), Vector3f(1.0f + (i % 3) * 0.001f, 1, 1));
        Matrix4x4f local;
        t.CalculateLocalTransformMatrix(local);
        // Parent times local, in this order, gives the reference matrix without any world query,
        // so the caches stay unfilled until the call under test.
        product = product * local;
        chain.push_back(&t);
    }
    for (Transform* t : chain)
        ASSERT_FALSE(t->IsWorldCacheValid());

    Matrix4x4f world;
    chain.back()->CalculateTransformMatrix(world);

    for (int i = 0; i < 100; ++i)
    {
        // The boundary is level 68: levels 68 to 99 are the 32 nearest the queried transform,
        // itself included, and 0 to 67 stay stale. The check comes before GetPosition so that no
        // other query can touch the caches.
        const bool cached = i >= 99 - 31;
        EXPECT_EQ(chain[i]->IsWorldCacheValid(), cached) << "level " << i;
    }
    ExpectNear(world, product, 2e-3f);
    ExpectNear(world.GetPosition(), chain.back()->GetPosition(), 2e-3f);
}

// A non-uniform parent scale above a rotated middle transform gives a skew, the case in which the
// separate position, rotation and scale no longer make up the matrix.
TEST(TransformComputation, WorldQueriesUnderRotatedAndScaledParents)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& middle = scene.Add("Middle", &parent);
    Transform& child = scene.Add("Child", &middle);
    parent.SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.4f, -0.3f, 0.2f)), Vector3f(1, 2, 3));
    middle.SetLocalTRS(Vector3f(-1, 0, 2), EulerToQuaternion(Vector3f(0.1f, 0.9f, 0.0f)), Vector3f(0.5f, 0.5f, 0.5f));
    child.SetLocalTRS(Vector3f(3, -2, 1), EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.2f)), Vector3f(2, 1, 1));

    const Matrix4x4f world = child.GetLocalToWorldMatrix();
    ExpectNear(child.GetPosition(), world.GetPosition());
    const Vector3f point(0.5f, -1.5f, 2.0f);
    ExpectNear(child.TransformPoint(point), world.MultiplyPoint3(point));
    ExpectNear(child.TransformVector(point), world.MultiplyVector3(point));
    // Each inverse has to undo its own forward conversion; points, vectors and directions treat
    // translation and scale differently, so they are not interchangeable.
    ExpectNear(child.InverseTransformPoint(child.TransformPoint(point)), point);
    ExpectNear(child.InverseTransformVector(child.TransformVector(point)), point);
    ExpectNear(child.InverseTransformDirection(child.TransformDirection(point)), point);
    ExpectNear(child.GetWorldToLocalMatrix().MultiplyPoint3(child.TransformPoint(point)), point, 1e-3f);

    // Rotation ignores scale: under a skewing parent TR(position, rotation) x S differs.
    Matrix4x4f trs;
    trs.SetTRS(child.GetPosition(), child.GetRotation(), child.GetWorldScaleLossy());
    float difference = 0.0f;
    for (int i = 0; i < 16; ++i)
        difference = std::max(difference, std::fabs(trs[i] - world[i]));
    EXPECT_GT(difference, 1e-2f);

    const Vector3f worldPosition(4, 5, 6);
    // World setters convert the value back through the parents into local space; reading it again
    // in world space checks that round trip.
    child.SetPosition(worldPosition);
    ExpectNear(child.GetPosition(), worldPosition);
    const Quaternionf worldRotation = EulerToQuaternion(Vector3f(0.2f, 0.2f, 0.2f));
    child.SetRotation(worldRotation);
    EXPECT_TRUE(CompareApproximately(child.GetRotation(), worldRotation, 1e-4f));
}

// An axis of zero scale cannot be inverted. It gives 0 instead of an infinity: x = 5 becomes 0,
// and y and z pass unchanged.
TEST(TransformComputation, InverseConversionsDropZeroScale)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    parent.SetLocalScale(Vector3f(0, 1, 1));
    ExpectNear(parent.InverseTransformPoint(Vector3f(5, 2, 3)), Vector3f(0, 2, 3));
}

TEST(TransformComputation, RotatingAboutLocalAndWorldAxesDiffers)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& a = scene.Add("A", &parent);
    Transform& b = scene.Add("B", &parent);
    // A quarter turn about y, in radians, sets the parent's z axis apart from the world's. Without
    // it both rotations below would give the same result.
    parent.SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    const Quaternionf start = EulerToQuaternion(Vector3f(0.5f, 0, 0));
    a.SetLocalRotation(start);
    b.SetLocalRotation(start);

    a.RotateAroundLocal(Vector3f(0, 0, 1), 0.7f);
    b.RotateAround(Vector3f(0, 0, 1), 0.7f);
    EXPECT_FALSE(CompareApproximately(a.GetLocalRotation(), b.GetLocalRotation(), 1e-3f));
    // RotateAround turns about the world axis: the world rotation is Q(world axis) x old world rotation.
    const Quaternionf expected = AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.7f) * (parent.GetRotation() * start);
    EXPECT_TRUE(CompareApproximately(b.GetRotation(), expected, 1e-4f));
    // The local axis is taken in the parent's space: the turn is multiplied on the left of the old
    // local rotation, not on the right.
    EXPECT_TRUE(CompareApproximately(a.GetLocalRotation(), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.7f) * start, 1e-4f));

    const Quaternionf before = a.GetLocalRotation();
    a.RotateAroundLocalSafe(Vector3f(0.001f, 0, 0), 1.0f);
    EXPECT_EQ(a.GetLocalRotation(), before) << "an axis this short is ignored";
}

// Local Euler angles are in degrees, unlike the radians of EulerToQuaternion. An all-zero
// quaternion has no direction, and it reads as zero angles.
TEST(TransformComputation, EulerAnglesAndNiceValues)
{
    Scene scene;
    Transform& t = scene.Add("T");
    ExpectNear(t.GetLocalEulerAngles(), Vector3f(0, 0, 0));
    t.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    ExpectNear(t.GetLocalEulerAngles(), Vector3f(0, 0, 0));
    t.SetLocalEulerAngles(Vector3f(10, 20, 30));
    ExpectNear(t.GetLocalEulerAngles(), Vector3f(10, 20, 30), 1e-3f);

    struct Case { float value; float expected; };
    // Values within a small distance of a whole number snap to it, such as 2.000004 to 2, while
    // -3.5 and 0.25 stay. A float as large as 3.0e7 has no fraction left and must come back
    // unchanged.
    const Case kCases[] = { {0.999995f, 1.0f}, {2.000004f, 2.0f}, {-3.5f, -3.5f}, {1e-8f, 0.0f}, {-4.999996f, -5.0f}, {3.0e7f, 3.0e7f}, {0.25f, 0.25f} };
    for (const Case& c : kCases)
        EXPECT_EQ(MakeNice(Vector3f(c.value, 0, 0)).x, c.expected) << c.value;
}

TEST(TransformComputation, WorldRotationAndScaleStoresTheDiagonalOnly)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& child = scene.Add("Child", &parent);
    parent.SetLocalScale(Vector3f(2, 1, 1));
    Matrix3x3f target;
    target.SetScale(Vector3f(4, 3, 2));
    child.SetWorldRotationAndScale(target);
    // The parent's scale is divided out of the diagonal: 4 / 2 = 2 on x, while 3 and 2 stay.
    ExpectNear(child.GetLocalScale(), Vector3f(2, 3, 2));
    EXPECT_EQ(child.GetTransformType(), kScaleNonUniform);
    ExpectNear(child.GetWorldScaleLossy(), Vector3f(4, 3, 2));
}

TEST(TransformComputation, ResetAndLoadingReportTheirMasks)
{
    Scene scene;
    Transform& t = scene.AddLogged("T");
    t.SetLocalTRS(Vector3f(1, 1, 1), Quaternionf(0, 1, 0, 0), Vector3f(3, 3, 3));
    struct Case { const char* what; void (*run)(Transform&); Log expected; };
    // The cases run in this order on the same transform, so each starts from the values the one
    // before left. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Case kCases[] = {
        { "reset", [](Transform& x) { x.Reset(); }, {"T:OnTransformChanged:b"} },
        { "load", [](Transform& x) { x.AwakeFromLoad(kDefaultAwakeFromLoad); }, {"T:OnTransformChanged:4b"} },
        { "activation", [](Transform& x) { x.AwakeFromLoad(kActivateAwakeFromLoad); }, {} },
        { "pending bits join the next notification", [](Transform& x) { x.SetLocalScaleOnCompareWithoutNotification(Vector3f(2, 2, 2)); x.SetLocalPosition(Vector3f(9, 9, 9)); }, {"T:OnTransformChanged:9"} },
    };
    for (const Case& c : kCases)
    {
        HierarchyMessageLog().clear();
        c.run(t);
        EXPECT_EQ(HierarchyMessageLog(), c.expected) << c.what;
    }
    // The scale set without notification in the last case is stored, and the position setter that
    // delivered its pending bit has not disturbed it.
    EXPECT_EQ(t.GetLocalScale(), Vector3f(2, 2, 2));
}
