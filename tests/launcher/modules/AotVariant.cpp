// Launcher-update modules for the start-up update tests, one per variant (AOT_VARIANT_<name>, built as Aot<name>).
// Each attempt follows one line of "<persistent>/aot_plan.txt" (the last line repeats): any of the words "download"
// (report a download), "fail" (stand failed: the property and the flag file), "flagonly" (leave a flag file, the
// property false) and "install" (copy what "<persistent>/staged" holds into the patch root).
#include <korel/platform/Application.h>
#include <korel/runtime/Module.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
fs::path Persistent() { return fs::path(korel::Application::persistentDataPath()); }
fs::path Flag() { return Persistent() / "AotUpdate" / "startup_update_failed.flag"; }

std::string PlanLine(int attempt)
{
    std::ifstream in(Persistent() / "aot_plan.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.empty()) return "";
    return lines[std::min<size_t>(size_t(attempt), lines.size() - 1)];
}
}  // namespace

struct AotUpdateBootstrap {
    static int s_attempts, s_instances;
    static bool s_failed, s_downloaded;

    AotUpdateBootstrap() { ++s_instances; }

    korel::Routine Run()
    {
        std::string plan = PlanLine(s_attempts++);
        co_await korel::NextFrame();
        s_downloaded = plan.find("download") != std::string::npos;
        s_failed = plan.find("fail") != std::string::npos;
        std::error_code ec;
        if (plan.find("install") != std::string::npos)
            fs::copy(Persistent() / "staged", Persistent() / "AotUpdate",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (s_failed || plan.find("flagonly") != std::string::npos) {
            fs::create_directories(Flag().parent_path(), ec);
            std::ofstream(Flag()) << "x";
        }
    }
    korel::Value RunGivingNone() { return korel::Value(); }
    int RunGivingNumber() { return 1; }

    static bool DidDownloadStartupUpdate() { return s_downloaded; }
    static int DidDownloadAsNumber() { return s_downloaded ? 1 : 0; }
    static bool HasStartupUpdateFailed() { return s_failed; }
    static int HasStartupUpdateFailedAsNumber() { return s_failed ? 0 : 1; }  // inverted: a number is no answer
    static void ResetStartupUpdateFailure()
    {
        s_failed = false;
#ifndef AOT_VARIANT_ResetKeepsFlag
        std::error_code ec;
        fs::remove(Flag(), ec);
#endif
    }
    static int Attempts() { return s_attempts; }
    static int Instances() { return s_instances; }
};
int AotUpdateBootstrap::s_attempts = 0;
int AotUpdateBootstrap::s_instances = 0;
bool AotUpdateBootstrap::s_failed = false;
bool AotUpdateBootstrap::s_downloaded = false;

KOREL_MODULE("AotUpdate");

#if defined(AOT_VARIANT_NoType)
#define AOT_TYPE_NAME "AotUpdateBootstrapper"
#elif defined(AOT_VARIANT_Namespaced)
#define AOT_TYPE_NAME "Aot.AotUpdateBootstrap"
#else
#define AOT_TYPE_NAME "AotUpdateBootstrap"
#endif

KOREL_MODULE_TYPE(AotUpdateBootstrap, AOT_TYPE_NAME, [](auto& t) {
    t.Constructor();
#if defined(AOT_VARIANT_RunNull)
    t.Method("Run", &AotUpdateBootstrap::RunGivingNone);
#elif defined(AOT_VARIANT_RunNumber)
    t.Method("Run", &AotUpdateBootstrap::RunGivingNumber);
#elif defined(AOT_VARIANT_NoRun)
    t.StaticMethod("Run", &AotUpdateBootstrap::DidDownloadStartupUpdate);  // static: no public instance Run
#else
    t.Method("Run", &AotUpdateBootstrap::Run);
#endif
#if defined(AOT_VARIANT_DidNumber)
    t.StaticMethod("DidDownloadStartupUpdate", &AotUpdateBootstrap::DidDownloadAsNumber);
#else
    t.StaticMethod("DidDownloadStartupUpdate", &AotUpdateBootstrap::DidDownloadStartupUpdate);
#endif
#if defined(AOT_VARIANT_FailedNumber)
    t.StaticProperty("HasStartupUpdateFailed", &AotUpdateBootstrap::HasStartupUpdateFailedAsNumber);
#else
    t.StaticProperty("HasStartupUpdateFailed", &AotUpdateBootstrap::HasStartupUpdateFailed);
#endif
    t.StaticMethod("ResetStartupUpdateFailure", &AotUpdateBootstrap::ResetStartupUpdateFailure)
        .StaticProperty("Attempts", &AotUpdateBootstrap::Attempts)
        .StaticProperty("Instances", &AotUpdateBootstrap::Instances);
});
