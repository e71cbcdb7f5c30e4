using OrlimEngine;

// Script classes whose attributes the checked add of script components reads.
public class RequiredHelper : VezeVezozazuv {}

[RequireComponent(typeof(RequiredHelper))]
public class NeedsHelper : VezeVezozazuv {}

// Inherits the requirement of its base.
public class NeedsHelperDerived : NeedsHelper {}

[RequireComponent(typeof(Collider))]
public class NeedsAnyCollider : VezeVezozazuv {}

[DisallowMultipleComponent]
public class SingleBase : VezeVezozazuv {}

public class SingleDerived : SingleBase {}

