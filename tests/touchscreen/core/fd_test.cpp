// The descriptor owner: each way a descriptor changes hands closes what it held exactly once
// and never what it gave away.
#include "core/fd.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace ts::core {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(Fd, EachHandOverClosesOnlyWhatWasHeld) {
    const struct {
        const char* name;
        std::function<void(Fd& a, Fd& b)> step;
        bool a_open, b_open;  // whether each side's first descriptor is still open afterwards
        bool a_holds, b_holds;
    } cases[] = {
        {"move-construct leaves the source empty",
         [](Fd& a, Fd&) { Fd c(std::move(a)); }, false, true, false, true},
        {"move-assign closes the target's own", [](Fd& a, Fd& b) { b = std::move(a); }, true, false, false, true},
        {"self move keeps it", [](Fd& a, Fd&) { Fd& same = a; a = std::move(same); }, true, true, true, true},
        {"release gives it up unclosed", [](Fd& a, Fd&) { (void)a.release(); }, true, true, false, true},
        {"reset closes", [](Fd& a, Fd&) { a.reset(); }, false, true, false, true},
        {"reset to the same number keeps it", [](Fd& a, Fd&) { a.reset(a.get()); }, true, true, true, true},
        {"close closes", [](Fd& a, Fd&) { EXPECT_EQ(a.close(), 0); }, false, true, false, true},
    };
    for (const auto& c : cases) {
        const int first_a = open_null(), first_b = open_null();
        std::vector<int> leftovers;
        {
            Fd a(first_a), b(first_b);
            c.step(a, b);
            EXPECT_EQ(is_open(first_a), c.a_open) << c.name;
            EXPECT_EQ(is_open(first_b), c.b_open) << c.name;
            EXPECT_EQ(static_cast<bool>(a), c.a_holds) << c.name;
            EXPECT_EQ(static_cast<bool>(b), c.b_holds) << c.name;
        }
        // Out of scope: what was given away is still open, nothing held stayed open.
        const bool released = std::string(c.name).starts_with("release");
        EXPECT_EQ(is_open(first_a), released) << c.name;
        EXPECT_FALSE(is_open(first_b)) << c.name;
        if (released) ::close(first_a);
    }
}

TEST(Fd, ASeamClosesItsOwnOnceAndErrnoSurvives) {
    struct Seam {
        std::vector<int> closed;
    } seam;
    const Fd::Closer closer = [](void* s, int fd) noexcept {
        static_cast<Seam*>(s)->closed.push_back(fd);
        errno = EIO;  // a seam that clobbers errno must not lose the caller's
    };
    {
        Fd a(40, closer, &seam);
        Fd b(std::move(a));
        errno = ENOENT;
        b.reset(41);
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(seam.closed, (std::vector<int>{40, 41}));
}

TEST(Fd, CloseReportsTheFailure) {
    Fd stale(open_null());
    ::close(stale.get());  // closed behind the owner's back
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_FALSE(stale);
    EXPECT_EQ(stale.close(), 0);
}

}  // namespace
}  // namespace ts::core
