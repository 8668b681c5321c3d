// Start-up update: runs the launcher-update assembly's bootstrap, retrying with the player's confirmation.
#include "Launch/LaunchHealthNoticeView.h"
#include "Launch/LoadDll.h"

#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/runtime/Reflection.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {
constexpr const char* kStartupUpdateFailedFlag = "startup_update_failed.flag";
constexpr korel::BindingFlags kPublicStatic = korel::BindingFlags::Public | korel::BindingFlags::Static;
constexpr korel::BindingFlags kPublicInstance = korel::BindingFlags::Public | korel::BindingFlags::Instance;

fs::path FlagFilePath(const std::string& root) { return fs::path(root) / kStartupUpdateFailedFlag; }
}  // namespace

korel::Routine LoadDll::RunAotStartupUpdateWithRetry(std::function<void(bool)> onAnyDownloaded)
{
    bool anyDownloaded = false;
    for (;;) {
        korel::RoutineResult<bool> downloadedThisRound(false);
        co_await StartRoutine(LoadAotUpdateAssemblyAndRun(downloadedThisRound.Callback()));
        if (*downloadedThisRound) anyDownloaded = true;

        if (!InvokeAotHasStartupUpdateFailed()) {
            if (onAnyDownloaded) onAnyDownloaded(anyDownloaded);
            co_return;
        }

        // Every attempt fails while the persistent folder cannot be written: no retry dialog that cannot help. (The
        // self-update, skipped inside the editor, has said why already.)
        if (!CanWriteAotUpdateRoot(korel::Application::isEditor())) {
            if (onAnyDownloaded) onAnyDownloaded(anyDownloaded);
            co_return;
        }
        korel::Log::Warning(std::string(LogTag) + " AOT startup update failed, show MW_Alter retry dialog.");
        co_await LaunchHealthNoticeView::ShowAlterAndWaitForRetry();  // the default texts
        if (!LaunchHealthNoticeView::ConsumeAlterRetryConfirmed()) {
            korel::Log::Warning(std::string(LogTag) +
                                " user did not confirm AOT retry, continue with local/builtin assets.");
            if (onAnyDownloaded) onAnyDownloaded(anyDownloaded);
            co_return;
        }
        InvokeAotResetStartupUpdateFailure();
    }
}

korel::Routine LoadDll::LoadAotUpdateAssemblyAndRun(std::function<void(bool)> onComplete)
{
    if (s_aotBootstrapType) {
        co_await RunAotBootstrap(onComplete);
        co_return;
    }

    const std::string path = GetWebRequestPath(std::string("Launch/") + AotUpdateAssetKey + ".korel3d");
    korel::Log::Info("ab load path " + path);

    korel::RoutineResult<LaunchAssetBundle> updateAb;
    co_await StartRoutine(LoadLaunchAssetBundle(path, updateAb.Callback()));
    if (updateAb->alive()) assetDatas[AotUpdateAssetKey] = *updateAb;
    if (!updateAb->alive()) {
        korel::Log::Warning(std::string(LogTag) + " launchaotupdate not found, skip startup update.");
        if (onComplete) onComplete(false);
        co_return;
    }

    korel::Ref<korel::TextAsset> asset = (*updateAb)->LoadAsset<korel::TextAsset>(AotUpdateAssemblyAsset);
    if (!asset.alive() || asset->bytes().empty()) {
        korel::Log::Warning(std::string(LogTag) + " AotUpdate.dll.bytes not found in launchaotupdate.");
        if (onComplete) onComplete(false);
        co_return;
    }

    korel::Assembly* assembly = korel::Assembly::Load(asset->bytes());
    const korel::Type* type = assembly ? assembly->GetType(AotUpdateBootstrapType) : nullptr;
    if (!type) {
        korel::Log::Warning(std::string(LogTag) + " AotUpdateBootstrap not found.");
        if (onComplete) onComplete(false);
        co_return;
    }
    s_aotBootstrapType = type;
    co_await RunAotBootstrap(onComplete);
}

korel::Routine LoadDll::RunAotBootstrap(std::function<void(bool)> onComplete)
{
    CacheAotUpdateMethods(s_aotBootstrapType);
    const korel::MethodInfo* run = s_aotBootstrapType ? s_aotBootstrapType->GetMethod("Run", kPublicInstance) : nullptr;
    if (!run) {
        korel::Log::Warning(std::string(LogTag) + " AotUpdateBootstrap.Run not found.");
        if (onComplete) onComplete(false);
        co_return;
    }

    std::shared_ptr<korel::Instance> bootstrap = s_aotBootstrapType->CreateInstance();
    korel::Value result = run->Invoke(bootstrap);
    korel::Routine routine = result.TakeRoutine();
    if (!routine.valid()) {
        korel::Log::Warning(std::string(LogTag) + " AotUpdateBootstrap.Run returned null.");
        if (onComplete) onComplete(false);
        co_return;
    }

    korel::Log::Info(std::string(LogTag) + " run startup AOT update.");
    co_await StartRoutine(std::move(routine));
    if (onComplete) onComplete(InvokeAotDidDownloadStartupUpdate());
}

void LoadDll::CacheAotUpdateMethods(const korel::Type* bootstrapType)
{
    s_aotDidDownloadStartupUpdateMethod = nullptr;
    s_aotHasStartupUpdateFailedProperty = nullptr;
    s_aotResetStartupUpdateFailureMethod = nullptr;
    if (!bootstrapType) return;
    s_aotDidDownloadStartupUpdateMethod = bootstrapType->GetMethod("DidDownloadStartupUpdate", kPublicStatic);
    s_aotHasStartupUpdateFailedProperty = bootstrapType->GetProperty("HasStartupUpdateFailed", kPublicStatic);
    s_aotResetStartupUpdateFailureMethod = bootstrapType->GetMethod("ResetStartupUpdateFailure", kPublicStatic);
}

bool LoadDll::InvokeAotHasStartupUpdateFailed()
{
    if (s_aotHasStartupUpdateFailedProperty && s_aotHasStartupUpdateFailedProperty->GetValue().IsTrue()) return true;
    std::error_code ec;
    return fs::exists(FlagFilePath(GetAotUpdateRootPath()), ec);
}

void LoadDll::InvokeAotResetStartupUpdateFailure()
{
    if (s_aotResetStartupUpdateFailureMethod) {
        (void)s_aotResetStartupUpdateFailureMethod->Invoke(nullptr);
        return;
    }
    std::error_code ec;
    const fs::path flag = FlagFilePath(GetAotUpdateRootPath());
    if (!fs::exists(flag, ec)) return;
    // A flag that stays (a folder of that name, no permission) fails every later attempt: say why.
    if (!fs::remove(flag, ec) || ec)
        korel::Log::Warning(std::string(LogTag) + " cannot delete " + flag.string() + " error:" +
                            (ec ? ec.message() : std::string("it is still there")));
}

bool LoadDll::InvokeAotDidDownloadStartupUpdate()
{
    if (!s_aotDidDownloadStartupUpdateMethod) return false;
    return s_aotDidDownloadStartupUpdateMethod->Invoke(nullptr).IsTrue();
}
