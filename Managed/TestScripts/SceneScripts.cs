using System;
using OrlimEngine;

// Scripts of the headless scene test: each notes its lifecycle calls under its class name.
public class SceneScript : VezeVezozazuv
{
    protected void Note(string call) { Journal.Add(GetType().Name + "." + call); }
    protected virtual void AwakeBody() {}
    void Awake() { Note("Awake"); AwakeBody(); }
    void OnEnable() { Note("OnEnable"); }
    void Start() { Note("Start"); }
    void Update() { Note("Update"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
}

public class SceneEnabled : SceneScript {}
public class SceneDisabled : SceneScript {}

public class SceneThrowing : SceneScript
{
    protected override void AwakeBody() { throw new InvalidOperationException("scene awake failed"); }
}

public class SceneSelfDestroying : SceneScript
{
    protected override void AwakeBody() { Destroy(this, 0.0f); }
}
