/*
 * Checks when drop_at_process_end destroys its argument, by counting destructor runs through a
 * pointer.
 */
#include "support/process_end.hpp"

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    // Moving takes the pointer from the source, so a moved-from value counts nothing and one value
    // counts once.
    Counted(Counted&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)) {}
    ~Counted() {
        if (destroyed != nullptr) ++*destroyed;
    }
    int* destroyed;
};

TEST(ProcessEnd, OutsideAScopeTheValueIsDestroyedAtOnce) {
    int destroyed = 0;
    drop_at_process_end(Counted(&destroyed));
    EXPECT_EQ(destroyed, 1);
}

TEST(ProcessEnd, InsideAScopeTheValueOutlivesIt) {
    // Static, because the kept value still points here after the test returns.
    static int destroyed = 0;
    {
        KeepToProcessEnd scope;
        drop_at_process_end(Counted(&destroyed));
    }
    EXPECT_EQ(destroyed, 0);
    // Closed again: values are destroyed as usual.
    int later = 0;
    drop_at_process_end(Counted(&later));
    EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace quorv::support
