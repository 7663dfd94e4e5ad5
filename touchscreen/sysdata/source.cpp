/*
 * Reads files, folder listings and link targets under the Source's root, and turns every failure
 * into an empty result rather than an error. read_path is the one place that reads bytes. read,
 * read_int and read_line all reach it through a path built by path(), so all three share its rule
 * that a failed read leaves out empty.
 */
#include "source.hpp"

#include "parse.hpp"

#include "../core/fd.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts::sysdata {

bool Source::read_path(const char* path, std::string& out) {
    out.clear();
    const core::Fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file) return false;
    const int fd = file.get();
    bool ok = true;
    char buf[4096];  // not out's own room: growing a string fills it with zeros first
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried rather than taken as the end of the file.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;  // EIO, ENODATA and the like: the figure is unknown
            break;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    // A read that breaks off partway leaves no half text behind for a caller to parse.
    if (!ok) out.clear();
    return ok;
}

bool Source::read(std::string_view rel, std::string& out) const { return read_path(path(rel).c_str(), out); }

std::optional<long long> Source::read_int(std::string_view rel) const {
    std::string text;
    if (!read(rel, text)) return std::nullopt;
    std::string_view v = text;
    return parse::integer(v);
}

std::optional<std::string> Source::read_line(std::string_view rel) const {
    std::string text;
    if (!read(rel, text)) return std::nullopt;
    const auto nl = text.find('\n');
    // Without a newline the whole text is the line, and an empty file gives an empty string rather
    // than nothing.
    if (nl != std::string::npos) text.resize(nl);
    return text;
}

bool Source::exists(std::string_view rel) const {
    struct stat st{};
    return ::stat(path(rel).c_str(), &st) == 0;
}

std::vector<std::string> Source::list(std::string_view rel) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path(rel).c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        if (!n.empty() && n.front() != '.') names.emplace_back(n);  // also skips a fixture's .keep
    }
    ::closedir(dir);
    // readdir gives names in no set order, and sorting makes the listing the same on every run and
    // in fixtures.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> Source::link_name(std::string_view rel) const {
    char buf[512];
    const ssize_t n = ::readlink(path(rel).c_str(), buf, sizeof buf - 1);
    // A path that is missing or is not a link gives -1 here.
    if (n <= 0) return std::nullopt;
    std::string_view target(buf, static_cast<std::size_t>(n));
    const auto slash = target.rfind('/');
    // Example: a target of "../../devices/net/eth0" gives "eth0"; a target without a slash is
    // returned whole.
    if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
    return std::string(target);
}

}  // namespace ts::sysdata
