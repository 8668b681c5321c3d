// korel-modsign: the build side of code signatures.
//   korel-modsign keygen DIR              makes DIR/module_signing.key and .pub unless both exist
//   korel-modsign sign KEY IN OUT         writes IN signed with the secret key file KEY to OUT
//   korel-modsign metadata DIR            writes one supplementary metadata image per host module
#include <korel/runtime/Metadata.h>
#include <korel/runtime/Signature.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using korel::ModuleSignature;

namespace {

// Makes signing keys, signs module files and writes metadata images, one task per run chosen by
// the first argument. Keys are stored as hex text with a newline; signing trims that text and
// turns it back into bytes, so a key pair must exist before anything is signed. Each output goes
// through a temporary file that is renamed into place, and a task stops at its first failure with
// a message and exit code 1.
bool ReadFile(const fs::path& p, std::vector<uint8_t>& out)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool WriteFile(const fs::path& p, const void* data, size_t size, bool secret = false)
{
    fs::path tmp = p;
    tmp += ".tmp";
    if (secret) {
        // Owner-only from its creation: a chmod after opening leaves a moment in which others can read the key.
        std::error_code rmEc;
        // O_EXCL below refuses an existing file, so a temporary file left by an interrupted run
        // has to go first.
        fs::remove(tmp, rmEc);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    {
        // For a secret this reopens the file just created; truncating keeps its mode, and the
        // rename carries that mode to the final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    return !ec;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "korel-modsign: %s\n", what.c_str());
    return 1;
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// With only one of the two files present, both are made anew, because the halves must come from
// the same GenerateKeyPair call.
int KeyGen(const fs::path& dir)
{
    fs::path key = dir / "module_signing.key", pub = dir / "module_signing.pub";
    std::error_code ec;
    if (fs::exists(key, ec) && fs::exists(pub, ec)) return 0;
    // The error code is not looked at here: if the folder can't be made, the first WriteFile fails
    // and reports it.
    fs::create_directories(dir, ec);
    ModuleSignature::PublicKey p;
    ModuleSignature::SecretKey s;
    ModuleSignature::GenerateKeyPair(p, s);
    std::string sHex = ModuleSignature::ToHex(s) + "\n", pHex = ModuleSignature::ToHex(p) + "\n";
    if (!WriteFile(key, sHex.data(), sHex.size(), true) || !WriteFile(pub, pHex.data(), pHex.size()))
        return Fail("cannot write the key pair into " + dir.string());
    return 0;
}

int Sign(const fs::path& keyFile, const fs::path& in, const fs::path& out)
{
    std::vector<uint8_t> keyText, module;
    if (!ReadFile(keyFile, keyText)) return Fail("cannot read the key " + keyFile.string());
    std::string hex = Trim(std::string(keyText.begin(), keyText.end()));
    ModuleSignature::SecretKey secret;
    // Two digits per byte. This check also keeps the offset 2 * i in the loop inside the string.
    if (hex.size() != secret.size() * 2) return Fail("not a secret key: " + keyFile.string());
    for (size_t i = 0; i < secret.size(); ++i) {
        unsigned v = 0;
        // The width of 2 stops each read at its own byte: "1fa0" gives 0x1f at offset 0 and 0xa0
        // at offset 2.
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return Fail("not a secret key: " + keyFile.string());
        secret[i] = uint8_t(v);
    }
    // An empty input is refused with the same message as an unreadable one.
    if (!ReadFile(in, module) || module.empty()) return Fail("cannot read " + in.string());
    std::vector<uint8_t> image = ModuleSignature::Sign(module, secret);
    if (!WriteFile(out, image.data(), image.size())) return Fail("cannot write " + out.string());
    return 0;
}

// For a host module X the body is the text "metadata of X" and the file is X.bytes. korel-package
// collects files with that extension from the metadata folder under its modules folder.
int Metadata(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& name : korel::SupplementaryMetadata::HostModules()) {
        std::string body = "metadata of " + name;
        // The span only points into body, which therefore has to outlive this call.
        auto image = korel::SupplementaryMetadata::MakeImage(
            name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        if (!WriteFile(dir / (name + ".bytes"), image.data(), image.size()))
            return Fail("cannot write into " + dir.string());
    }
    return 0;
}

}  // namespace

// The argument count must match exactly; anything else prints the usage and returns 2.
int main(int argc, char** argv)
{
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "keygen") return KeyGen(a[1]);
    if (a.size() == 4 && a[0] == "sign") return Sign(a[1], a[2], a[3]);
    if (a.size() == 2 && a[0] == "metadata") return Metadata(a[1]);
    std::fprintf(stderr, "usage: korel-modsign keygen DIR | sign KEY IN OUT | metadata DIR\n");
    return 2;
}
