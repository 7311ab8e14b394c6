#include "platform/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace quorv::platform {
namespace {

std::unexpected<int> errno_failure() { return std::unexpected(errno); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string read_error_text(int error) {
    if (error == kNotRegularFile) return "not a regular file";
    return std::error_code(error, std::generic_category()).message();
}

namespace {

// Opening a FIFO without O_NONBLOCK waits for a writer; only regular files
// are read, so the flag changes nothing for them.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Fills `bytes` from its start, reusing its storage; 0 or the error.
int read_opened_file(const FileDescriptor& file, std::string& bytes) {
    if (file.get() < 0) return errno;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return kNotRegularFile;
    // One spare byte lets the read that finds the end land in the buffer.
    const std::size_t stated = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    std::size_t capacity = stated > 0 ? stated + 1 : 4096;
    std::size_t length = 0;
    int failure = 0;
    while (failure == 0) {
        if (length == capacity) capacity *= 2;
        ssize_t got = -1;
        const std::size_t asked = capacity - length;
        // Filled by the read itself: no zeroing pass over the buffer first.
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
            got = ::read(file.get(), data + length, size - length);
            return length + static_cast<std::size_t>(got > 0 ? got : 0);
        });
        if (got < 0 && errno != EINTR) failure = errno;
        if (got == 0) break;
        if (got > 0) length += static_cast<std::size_t>(got);
        // A short read that completes the stated size is the end: the read
        // that would return nothing costs a system call per file. A size of
        // 0 says nothing (files of /proc), so those are read to the end.
        if (got > 0 && static_cast<std::size_t>(got) < asked && length == stated) break;
    }
    bytes.resize(failure == 0 ? length : 0);
    return failure;
}

}  // namespace

std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path) {
    std::string bytes;
    if (const int failure = read_opened_file(FileDescriptor(::open(path.c_str(), read_flags)), bytes); failure != 0)
        return std::unexpected(failure);
    return bytes;
}

std::expected<std::string_view, int> read_file_bytes_into(const std::filesystem::path& path, std::string& buffer) {
    if (const int failure = read_opened_file(FileDescriptor(::open(path.c_str(), read_flags)), buffer); failure != 0)
        return std::unexpected(failure);
    return std::string_view(buffer);
}

namespace {

// Most sources fit in one read of this size; it is each worker's own, reused.
constexpr std::size_t kListedReadBlock = 64 * 1024;

}  // namespace

std::expected<std::string, int> read_listed_file_at(int directory, const char* name) {
    const FileDescriptor file(::openat(directory, name, read_flags | O_NOFOLLOW));
    if (file.get() < 0) return errno_failure();
    thread_local const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kListedReadBlock);
    std::string bytes;
    while (true) {
        const ssize_t got = ::read(file.get(), block.get(), kListedReadBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno_failure();
        }
        bytes.append(block.get(), static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < kListedReadBlock) return bytes;
    }
}

}  // namespace quorv::platform
