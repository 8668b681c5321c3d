#pragma once
// What tests may ask the web service beyond its public interface (tests include this private header).
#include <cstddef>

namespace korel::net {

struct TestAccess {
    // Transfers started and not yet released.
    static size_t ActiveRequestCount();
};

}  // namespace korel::net
