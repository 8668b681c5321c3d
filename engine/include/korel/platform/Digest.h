#pragma once
#include <array>
#include <atomic>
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

    // The digest of a whole file, read in pieces of kFilePieceSize bytes. Raises std::runtime_error when the file
    // cannot be opened or read, or when `stop` is set between two pieces.
    struct FileDigest {
        std::array<uint8_t, 16> digest;
        uint64_t size;
    };
    static FileDigest OfFile(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // Pieces that stay in the CPU's second-level cache: measured faster than larger ones on a 1 GiB file.
    static constexpr size_t kFilePieceSize = 64 * 1024;

private:
    void* m_ctx = nullptr;
    bool m_done = false;
};

}  // namespace korel
