// Launcher self-update and Android restart.
#include "Launch/LoadDll.h"

#include <korel/platform/AndroidJava.h>
#include <korel/platform/Application.h>
#include <korel/platform/DurableFile.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Full form of a path with "/" separators, for comparing two paths that may name one file.
std::string FullForm(const std::string& path)
{
    std::string s = fs::absolute(fs::path(path)).lexically_normal().string();
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Every file installed here replaces its destination in one step (see DurableFile): a kill at any moment leaves
// either the old or the new content, so a stale map is never deleted ahead of its replacement.
void LoadDll::ApplyLaunchMd5Map(const std::string& tmpMapPath, const std::string& mapDstPath)
{
    if (tmpMapPath.empty() || mapDstPath.empty()) return;
    std::error_code ec;
    if (!fs::is_regular_file(tmpMapPath, ec)) return;
    fs::path dst(mapDstPath);
    if (dst.has_parent_path()) fs::create_directories(dst.parent_path());
    korel::DurableFile::Move(tmpMapPath, mapDstPath);
}

void LoadDll::CopyFileIfDifferent(const std::string& sourcePath, const std::string& dstPath)
{
    std::string src = FullForm(sourcePath), dst = FullForm(dstPath);
    if (src == dst) return;
    if (EqualsIgnoreCase(src, dst)) {
        // Paths that differ only in letter case name one file only where the file system ignores case; on a
        // case-sensitive one they are two files and the copy is still made.
        std::error_code ec;
        if (fs::equivalent(src, dst, ec)) return;
    }
    korel::DurableFile::Copy(sourcePath, dstPath);
}

void LoadDll::InvokeMainRestartAndroid() { RestartAndroidFromLaunch(); }

void LoadDll::RestartAndroidFromLaunch()
{
    // Every handle is released when it goes out of scope, also after an error.
    korel::AndroidJavaClass player(korel::kPlayerJavaClass);
    korel::AndroidJavaObject activity = player.GetStatic<korel::AndroidJavaObject>("currentActivity");
    korel::AndroidJavaObject packageManager = activity.Call<korel::AndroidJavaObject>("getPackageManager");
    korel::AndroidJavaObject intent =
        packageManager.Call<korel::AndroidJavaObject>("getLaunchIntentForPackage", korel::Application::identifier());
    intent.Call<korel::AndroidJavaObject>("setFlags", int32_t(0x10008000));
    activity.Call("startActivity", intent);
    activity.Call("finish");
    korel::AndroidJavaClass process("android.os.Process");
    int32_t pid = process.CallStatic<int32_t>("myPid");
    process.CallStatic("killProcess", pid);
}
