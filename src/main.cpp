#include <unistd.h>

#include <cstdio>

#include "app/run_main.hpp"

int main(int argc, char** argv) {
    const int status = quorv::app::run_main(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker runs at a normal exit.
    return status;
#else
    // The output is written: ending here spares taking apart the worker
    // pool and the static tables, which the system reclaims anyway. Its
    // reader sees the end of it first: the system closes the streams only
    // once it has taken the whole heap apart.
    std::fflush(nullptr);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    _exit(status);
#endif
}
