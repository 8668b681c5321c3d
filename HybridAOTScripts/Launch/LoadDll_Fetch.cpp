// Fetches, downloads and MD5 checks.
#include "Launch/LoadDll.h"

#include <korel/platform/Digest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Ordinal comparison ignoring letter case; nothing is trimmed.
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

bool LoadDll::VerifyBytesMd5(const std::vector<uint8_t>* data, const std::string& expectedMd5)
{
    if (!data || data->empty() || expectedMd5.empty()) return false;
    korel::Md5 md5;
    md5.Update(data->data(), data->size());
    return EqualsIgnoreCase(korel::Md5::ToHex(md5.Final()), expectedMd5);
}

bool LoadDll::VerifyFileMd5(const std::string& path, const std::string& expectedMd5)
{
    if (path.empty() || expectedMd5.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    // Digested in pieces: the same answer as reading it whole, with bounded memory.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": " + std::strerror(errno));
    korel::Md5 md5;
    std::vector<char> buf(1 << 20);
    uint64_t total = 0;
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        std::streamsize n = in.gcount();
        if (n > 0) {
            md5.Update(buf.data(), size_t(n));
            total += uint64_t(n);
        }
    }
    if (in.bad()) throw std::runtime_error(path + ": read error");
    if (total == 0) return false;  // an empty file never verifies, as empty bytes do not
    return EqualsIgnoreCase(korel::Md5::ToHex(md5.Final()), expectedMd5);
}
