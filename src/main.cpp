#include <unistd.h>

#include <cstdio>

#include "app/run_main.hpp"

namespace {

// The output is written: ending here spares taking apart the worker pool
// and the static tables, which the system reclaims anyway.
[[noreturn]] void end_process(int status) {
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker runs at a normal exit.
    return quorv::app::run_main(argc, argv);
#else
    end_process(quorv::app::run_main(argc, argv, end_process));
#endif
}
