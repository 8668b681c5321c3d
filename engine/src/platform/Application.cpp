/*
 * Holds the app-wide settings and the screen size behind static accessors, each group in one
 * lazily created state object. Setters overwrite a field at once, except for the resolution, which
 * waits until ApplyPendingResolution takes it over. Opening a URL goes to an installed handler or
 * else to a child process. Both states return to their defaults through the reset registered
 * below.
 */
#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/core/TextCase.h>
#include <korel/platform/Application.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "core/Internal.h"
#include "platform/Internal.h"

extern char** environ;

namespace korel {

namespace {
struct AppState {
    std::string streamingAssets, persistent, identifier = "com.korel.demo", productName = "korel";
    bool editor = false;
    RuntimePlatform platform = RuntimePlatform::Android;
    bool development = false;
    std::string language = "zh-CN";
    std::function<void(const std::string&)> openUrl;
    nlohmann::json settings = nlohmann::json::object();
    std::vector<std::string> commandLine;
    std::string nativePlugins;
};
// Never deleted, so the accessors work during static initialisation and destruction. Getters that
// return references point into this object: a later setter or Reset changes what the caller sees
// through them.
AppState& A()
{
    static auto* s = new AppState();
    return *s;
}
// The pending fields hold a requested size until the frame boundary; `pending` tells whether they
// count.
struct ScreenState {
    int width = 2400, height = 1080;
    int pendingWidth = 0, pendingHeight = 0;
    bool pending = false;
    std::optional<Rect> safeArea;
};
ScreenState& Sc()
{
    static auto* s = new ScreenState();
    return *s;
}

constexpr std::pair<RuntimePlatform, const char*> kPlatformNames[] = {
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::WebGLPlayer, "WebGLPlayer"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::OSXEditor, "OSXEditor"},
};
}  // namespace

// A value that is not in the table comes back as "Android" instead of failing.
const char* RuntimePlatformName(RuntimePlatform p)
{
    for (auto& [v, n] : kPlatformNames)
        if (v == p) return n;
    return "Android";
}

// Matches the exact spelling, including case. On false `out` is left untouched, so a caller can
// preset a default.
bool ParseRuntimePlatform(const std::string& name, RuntimePlatform& out)
{
    for (auto& [v, n] : kPlatformNames)
        if (name == n) {
            out = v;
            return true;
        }
    return false;
}

const std::string& Application::streamingAssetsPath() { return A().streamingAssets; }
const std::string& Application::persistentDataPath() { return A().persistent; }
const std::string& Application::identifier() { return A().identifier; }
const std::string& Application::productName() { return A().productName; }
bool Application::isEditor() { return A().editor; }
RuntimePlatform Application::platform() { return A().platform; }
bool Application::isDevelopmentBuild() { return A().development; }
const std::string& Application::systemLanguage() { return A().language; }

void Application::OpenURL(const std::string& url)
{
    // An installed handler replaces the child process completely.
    if (A().openUrl) {
        A().openUrl(url);
        return;
    }
    // The location is one argument of the handler, never shell text.
    char program[] = "xdg-open";
    // argv needs writable character pointers, hence the copy of the URL and the array for the
    // program name.
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so the message is built from `rc` and not from
    // errno.
    int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::Error(std::string("Application.OpenURL: cannot start xdg-open: ") + std::strerror(rc));
        return;
    }
    // The handler may stay up for a while (it hands over to a browser): reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

const std::string& Application::nativePluginsPath() { return A().nativePlugins; }
void Application::SetNativePluginsPath(std::string p) { A().nativePlugins = std::move(p); }
// The restart is noted before the quit is requested, so whoever handles the quit can already see
// it.
void Application::Restart()
{
    detail::ScheduleAppRestart();
    Engine::RequestQuit(0);
}

void Application::SetOpenUrlHandler(std::function<void(const std::string&)> handler) { A().openUrl = std::move(handler); }
void Application::SetStreamingAssetsPath(std::string p) { A().streamingAssets = std::move(p); }
void Application::SetPersistentDataPath(std::string p) { A().persistent = std::move(p); }
void Application::SetIdentifier(std::string id) { A().identifier = std::move(id); }
void Application::SetProductName(std::string name) { A().productName = std::move(name); }
void Application::SetEditor(bool editor) { A().editor = editor; }
void Application::SetPlatform(RuntimePlatform p) { A().platform = p; }
void Application::SetDevelopmentBuild(bool dev) { A().development = dev; }
void Application::SetSystemLanguage(std::string culture) { A().language = std::move(culture); }
const nlohmann::json& Application::settings() { return A().settings; }
void Application::SetSettings(nlohmann::json settings) { A().settings = std::move(settings); }
const std::vector<std::string>& Application::commandLine() { return A().commandLine; }
void Application::SetCommandLine(std::vector<std::string> args) { A().commandLine = std::move(args); }
// Also drops the URL handler, the settings and the command line, and puts the platform back to
// Android.
void Application::Reset() { A() = AppState(); }

std::string ToLowerCurrentCulture(std::string_view text) { return ToLowerCulture(text, Application::systemLanguage()); }

namespace {
const EngineReset s_reset([] {
    Application::Reset();
    Screen::Reset();
});

// Components ask for editor mode through core's hook.
const bool s_editorHooked = [] {
    // Reads the flag at each query, so a later SetEditor is seen without hooking again.
    detail::Hooks().isEditor = [] { return A().editor; };
    return true;
}();
}  // namespace

int Screen::width() { return Sc().width; }
int Screen::height() { return Sc().height; }

// Only stores the request: after SetResolution(1280, 720) on the default screen width() is still
// 2400 until the next apply. A second request before then replaces the first.
void Screen::SetResolution(int width, int height)
{
    if (width <= 0 || height <= 0) {
        Log::Error("Screen.SetResolution: the size must be positive");
        return;
    }
    Sc().pendingWidth = width;
    Sc().pendingHeight = height;
    Sc().pending = true;
}

// Without an explicit area the whole screen is used and follows every resize. One set through
// SetSafeArea stays as given when the size changes.
Rect Screen::safeArea() { return Sc().safeArea ? *Sc().safeArea : Rect{0, 0, float(Sc().width), float(Sc().height)}; }
void Screen::SetSafeArea(Rect r) { Sc().safeArea = r; }

bool detail::ApplyPendingResolution()
{
    auto& s = Sc();
    if (!s.pending) return false;
    s.pending = false;
    // Compared before the size is overwritten. Asking for 2400 x 1080 on a screen of that size
    // uses up the request but returns false.
    bool changed = s.width != s.pendingWidth || s.height != s.pendingHeight;
    s.width = s.pendingWidth;
    s.height = s.pendingHeight;
    return changed;
}

// Also discards a waiting resolution request and an explicit safe area.
void Screen::Reset(int width, int height) { Sc() = ScreenState{width, height, 0, 0, false, std::nullopt}; }

}  // namespace korel
