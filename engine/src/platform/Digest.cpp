/*
 * Computes MD5 digests through OpenSSL, in pieces or over a whole file. An object takes any number
 * of updates and gives its digest once; after that both Update and Final throw. OfFile runs that
 * sequence on a file read piece by piece, so memory use does not grow with the file.
 */
#include <korel/platform/Digest.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace korel {

Md5::Md5()
{
    auto* ctx = EVP_MD_CTX_new();
    if (!ctx) throw std::runtime_error("MD5: cannot create a digest context");
    if (EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so the context is freed by
        // hand.
        EVP_MD_CTX_free(ctx);
        throw std::runtime_error("MD5: the digest is not available");
    }
    m_ctx = ctx;
}

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx)); }

void Md5::Update(const void* data, size_t size)
{
    if (m_done) throw std::logic_error("MD5: update after the digest was read");
    // An empty piece is skipped, so `data` may be null when `size` is 0.
    if (size && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), data, size) != 1)
        throw std::runtime_error("MD5: digest update failed");
}

std::array<uint8_t, 16> Md5::Final()
{
    if (m_done) throw std::logic_error("MD5: the digest was already read");
    std::array<uint8_t, 16> out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), out.data(), &len) != 1 || len != out.size())
        throw std::runtime_error("MD5: digest computation failed");
    m_done = true;
    return out;
}

std::string Md5::ToHex(const std::array<uint8_t, 16>& digest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (uint8_t b : digest) {
        // High half first: 0xAF becomes "af", and 16 bytes always give 32 characters.
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

Md5::FileDigest Md5::OfFile(const std::string& path, const std::atomic<bool>* stop)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    // Closes the file on each way out, including the throws inside the loop.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    Md5 md5;
    std::vector<char> buf(kFilePieceSize);
    uint64_t total = 0;
    for (;;) {
        // Checked before each piece, so a stop takes effect after at most one more read. Relaxed
        // order is enough because nothing but the flag itself is read.
        if (stop && stop->load(std::memory_order_relaxed)) throw std::runtime_error(path + ": digest stopped");
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(path + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        md5.Update(buf.data(), size_t(n));
        // Counts the bytes really hashed, so the size fits the digest even if the file grows
        // meanwhile. An empty file gives 0.
        total += uint64_t(n);
    }
    return {md5.Final(), total};
}

}  // namespace korel
