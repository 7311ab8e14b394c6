#pragma once

#include <string>
#include <string_view>

namespace quorv::support {

// Incremental SHA-256; `hex` gives the digest as 64 lower-case hex digits.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    Sha256& update(std::string_view bytes);
    // Ends the digest; the object must not be updated afterwards.
    std::string hex();

private:
    void* context_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace quorv::support
