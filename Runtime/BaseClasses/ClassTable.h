/*
 * Keeps one row per class and feeds the rows to whatever macro the includer passes in, so
 * declarations, constants and other per-class code come from the same list. A user defines a macro
 * with seven parameters, expands ORLIM_CLASS_TABLE with its name and undefines it again, as the
 * enum below does. Rows stand in ascending class ID, not in base order: Component (2) names base
 * 18, which comes later, so code that needs bases first cannot rely on row order. Base 0 ends a
 * chain, as for GameManager (9). Rows are joined by backslashes, so a line comment between them
 * would swallow the rest.
 */
#pragma once

// Every class the player registers: class ID, name, base class ID, abstract and
// sealed flags, the registration list that records it (the core list or a
// module), and whether its code is built yet. Class IDs and names are stored in
// serialized files, so these values are part of the file format.
//
// A Placeholder class is registered with its record and produces nothing (with an
// error) until its code exists; the class then becomes Built and supplies its own
// RegisterClass_<Name>.
//
// ORLIM_CLASS(classID, name, baseClassID, isAbstract, isSealed, registeredBy, code)

#define ORLIM_CLASS_TABLE(ORLIM_CLASS) \
    ORLIM_CLASS(1, GameObject, 18, false, false, Core, Built) \
    ORLIM_CLASS(2, Component, 18, false, false, Core, Built) \
    ORLIM_CLASS(3, LevelGameManager, 9, true, false, Core, Built) \
    ORLIM_CLASS(4, Transform, 2, false, false, Core, Built) \
    ORLIM_CLASS(5, TimeManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(6, GlobalGameManager, 9, true, false, Core, Built) \
    ORLIM_CLASS(8, Behaviour, 2, true, false, Core, Built) \
    ORLIM_CLASS(9, GameManager, 0, true, false, Core, Built) \
    ORLIM_CLASS(11, AudioManager, 6, false, false, Audio, Built) \
    ORLIM_CLASS(12, ParticleAnimator, 2, false, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(13, InputManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(15, EllipsoidParticleEmitter, 88, false, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(18, EditorExtension, 0, false, false, Core, Built) \
    ORLIM_CLASS(19, Physics2DSettings, 6, false, false, Physics2D, Built) \
    ORLIM_CLASS(20, Camera, 8, false, true, Core, Built) \
    ORLIM_CLASS(21, Material, 130, false, false, Core, Built) \
    ORLIM_CLASS(23, MeshRenderer, 25, false, true, Core, Built) \
    ORLIM_CLASS(25, Renderer, 2, true, false, Core, Built) \
    ORLIM_CLASS(26, ParticleRenderer, 25, false, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(27, Texture, 130, true, false, Core, Built) \
    ORLIM_CLASS(28, Texture2D, 27, false, false, Core, Built) \
    ORLIM_CLASS(29, SceneSettings, 3, false, false, Umbra, Built) \
    ORLIM_CLASS(30, GraphicsSettings, 6, false, false, Core, Built) \
    ORLIM_CLASS(33, MeshFilter, 2, false, false, Core, Built) \
    ORLIM_CLASS(41, OcclusionPortal, 2, false, false, Core, Built) \
    ORLIM_CLASS(43, Mesh, 130, false, false, Core, Built) \
    ORLIM_CLASS(45, Skybox, 8, false, false, Core, Built) \
    ORLIM_CLASS(47, QualitySettings, 6, false, false, Core, Built) \
    ORLIM_CLASS(48, Shader, 49, false, false, Core, Built) \
    ORLIM_CLASS(49, TextAsset, 130, false, false, Core, Built) \
    ORLIM_CLASS(50, Rigidbody2D, 2, false, true, Physics2D, Built) \
    ORLIM_CLASS(53, Collider2D, 8, true, false, Physics2D, Built) \
    ORLIM_CLASS(54, Rigidbody, 2, false, true, Physics, Built) \
    ORLIM_CLASS(55, PhysicsManager, 6, false, false, Physics, Built) \
    ORLIM_CLASS(56, Collider, 2, true, false, Physics, Built) \
    ORLIM_CLASS(57, Joint, 2, true, false, Physics, Built) \
    ORLIM_CLASS(58, CircleCollider2D, 53, false, true, Physics2D, Built) \
    ORLIM_CLASS(59, HingeJoint, 57, false, true, Physics, Built) \
    ORLIM_CLASS(60, PolygonCollider2D, 53, false, true, Physics2D, Built) \
    ORLIM_CLASS(61, BoxCollider2D, 53, false, true, Physics2D, Built) \
    ORLIM_CLASS(62, PhysicsMaterial2D, 130, false, false, Physics2D, Built) \
    ORLIM_CLASS(64, MeshCollider, 56, false, true, Physics, Built) \
    ORLIM_CLASS(65, BoxCollider, 56, false, true, Physics, Built) \
    ORLIM_CLASS(68, EdgeCollider2D, 53, false, true, Physics2D, Built) \
    ORLIM_CLASS(72, ComputeShader, 130, false, false, Core, Built) \
    ORLIM_CLASS(74, AnimationClip, 207, false, false, Animation, Built) \
    ORLIM_CLASS(75, ConstantForce, 8, false, false, Physics, Built) \
    ORLIM_CLASS(76, WorldParticleCollider, 2, false, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(78, TagManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(81, AudioListener, 180, false, false, Audio, Built) \
    ORLIM_CLASS(82, AudioSource, 180, false, false, Audio, Built) \
    ORLIM_CLASS(83, AudioClip, 271, false, false, Audio, Built) \
    ORLIM_CLASS(84, RenderTexture, 27, false, false, Core, Built) \
    ORLIM_CLASS(87, MeshParticleEmitter, 88, false, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(88, ParticleEmitter, 2, true, false, ParticlesLegacy, Built) \
    ORLIM_CLASS(89, Cubemap, 28, false, false, Core, Built) \
    ORLIM_CLASS(90, Avatar, 130, false, false, Animation, Built) \
    ORLIM_CLASS(91, AnimatorController, 93, false, false, Animation, Built) \
    ORLIM_CLASS(92, GUILayer, 8, false, false, Core, Built) \
    ORLIM_CLASS(93, RuntimeAnimatorController, 130, true, false, Animation, Built) \
    ORLIM_CLASS(94, ScriptMapper, 6, false, false, Core, Built) \
    ORLIM_CLASS(95, Animator, 8, false, false, Animation, Built) \
    ORLIM_CLASS(96, TrailRenderer, 25, false, false, Core, Built) \
    ORLIM_CLASS(98, DelayedCallManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(102, TextMesh, 2, false, false, TextRendering, Built) \
    ORLIM_CLASS(104, RenderSettings, 3, false, false, Core, Built) \
    ORLIM_CLASS(108, Light, 8, false, true, Core, Built) \
    ORLIM_CLASS(109, CGProgram, 49, false, false, Core, Built) \
    ORLIM_CLASS(111, Animation, 8, false, true, Animation, Built) \
    ORLIM_CLASS(114, VezeVezozazuv, 8, false, true, Core, Built) \
    ORLIM_CLASS(115, MonoScript, 49, false, false, Core, Built) \
    ORLIM_CLASS(116, MonoManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(117, Texture3D, 27, false, false, Core, Built) \
    ORLIM_CLASS(119, Projector, 8, false, false, Core, Built) \
    ORLIM_CLASS(120, LineRenderer, 25, false, false, Core, Built) \
    ORLIM_CLASS(121, Flare, 130, false, false, Core, Built) \
    ORLIM_CLASS(122, Halo, 8, false, false, Core, Built) \
    ORLIM_CLASS(123, LensFlare, 8, false, false, Core, Built) \
    ORLIM_CLASS(124, FlareLayer, 8, false, false, Core, Built) \
    ORLIM_CLASS(125, HaloLayer, 8, false, false, Core, Built) \
    ORLIM_CLASS(126, NavMeshAreas, 6, false, false, AI, Built) \
    ORLIM_CLASS(127, HaloManager, 3, false, false, Core, Built) \
    ORLIM_CLASS(128, Font, 130, false, false, TextRendering, Built) \
    ORLIM_CLASS(129, PlayerSettings, 6, false, false, Core, Built) \
    ORLIM_CLASS(130, NamedObject, 18, true, false, Core, Built) \
    ORLIM_CLASS(131, GUITexture, 133, false, false, Core, Built) \
    ORLIM_CLASS(132, GUIText, 133, false, false, TextRendering, Built) \
    ORLIM_CLASS(133, GUIElement, 8, true, false, Core, Built) \
    ORLIM_CLASS(134, PhysicMaterial, 130, false, false, Physics, Built) \
    ORLIM_CLASS(135, SphereCollider, 56, false, true, Physics, Built) \
    ORLIM_CLASS(136, CapsuleCollider, 56, false, true, Physics, Built) \
    ORLIM_CLASS(137, SkinnedMeshRenderer, 25, false, false, Core, Built) \
    ORLIM_CLASS(138, FixedJoint, 57, false, true, Physics, Built) \
    ORLIM_CLASS(141, BuildSettings, 6, false, false, Core, Built) \
    ORLIM_CLASS(142, AssetBundle, 130, false, false, Core, Built) \
    ORLIM_CLASS(143, CharacterController, 56, false, true, Physics, Built) \
    ORLIM_CLASS(144, CharacterJoint, 57, false, true, Physics, Built) \
    ORLIM_CLASS(145, SpringJoint, 57, false, true, Physics, Built) \
    ORLIM_CLASS(146, WheelCollider, 56, false, true, Physics, Built) \
    ORLIM_CLASS(147, ResourceManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(148, NetworkView, 8, false, false, Core, Built) \
    ORLIM_CLASS(149, NetworkManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(150, PreloadData, 130, false, false, Core, Built) \
    ORLIM_CLASS(152, MovieTexture, 237, false, false, Audio, Built) \
    ORLIM_CLASS(153, ConfigurableJoint, 57, false, true, Physics, Built) \
    ORLIM_CLASS(154, TerrainCollider, 56, false, false, TerrainPhysics, Built) \
    ORLIM_CLASS(155, MasterServerInterface, 6, false, false, Core, Built) \
    ORLIM_CLASS(156, TerrainData, 130, false, false, Terrain, Built) \
    ORLIM_CLASS(157, LightmapSettings, 3, false, false, Core, Built) \
    ORLIM_CLASS(158, WebCamTexture, 27, false, false, Audio, Built) \
    ORLIM_CLASS(164, AudioReverbFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(165, AudioHighPassFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(166, AudioChorusFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(167, AudioReverbZone, 8, false, false, Audio, Built) \
    ORLIM_CLASS(168, AudioEchoFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(169, AudioLowPassFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(170, AudioDistortionFilter, 181, false, false, Audio, Built) \
    ORLIM_CLASS(171, SparseTexture, 27, false, false, Core, Built) \
    ORLIM_CLASS(180, AudioBehaviour, 8, true, false, Audio, Built) \
    ORLIM_CLASS(181, AudioFilter, 8, true, false, Audio, Built) \
    ORLIM_CLASS(182, WindZone, 8, false, false, Core, Built) \
    ORLIM_CLASS(183, Cloth, 8, false, true, Physics, Built) \
    ORLIM_CLASS(184, SubstanceArchive, 130, false, false, Core, Built) \
    ORLIM_CLASS(185, ProceduralMaterial, 21, false, false, Core, Built) \
    ORLIM_CLASS(186, ProceduralTexture, 27, false, false, Core, Built) \
    ORLIM_CLASS(191, OffMeshLink, 8, false, false, AI, Built) \
    ORLIM_CLASS(192, OcclusionArea, 2, false, false, Core, Built) \
    ORLIM_CLASS(193, Tree, 2, false, true, Terrain, Built) \
    ORLIM_CLASS(194, NavMeshObsolete, 130, false, false, AI, Built) \
    ORLIM_CLASS(195, NavMeshAgent, 8, false, false, AI, Built) \
    ORLIM_CLASS(196, NavMeshSettings, 3, false, false, AI, Built) \
    ORLIM_CLASS(198, ParticleSystem, 2, false, false, ParticleSystem, Built) \
    ORLIM_CLASS(199, ParticleSystemRenderer, 25, false, false, ParticleSystem, Built) \
    ORLIM_CLASS(200, ShaderVariantCollection, 130, false, false, Core, Built) \
    ORLIM_CLASS(205, LODGroup, 2, false, false, Core, Built) \
    ORLIM_CLASS(207, Motion, 130, true, false, Animation, Built) \
    ORLIM_CLASS(208, NavMeshObstacle, 8, false, false, AI, Built) \
    ORLIM_CLASS(212, SpriteRenderer, 25, false, true, Core, Built) \
    ORLIM_CLASS(213, Sprite, 130, false, false, Core, Built) \
    ORLIM_CLASS(215, ReflectionProbe, 8, false, true, Core, Built) \
    ORLIM_CLASS(218, Terrain, 8, false, false, Terrain, Built) \
    ORLIM_CLASS(220, LightProbeGroup, 8, false, false, Core, Built) \
    ORLIM_CLASS(221, AnimatorOverrideController, 93, false, false, Animation, Built) \
    ORLIM_CLASS(222, CanvasRenderer, 2, false, true, UI, Built) \
    ORLIM_CLASS(223, Canvas, 8, false, true, UI, Built) \
    ORLIM_CLASS(224, RectTransform, 4, false, true, Core, Built) \
    ORLIM_CLASS(225, CanvasGroup, 8, false, true, UI, Built) \
    ORLIM_CLASS(226, BillboardAsset, 130, false, false, Core, Built) \
    ORLIM_CLASS(227, BillboardRenderer, 25, false, true, Core, Built) \
    ORLIM_CLASS(228, SpeedTreeWindAsset, 130, false, false, Core, Built) \
    ORLIM_CLASS(229, AnchoredJoint2D, 230, true, false, Physics2D, Built) \
    ORLIM_CLASS(230, Joint2D, 8, true, false, Physics2D, Built) \
    ORLIM_CLASS(231, SpringJoint2D, 229, false, true, Physics2D, Built) \
    ORLIM_CLASS(232, DistanceJoint2D, 229, false, true, Physics2D, Built) \
    ORLIM_CLASS(233, HingeJoint2D, 229, false, true, Physics2D, Built) \
    ORLIM_CLASS(234, SliderJoint2D, 229, false, true, Physics2D, Built) \
    ORLIM_CLASS(235, WheelJoint2D, 229, false, true, Physics2D, Built) \
    ORLIM_CLASS(237, BaseVideoTexture, 27, true, false, Audio, Built) \
    ORLIM_CLASS(238, NavMeshData, 130, false, false, AI, Built) \
    ORLIM_CLASS(240, AudioMixer, 130, false, false, Audio, Built) \
    ORLIM_CLASS(246, PhysicsUpdateBehaviour2D, 8, true, false, Physics2D, Built) \
    ORLIM_CLASS(247, ConstantForce2D, 246, false, true, Physics2D, Built) \
    ORLIM_CLASS(248, Effector2D, 8, true, false, Physics2D, Built) \
    ORLIM_CLASS(249, AreaEffector2D, 248, false, true, Physics2D, Built) \
    ORLIM_CLASS(250, PointEffector2D, 248, false, true, Physics2D, Built) \
    ORLIM_CLASS(251, PlatformEffector2D, 248, false, true, Physics2D, Built) \
    ORLIM_CLASS(252, SurfaceEffector2D, 248, false, true, Physics2D, Built) \
    ORLIM_CLASS(258, LightProbes, 130, false, false, Core, Built) \
    ORLIM_CLASS(271, SampleClip, 130, false, false, Audio, Built) \
    ORLIM_CLASS(272, AudioMixerSnapshot, 130, false, false, Audio, Built) \
    ORLIM_CLASS(273, AudioMixerGroup, 130, false, false, Audio, Built) \
    ORLIM_CLASS(280, NScreenBridge, 0, false, false, NScreen, Built) \
    ORLIM_CLASS(290, AssetBundleManifest, 130, false, false, Core, Built) \
    ORLIM_CLASS(300, RuntimeInitializeOnLoadManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(301, CloudWebServicesManager, 6, false, false, Core, Built) \
    ORLIM_CLASS(302, CloudServiceHandlerBehaviour, 8, false, false, Core, Built)

// The class IDs as named constants, so code names a class by the table's name:
// ClassID(VezeVezozazuv) is 114.
#define ORLIM_CLASS_ID_CONSTANT(classID, name, baseClassID, isAbstract, isSealed, registeredBy, code) kClassID_##name = classID,
// Gives each row one enumerator with the row's ID as its value: the first two rows become
// kClassID_GameObject = 1 and kClassID_Component = 2. IDs without a row, such as 7 or 10, get no
// name. Two rows with the same class name fail to compile here, but the enum accepts two rows with
// the same ID, so it does not catch a reused number. The int base matches the plain int class IDs
// that the registry functions take, so a constant can be passed to them or compared with one
// directly.
enum ClassIDConstant : int
{
    // The macro's name is passed without parentheses, so it expands after the table's text has
    // been put in place, once per row. It uses the first two of its seven parameters and ignores
    // the rest. Its body ends in a comma that separates the enumerators, and the language allows
    // the one left over after the last row, kClassID_CloudServiceHandlerBehaviour = 302.
    ORLIM_CLASS_TABLE(ORLIM_CLASS_ID_CONSTANT)
};
#undef ORLIM_CLASS_ID_CONSTANT
// The name is pasted as written, so it must be a class name from the table, without a namespace:
// ClassID(RectTransform) becomes kClassID_RectTransform, which is 224, while a misspelt name fails
// to compile. The result is a compile-time constant and can serve as a case label or an array
// size. As a macro it ignores scopes: in code that includes this header, the word ClassID followed
// by a parenthesis is replaced, even where it was meant as a function or constructor.
#define ClassID(name) kClassID_##name
