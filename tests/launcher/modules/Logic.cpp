// A logic module for the game start tests.
#include <korel/runtime/Module.h>

struct GameLogic {
    static int Answer() { return 42; }
};

KOREL_MODULE("Assembly-CSharp");
KOREL_MODULE_TYPE(GameLogic, "GameLogic", [](auto& t) { t.StaticMethod("Answer", &GameLogic::Answer); });
