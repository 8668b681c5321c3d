// The self-update's retry loop: a failed download shows the retry dialog, and each confirmation starts a new
// attempt, without limit.
#include "Launch/LaunchHealthNoticeView.h"
#include "Launch/LoadDll.h"

#include <korel/log/Log.h>
#include <korel/platform/Application.h>

korel::Routine LoadDll::CheckAndUpdateAotUpdaterThenRestart(std::function<void(bool)> onFinished)
{
    if (onFinished) onFinished(false);
    if (korel::Application::isEditor()) co_return;
    // Nothing can be installed into a folder that cannot be written: one error says so, and no attempt or retry
    // dialog follows.
    if (!CanWriteAotUpdateRoot(true)) co_return;
    korel::Routine sweep = SweepStaleTemporaryFiles();
    co_await sweep;
    for (;;) {
        korel::RoutineResult<bool> restarted(false);
        korel::RoutineResult<bool> downloadFailed(false);
        co_await StartRoutine(TryCheckAndUpdateAotUpdaterOnce(restarted.Callback(), downloadFailed.Callback()));
        if (*restarted) {
            if (onFinished) onFinished(true);
            co_return;
        }
        if (!*downloadFailed) co_return;
        korel::Log::Warning(std::string(LogTag) + " launchaotupdate self update failed, show retry dialog.");
        korel::Routine dialog = LaunchHealthNoticeView::ShowAlterAndWaitForRetry();  // the default texts
        co_await dialog;
        if (LaunchHealthNoticeView::ConsumeAlterRetryConfirmed()) continue;
        korel::Log::Warning(std::string(LogTag) +
                            " user did not confirm launchaotupdate retry, continue with local/builtin assets.");
        co_return;
    }
}
