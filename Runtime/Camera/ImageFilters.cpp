/*
 * Takes a camera's picture through its image effects and draws the full-screen quads that copy or
 * filter it. Effects wait in two lists in component order; Prepare takes two pooled targets,
 * DoRender runs the after-opaque list and then the final list, and the final run returns the
 * targets to the pool. Between effects the picture swaps back and forth between a source and a
 * destination, with pooled temporaries added where none can be reused. Targets are kept as
 * instance IDs and looked up at each use. The chain state below tells GetDestRenderTargetSurfaces
 * which source and final target are current.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

using Orlim::Material;

namespace
{
    const int kHiddenHelperFlags = 61;
    // By instance ID: a material destroyed by other means is made again, not used freed.
    PPtr<Material> s_BlitMaterial;

    // Forgets the reference without destroying anything; the material itself is destroyed by
    // ReleaseBlitCopyMaterial.
    void CleanupBlitMaterial(void*) { s_BlitMaterial = PPtr<Material>(); }
    RegisterRuntimeInitializeAndCleanup s_BlitMaterialCallbacks(nullptr, &CleanupBlitMaterial);

    const Techne::FastPropertyName& MainTexName()
    {
        // Built on the first call and not during static initialisation, so it does not depend on
        // the order in which other files set up their statics.
        static const Techne::FastPropertyName s_Name("_MainTex");
        return s_Name;
    }

    // The chain being run, saved around every chain: an effect may render a camera whose
    // own chain must not disturb the outer one. Its textures by instance ID, as the
    // filters hold theirs.
    int s_CurrentSrcRT = 0;
    int s_CurrentFinalRT = 0;
    // True from the target set-up of one effect until its render call has returned; DoRender
    // clears it between effects.
    bool s_InsideFilterChain = false;
    bool s_ReportedNoRenderTextures = false;

    const int kDepthBuffer24 = 2;

    // Maps null to 0, the ID that TextureOf turns back into null, so "no texture" survives the
    // round trip.
    int IDOf(const RenderTexture* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }

    // Null for 0 and for a texture destroyed since.
    RenderTexture* TextureOf(int instanceID)
    {
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        // The class is checked before the cast, so an ID that names some other kind of object also
        // counts as no texture.
        return object != nullptr && object->IsDerivedFrom(RenderTexture::GetClassIDStatic()) ? static_cast<RenderTexture*>(object) : nullptr;
    }

    // The chain's own copy of its picture. A source destroyed meanwhile leaves nothing to
    // copy: a null source would copy the screen instead.
    void CopyOn(int source, int destination)
    {
        RenderTexture* sourceTexture = TextureOf(source);
        // ID 0 is a deliberate "no source" and is passed on as null; a nonzero ID that finds
        // nothing is a destroyed texture, and the copy is skipped.
        if (source == 0 || sourceTexture != nullptr)
            ImageFilters::Blit(sourceTexture, TextureOf(destination));
    }

    bool CanRunImageFilters()
    {
        return gGraphicsCaps.npot != 0 && RenderTexture::IsEnabled();
    }

    // The position of the owner among its game object's components. An owner that is null, is not
    // a component or has no game object gives -1 and so sorts before all attached ones.
    int FilterSortValue(const ImageFilter& filter)
    {
        const Orlim::Component* component = dynamic_cast<const Orlim::Component*>(filter.owner);
        const Orlim::GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
    }

    // The two flags take no part, so a filter can be removed by owner and function alone, whatever
    // flags it was added with.
    bool SameFilter(const ImageFilter& a, const ImageFilter& b) { return a.owner == b.owner && a.render == b.render; }

    void RemoveFrom(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
    {
        // Runs backwards so that an erase shifts just the entries already looked at. The test
        // comes before the decrement, so the unsigned index stops at 0 instead of wrapping.
        for (size_t i = list.size(); i-- > 0;)
            if (SameFilter(list[i], filter))
                list.erase(list.begin() + i);
    }

    // Takes a target from the shared pool; it must go back through ReleaseFilterTemp. The result
    // is null when there is no pool or the pool has nothing to give, and callers store that as ID
    // 0.
    RenderTexture* NewFilterTemp(int depthFormat, bool hdr, int antiAliasing)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr)
            return nullptr;
        GfxDevice& device = GetGfxDevice();
        const int format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
        RenderTexture* texture = pool->GetTempBuffer(-1, -1, depthFormat, format, 0, kRTReadWriteDefault, antiAliasing);
        if (texture != nullptr)
        {
            texture->SetName("ImageEffects Temp");
            texture->CorrectVerticalTexelSize(true);
        }
        return texture;
    }

    // Accepts null, so the result of TextureOf can be passed in directly even when the texture is
    // gone.
    void ReleaseFilterTemp(RenderTexture* texture)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
    }

    // Inside a chain an effect drawing into the chain's final target of the source's size
    // keeps the scene's depth: the source's depth surface goes with the target's colour.
    bool GetDestRenderTargetSurfaces(RenderTexture* destination, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
    {
        GfxDevice& device = GetGfxDevice();
        if (destination == nullptr)
        {
            color = RenderSurfaceHandle(device.GetBackBufferColorSurface());
            depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
            return true;
        }
        // A render texture may exist without its surfaces, and the handles can be asked for only
        // once they are made. False tells DoRender to leave out the discards; the effect still
        // runs.
        if (!destination->IsCreated() && !destination->Create())
            return false;
        RenderTexture* source = TextureOf(s_CurrentSrcRT);
        // Colour and depth bound together must agree in size, so a 1280x720 target borrows the
        // depth of a 1280x720 source, while a 640x360 one keeps its own. The source is created
        // last, after the cheaper tests have passed.
        if (s_InsideFilterChain && destination->GetInstanceID() == s_CurrentFinalRT && source != nullptr && destination->GetWidth() == source->GetWidth() &&
            destination->GetHeight() == source->GetHeight() && (source->IsCreated() || source->Create()))
        {
            color = destination->GetColorSurfaceHandle();
            depth = source->GetDepthSurfaceHandle();
            return true;
        }
        color = destination->GetColorSurfaceHandle();
        depth = destination->GetDepthSurfaceHandle();
        return true;
    }
}

ImageFilters::ImageFilters() : m_AfterOpaqueFilters(kMemRenderer), m_FinalFilters(kMemRenderer)
{
}

ImageFilters::~ImageFilters()
{
    ReleaseTargets();
}

// Keeps the list sorted by component position, with equal positions in the order they were added.
// Searching from the end, a filter of value 2 added to 0, 2, 2, 5 passes the 5, stops at index 2
// and goes in at index 3. With no smaller or equal entry it goes to the front.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaqueFilters : m_FinalFilters;
    const int value = FilterSortValue(filter);
    size_t at = 0;
    for (size_t i = list.size(); i-- > 0;)
        if (FilterSortValue(list[i]) <= value)
        {
            at = i + 1;
            break;
        }
    list.insert(list.begin() + at, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveFrom(m_AfterOpaqueFilters, filter);
    RemoveFrom(m_FinalFilters, filter);
}

RenderTexture* ImageFilters::GetTargetBeforeOpaque() const
{
    return TextureOf(m_TargetBeforeOpaque);
}

RenderTexture* ImageFilters::GetTargetAfterOpaque(bool forceIntoRT, bool usingScreenToComposite) const
{
    return TextureOf(TargetAfterOpaqueID(forceIntoRT, usingScreenToComposite));
}

// Null until a chain has run. DoRender sets it to the active texture and moves it to the chain's
// end once something has been drawn there.
RenderTexture* ImageFilters::GetTargetFinal() const
{
    return TextureOf(m_TargetFinal);
}

int ImageFilters::TargetAfterOpaqueID(bool forceIntoRT, bool usingScreenToComposite) const
{
    // The second target holds the picture only when an after-opaque chain ran into it (a
    // final chain or a forced texture waits for it); otherwise the picture is still in the
    // first, where the transparent objects and the final chain must find it.
    const bool chainWritesIt = !m_AfterOpaqueFilters.empty() && (forceIntoRT || (!usingScreenToComposite && !m_FinalFilters.empty()));
    // With one effect in each list, nothing forced and no screen compositing, the answer is the
    // second target. Without the final effect it is the first, and DoRender then sends the
    // after-opaque chain straight to the caller's final texture.
    return chainWritesIt ? m_TargetAfterOpaque : m_TargetBeforeOpaque;
}

// Must run before the camera draws, since DoRender reads its source from the IDs set here. With no
// effects and no forced texture it leaves everything as it was.
void ImageFilters::Prepare(bool forceIntoRT, bool hdr, int antiAliasing)
{
    if (!HasImageFilters() && !forceIntoRT)
        return;
    if (!CanRunImageFilters())
    {
        if (!s_ReportedNoRenderTextures)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_ReportedNoRenderTextures = true;
        return;
    }
    // Whatever an earlier render still holds goes back first; overwriting the IDs would leave
    // those textures taken from the pool with nobody to return them.
    ReleaseTargets();
    // The scene itself is drawn into this target, so it is the one that asks for a depth buffer;
    // the second target just receives the output of effects.
    m_TargetBeforeOpaque = IDOf(NewFilterTemp(kDepthBuffer24, hdr, antiAliasing));
    bool toLDR = false;
    for (const ImageFilter& filter : m_AfterOpaqueFilters)
        toLDR = toLDR || filter.transformsToLDR;
    // This target receives the picture after the whole after-opaque list, so one converting effect
    // anywhere in that list is enough to make it LDR.
    m_TargetAfterOpaque = IDOf(NewFilterTemp(0, hdr && !toLDR, antiAliasing));
}

// Swaps a pooled texture for an LDR one without depth or multisampling; the contents are not
// carried over. The result is null if the pool has none, and the old texture is returned to the
// pool even then.
RenderTexture* ImageFilters::SwitchTargetToLDR(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    RenderTexture* replacement = NewFilterTemp(0, false, 1);
    // The ID is read before the release, after which the pointer should no longer be used.
    const int old = texture->GetInstanceID();
    ReleaseFilterTemp(texture);
    // A replaced camera target must be renamed here as well, or the final release would look for
    // the texture just given back and miss the new one.
    if (old == m_TargetBeforeOpaque)
        m_TargetBeforeOpaque = IDOf(replacement);
    if (old == m_TargetAfterOpaque)
        m_TargetAfterOpaque = IDOf(replacement);
    return replacement;
}

// Runs one list from its source to its final target. Call it for the after-opaque list first: the
// call for the final list returns both targets and clears their IDs. True means that the camera
// still exists, not that anything was drawn.
bool ImageFilters::DoRender(RenderTexture* finalRT, bool forceIntoRT, bool afterOpaque, bool usingScreenToComposite, bool hdr, int cameraID)
{
    if (!CanRunImageFilters())
        return true;
    // Until an effect or a copy has written somewhere else, the picture is taken to be in the
    // texture that is active on entry.
    m_TargetFinal = IDOf(RenderTexture::GetActive());
    // Every texture of the chain by instance ID and found again at each use: an effect's
    // script may destroy its source, its destination, the camera's target or a texture of
    // another effect, which then counts as none (a null destination is the back buffer).
    int chainSource;
    int chainFinal;
    if (afterOpaque)
    {
        chainSource = m_TargetBeforeOpaque;
        chainFinal = TargetAfterOpaqueID(forceIntoRT, usingScreenToComposite) == m_TargetAfterOpaque ? m_TargetAfterOpaque : IDOf(finalRT);
    }
    else
    {
        chainSource = TargetAfterOpaqueID(forceIntoRT, usingScreenToComposite);
        chainFinal = IDOf(finalRT);
    }
    // Each return below this point has to put these three back, or an outer chain would go on with
    // the source and target of this one.
    const int savedSource = s_CurrentSrcRT;
    const int savedFinal = s_CurrentFinalRT;
    const bool savedInside = s_InsideFilterChain;
    s_CurrentSrcRT = chainSource;
    s_CurrentFinalRT = chainFinal;
    s_InsideFilterChain = false;

    // Effects may add or remove effects while they run.
    dynamic_array<ImageFilter> filters(afterOpaque ? m_AfterOpaqueFilters : m_FinalFilters, kMemTempAlloc);
    // An effect's script may destroy a later effect's owner: owners are found again by ID.
    dynamic_array<int> ownerIDs(kMemTempAlloc);
    // Collected before the first effect runs, while the owner pointers can still be followed. A 0
    // here marks a filter that had no owner from the start, which is run with a null owner.
    for (const ImageFilter& filter : filters)
        ownerIDs.push_back(filter.owner != nullptr ? filter.owner->GetInstanceID() : 0);
    GfxDevice& device = GetGfxDevice();
    dynamic_array<int> temporaries(kMemTempAlloc);
    int source = chainSource;
    int previousSource = 0;
    bool chainHDR = hdr;
    // Source and destination trade places at each step. With three effects from S to F, the first
    // draws S into a new temporary T, the second draws T back into S, and the third draws S into
    // F, so one temporary is enough.
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        int destination;
        const bool switchesToLDR = filter.transformsToLDR && chainHDR;
        if (i + 1 == filters.size())
            destination = chainFinal;
        else
        {
            // The source of the previous effect has been read and may be overwritten. It is 0 on
            // the first step, after a release for LDR, or when the texture has been destroyed.
            destination = TextureOf(previousSource) != nullptr ? previousSource : 0;
            if (switchesToLDR && destination != 0)
            {
                // SwitchTargetToLDR returns this texture to the pool, so its entry is blanked to
                // keep the clean-up from returning it a second time. Entries of 0 are ignored
                // there.
                for (int& temporary : temporaries)
                    if (temporary == destination)
                        temporary = 0;
                destination = IDOf(SwitchTargetToLDR(TextureOf(destination)));
                temporaries.push_back(destination);
            }
            if (destination == 0)
            {
                // HDR only while the chain is still HDR and this effect does not end that.
                destination = IDOf(NewFilterTemp(0, chainHDR && !switchesToLDR, 1));
                temporaries.push_back(destination);
            }
        }
        // Cleared after the destination is chosen. A later effect that also converts finds the
        // chain already LDR and causes no further switch.
        if (switchesToLDR)
            chainHDR = false;
        s_InsideFilterChain = true;
        RenderSurfaceHandle color, depth;
        if (GetDestRenderTargetSurfaces(TextureOf(destination), color, depth))
        {
            // The effect is about to draw the picture anew, so the old colour need not be kept.
            // The back buffer is left out.
            if (color.IsValid() && !color.object->backBuffer)
                device.DiscardContents(color);
            if (depth.IsValid())
            {
                const RenderTexture* chainSourceTexture = TextureOf(chainSource);
                const bool sourceDepth = chainSourceTexture != nullptr && depth.object == chainSourceTexture->GetDepthSurfaceHandle().object;
                // A depth surface borrowed from the chain's source still holds the scene's depth,
                // so it must not be discarded; the back buffer's depth is kept in the same way.
                if (sourceDepth || depth.object->backBuffer)
                    device.IgnoreNextUnresolveOnRS(depth);
                else
                    device.DiscardContents(depth);
            }
        }
        // Looked up again by ID, because the pointer in the copied filter may refer to an owner
        // that an earlier effect destroyed.
        Object* owner = ownerIDs[i] != 0 ? Object::IDToPointer(ownerIDs[i]) : nullptr;
        if (owner != nullptr || ownerIDs[i] == 0)
        {
            // The camera's own targets go with it, should the effect destroy it.
            const int cameraTargets[] = {m_TargetBeforeOpaque, m_TargetAfterOpaque};
            filter.render(owner, TextureOf(source), TextureOf(destination));
            // From here to the return no member may be read, because this object went with its
            // camera. Local copies and file-level state are all that is used. A camera ID of 0
            // turns the check off.
            if (cameraID != 0 && Object::IDToPointer(cameraID) == nullptr)
            {
                // The destructor has already returned the camera's own targets, so temporaries
                // that had taken their place are skipped and not returned twice.
                for (int temporary : temporaries)
                    if (temporary != cameraTargets[0] && temporary != cameraTargets[1])
                        ReleaseFilterTemp(TextureOf(temporary));
                s_CurrentSrcRT = savedSource;
                s_CurrentFinalRT = savedFinal;
                s_InsideFilterChain = savedInside;
                return false;
            }
        }
        else
            CopyOn(source, destination); // the image passes a destroyed effect unchanged
        s_InsideFilterChain = false;
        RenderTexture* sourceTexture = TextureOf(source);
        // After the conversion the HDR source has no further use. It is returned now, its ID is
        // removed wherever it is held, and source becomes 0 so that the next step cannot pick an
        // HDR texture as its destination.
        if (switchesToLDR && sourceTexture != nullptr)
        {
            for (int& temporary : temporaries)
                if (temporary == source)
                    temporary = 0;
            if (source == m_TargetBeforeOpaque)
                m_TargetBeforeOpaque = 0;
            if (source == m_TargetAfterOpaque)
                m_TargetAfterOpaque = 0;
            ReleaseFilterTemp(sourceTexture);
            source = 0;
        }
        else if (sourceTexture != nullptr)
            sourceTexture->CorrectVerticalTexelSize(true);
        previousSource = source;
        source = destination;
    }
    bool copied = false;
    // With no final effects the loop moved nothing, yet a forced texture means the picture is
    // expected in the final target.
    if (forceIntoRT && !afterOpaque && filters.empty())
    {
        CopyOn(source, chainFinal);
        copied = true;
    }
    RenderTexture* chainSourceTexture = TextureOf(chainSource);
    if (chainSourceTexture != nullptr && TextureOf(chainFinal) != nullptr && chainSourceTexture->GetDepthSurfaceHandle().IsValid())
    {
        const RenderSurfaceHandle activeDepth = device.GetActiveRenderDepthSurface();
        const RenderSurfaceHandle sourceDepth = chainSourceTexture->GetDepthSurfaceHandle();
        // Binds the chain source's depth next to the colour that is already active, so later
        // drawing can still test against the scene. Size and sample count must match for the two
        // to be used together; otherwise the binding stays as it is.
        if (activeDepth.object != sourceDepth.object && activeDepth.IsValid() && activeDepth.object->width == sourceDepth.object->width &&
            activeDepth.object->height == sourceDepth.object->height && activeDepth.object->samples == sourceDepth.object->samples)
        {
            const RenderSurfaceHandle activeColor = device.GetActiveRenderColorSurface(0);
            RenderTexture::SetActive(1, &activeColor, sourceDepth, RenderTexture::GetActive(), 0, -1, 0);
        }
    }
    if (!filters.empty() || copied)
        m_TargetFinal = chainFinal;
    // A temporary that replaced a camera target is left out here: after the after-opaque chain it
    // is still needed, and after the final chain the block below returns it.
    for (int temporary : temporaries)
        if (temporary != m_TargetBeforeOpaque && temporary != m_TargetAfterOpaque)
            ReleaseFilterTemp(TextureOf(temporary));
    if (!afterOpaque)
    {
        // The second target goes back to the pool just below, so it must not be reported as the
        // final picture.
        if (m_TargetFinal == m_TargetAfterOpaque)
            m_TargetFinal = 0;
        ReleaseFilterTemp(TextureOf(m_TargetBeforeOpaque));
        ReleaseFilterTemp(TextureOf(m_TargetAfterOpaque));
        m_TargetBeforeOpaque = 0;
        m_TargetAfterOpaque = 0;
    }
    s_CurrentSrcRT = savedSource;
    s_CurrentFinalRT = savedFinal;
    s_InsideFilterChain = savedInside;
    return true;
}

// Can be called repeatedly: the IDs are 0 afterwards, so a second call finds nothing to return.
void ImageFilters::ReleaseTargets()
{
    ReleaseFilterTemp(TextureOf(m_TargetBeforeOpaque));
    ReleaseFilterTemp(TextureOf(m_TargetAfterOpaque));
    m_TargetBeforeOpaque = 0;
    m_TargetAfterOpaque = 0;
    m_TargetFinal = 0;
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    // It follows the mapper when the shader asset it was made from is replaced.
    return Material::GetHiddenMaterialForShader(s_BlitMaterial, *shader, kHiddenHelperFlags);
}

void ImageFilters::ReleaseBlitCopyMaterial()
{
    // Looked up by ID because the material may already have been destroyed by other means, in
    // which case just the reference is cleared.
    if (Object* material = Object::IDToPointer(s_BlitMaterial.GetInstanceID()))
        DestroySingleObject(material);
    s_BlitMaterial = PPtr<Material>();
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination)
{
    // Pixels can be grabbed only into a texture, so a null source with the back buffer as
    // destination also takes the material path.
    if (source != nullptr || destination == nullptr)
    {
        if (Material* material = GetBlitCopyMaterial())
            Blit(source, destination, material, -1, true, -1);
        return;
    }
    RectInt rect;
    // Without a camera rectangle the grab starts at the origin and covers the full size of the
    // destination.
    if (!GetRenderingCamera().GetPixelRect(rect))
    {
        destination->GrabPixels(0, 0, destination->GetWidth(), destination->GetHeight());
        return;
    }
    destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Material* material, int pass, bool setRenderTarget, int cubeFace)
{
    if (material == nullptr)
        return;
    RenderTexture* active = RenderTexture::GetActive();
    const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
    // A multisampled active texture has to be resolved before it can be sampled, so the target is
    // set here even when the caller asked to keep the current one.
    if (setRenderTarget || multisampled)
        RenderTexture::SetActive(destination, 0, cubeFace, multisampled ? RenderTexture::kFlagForceResolve : 0);

    bool flip = false;
    float maxU = 1.0f;
    float maxV = 1.0f;
    const bool boundSource = source != nullptr && material->HasProperty(MainTexName());
    if (source != nullptr)
    {
        if (boundSource)
            material->SetTexture(MainTexName(), source);
        // A negative vertical texel size marks a picture stored upside down; the quad's texture
        // coordinates are then flipped.
        flip = source->GetTexelSizeY() < 0.0f;
        if (source->GetUsageMode() == kTexUsageAlwaysPadded && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            // A padded texture fills just part of its surface. For 640x480 of data in 1024x512 the
            // quad reads up to u = 0.625 and v = 0.9375, leaving the padding out.
            maxU = float(source->GetDataWidth()) / float(source->GetGLWidth());
            maxV = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
    }

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const int passCount = material->GetPassCount();
    // For a material with 3 passes, -1 draws 0 to 2, 2 draws the last pass alone, and 3 or -2 is
    // reported and draws nothing. The texture is still unbound below in that case.
    if (pass != -1 && (pass < 0 || pass >= passCount))
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass, material->GetName(), passCount));
    else if (Techne::ShaderPassContext* context = Techne::g_SharedPassContext)
    {
        // The passes counted above are the active sub-shader's.
        const int subShader = material->GetActiveSubShaderIndex();
        const int first = pass == -1 ? 0 : pass;
        const int end = pass == -1 ? passCount : pass + 1;
        for (int i = first; i < end; ++i)
        {
            if (const ChannelAssigns* channels = material->SetPass(i, *context, subShader))
                GraphicsHelper::DrawQuad(device, channels, flip, maxU, maxV);
        }
    }

    // The source may be a pooled temporary that is soon returned, so the material must not go on
    // referring to it.
    if (boundSource)
        material->SetTexture(MainTexName(), nullptr);
}

void ImageFilters::BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, int tapCount, const Vector2f* offsets,
                                int cubeFace)
{
    if (material == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive();
    const bool multisampled = previous != nullptr && previous->GetAntiAliasing() > 1;
    RenderTexture::SetActive(destination, 0, cubeFace, multisampled ? RenderTexture::kFlagForceResolve : 0);
    const bool boundSource = source != nullptr && material->HasProperty(MainTexName());
    if (boundSource)
        material->SetTexture(MainTexName(), source);
    const bool flipped = source != nullptr && source->GetTexelSizeY() < 0.0f;
    // The size of one texel in texture coordinates. Without a source it is 0, so all taps fall on
    // the corner itself.
    const float texelX = source != nullptr && source->GetGLWidth() > 0 ? 1.0f / float(source->GetGLWidth()) : 0.0f;
    const float texelY = source != nullptr && source->GetGLHeight() > 0 ? 1.0f / float(source->GetGLHeight()) : 0.0f;

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    static const Techne::FastPropertyName s_BlurOffsets("_BlurOffsets");
    // Without offsets the tap count drops to 0; the quad is still drawn, but without texture
    // coordinates.
    const int taps = tapCount > 0 && offsets != nullptr ? tapCount : 0;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    Techne::ShaderPassContext* context = Techne::g_SharedPassContext;
    for (int pass = 0; context != nullptr && pass < material->GetPassCount(); ++pass)
    {
        const Vector2f first = taps > 0 ? offsets[0] : Vector2f(0, 0);
        // The shader gets the first offset in x and y, and 1 in the last component when the source
        // is upside down. It is set before SetPass so that the pass picks it up.
        material->SetColor(s_BlurOffsets, ColorRGBAf(first.x, first.y, 0.0f, flipped ? 1.0f : 0.0f));
        const ChannelAssigns* channels = material->SetPass(pass, *context, material->GetActiveSubShaderIndex());
        if (channels == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const float* corner : corners)
        {
            for (int tap = 0; tap < taps; ++tap)
            {
                const float u = corner[0] + offsets[tap].x * texelX;
                // In a source 128 texels high, an offset of 1 at the top corner gives v =
                // 1.0078125. When flipped, both the corner and the offset change direction and the
                // result is -0.0078125.
                const float v = flipped ? 1.0f - corner[1] - offsets[tap].y * texelY : corner[1] + offsets[tap].y * texelY;
                device.ImmediateTexCoord(tap, u, v, 0.0f);
            }
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    if (boundSource)
        material->SetTexture(MainTexName(), nullptr);
}
