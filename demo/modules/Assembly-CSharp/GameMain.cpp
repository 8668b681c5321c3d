// The demo's logic module. Its component GameMain sits in "MainScene"; the scene can only load once the launcher
// has loaded this module, since the module registers the component type when it loads.
#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/runtime/Module.h>
#include <korel/scene/ComponentRegistry.h>

#include <string>

class GameMain : public korel::Component {
public:
    std::string TypeName() const override { return "GameMain"; }
    void Start() override
    {
        ++s_started;
        korel::Log::Info("[GameMain] " + (greeting.empty() ? std::string("game started") : greeting));
    }

    static int StartedCount() { return s_started; }

    std::string greeting;

private:
    static int s_started;
};

int GameMain::s_started = 0;

KOREL_REGISTER_COMPONENT(GameMain, "GameMain", [](auto& f) { f.Field("greeting", &GameMain::greeting); });

KOREL_MODULE("Assembly-CSharp");

KOREL_MODULE_TYPE(GameMain, "GameMain", [](auto& t) { t.StaticProperty("StartedCount", &GameMain::StartedCount); });
