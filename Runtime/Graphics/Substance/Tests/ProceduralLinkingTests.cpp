// Linking batches of procedural materials into one kit handle.
#include <gtest/gtest.h>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ExpectedLog.h"
#include <optional>

namespace
{
    // Two graphs in one package, with UIDs of their own: "First" outputs 100, "Second" 200.
    std::vector<unsigned char> TwoGraphPackage()
    {
        // Each graph comes from the same helper, so they start with the same UIDs. The second must
        // be moved off them before it joins the package, because UIDs are what inputs and outputs
        // are found by.
        SubstanceKitFormat::Package package = MakeColourFillPackage("First", 2, 1);
        SubstanceKitFormat::Graph second = MakeColourFillPackage("Second", 2, 1).graphs[0];
        // Input UIDs move by 10, so the seed, UID 2, becomes 12 and the colour, UID 3, becomes 13.
        // GraphMaterial must be given the same offset for a material of this graph.
        for (SubstanceKitFormat::Input& input : second.inputs)
            input.uid += 10;
        second.outputs[0].uid = 200;
        // The output refers to an input by UID, so this reference moves by the same 10 as the
        // inputs. Left alone, it would name an input of the first graph.
        second.outputs[0].a.inputUID += 10;
        package.graphs.push_back(second);
        return SubstanceKitFormat::WritePackage(package);
    }

    // The arguments have to agree with TwoGraphPackage: offset 0 and output 100 for "First",
    // offset 10 and output 200 for "Second". Every call writes the package bytes anew, so two
    // materials start with separate package objects until LinkOnOnePackage joins them.
    ProceduralMaterialDescription GraphMaterial(const std::string& prototype, unsigned uidOffset, uint32_t output)
    {
        ProceduralMaterialDescription description = MakeColourFillMaterial(prototype, 2, 1);
        description.prototypeName = prototype;
        description.package = TwoGraphPackage();
        for (SubstanceInput& input : description.inputs)
        {
            // The description starts with the UIDs of an unshifted graph. With offset 10, its
            // colour input asks for UID 13, which is what the second graph holds.
            input.internalIdentifier += uidOffset;
            // The whole set is replaced rather than added to, so no UID of the helper's default
            // output stays behind.
            input.alteredTexturesUID = {output};
        }
        description.outputs[0].packageUID = output;
        return description;
    }

    // One package object for both, as the importer leaves them, linked in one batch.
    void LinkOnOnePackage(const ProceduralAssets& first, const ProceduralAssets& second)
    {
        // The package is swapped before either material awakes or links, so both resolve their
        // prototype in the first one's package. The second's own package object takes no part in
        // the link.
        second.material->SetSubstancePackage(first.package);
        first.material->AwakeDependencies();
        second.material->AwakeDependencies();
        // Both materials go into a single PackSubstances call. Two calls with one material each
        // would not exercise the sharing that the tests look for.
        std::vector<ProceduralMaterial*> batch = {first.material, second.material};
        ProceduralMaterial::PackSubstances(batch);
    }
}

TEST_F(SubstanceTest, MaterialsOfTwoPrototypesOfOnePackageShareOneHandleWithoutRenames)
{
    ProceduralAssets first = Make(GraphMaterial("First", 0, 100));
    ProceduralAssets second = Make(GraphMaterial("Second", 10, 200));
    LinkOnOnePackage(first, second);
    // These checks are fatal because the lines below read through the linked data, which a broken
    // material cannot be relied on to have.
    ASSERT_FALSE(first.material->IsFlagSet(kProceduralFlagBroken));
    ASSERT_FALSE(second.material->IsFlagSet(kProceduralFlagBroken));
    EXPECT_EQ(first.material->GetSubstanceHandle(), second.material->GetSubstanceHandle());
    // One count for each material that uses the linked data. The count has to reach 2, or the
    // first material to go would take the data from the other.
    EXPECT_EQ(first.material->GetLinkedData()->referenceCount, 2);
    // The package was pushed once: no output was renamed.
    EXPECT_EQ(first.textures[0]->GetPreviousUID(), 100u);
    // The two graphs have different output UIDs, 100 and 200, so one push of the package holds
    // both with no collision. Compare the clone test below, where UID 100 is wanted twice.
    EXPECT_EQ(second.textures[0]->GetPreviousUID(), 200u);
    EXPECT_FALSE(first.package->m_IsPushed) << "the pass's bookkeeping is cleared";
}

TEST_F(SubstanceTest, AMaterialAndItsCloneInOneBatchPushTwiceAndTheCloneIsRenamed)
{
    ProceduralAssets source = MakeFill("Source");
    source.material->AwakeDependencies();
    ProceduralMaterial* clone = source.material->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsFlagSet(kProceduralFlagClone));
    // Gives the clone a texture of its own before the link. The later checks compare the UIDs of
    // two distinct texture objects, so this has to come before PackSubstances.
    clone->RebuildClone();
    ASSERT_EQ(clone->GetPingedTextures().size(), 1u);
    ProceduralTexture* cloneTexture = clone->GetPingedTextures()[0];
    ASSERT_NE(cloneTexture, source.textures[0]);
    // Order matters: the source comes first and keeps UID 100, while the clone's push of the same
    // package meets that UID already taken and gets another.
    std::vector<ProceduralMaterial*> batch = {source.material, clone};
    ProceduralMaterial::PackSubstances(batch);
    EXPECT_FALSE(clone->IsFlagSet(kProceduralFlagBroken));
    EXPECT_EQ(source.textures[0]->GetPreviousUID(), 100u);
    EXPECT_NE(cloneTexture->GetPreviousUID(), 100u) << "renamed through the collision callback";
    // Two UIDs are kept apart here: the one the link handed out, which may change with each batch,
    // and the base UID from the package, which stays 100 for source and clone alike.
    EXPECT_EQ(cloneTexture->GetSubstanceBaseTextureUID(), 100u) << "its cache file keeps the package UID";
    // The clone and its texture were made by the test rather than by MakeFill, so the test
    // destroys them itself.
    DestroySingleObject(clone);
    DestroySingleObject(cloneTexture);
}

TEST_F(SubstanceTest, LinkingBreaksOnlyWhatItCannotLink)
{
    // A missingUID of 0 means that no input is lost. The fields broken and linked are separate
    // because a material can be unlinked without being broken, as the baked row shows.
    struct Case { const char* name; int behavior; unsigned flags; unsigned missingUID; bool broken; bool linked; };
    // Rows three to five turn on which input is lost. Losing the colour, UID 3, breaks the
    // material. Losing the seed, UID 2, breaks it too, unless kProceduralFlagConstSizeAndSeed
    // makes the seed a constant of the link, which then needs no matching input.
    const Case kCases[] = {
        {"plain", 1, 0, 0, false, true},
        {"baked", kProceduralLoadingBakeAndDiscard, 0, 0, false, false},
        {"missing input", 1, 0, 3, true, false},
        {"constant seed", 1, kProceduralFlagConstSizeAndSeed, 2, false, true},
        {"missing seed", 1, 0, 2, true, false},
    };
    for (const Case& c : kCases)
    {
        ProceduralMaterialDescription description = MakeColourFillMaterial(c.name, 2, 1);
        description.loadingBehavior = c.behavior;
        description.flags = c.flags;
        // A UID the package does not have stands for an input the link lost.
        for (SubstanceInput& input : description.inputs)
            if (c.missingUID != 0 && input.internalIdentifier == c.missingUID)
                input.internalIdentifier = 999;
        ProceduralAssets assets = Make(description);
        assets.material->AwakeDependencies();
        std::vector<ProceduralMaterial*> batch = {assets.material};
        // Left empty for rows that should link, so that the error is expected just where broken is
        // set. It is declared outside the if so that it is still alive while PackSubstances runs
        // and logs.
        std::optional<ExpectLogged> unlinked;
        if (c.broken)
            unlinked.emplace(LogType_Error, "Failed to pack substances (SubstanceInputDesc)");
        ProceduralMaterial::PackSubstances(batch);
        EXPECT_EQ(assets.material->IsFlagSet(kProceduralFlagBroken), c.broken) << c.name;
        // Checked apart from the broken flag: the baked row expects no handle and no broken flag,
        // so either check alone would miss a mix-up of the two states.
        EXPECT_EQ(assets.material->GetSubstanceHandle() != nullptr, c.linked) << c.name;
    }
}

TEST_F(SubstanceTest, ChangingTheConstantSeedRelinksTheMaterialAlone)
{
    ProceduralMaterialDescription description = MakeColourFillMaterial("Seeded", 2, 1);
    description.flags = kProceduralFlagConstSizeAndSeed;
    ProceduralAssets assets = Make(description);
    ProceduralMaterial& material = *assets.material;
    // A full load and Finish bring the material to a linked state first. Without that, the later
    // rebuild would be a first link and not a relink.
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(material);
    ASSERT_NE(material.GetSubstanceHandle(), nullptr);
    // The index unsigned(-1) marks an input that the linked data does not expose. With the
    // constant flag set, the seed was built into the link and has no index to receive values.
    EXPECT_EQ(material.FindSubstanceInput("$randomseed")->internalIndex, unsigned(-1)) << "a constant of the link";
    // A constant cannot take a new value in place, so this change has to lead to another link. The
    // rebuild below clears the flag and gives the seed a real index, and the value 4 must survive
    // that step.
    material.SetSubstanceFloat("$randomseed", 4.0f);
    material.RebuildTexturesImmediately();
    EXPECT_FALSE(material.IsFlagSet(kProceduralFlagConstSizeAndSeed));
    EXPECT_FALSE(material.IsFlagSet(kProceduralFlagBroken));
    // The input is looked up again instead of keeping a pointer from before the rebuild, so the
    // check reads the state after the relink.
    EXPECT_NE(material.FindSubstanceInput("$randomseed")->internalIndex, unsigned(-1)) << "an input again";
    EXPECT_FLOAT_EQ(material.GetSubstanceFloat("$randomseed"), 4.0f);
}

TEST_F(SubstanceTest, AnInstantiatedProceduralMaterialIsAProceduralClone)
{
    ProceduralAssets source = MakeFill("Shared");
    source.material->AwakeDependencies();
    // The package object serves merely as the owner that the instance is made for. The call goes
    // through the base Material class, so this covers the path of code that knows nothing of
    // procedural materials.
    Orlim::Material* instance = Orlim::Material::GetInstantiatedMaterial(source.material, *source.package, true);
    ASSERT_NE(instance, nullptr);
    // Fatal, because the static_cast below is valid only if the instance really has the derived
    // type.
    ASSERT_TRUE(instance->Is<ProceduralMaterial>());
    ProceduralMaterial& clone = static_cast<ProceduralMaterial&>(*instance);
    // The mask leaves other flags out of the comparison. Both clone bits are set at this point
    // because RebuildClone has not run and the instance has no textures of its own yet.
    EXPECT_EQ(clone.GetFlags() & (kProceduralFlagClone | kProceduralFlagCloneNeedsTextures), unsigned(kProceduralFlagClone | kProceduralFlagCloneNeedsTextures));
    EXPECT_EQ(clone.GetSubstancePackage(), source.package);
    EXPECT_EQ(clone.GetPrototypeName(), "Shared");
    EXPECT_EQ(clone.GetSubstanceInputs().size(), source.material->GetSubstanceInputs().size());
    // Handing the instance back with the same owner returns the instance itself. A second copy
    // here would mean a new material on every access.
    EXPECT_EQ(Orlim::Material::GetInstantiatedMaterial(instance, *source.package, true), instance) << "made once per owner";
    DestroySingleObject(instance);
}

TEST_F(SubstanceTest, ReloadingAllTexturesRegeneratesProceduralOutputs)
{
    ProceduralAssets assets = MakeFill("Reloaded");
    // Green is chosen before the first generation so that the pixels uploaded after the reload can
    // be told from the helper's white fill.
    assets.material->SetSubstanceColor("colour", ColorRGBAf(0, 1, 0, 1));
    assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*assets.material);
    ASSERT_TRUE(assets.textures[0]->HasBeenGenerated());
    const size_t uploads = m_Device->uploads.size();
    // No Finish follows, so the new pixels must have been uploaded by the time ReloadAll returns.
    Texture::ReloadAll();
    EXPECT_TRUE(assets.textures[0]->HasBeenGenerated());
    // The count has to grow, since HasBeenGenerated was already true before the reload and proves
    // nothing alone. Being fatal, it also guards the use of back() below.
    ASSERT_GT(m_Device->uploads.size(), uploads);
    const SubstanceUpload& again = m_Device->uploads.back();
    EXPECT_EQ(again.texture, assets.textures[0]->GetTextureID());
    // The first four bytes are one pixel, compared with the colour set above, which shows that the
    // reload kept the input values.
    EXPECT_EQ(std::vector<uint8_t>(again.pixels.begin(), again.pixels.begin() + 4), ColourBytes(0, 1, 0, 1));
}

TEST_F(SubstanceTest, AGeneratedCloneTextureTakesOverTheSlotsThatShowedItsSource)
{
    ProceduralAssets source = MakeFill("Slotted");
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
    // Two texture slots are needed: one that shows the source's texture and one that never does.
    shader->SetScript(std::string("Shader \"Test/Slots\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _Other (\"Other\", 2D) = \"black\" {} }"
                                  " SubShader { Pass { } } }"));
    source.material->SetShader(shader);
    const Techne::FastPropertyName mainTex("_MainTex"), other("_Other");
    source.material->SetTexture(mainTex, source.textures[0]);
    source.material->AwakeDependencies();
    // A renderer's own copy of the material: its slots still show the source's texture.
    Orlim::Material* instance = Orlim::Material::GetInstantiatedMaterial(source.material, *source.package, true);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->Is<ProceduralMaterial>());
    ProceduralMaterial& clone = static_cast<ProceduralMaterial&>(*instance);
    // This creates the clone's texture but computes no pixels, so the slot check below still finds
    // the source's texture.
    clone.RebuildClone();
    ASSERT_EQ(clone.GetPingedTextures().size(), 1u);
    ProceduralTexture* cloneTexture = clone.GetPingedTextures()[0];
    ASSERT_NE(cloneTexture, source.textures[0]);
    EXPECT_EQ(clone.GetTexture(mainTex), source.textures[0]) << "until the clone has pixels";
    clone.AwakeFromLoad(kDefaultAwakeFromLoad);
    // The slot changes hands once results are integrated. The checks after this line depend on the
    // computation being complete.
    Finish(clone);
    ASSERT_TRUE(cloneTexture->HasBeenGenerated());
    EXPECT_EQ(clone.GetTexture(mainTex), cloneTexture);
    EXPECT_NE(clone.GetTexture(other), cloneTexture) << "a slot that showed another texture keeps it";
    EXPECT_EQ(source.material->GetTexture(mainTex), source.textures[0]) << "the source keeps its own";
    DestroySingleObject(instance);
    DestroySingleObject(cloneTexture);
    DestroySingleObject(shader);
}

// Two materials on one handle: destroying one waits for a computation on the handle but
// leaves the other's queued, integrating and animated work alone.
TEST_F(SubstanceTest, DestroyingAMaterialLeavesTheWorkOfAnotherOnItsHandle)
{
    enum State { kQueued, kIntegrating, kAnimated };
    struct Case { const char* what; State state; };
    const Case kCases[] = {{"queued", kQueued}, {"integrating", kIntegrating}, {"animated", kAnimated}};
    for (const Case& c : kCases)
    {
        ProceduralAssets first = Make(GraphMaterial("First", 0, 100));
        ProceduralAssets second = Make(GraphMaterial("Second", 10, 200));
        LinkOnOnePackage(first, second);
        ASSERT_EQ(first.material->GetLinkedData(), second.material->GetLinkedData()) << c.what;
        switch (c.state)
        {
        case kQueued:
            // Nothing is processed between these calls and the destruction, so both materials are
            // still waiting when the first one goes.
            first.material->RebuildTextures();
            second.material->RebuildTextures();
            break;
        case kIntegrating:
            // The second is queued ahead of the first, so the worker's step takes up the second
            // while the first stays behind.
            second.material->RebuildTextures();
            first.material->RebuildTextures();
            System().UpdateThreaded();   // the worker's step: the second's results wait for the main thread
            ASSERT_NE(second.material->GetLinkedData(), nullptr);
            break;
        case kAnimated:
            // The other flags are read and kept, since SetFlags replaces the whole value.
            second.material->SetFlags(second.material->GetFlags() | kProceduralFlagAnimated);
            second.material->SetAnimationUpdateRate(1);
            System().NotifySubstanceCreation(second.material);
            // Seen last at a later time: the next frame's earlier time rebuilds it.
            second.material->UpdateAnimation(100.0f);
            // Drains the work that UpdateAnimation queued. The material is then idle but still
            // registered as animated, which is the state this case is about.
            Finish(*second.material);
            break;
        }
        // Confirms the starting state: queued and integrating work counts as processing, an idle
        // animated material does not.
        ASSERT_EQ(c.state != kAnimated, System().IsSubstanceProcessing(second.material)) << c.what;

        // The system is notified directly and the material object stays alive, so its state and
        // its texture can still be examined below.
        System().NotifySubstanceDestruction(first.material);
        EXPECT_FALSE(System().IsSubstanceProcessing(first.material)) << c.what;
        // An animated material has no work pending, so one frame must run first. That it queues a
        // rebuild shows that its registration outlived the first material.
        if (c.state == kAnimated)
            System().Update(false);
        EXPECT_TRUE(System().IsSubstanceProcessing(second.material)) << c.what << ": the other material's work stays";
        Finish(*second.material);
        EXPECT_TRUE(second.textures[0]->HasBeenGenerated()) << c.what;
        // The first material's request was dropped at the notification, so finishing the second
        // must not fill the first's texture.
        EXPECT_FALSE(first.textures[0]->HasBeenGenerated()) << c.what;
    }
}

// A clone linked beside its source has a private copy of the linked data, not the package's:
// whichever of the two goes last frees it (the address checker's leak report shows it).
TEST_F(SubstanceTest, AClonesPrivateLinkedDataGoesWithTheLastOfItsMaterials)
{
    // Both orders are run, since the data must be freed by whichever material lets go last, source
    // or clone.
    for (bool cloneLast : {true, false})
    {
        ProceduralAssets source = MakeFill(cloneLast ? "SourceFirst" : "CloneFirst");
        source.material->AwakeDependencies();
        ProceduralMaterial* clone = source.material->Clone();
        ASSERT_NE(clone, nullptr);
        std::vector<ProceduralMaterial*> batch = {source.material, clone};
        ProceduralMaterial::PackSubstances(batch);
        // Both must point at the same data for the count below to mean anything: it starts with
        // two users and drops to 1 when one lets go.
        ASSERT_EQ(clone->GetLinkedData(), source.material->GetLinkedData());
        EXPECT_TRUE(clone->GetLinkedData()->ownsData) << "a copy of the batch's own";
        EXPECT_FALSE(source.package->IsCloneDataAvailable(source.material->GetPrototypeName())) << "nothing stored in the package";
        if (cloneLast)
        {
            // Clean releases the source's share while the object itself lives on. The clone is
            // then the last user, and destroying it has to free the data. In the other pass the
            // clone goes first and the source is left as the last user.
            source.material->Clean();
            EXPECT_EQ(clone->GetLinkedData()->referenceCount, 1);
        }
        DestroySingleObject(clone);
    }
}
