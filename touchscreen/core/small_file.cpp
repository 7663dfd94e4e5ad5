/*
 * Reads a whole small regular file into a string, refusing folders and every other non-regular
 * file (devices, FIFOs) and anything over max_bytes; each failure returns an IoError carrying an
 * errno, the path and a cause.
 */
#include "small_file.hpp"

#include "fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts::core {
namespace {

IoError failure(int code, const std::string& path, const std::string& cause) {
    return {code, path, cause};
}

}  // namespace

IoResult<std::string> read_small_file(const std::string& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int opened = -1;
    do opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return failure(errno, path, std::strerror(errno));
    // Owned from here, so every return below closes the descriptor.
    const Fd owner(opened);
    const int fd = owner.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failure(errno, path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failure(EISDIR, path, "a folder, not a file");
    if (!S_ISREG(st.st_mode)) return failure(EINVAL, path, "not a regular file");
    // Example: max_bytes of 1 << 20 reads "larger than 1 MiB", while 1000 reads "larger than 1000
    // bytes".
    const std::string too_large = max_bytes % (1 << 20) == 0
                                      ? "larger than " + std::to_string(max_bytes >> 20) + " MiB"
                                      : "larger than " + std::to_string(max_bytes) + " bytes";
    // Checked before reserving, so the reserve below never asks for more than max_bytes.
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) return failure(EFBIG, path, too_large);
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(errno, path, std::strerror(errno));
        // A read of zero bytes ends the loop; an empty file returns an empty string.
        if (n == 0) break;
        // The file may grow while it is read.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) return failure(EFBIG, path, too_large);
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace ts::core
