#include "fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace ts::core {

void Fd::reset(int fd) noexcept {
    // Kept so that a caller can still put the errno of the call that failed into its message.
    const int saved = errno;
    if (fd_ >= 0 && fd_ != fd) {
        if (closer_ != nullptr) {
            closer_(context_, fd_);
        } else {
            ::close(fd_);
        }
    }
    fd_ = fd;
    errno = saved;
}

int Fd::close() noexcept {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    if (closer_ != nullptr) {
        closer_(context_, fd);
        return 0;
    }
    // Linux frees the descriptor even when close fails: never retried (EINTR included).
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace ts::core
