// Temporary stand-ins for launcher steps that are not built yet. Each reports what its step reports when there
// is nothing to do; delete a stand-in here when its real definition lands.
#include "Launch/LoadDll.h"

#include <korel/scene/Scene.h>

// Start-up update: nothing downloaded.
korel::Routine LoadDll::RunAotStartupUpdateWithRetry(std::function<void(bool)> onAnyDownloaded)
{
    if (onAnyDownloaded) onAnyDownloaded(false);
    co_return;
}

// Game start: none.
korel::Routine LoadDll::StartGameCoroutine() { co_return; }

void LoadDll::OnDestroy() { korel::SceneManager::RemoveSceneLoaded(this); }
