/*
 * Runs a game package without a window: the command line becomes PlayerOptions, and Run sets up
 * the engine from those and the package's settings before handing over to a frame loop. The setup
 * order matters, because the default persistent folder is named after the identifier in the
 * settings, and the launch scene is looked up after the scene folder has been added. The loop ends
 * on the app's quit or on a stop condition from the options. When the app has scheduled a restart,
 * the process replaces itself, and two environment variables carry the restart and frame counts
 * into the next one. Setup failures return 3, a refused or failed restart 4.
 */
#include "Player.h"

#include "GameLibrary.h"

#include <korel/Engine.h>
#include <korel/assets/Resources.h>
#include <korel/log/Log.h>
#include <korel/net/WebRequest.h>
#include <korel/platform/AppProcess.h>
#include <korel/platform/Application.h>
#include <korel/render/Graphics.h>
#include <korel/render/Quality.h>
#include <korel/scene/JsonParse.h>
#include <korel/scene/Scene.h>
#include <korel/time/Time.h>
#include <korel/ui/Input.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

namespace korel::player {

namespace fs = std::filesystem;

namespace {

// One command-line option. ParseOptions and PrintHelp both work from the same table, so a new row
// is parsed and listed without further code.
struct OptionSpec {
    const char* name;
    // Never null: both readers look at its first character to tell a flag from an option with a
    // value.
    const char* argument;  // empty: a flag
    const char* help;
    // Returns false for a bad value. The options may be partly changed by then, so a caller must
    // not go on with them.
    std::function<bool(const std::string&, PlayerOptions&)> apply;
};

// Accepts only a string that is a number from end to end: an empty string, spaces, a leading plus
// and values outside int all fail. For "12ab" the result is false although out already holds 12.
bool ParseInt(const std::string& s, int& out)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

const std::vector<OptionSpec>& Specs()
{
    // Built on the first call and kept, so pointers to its rows stay valid for the whole run.
    static const std::vector<OptionSpec> specs = {
        {"--package", "DIR", "the game package (its StreamingAssets and Data folders); default: the demo package",
         [](const std::string& v, PlayerOptions& o) { o.package = v; return !v.empty(); }},
        {"--persistent", "DIR", "the persistent data folder; default: $XDG_DATA_HOME (or ~/.local/share)/<app identifier>",
         [](const std::string& v, PlayerOptions& o) { o.persistent = v; return !v.empty(); }},
        {"--scene", "NAME", "the launch scene; default: the package's first scene",
         [](const std::string& v, PlayerOptions& o) { o.scene = v; return !v.empty(); }},
        {"--screen", "WxH", "screen size in pixels; default 2400x1080",
         [](const std::string& v, PlayerOptions& o) {
             // Splits at the first lowercase x: "800x600" gives 800 and 600. A second x would land
             // in the height and make it fail to parse.
             auto x = v.find('x');
             return x != std::string::npos && ParseInt(v.substr(0, x), o.screenWidth) &&
                    ParseInt(v.substr(x + 1), o.screenHeight) && o.screenWidth > 0 && o.screenHeight > 0;
         }},
        {"--frames", "N", "stop after N frames; default: run until --until-scene has loaded, or forever",
         [](const std::string& v, PlayerOptions& o) {
             // Parsed into a local first, so that o.frames is set only by a good value. Zero is
             // accepted, but the stop test comes after a frame, so one frame still runs.
             int n = 0;
             if (!ParseInt(v, n) || n < 0) return false;
             o.frames = n;
             return true;
         }},
        {"--until-scene", "NAME", "stop --then-frames frames after scene NAME has loaded",
         [](const std::string& v, PlayerOptions& o) { o.untilScene = v; return !v.empty(); }},
        {"--then-frames", "N", "frames to run after --until-scene's scene has loaded; default 60",
         [](const std::string& v, PlayerOptions& o) { return ParseInt(v, o.thenFrames) && o.thenFrames >= 0; }},
        {"--frame-time", "SECONDS", "virtual clock: every frame advances time by SECONDS; default: real time",
         [](const std::string& v, PlayerOptions& o) {
             char* end = nullptr;
             double d = std::strtod(v.c_str(), &end);
             // An empty string needs its own test, as strtod would stop at its end and look
             // successful. Writing !(d > 0) instead of d <= 0 also refuses NaN.
             if (v.empty() || *end != '\0' || !(d > 0)) return false;
             o.frameTime = d;
             return true;
         }},
        {"--log", "FILE", "also write the log to FILE: level, a tab, the text",
         [](const std::string& v, PlayerOptions& o) { o.logFile = v; return !v.empty(); }},
        {"--screenshot", "FRAME:FILE", "write the screen as PNG after frame FRAME (repeatable)",
         [](const std::string& v, PlayerOptions& o) {
             // Only the first colon separates, so the file name may contain more: "30:out/a:b.png"
             // is frame 30 and file "out/a:b.png".
             auto c = v.find(':');
             ScreenshotRequest r;
             // Frames are numbered from 1, so a lower number could never match.
             if (c == std::string::npos || !ParseInt(v.substr(0, c), r.frame) || r.frame < 1) return false;
             r.file = v.substr(c + 1);
             if (r.file.empty()) return false;
             o.screenshots.push_back(r);
             return true;
         }},
        {"--tap-at", "FRAME:X,Y", "tap the screen at pixel X,Y (from the top-left) after frame FRAME (repeatable)",
         [](const std::string& v, PlayerOptions& o) {
             auto c = v.find(':'), comma = v.find(',');
             TapAtRequest t;
             // The comma must follow the colon, or the length computed for X below would wrap
             // around.
             if (c == std::string::npos || comma == std::string::npos || comma < c) return false;
             // For "120:400,300" the colon is at 3 and the comma at 7, so X is the 7 - 3 - 1 = 3
             // characters from position 4.
             if (!ParseInt(v.substr(0, c), t.frame) || !ParseInt(v.substr(c + 1, comma - c - 1), t.x) ||
                 !ParseInt(v.substr(comma + 1), t.y) || t.frame < 0 || t.x < 0 || t.y < 0)
                 return false;
             o.tapsAt.push_back(t);
             return true;
         }},
        {"--tap", "NAME", "tap the centre of the interface object NAME one second after each time it becomes active",
         [](const std::string& v, PlayerOptions& o) { o.tapObjects.push_back(v); return !v.empty(); }},
        {"--editor", "", "run as inside the engine's editor",
         [](const std::string&, PlayerOptions& o) { o.editor = true; return true; }},
        {"--emulate-gles2", "", "the render device reports an OpenGL ES 2 device (no 3D textures, no HDR targets)",
         [](const std::string&, PlayerOptions& o) { o.emulateGles2 = true; return true; }},
        {"--no-3d-textures", "", "the render device reports no 3D texture support",
         [](const std::string&, PlayerOptions& o) { o.no3DTextures = true; return true; }},
        {"--record-urls", "FILE", "write each URL the app asks to open to FILE, one a line, instead of opening it",
         [](const std::string& v, PlayerOptions& o) { o.recordUrls = v; return !v.empty(); }},
        {"--max-restarts", "N", "most restarts the app may ask for in one run; past it the player fails; default 3",
         [](const std::string& v, PlayerOptions& o) { return ParseInt(v, o.maxRestarts) && o.maxRestarts >= 0; }},
    };
    return specs;
}

void PrintHelp()
{
    std::printf("usage: korel-player [options]\n\nRuns a game package frame by frame, headless.\n\n");
    for (auto& s : Specs()) {
        // Name and argument are joined first so that the padding to 26 columns covers both and the
        // help texts line up.
        std::string left = std::string(s.name) + (*s.argument ? std::string(" ") + s.argument : "");
        std::printf("  %-26s %s\n", left.c_str(), s.help);
    }
    std::printf("  %-26s %s\n", "--help", "list the options");
}

// An empty XDG_DATA_HOME counts as unset. Without HOME as well, the data goes under the system's
// temporary folder.
std::string DefaultPersistent(const std::string& identifier)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"))
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return (base / identifier).string();
}

// A restarted player learns from its environment how many restarts came before it and how many frames ran.
constexpr const char* kRestartsEnv = "KOREL_PLAYER_RESTARTS";
constexpr const char* kFramesDoneEnv = "KOREL_PLAYER_FRAMES_DONE";

// A missing, malformed or negative value counts as 0, which is also what a first start sees.
int EnvCount(const char* name)
{
    const char* v = std::getenv(name);
    int n = 0;
    if (!v || !ParseInt(v, n) || n < 0) return 0;
    return n;
}

// The app asked for its own restart: the player, already shut down, becomes a new process with the same
// arguments. Returns only when that is not possible.
int Restart(const PlayerOptions& o, const std::vector<std::string>& commandLine, int framesDone)
{
    // With a limit of 3, the processes that find 0, 1 and 2 here may restart and the one that
    // finds 3 stops with code 4. A limit of 0 allows no restart at all.
    int restarts = EnvCount(kRestartsEnv);
    if (restarts >= o.maxRestarts) {
        Log::Error("korel-player: the app asked for a restart " + std::to_string(restarts + 1) +
                   " times, more than --max-restarts " + std::to_string(o.maxRestarts) + "; stopping");
        return 4;
    }
    Log::Info("korel-player: restarting the app after frame " + std::to_string(framesDone) + " (" +
              std::to_string(restarts + 1) + " of at most " + std::to_string(o.maxRestarts) + ")");
    ::setenv(kRestartsEnv, std::to_string(restarts + 1).c_str(), 1);
    ::setenv(kFramesDoneEnv, std::to_string(framesDone).c_str(), 1);
    // execv wants a null-terminated array of non-const pointers. They point into commandLine,
    // which must stay unchanged until the call.
    std::vector<char*> argv;
    for (auto& a : commandLine) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A successful execv drops whatever is still in the stdio buffers, so they are written out
    // first.
    std::fflush(nullptr);
    Log::Clear();  // closes the log file; the new process opens it again and appends
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv failed. The log file is already closed, so the reason goes to
    // stderr.
    std::fprintf(stderr, "korel-player: cannot restart: %s\n", std::strerror(errno));
    return 4;
}

}  // namespace

// Returns an exit code when the player should end at once: 0 after the help, 2 for a bad command
// line. An empty result means go on. Arguments are handled in order, so a mistake before --help is
// reported instead of the help.
std::optional<int> ParseOptions(const std::vector<std::string>& args, PlayerOptions& out)
{
    // Starts at 1 because args[0] is the program's name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        }
        std::string name = a, value;
        bool inlineValue = false;
        // Both "--name=value" and "--name value" work. The first equals sign separates, so
        // "--scene=a=b" gives the value "a=b".
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            // Remembered separately because the value may be empty: "--scene=" has a value, which
            // apply then refuses, and must not take the next argument.
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (auto& s : Specs())
            if (name == s.name) spec = &s;
        if (!spec) {
            std::fprintf(stderr, "korel-player: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        }
        if (*spec->argument && !inlineValue) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "korel-player: %s needs %s\n", spec->name, spec->argument);
                return 2;
            }
            // The increment makes the loop skip the value. It is taken as it stands, even if it
            // begins with dashes.
            value = args[++i];
        }
        if (!spec->apply(value, out)) {
            std::fprintf(stderr, "korel-player: bad value '%s' for %s (expected %s)\n", value.c_str(), spec->name,
                         spec->argument);
            return 2;
        }
    }
    // Filled in last, so an explicit --package wins and the package is never empty after success.
    if (out.package.empty()) out.package = KOREL_DEMO_PACKAGE;
    return std::nullopt;
}

namespace {

// A package that cannot be run: no settings, an unwritable log or persistent folder, no launch scene.
constexpr int kBadPackage = 3;

// The package's Data/settings.json as a JSON object; on failure the reason is on stderr.
std::optional<nlohmann::json> ReadSettings(const PlayerOptions& o)
{
    fs::path package(o.package);
    fs::path settingsFile = package / "Data" / "settings.json";
    // With an error code the checks answer false on a file system error instead of throwing, so a
    // missing folder ends in the message below.
    std::error_code ec;
    if (!fs::is_directory(package, ec) || !fs::is_regular_file(settingsFile, ec)) {
        std::fprintf(stderr, "korel-player: '%s' is not a game package (no Data/settings.json)\n", o.package.c_str());
        return std::nullopt;
    }
    try {
        std::ifstream in(settingsFile);
        nlohmann::json settings = korel::ParseJson(in);
        // Thrown into the handler below, so valid JSON of the wrong kind is reported like a parse
        // error, with the file's name.
        if (!settings.is_object()) throw std::runtime_error("not a JSON object");
        return settings;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korel-player: %s: %s\n", settingsFile.c_str(), e.what());
        return std::nullopt;
    }
}

// Members of the wrong type are left at the engine's defaults.
void ApplyAppSettings(const nlohmann::json& settings, const PlayerOptions& o, const std::vector<std::string>& commandLine)
{
    // Passes a setting on only if the key exists and holds a string; otherwise the setter is not
    // called. The setter is a plain function pointer, so a lambda given here must capture nothing.
    auto text = [&](const char* key, void (*set)(std::string)) {
        if (auto it = settings.find(key); it != settings.end() && it->is_string()) set(it->get<std::string>());
    };
    Application::SetCommandLine(commandLine);
    Application::SetSettings(settings);
    Application::SetEditor(o.editor);
    // Must happen before SetUpFolders, which names the default persistent folder after the
    // identifier.
    text("appIdentifier", Application::SetIdentifier);
    text("productName", Application::SetProductName);
    text("platform", [](std::string name) {
        RuntimePlatform p;
        // A platform name that is not recognised leaves the engine's platform as it was.
        if (ParseRuntimePlatform(name, p)) Application::SetPlatform(p);
    });
    if (auto it = settings.find("developmentBuild"); it != settings.end() && it->is_boolean())
        Application::SetDevelopmentBuild(it->get<bool>());
    text("systemLanguage", Application::SetSystemLanguage);
    QualitySettings::Configure(settings);
}

// Relative paths are resolved against the current folder. Dots are removed textually, without
// following symbolic links.
std::string AbsolutePath(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

// The package's folders and the persistent one (made when missing, named after the app identifier by default).
bool SetUpFolders(const PlayerOptions& o)
{
    fs::path package(o.package), data = package / "Data";
    Application::SetStreamingAssetsPath(AbsolutePath(package / "StreamingAssets"));
    std::string persistent = o.persistent.empty() ? DefaultPersistent(Application::identifier()) : o.persistent;
    std::error_code ec;
    // An existing folder is not an error, so a second run reuses the data of the first.
    fs::create_directories(persistent, ec);
    if (ec) {
        std::fprintf(stderr, "korel-player: cannot create the persistent folder '%s': %s\n", persistent.c_str(),
                     ec.message().c_str());
        return false;
    }
    Application::SetPersistentDataPath(AbsolutePath(persistent));
    Application::SetNativePluginsPath(AbsolutePath(package / "Plugins"));
    if (!o.recordUrls.empty())
        Application::SetOpenUrlHandler([file = o.recordUrls](const std::string& url) {
            // Opened for each URL in append mode, so a restarted app adds to the list instead of
            // replacing it. The handler holds its own copy of the file name and does not depend on
            // the options.
            std::ofstream out(file, std::ios::app);
            out << url << '\n';
            if (!out) Log::Error("korel-player: cannot write the URL record '" + file + "'");
        });
    Resources::SetFolder((data / "Resources").string());
    SceneManager::AddSceneFolder((data / "Scenes").string());
    return true;
}

void SetUpDevice(const PlayerOptions& o)
{
    Screen::Reset(o.screenWidth, o.screenHeight);
    GraphicsSettings::SetEmulateGLES2(o.emulateGles2);
    GraphicsSettings::SetNo3DTextures(o.no3DTextures);
    // Without --frame-time the engine keeps its current clock, and the frame loop paces itself in
    // real time.
    if (o.frameTime) Time::SetClock(std::make_shared<VirtualClock>(*o.frameTime));
}

// --scene, else the first of the package's "scenes"; empty, with the reason on stderr, when there is none.
std::string LaunchScene(const PlayerOptions& o, const nlohmann::json& settings)
{
    std::string scene = o.scene;
    // Only the first entry is considered: if it is not a string, the list counts as naming no
    // scene. The tests run left to right, so the iterator is not read before it is known to be
    // valid.
    if (auto it = settings.find("scenes");
        scene.empty() && it != settings.end() && it->is_array() && !it->empty() && (*it)[0].is_string())
        scene = (*it)[0].get<std::string>();
    if (scene.empty()) {
        std::fprintf(stderr, "korel-player: the package names no scene and --scene is not given\n");
        return {};
    }
    // Comes after SetUpFolders has added the package's scene folder. A scene given with --scene is
    // checked in the same way as one from the settings.
    if (!SceneManager::SceneExists(scene)) {
        std::fprintf(stderr, "korel-player: the package has no scene '%s'\n", scene.c_str());
        return {};
    }
    return scene;
}

// The frames of one process. Frame numbers go on across restarts of the app, and so do --frames, --screenshot and
// --tap-at; the engine counts the process's own frames.
class FrameLoop {
public:
    // m_frame is initialised from m_framesDone, which works because m_framesDone is declared
    // before it.
    explicit FrameLoop(const PlayerOptions& o) : m_o(o), m_framesDone(EnvCount(kFramesDoneEnv)), m_frame(m_framesDone)
    {
        if (EnvCount(kRestartsEnv) > 0)
            Log::Info("korel-player: restarted, frames go on from " + std::to_string(m_framesDone + 1));
    }

    // Runs until a stop condition or the app's quit; the engine is shut down afterwards.
    int Run(const std::string& scene, const std::vector<std::string>& commandLine)
    {
        // The watcher and the taps are in place before the first scene is requested, so the launch
        // scene itself can satisfy --until-scene.
        WatchUntilScene();
        QueueTaps();
        SceneManager::LoadScene(scene);
        auto next = std::chrono::steady_clock::now();
        int exitCode = 0;
        bool quit = false;
        // After 120 frames in earlier processes the first frame here is number 121. There is no
        // condition in the loop head: each way out is a break below, which leaves m_frame at the
        // last frame run.
        for (m_frame = m_framesDone + 1;; ++m_frame) {
            Engine::RunFrame();
            // Comes before the stop tests, so a screenshot of the very last frame is still
            // written.
            WriteScreenshots();
            // Tested before the stop conditions, so that a quit in the last allowed frame still
            // delivers the app's exit code and its restart.
            if (Engine::quitRequested()) {
                exitCode = Engine::exitCode();
                quit = true;
                break;
            }
            if (StopsAfterThisFrame()) break;
            if (!m_o.frameTime) {
                // The deadline moves by a fixed step, not from the current time, so delays are
                // caught up. If a frame takes 20 ms, its 16.7 ms deadline has passed and the next
                // frame starts at once, with 33.3 ms as its deadline.
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPace);
                std::this_thread::sleep_until(next);
            } else {
                // Frames drawn back to back would take the CPU from the download they wait for; how many frames
                // a remote transfer takes is not reproducible anyway.
                net::WaitForTransfers(*m_o.frameTime);
            }
        }
        // Asked before the engine is shut down. Only a quit by the app can lead to a restart;
        // ending through --frames or --until-scene does not.
        bool restart = quit && AppProcess::restartScheduled();
        Engine::Shutdown();
        // m_frame is the last frame that ran, so it is exactly the count of frames done that the
        // next process continues from.
        if (restart) return Restart(m_o, commandLine, m_frame);
        return exitCode;
    }

private:
    static constexpr std::chrono::duration<double> kPace{1.0 / 60.0};  // real-time frames

    void WatchUntilScene()
    {
        if (m_o.untilScene.empty()) return;
        SceneManager::AddSceneLoaded(this, [this](Scene& s, LoadSceneMode) {
            // Only the first load counts; loading the scene again does not postpone the end. A
            // load before the loop's first frame is recorded with the number of frames already
            // done.
            if (s.name() == m_o.untilScene && m_untilLoadedAt < 0) m_untilLoadedAt = m_frame;
        });
    }

    // Taps for frames that earlier processes ran are skipped, and the others are shifted to this
    // process's count: with 120 frames done, a tap at 150 is queued for 30. The half pixel aims at
    // the pixel's centre, so Y 0 on a screen 1080 high becomes 1079.5.
    void QueueTaps()
    {
        // The engine's pointer positions count from the bottom-left corner.
        for (auto& t : m_o.tapsAt)
            if (t.frame > m_framesDone)
                Input::QueueTapAfterFrame(t.frame - m_framesDone,
                                          {float(t.x) + 0.5f, float(m_o.screenHeight - t.y) - 0.5f});
        for (auto& name : m_o.tapObjects) Input::TapObjectWhenActive(name, 1.0f);
    }

    void WriteScreenshots()
    {
        // Several requests may name the same frame, and each gets its file. A failed write is
        // logged but neither stops the run nor changes its exit code.
        for (auto& r : m_o.screenshots)
            if (r.frame == m_frame && !ScreenTarget::WriteScreenshot(r.file))
                Log::Error("screenshot '" + r.file + "' could not be written");
    }

    bool StopsAfterThisFrame() const
    {
        // Not a test for equality, because a restarted process may begin past the limit: if the
        // app quits for a restart in frame 100 of --frames 100, the next process runs frame 101
        // and stops here.
        if (m_o.frames && m_frame >= *m_o.frames) return true;
        // A scene loaded in frame 200 with 60 frames to follow ends the run after frame 260.
        // Whichever of the two conditions is met first decides.
        return m_untilLoadedAt >= 0 && m_frame >= m_untilLoadedAt + m_o.thenFrames;
    }

    // Only a reference: the options must outlive the loop.
    const PlayerOptions& m_o;
    const int m_framesDone;  // by the processes before this one
    int m_frame;
    // -1 until the scene has loaded, since 0 is a possible frame number. It is not carried over a
    // restart, so the next process waits for the scene again.
    int m_untilLoadedAt = -1;
};

}  // namespace

// Returns the process's exit code. After a successful restart it does not return, as the new
// process takes over.
int Run(const PlayerOptions& o, const std::vector<std::string>& commandLine)
{
    game::EnsureRegistered();  // the package's scenes use the system's components
    std::optional<nlohmann::json> settings = ReadSettings(o);
    if (!settings) return kBadPackage;
    // Added as soon as the settings are read, so that the log file also receives what the later
    // setup steps log.
    if (!o.logFile.empty() && !Log::AddFileSink(o.logFile)) {
        std::fprintf(stderr, "korel-player: cannot write the log file '%s'\n", o.logFile.c_str());
        return kBadPackage;
    }
    ApplyAppSettings(*settings, o, commandLine);
    if (!SetUpFolders(o)) return kBadPackage;
    SetUpDevice(o);
    std::string scene = LaunchScene(o, *settings);
    if (scene.empty()) return kBadPackage;
    // The temporary loop object lives until Run returns, which the scene callback needs because it
    // holds a pointer to it.
    return FrameLoop(o).Run(scene, commandLine);
}

}  // namespace korel::player
