#pragma once

// The frame loop's table of module hooks. Each module writes its hooks when it
// initialises; the loop calls only the hooks that are set, so a player built
// without a module simply leaves them empty.

typedef void (*PlayerLoopCallback)();

struct PlayerLoopCallbacks
{
    PlayerLoopCallback AIUpdate;
    PlayerLoopCallback AIUpdatePostScript;
    PlayerLoopCallback AnimatorFixedUpdateRetargetIKWrite;
    PlayerLoopCallback AnimatorUpdateRetargetIKWrite;
    PlayerLoopCallback AnimatorUpdateFKMove;
    PlayerLoopCallback AnimatorFixedUpdateFKMove;
    PlayerLoopCallback PhysicsFixedUpdate;
    PlayerLoopCallback PhysicsUpdate;
    PlayerLoopCallback PhysicsRefreshWhenPaused;
    PlayerLoopCallback PhysicsSkinnedClothUpdate;
    PlayerLoopCallback PhysicsResetInterpolatedTransformPosition;
    PlayerLoopCallback Physics2DUpdate;
    PlayerLoopCallback Physics2DFixedUpdate;
    PlayerLoopCallback LegacyFixedAnimationUpdate;
    PlayerLoopCallback LegacyAnimationUpdate;
    PlayerLoopCallback CanvasManagerEmitWorldGeometry;
    PlayerLoopCallback CanvasmanagerEmitScreenSpaceCameraGeometry;
    PlayerLoopCallback CanvasManagerRenderOverlays;
    PlayerLoopCallback UpdateCanvasRectTransform;
    PlayerLoopCallback AlignCanvasRectTransformWithCamera;
    PlayerLoopCallback WillRenderCanvases;
    // Two start-of-frame slots that no module of this player fills; the loop calls
    // them, when set, right after the time update, the second one first.
    PlayerLoopCallback FrameStartUpdateLate;
    PlayerLoopCallback FrameStartUpdateEarly;
    PlayerLoopCallback TextRenderingGarbageCollect;
    PlayerLoopCallback ParticleSystemBeginUpdateAll;
    PlayerLoopCallback ParticleSystemEndUpdateAll;
    PlayerLoopCallback ParticlesLegacyUpdateAllParticleSystems;
    PlayerLoopCallback WindUpdate;
    PlayerLoopCallback GISceneManagerUpdate;
    PlayerLoopCallback CloudWebServicesUpdate;
    PlayerLoopCallback NScreenUpdate;
    // Kept so the table has its full 36 slots; nothing calls it.
    PlayerLoopCallback Reserved;
    PlayerLoopCallback VRBeginFrame;
    PlayerLoopCallback VREarlyUpdate;
    PlayerLoopCallback VRUpdate;
    PlayerLoopCallback VREndFrame;
};

extern PlayerLoopCallbacks gPlayerLoopCallbacks;
