// The launcher component: its state, its start and the boot sequence.
#include "Launch/LoadDll.h"

#include <korel/Engine.h>
#include <korel/scene/ComponentRegistry.h>

std::map<std::string, LoadDll::LaunchAssetBundle> LoadDll::assetDatas;
std::shared_ptr<LoadDll::Md5Map> LoadDll::_localMd5Map;
std::shared_ptr<LoadDll::Md5Map> LoadDll::_builtinMd5Map;
bool LoadDll::_localMd5MapFromBuiltinFullMap = false;
LoadDll::LaunchAssetBundle LoadDll::AssemblyAssetBundle;
korel::Assembly* LoadDll::CSharpAssembly = nullptr;
bool LoadDll::s_aotMetadataLoaded = false;
const korel::MethodInfo* LoadDll::s_aotDidDownloadStartupUpdateMethod = nullptr;
const korel::PropertyInfo* LoadDll::s_aotHasStartupUpdateFailedProperty = nullptr;
const korel::MethodInfo* LoadDll::s_aotResetStartupUpdateFailureMethod = nullptr;
const korel::Type* LoadDll::s_aotBootstrapType = nullptr;
bool LoadDll::s_launchHealthNoticeShown = false;

// The launcher's statics live for the process; an engine reset returns them to a fresh start's.
const korel::EngineReset LoadDll::s_reset([] {
    LoadDll::assetDatas.clear();
    LoadDll::_localMd5Map.reset();
    LoadDll::_builtinMd5Map.reset();
    LoadDll::_localMd5MapFromBuiltinFullMap = false;
    LoadDll::AssemblyAssetBundle = {};
    LoadDll::CSharpAssembly = nullptr;
    LoadDll::s_aotMetadataLoaded = false;
    LoadDll::s_aotDidDownloadStartupUpdateMethod = nullptr;
    LoadDll::s_aotHasStartupUpdateFailedProperty = nullptr;
    LoadDll::s_aotResetStartupUpdateFailureMethod = nullptr;
    LoadDll::s_aotBootstrapType = nullptr;
    LoadDll::s_launchHealthNoticeShown = false;
});
// The host's modules whose metadata the interpreter needs, essential ones first.
const std::array<std::string, 4> LoadDll::s_essentialAotDlls = {
    "mscorlib.dll",
    "System.dll",
    "System.Core.dll",
    "KorelEngine.CoreModule.dll",
};
const std::array<std::string, 8> LoadDll::s_otherAotDlls = {
    "Korel.BehaviourTree.Runtime.dll",
    "Korel.Tween.dll",
    "Korel.Json.dll",
    "Korel.InspectorAttributes.dll",
    "Korel.PostProcessing.Runtime.dll",
    "KorelEngine.AndroidJNIModule.dll",
    "KorelEngine.AssetBundleModule.dll",
    "wx-runtime.dll",
};

KOREL_REGISTER_COMPONENT(LoadDll, "LoadDll", nullptr);

LoadDll::LoadDll() : updateAssemblies{"Assembly-CSharp"} {}

LoadDll::~LoadDll() = default;

void LoadDll::Start() { StartRoutine(BootAndStartGame()); }

void LoadDll::MarkLaunchHealthNoticeShown() { s_launchHealthNoticeShown = true; }

korel::Routine LoadDll::BootAndStartGame()
{
    korel::RoutineResult<bool> restartedForAotUpdate(false);
    korel::RoutineResult<bool> aotDownloadedStartupUpdate(false);

    co_await StartRoutine(InvokeMd5MapManagerLoad());

    co_await StartRoutine(CheckAndUpdateAotUpdaterThenRestart(restartedForAotUpdate.Callback()));
    if (*restartedForAotUpdate) co_return;

    co_await StartRoutine(RunAotStartupUpdateWithRetry(aotDownloadedStartupUpdate.Callback()));
    if (*aotDownloadedStartupUpdate) co_await StartRoutine(InvokeMd5MapManagerLoad());

    auto onDownloadComplete = [this] { StartRoutine(StartGameCoroutine()); };
    co_await StartRoutine(DownLoadAB(onDownloadComplete));
}
