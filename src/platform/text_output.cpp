#include "platform/text_output.hpp"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <climits>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "platform/worker_pool.hpp"

namespace quorv::platform {

namespace {

// Writes the pieces whole, many per call; the errno of a failed write, or 0.
int write_pieces(int fd, std::vector<iovec>& pieces) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        ssize_t written = ::writev(fd, pieces.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        auto left = static_cast<std::size_t>(written);
        while (first < pieces.size() && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
        if (left != 0) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    pieces.clear();
    return 0;
}

// Packed bytes unpacked into one buffer and written with one call: enough
// to make each write worth its call, few enough that the buffers stay in
// the workers' caches.
constexpr std::size_t run_bytes = 256 * 1024;

// A stretch of the text written at once: plain pieces as they are, or
// packed pieces one after another.
struct Run {
    std::vector<iovec> plain;
    std::vector<const support::PackedPiece*> packed;
    std::size_t packed_bytes = 0;
};

std::vector<Run> runs_of(const support::PieceText& text) {
    std::vector<Run> runs;
    auto open_run = [&](bool packed) -> Run& {
        const bool fits = !runs.empty() && (packed ? runs.back().plain.empty() && runs.back().packed_bytes < run_bytes
                                                   : runs.back().packed.empty() && runs.back().plain.size() < IOV_MAX);
        if (!fits) runs.emplace_back();
        return runs.back();
    };
    text.for_each_part(
        [&](std::string_view piece) {
            if (!piece.empty()) open_run(false).plain.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
        },
        [&](const support::PackedPiece& piece) {
            Run& run = open_run(true);
            run.packed.push_back(&piece);
            run.packed_bytes += piece.size();
        });
    return runs;
}

// Runs unpacked at once: two for each thread, so that none waits for a
// buffer while the oldest is written.
std::size_t runs_in_flight(std::size_t threads) { return 2 * threads; }

// A buffer reused from run to run: grown, never shrunk, and never cleared
// (every byte written out is unpacked into it first).
struct RunBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

// Unpacks the run's packed pieces into `buffer`; false when one will not.
bool unpack_run(const Run& run, RunBuffer& buffer) {
    if (buffer.capacity < run.packed_bytes) {
        buffer.bytes.reset(new char[run.packed_bytes]);
        buffer.capacity = run.packed_bytes;
    }
    buffer.size = run.packed_bytes;
    char* out = buffer.bytes.get();
    for (const support::PackedPiece* piece : run.packed) {
        if (!piece->unpack(out)) return false;
        out += piece->size();
    }
    return true;
}

// A pipe or a socket: its reader sets the pace. This thread alone unpacks
// each run while the reader drains the one before; workers would mostly
// wake to wait for room in the pipe, each wake costing more than a run.
bool is_paced_by_its_reader(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// The runs are started in order, unpacked at once on `threads` (the
// threads a replay already runs on: more only cost the time to start them)
// and written in order. A run unpacks into the buffer of the run `in_flight` before it,
// which is written by then: the pipeline holds no more runs than that.
int write_runs(int fd, std::vector<Run>& runs, int threads) {
    tbb::task_arena arena(threads);
    const std::size_t in_flight = runs_in_flight(static_cast<std::size_t>(threads));
    std::vector<RunBuffer> buffers(in_flight);
    std::vector<char> unpacked(runs.size(), 0);
    // Set by the writing stage, read by the one that starts runs.
    std::atomic<int> error{0};
    std::size_t next = 0;
    arena.execute([&] {
        tbb::parallel_pipeline(
            in_flight,
            tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& control) -> std::size_t {
                                                    if (next == runs.size() || error.load() != 0) {
                                                        control.stop();
                                                        return 0;
                                                    }
                                                    return next++;
                                                }) &
                tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel,
                                                           [&](std::size_t index) {
                                                               const Run& run = runs[index];
                                                               if (!run.packed.empty())
                                                                   unpacked[index] =
                                                                       unpack_run(run, buffers[index % in_flight]);
                                                               return index;
                                                           }) &
                tbb::make_filter<std::size_t, void>(tbb::filter_mode::serial_in_order, [&](std::size_t index) {
                    if (error.load() != 0) return;
                    Run& run = runs[index];
                    if (run.packed.empty()) {
                        error.store(write_pieces(fd, run.plain));
                        return;
                    }
                    if (!unpacked[index]) {
                        error.store(EIO);
                        return;
                    }
                    const RunBuffer& buffer = buffers[index % in_flight];
                    std::vector<iovec> whole{iovec{buffer.bytes.get(), buffer.size}};
                    error.store(write_pieces(fd, whole));
                }));
    });
    return error.load();
}

}  // namespace

int write_text(int fd, const support::PieceText& text) {
    std::vector<Run> runs = runs_of(text);
    if (std::any_of(runs.begin(), runs.end(), [](const Run& run) { return !run.packed.empty(); })) {
        // A replay that held the pool back until now unpacks on it too.
        start_narrow_pool();
        return write_runs(fd, runs, is_paced_by_its_reader(fd) ? 1 : short_run_threads);
    }
    for (Run& run : runs)
        if (const int error = write_pieces(fd, run.plain); error != 0) return error;
    return 0;
}

}  // namespace quorv::platform
