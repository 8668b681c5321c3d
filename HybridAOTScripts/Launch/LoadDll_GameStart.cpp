// Game start: supplementary metadata, the logic assembly, the main scene and the deferred unload.
#include "Launch/LaunchHealthNoticeView.h"
#include "Launch/LoadDll.h"

#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/runtime/Metadata.h>
#include <korel/runtime/Reflection.h>
#include <korel/scene/Scene.h>
#include <korel/time/Time.h>

#include <fmt/format.h>

namespace {
constexpr const char* kLogicAssembly = "Assembly-CSharp";
constexpr const char* kMainScene = "MainScene";
}  // namespace

korel::Routine LoadDll::StartGameCoroutine()
{
    AssemblyAssetBundle = GetAssetBundle("launchassemble");
    korel::Log::Info(fmt::format("[qorv] LoadDLL#AssemblyAssetBundle:{0}", korel::ToString(AssemblyAssetBundle)));
    LaunchAssetBundle updateBundle = GetAssetBundle("launchupdate");
    if (!AssemblyAssetBundle.alive() || !updateBundle.alive())
        korel::Log::Error(fmt::format("程序集缺失: AssemblyAssetBundle:{0} updateBundle:{1}",
                                      korel::ToString(AssemblyAssetBundle), korel::ToString(updateBundle)));

    if (AssemblyAssetBundle.alive()) co_await StartRoutine(TryLoadSupplementaryMetadataCoroutine(AssemblyAssetBundle));

    if (updateBundle.alive()) {
        for (size_t i = 0; i < updateAssemblies.size(); ++i) {
            const std::string entry = updateAssemblies[i];
            korel::Ref<korel::TextAsset> asset = updateBundle->LoadAsset<korel::TextAsset>(entry + ".dll.bytes");
            if (!asset.alive()) continue;
            korel::Assembly* assembly = korel::Assembly::Load(asset->bytes());
            if (entry == kLogicAssembly) {
                if (assembly) {
                    CSharpAssembly = assembly;
                } else {
                    for (korel::Assembly* loaded : korel::Assembly::GetLoaded()) {
                        if (loaded && loaded->GetName() == kLogicAssembly) {
                            CSharpAssembly = loaded;
                            break;
                        }
                    }
                }
            }
            if (!assembly) korel::Log::Info("程序集加载失败---------" + entry);
            else korel::Log::Info("Load Assembly-----" + assembly->GetName());
        }
    }

    LaunchAssetBundle sceneBundle = GetAssetBundle("launchmainscene");
    if (!sceneBundle.alive()) {
        korel::Log::Info("场景资源加载失败");
        korel::Log::Warning(std::string(LogTag) + " prefabAb is null; skip deferred unload.");
        co_return;
    }
    korel::Log::Info("load ab asset:launchmainscene ----" + sceneBundle->name());

    korel::SceneManager::DontDestroyOnLoad(gameObject());

    _pendingDeferredUnload = true;
    korel::SceneManager::RemoveSceneLoaded(this);
    korel::SceneManager::AddSceneLoaded(this, [this](korel::Scene& scene, korel::LoadSceneMode mode) {
        OnSceneLoadedForDeferredUnload(scene, mode);
    });

    co_await LaunchHealthNoticeView::FadeOutBeforeMainScene();

    korel::SceneManager::LoadScene(kMainScene, korel::LoadSceneMode::Single);
}

korel::Routine LoadDll::TryLoadSupplementaryMetadataCoroutine(LaunchAssetBundle dllAB)
{
    if (s_aotMetadataLoaded) co_return;
    if (!dllAB.alive()) {
        korel::Log::Error(std::string(LogTag) + " Supplementary metadata load failed: AssemblyAssetBundle is null");
        co_return;
    }
    const float startTime = korel::Time::realtimeSinceStartup();
    korel::Log::Info(std::string(LogTag) + " Start loading supplementary metadata (Two-Stage)...");

    for (const std::string& name : s_essentialAotDlls) LoadSingleMetadata(dllAB, name);
    korel::Log::Info(fmt::format("{0} Stage 1 (Essential) finished. Elapsed: {1:.2f}ms", LogTag,
                                 (korel::Time::realtimeSinceStartup() - startTime) * 1000.0f));
    co_await korel::NextFrame();

    for (int32_t i = 0; i < int32_t(s_otherAotDlls.size()); ++i) {
        LoadSingleMetadata(dllAB, s_otherAotDlls[size_t(i)]);
        if (i % 2 == 1) co_await korel::NextFrame();
    }

    korel::Log::Info(fmt::format("{0} All supplementary metadata loaded. Total Time: {1:.2f}ms", LogTag,
                                 (korel::Time::realtimeSinceStartup() - startTime) * 1000.0f));
    s_aotMetadataLoaded = true;
}

void LoadDll::LoadSingleMetadata(const LaunchAssetBundle& ab, const std::string& dllName)
{
    const float start = korel::Time::realtimeSinceStartup();
    // An archive unloaded between two frames of the registration holds nothing any more.
    if (!ab.alive()) return;
    korel::Ref<korel::TextAsset> asset = ab->LoadAsset<korel::TextAsset>(dllName + ".bytes");
    if (!asset.alive() || asset->bytes().empty()) return;
    korel::MetadataResult result =
        korel::SupplementaryMetadata::Register(asset->bytes(), korel::MetadataMode::SuperSet);
    korel::Log::Info(fmt::format("{0} LoadMetadata:{1} ret:{2} cost:{3:.2f}ms", LogTag, dllName,
                                 korel::MetadataResultName(result),
                                 (korel::Time::realtimeSinceStartup() - start) * 1000.0f));
}

void LoadDll::OnSceneLoadedForDeferredUnload(korel::Scene& scene, korel::LoadSceneMode mode)
{
    (void)mode;
    if (!_pendingDeferredUnload || scene.name() != kMainScene) return;
    _pendingDeferredUnload = false;
    korel::SceneManager::RemoveSceneLoaded(this);
    if (!IsDestroyed()) StartRoutine(DeferredUnloadAfterMainSceneLoaded());
}

korel::Routine LoadDll::DeferredUnloadAfterMainSceneLoaded()
{
    co_await korel::NextFrame();
    co_await korel::NextFrame();
    korel::Log::Info(std::string(LogTag) + " DeferredUnload stage1 (keep launchmainscene).");
    const std::set<std::string> keep = {"launchmainscene"};
    UnloadLaunchAssetBundles(&keep);

    co_await korel::NextFrame();
    co_await korel::NextFrame();
    co_await korel::WaitRealtime(0.5f);
    korel::Log::Info(std::string(LogTag) + " DeferredUnload stage2 (unload remaining).");
    UnloadLaunchAssetBundles(nullptr);

    korel::Destroy(static_cast<korel::Object*>(gameObject()));
}

void LoadDll::OnDestroy() { korel::SceneManager::RemoveSceneLoaded(this); }
