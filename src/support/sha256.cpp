#include "support/sha256.hpp"

// The digest functions themselves, without the provider layer: its first
// fetch loads the library configuration and name tables, more work than a
// short run hashes, and its lookups take global locks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <stdexcept>

namespace quorv::support {
namespace {

std::string hex_text(const unsigned char* digest, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(length * 2, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return out;
}

SHA256_CTX& context_of(void* context) { return *static_cast<SHA256_CTX*>(context); }

}  // namespace

Sha256::Sha256() : context_(new SHA256_CTX) {
    if (SHA256_Init(&context_of(context_)) != 1) {
        delete &context_of(context_);
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256::~Sha256() { delete &context_of(context_); }

Sha256& Sha256::update(std::string_view bytes) {
    SHA256_Update(&context_of(context_), bytes.data(), bytes.size());
    return *this;
}

std::string Sha256::hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &context_of(context_));
    return hex_text(digest, sizeof digest);
}

std::string sha256_hex(std::string_view bytes) {
    // Not SHA256(): that one-shot fetches the method anew on every call.
    SHA256_CTX context;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (SHA256_Init(&context) != 1) throw std::runtime_error("SHA-256 is unavailable");
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest, &context);
    return hex_text(digest, sizeof digest);
}

}  // namespace quorv::support
