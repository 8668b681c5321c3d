#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korel {

// An MD5 digest object (RFC 1321) on OpenSSL's EVP interface. Feed it in pieces, then read the digest once.
// The digest state is released with the object, also when an error leaves the scope.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, size_t size);
    // Ends the computation; further updates raise an error.
    std::array<uint8_t, 16> Final();
    // 32 lower-case hexadecimal digits, two per byte in byte order.
    static std::string ToHex(const std::array<uint8_t, 16>& digest);

private:
    void* m_ctx = nullptr;
    bool m_done = false;
};

}  // namespace korel
