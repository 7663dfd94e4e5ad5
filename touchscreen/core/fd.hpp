// The one owner of a file descriptor: closed exactly once, on every path out, including a
// constructor that throws after opening it. Descriptors a device seam hands out (fakes in the
// tests) are closed through that seam, so the owner takes an optional closer.
#pragma once

#include <utility>

namespace ts::core {

class Fd {
public:
    // Closes fd through a seam; context is the seam object and must outlive the owner.
    using Closer = void (*)(void* context, int fd) noexcept;

    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}  // closed with close(2)
    Fd(int fd, Closer closer, void* context) noexcept : fd_(fd), closer_(closer), context_(context) {}
    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), closer_(other.closer_), context_(other.context_) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
            closer_ = other.closer_;
            context_ = other.context_;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes what is held (errno is kept) and takes fd, closed the same way.
    void reset(int fd = -1) noexcept;
    // Closes now and says how it went: 0, or the errno of close(2) (a write-back error shows
    // here). For files whose data must be known to be written.
    int close() noexcept;

private:
    int fd_ = -1;
    Closer closer_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace ts::core
