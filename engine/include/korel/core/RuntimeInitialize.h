#pragma once
// Static operations registered to run once when the app starts, by stage, and the keep-from-stripping mark.

namespace korel {

// In the order they run. Every stage up to BeforeSceneLoad runs at the start of the first frame, before the
// first scene loads; AfterSceneLoad runs at the end of the first frame.
enum class RuntimeInitializeLoadType {
    SubsystemRegistration = 0,  // the earliest
    AfterAssembliesLoaded = 1,
    BeforeSplashScreen = 2,
    BeforeSceneLoad = 3,
    AfterSceneLoad = 4,
};

class RuntimeInitialize {
public:
    static void Register(RuntimeInitializeLoadType stage, void (*operation)());
    static int registeredCount(RuntimeInitializeLoadType stage);
    static bool IsRegistered(RuntimeInitializeLoadType stage, void (*operation)());
};

struct RuntimeInitializeRegistrar {
    RuntimeInitializeRegistrar(RuntimeInitializeLoadType stage, void (*operation)())
    {
        RuntimeInitialize::Register(stage, operation);
    }
};

}  // namespace korel

// Keeps a function or variable in the build even when nothing refers to it.
#define KOREL_PRESERVE __attribute__((used))
