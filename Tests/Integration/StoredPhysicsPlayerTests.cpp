// Joints, a physic material and a terrain collider as a game's scene stores them, played by
// the player: each works from what the file holds, not from what a script set. A bouncy
// ball comes back up from the floor while a plain one stays down; a hinge's motor turns its
// body at the stored speed; a configurable joint with its three linear axes locked and a
// character joint hold their bodies up against gravity; a ball comes to rest on the terrain
// collider's ground. The script also reads the stored settings back, and clones a rig of
// joints and the bouncy ball as a game instantiates them.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

namespace
{
    Orlim::GameObject& AddBody(DataFolderWriter& writer, const char* name, const Vector3f& position, bool gravity)
    {
        Orlim::GameObject& object = writer.CreateGameObject(0, name);
        object.QueryComponent<Transform>()->SetLocalPosition(position);
        Rigidbody* body = static_cast<Rigidbody*>(writer.AddComponent(0, object, Rigidbody::GetClassIDStatic()));
        body->SetUseGravity(gravity);
        return object;
    }

    void AddStoredPhysics(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::GameObject& floor = writer.CreateGameObject(0, "Floor");
        floor.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(writer.AddComponent(0, floor, BoxCollider::GetClassIDStatic()))->SetSize(Vector3f(40, 1, 40));

        PhysicMaterial* bouncy = static_cast<PhysicMaterial*>(writer.Create(PhysicMaterial::GetClassIDStatic()));
        ASSERT_NE(bouncy, nullptr);
        bouncy->SetName("Bouncy");
        bouncy->SetBounciness(1);
        bouncy->SetBounceCombine(3); // maximum: the floor's bounciness of 0 does not damp it
        writer.AddSharedAsset(0, *bouncy);

        const char* const balls[] = { "Bouncy Ball", "Plain Ball" };
        for (int i = 0; i < 2; ++i)
        {
            Orlim::GameObject& ball = AddBody(writer, balls[i], Vector3f(-4.0f + 8.0f * i, 3, 0), true);
            SphereCollider* sphere = static_cast<SphereCollider*>(writer.AddComponent(0, ball, SphereCollider::GetClassIDStatic()));
            sphere->SetRadius(0.5f);
            if (i == 0)
                sphere->SetMaterial(PPtr<PhysicMaterial>(bouncy));
        }

        // Far from the floor and from each other: nothing touches these.
        Orlim::GameObject& wheel = AddBody(writer, "Wheel", Vector3f(0, 20, 10), false);
        Orlim::HingeJoint* hinge = static_cast<Orlim::HingeJoint*>(writer.AddComponent(0, wheel, Orlim::HingeJoint::GetClassIDStatic()));
        hinge->SetAxis(Vector3f(0, 0, 1));
        JointMotor motor;
        motor.targetVelocity = 180;
        motor.force = 1000;
        hinge->SetMotor(motor);
        hinge->SetUseMotor(true);

        Orlim::GameObject& held = AddBody(writer, "Held", Vector3f(10, 20, 10), true);
        Orlim::ConfigurableJoint* configurable =
            static_cast<Orlim::ConfigurableJoint*>(writer.AddComponent(0, held, Orlim::ConfigurableJoint::GetClassIDStatic()));
        for (int axis = 0; axis < 3; ++axis)
            configurable->SetMotion(axis, Orlim::ConfigurableJoint::kLocked);

        Orlim::GameObject& limb = AddBody(writer, "Limb", Vector3f(-10, 20, 10), true);
        Orlim::CharacterJoint* character = static_cast<Orlim::CharacterJoint*>(writer.AddComponent(0, limb, Orlim::CharacterJoint::GetClassIDStatic()));
        SoftJointLimit high;
        high.limit = 55;
        character->SetHighTwistLimit(high);

        // Flat ground of a terrain collider, its surface 2 units above the object, far from the
        // floor; a ball dropped from 6 units above it comes to rest on it.
        TerrainDataDescription flat;
        flat.name = "Flat";
        flat.size = Vector3f(20, 4, 20);
        flat.heights.assign(size_t(flat.resolution) * size_t(flat.resolution), 0.5f);
        TerrainData& ground = TerrainDataWriter(writer, 0).AddTerrainData(flat);
        Orlim::GameObject& field = writer.CreateGameObject(0, "Field");
        field.QueryComponent<Transform>()->SetLocalPosition(Vector3f(100, 0, 0));
        TerrainCollider* terrain = static_cast<TerrainCollider*>(writer.AddComponent(0, field, TerrainCollider::GetClassIDStatic()));
        ASSERT_NE(terrain, nullptr);
        terrain->SetTerrainData(ground.GetInstanceID());
        Orlim::GameObject& stone = AddBody(writer, "Stone", Vector3f(110, 6, 10), true);
        static_cast<SphereCollider*>(writer.AddComponent(0, stone, SphereCollider::GetClassIDStatic()))->SetRadius(0.5f);

        // A rig the script clones: each joint of its arms holds the rig's own anchor.
        Orlim::GameObject& rig = writer.CreateGameObject(0, "Rig");
        rig.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 50, 30));
        Transform* rigTransform = rig.QueryComponent<Transform>();
        Orlim::GameObject& anchor = writer.CreateGameObject(0, "Anchor", rigTransform);
        Rigidbody* anchorBody = static_cast<Rigidbody*>(writer.AddComponent(0, anchor, Rigidbody::GetClassIDStatic()));
        anchorBody->SetIsKinematic(true);
        const int jointClasses[] = { Orlim::HingeJoint::GetClassIDStatic(), Orlim::ConfigurableJoint::GetClassIDStatic(),
                                     Orlim::CharacterJoint::GetClassIDStatic() };
        const char* const arms[] = { "Hinge Arm", "Configurable Arm", "Character Arm" };
        for (int i = 0; i < 3; ++i)
        {
            Orlim::GameObject& arm = writer.CreateGameObject(0, arms[i], rigTransform);
            arm.QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(i + 1), 0, 0));
            static_cast<Rigidbody*>(writer.AddComponent(0, arm, Rigidbody::GetClassIDStatic()))->SetUseGravity(false);
            Orlim::Joint* joint = static_cast<Orlim::Joint*>(writer.AddComponent(0, arm, jointClasses[i]));
            joint->SetConnectedBody(PPtr<Rigidbody>(anchorBody));
            if (i == 0)
            {
                JointMotor slow;
                slow.targetVelocity = 90;
                slow.force = 10;
                static_cast<Orlim::HingeJoint*>(joint)->SetMotor(slow);
            }
        }
    }
}

TEST(StoredPhysicsPlayer, StoredJointsAPhysicMaterialAndATerrainColliderWorkFromTheSceneFile)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("storedphysics", "StoredPhysics", &AddStoredPhysics);
    ASSERT_EQ(game.status, 0) << game.log;
    const char* const expected[] = {
        // What the script API reads of the stored settings.
        "material Bouncy 1 3\n",
        "hinge True 180 1000\n",
        "configurable 0 0 0\n",
        "character 55\n",
        // What the bodies did.
        "bouncy ball came back up True\n",
        "plain ball stayed down True\n",
        "cloned bouncy ball came back up True\n",
        "wheel turns at the motor's speed True\n",
        "held body stays True\n",
        "limb stays True\n",
        "terrain Flat\n",
        "stone rests on the terrain True\n",
        // Cloned, each joint of the rig's copy holds the copy's anchor; the original keeps its own.
        "clone HingeJoint holds its own anchor True\n",
        "clone ConfigurableJoint holds its own anchor True\n",
        "clone CharacterJoint holds its own anchor True\n",
        "clone motor 90\n",
    };
    for (const char* line : expected)
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}

namespace
{
    // A slider on the ground body whose stored motor drives it at 1 unit a second along its
    // line through the stored connected anchor, and a rig
    // whose hinge and slider arms hold the rig's own kinematic anchor, for the script to clone.
    void AddStoredJoints2D(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Physics2DObjectsWriter physics(writer, 0);
        Orlim::GameObject& runner = writer.CreateGameObject(0, "Runner");
        runner.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 10, 0));
        physics.AddRigidbody(runner).SetGravityScale(0);
        SliderJoint2D* slider = static_cast<SliderJoint2D*>(writer.AddComponent(0, runner, SliderJoint2D::GetClassIDStatic()));
        ASSERT_NE(slider, nullptr);
        JointMotor2D motor;
        motor.m_MotorSpeed = 57.29578f; // one world unit a second
        motor.m_MaximumMotorForce = 10000;
        slider->SetMotor(motor);
        slider->SetUseMotor(true);
        // On the ground body the connected anchor is a world point: the slider's line runs through it.
        slider->SetConnectedAnchor(Vector2f(0, 10));

        Orlim::GameObject& rig = writer.CreateGameObject(0, "Rig");
        rig.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 30, 0));
        Transform* rigTransform = rig.QueryComponent<Transform>();
        Orlim::GameObject& anchor = writer.CreateGameObject(0, "Anchor", rigTransform);
        Rigidbody2D& anchorBody = physics.AddRigidbody(anchor);
        anchorBody.SetIsKinematic(true);
        const int jointClasses[] = { HingeJoint2D::GetClassIDStatic(), SliderJoint2D::GetClassIDStatic() };
        const char* const arms[] = { "Hinge Arm", "Slider Arm" };
        for (int i = 0; i < 2; ++i)
        {
            Orlim::GameObject& arm = writer.CreateGameObject(0, arms[i], rigTransform);
            arm.QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(i + 1), 0, 0));
            physics.AddRigidbody(arm).SetGravityScale(0);
            Joint2D* joint = static_cast<Joint2D*>(writer.AddComponent(0, arm, jointClasses[i]));
            ASSERT_NE(joint, nullptr);
            joint->SetConnectedBody(PPtr<Rigidbody2D>(&anchorBody));
            if (i == 1)
            {
                SliderJoint2D* armSlider = static_cast<SliderJoint2D*>(joint);
                armSlider->SetAngle(90);
                JointMotor2D slow;
                slow.m_MotorSpeed = 30;
                armSlider->SetMotor(slow);
            }
        }
    }
}

TEST(StoredPhysicsPlayer, StoredAndCloned2DJointsWorkFromTheSceneFile)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("storedjoints2d", "StoredJoints2D", &AddStoredJoints2D);
    ASSERT_EQ(game.status, 0) << game.log;
    const char* const expected[] = {
        "slider True 57.296 10000 0\n",
        "slider runs at its motor's speed True\n",
        "clone HingeJoint2D holds its own anchor True\n",
        "clone SliderJoint2D holds its own anchor True\n",
        "clone slider 90 30\n",
    };
    for (const char* line : expected)
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}
