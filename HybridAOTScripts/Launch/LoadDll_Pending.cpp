// Temporary stand-ins for launcher steps that are not built yet. Each reports what its step reports when there
// is nothing to do; delete a stand-in here when its real definition lands.
#include "Launch/LoadDll.h"

#include <korel/scene/Scene.h>

