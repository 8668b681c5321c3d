// Launcher-update patch entries and the local-copy check.
#include "Launch/LoadDll.h"

namespace {

// The text after the last folder separator; either slash counts, so that no folder reaches a download name.
std::string FileNamePart(const std::string& path)
{
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, empty when the file name has none (or ends with the dot).
std::string ExtensionOf(const std::string& path)
{
    std::string name = FileNamePart(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return "";
    return name.substr(dot);
}

}  // namespace

std::string LoadDll::GetLaunchDownloadFileName(const LaunchPatchFile& file)
{
    std::string ext = ExtensionOf(file.path);
    if (ext == AbMd5MapFileExt) {
        std::string name = FileNamePart(file.path);
        return name.substr(0, name.size() - ext.size()) + "_" + file.md5 + ext;
    }
    return file.md5 + ext;
}
