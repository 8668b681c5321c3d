#include <korel/platform/Digest.h>

#include <openssl/evp.h>

#include <stdexcept>

namespace korel {

Md5::Md5()
{
    auto* ctx = EVP_MD_CTX_new();
    if (!ctx) throw std::runtime_error("MD5: cannot create a digest context");
    if (EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        throw std::runtime_error("MD5: the digest is not available");
    }
    m_ctx = ctx;
}

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx)); }

void Md5::Update(const void* data, size_t size)
{
    if (m_done) throw std::logic_error("MD5: update after the digest was read");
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
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

}  // namespace korel
