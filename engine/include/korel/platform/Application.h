#pragma once
#include <korel/core/Math.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korel {

enum class RuntimePlatform { Android, IPhonePlayer, WindowsPlayer, WindowsEditor, WebGLPlayer, LinuxPlayer, LinuxEditor, OSXPlayer, OSXEditor };
const char* RuntimePlatformName(RuntimePlatform p);
bool ParseRuntimePlatform(const std::string& name, RuntimePlatform& out);

// Application services, set up by the player from its options and the package's settings.
class Application {
public:
    static const std::string& streamingAssetsPath();
    static const std::string& persistentDataPath();
    static const std::string& identifier();
    static const std::string& productName();
    static bool isEditor();
    static RuntimePlatform platform();
    static bool isDevelopmentBuild();
    // The device's language as a culture name ("zh-CN", "en-US", "tr-TR", ...).
    static const std::string& systemLanguage();
    // Opens a location with the desktop's handler ("xdg-open", started without a shell, the location as its one
    // argument), or hands it to the handler set below (the player's --record-urls, tests).
    static void OpenURL(const std::string& url);
    static void SetOpenUrlHandler(std::function<void(const std::string&)> handler);
    // The package's native plugin folder, where native libraries are looked for first (see NativeLibrary).
    static const std::string& nativePluginsPath();
    static void SetNativePluginsPath(std::string p);
    // Restarts the app: the frame loop stops after this frame and the player starts the app again, in a new
    // process, as Android's own restart does.
    static void Restart();

    static void SetStreamingAssetsPath(std::string p);
    static void SetPersistentDataPath(std::string p);
    static void SetIdentifier(std::string id);
    static void SetProductName(std::string name);
    static void SetEditor(bool editor);
    static void SetPlatform(RuntimePlatform p);
    static void SetDevelopmentBuild(bool dev);
    static void SetSystemLanguage(std::string culture);
    // The package's settings ("Data/settings.json"): app identifier, scene order and the other build settings.
    static const nlohmann::json& settings();
    static void SetSettings(nlohmann::json settings);
    // The program and arguments the process was started with, for a restart.
    static const std::vector<std::string>& commandLine();
    static void SetCommandLine(std::vector<std::string> args);
    static void Reset();
};

// Lower-casing by the device's current language (Application::systemLanguage()), as ToLowerCulture in
// korel/core/TextCase.h does.
std::string ToLowerCurrentCulture(std::string_view text);

class Screen {
public:
    static int width();
    static int height();
    // A resize takes effect at the next frame boundary.
    static void SetResolution(int width, int height);
    static Rect safeArea();
    static void SetSafeArea(Rect r);  // in pixels; default the whole screen
    static void Reset(int width = 2400, int height = 1080);
};

}  // namespace korel
