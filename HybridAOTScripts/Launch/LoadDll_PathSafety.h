#pragma once
// Names that come from a remote patch or a downloaded map are joined under the scratch folder or the patch root;
// a rooted name or one with a ".." segment would lead out of them and is never written to.
#include <cctype>
#include <string>

inline bool IsEscapingRelativePath(const std::string& path)
{
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}
