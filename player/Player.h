#pragma once
#include <optional>
#include <string>
#include <vector>

namespace korel::player {

struct ScreenshotRequest {
    int frame = 0;
    std::string file;
};

// A tap at a screen position (pixels from the top-left corner, as in a screenshot) after a frame.
struct TapAtRequest {
    int frame = 0;
    int x = 0, y = 0;
};

struct PlayerOptions {
    std::string package;
    std::string persistent;
    std::string scene;
    int screenWidth = 2400, screenHeight = 1080;
    std::optional<int> frames;
    std::string untilScene;
    int thenFrames = 60;
    std::optional<double> frameTime;
    std::string logFile;
    std::vector<ScreenshotRequest> screenshots;
    std::vector<TapAtRequest> tapsAt;
    std::vector<std::string> tapObjects;  // tapped one second after each time they become active
    bool editor = false;
    bool emulateGles2 = false;  // the render device reports OpenGL ES 2
    bool no3DTextures = false;  // the render device reports no 3D textures
    int maxRestarts = 3;
    std::string recordUrls;  // URLs the app asks to open are written here, one a line, instead of opened
};

// Parses the command line. Returns an exit code when the player must stop at once (help, bad options).
std::optional<int> ParseOptions(const std::vector<std::string>& args, PlayerOptions& out);
int Run(const PlayerOptions& options, const std::vector<std::string>& commandLine);

}  // namespace korel::player
