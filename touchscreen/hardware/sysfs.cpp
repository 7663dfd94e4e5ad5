#include "sysfs.hpp"

#include "../core/log.hpp"
#include "../core/root.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace ts::hardware {

namespace fs = std::filesystem;

std::string sysfs_root() { return core::Root::from_environment().folder(); }

std::string class_dir(const std::string& root, const std::string& cls) {
    return fs::path(core::Root(root).path("sys/class/" + cls)).lexically_normal().string();
}

std::vector<std::string> class_entries(const std::string& root, const std::string& cls) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(class_dir(root, cls), ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> checked_entry(const std::string& root, const std::string& cls,
                                         const std::string& configured, std::string& error) {
    // Decided on the text alone: ".." or a deeper path never reaches a lookup.
    const fs::path dir = class_dir(root, cls);
    fs::path given = fs::path(configured).lexically_normal();
    if (!given.has_filename()) given = given.parent_path();  // "panel/" names the folder "panel"
    const std::string name = given.filename().string();
    const bool is_entry = given.parent_path() == dir && !name.empty() && name != "." && name != "..";
    if (!is_entry) {
        error = configured + " is not a device in " + dir.string();
        return std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_directory(given, ec)) {
        error = configured + " does not exist or is not a device folder";
        return std::nullopt;
    }
    return given.string();
}

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // An attribute is at most a page; anything longer (a device node put there) is not one.
    constexpr std::size_t kMaxAttribute = 4096;
    std::string text(kMaxAttribute + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxAttribute) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<long> read_count(const std::string& path, std::string& error) {
    const auto text = read_text(path);
    if (!text) {
        error = path + " cannot be read";
        return std::nullopt;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    const bool digits = end != begin;
    while (*end == '\n' || *end == ' ') ++end;
    if (!digits || *end != '\0' || errno != 0 || value < 0) {
        error = path + " does not hold a non-negative number";
        return std::nullopt;
    }
    return value;
}

std::optional<SysfsFile> SysfsFile::open(const std::string& path, std::string& error) {
    // No O_CREAT: a missing attribute is an error, never a new file beside the device's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + " cannot be opened for writing: " + std::strerror(errno);
        return std::nullopt;
    }
    SysfsFile file;
    file.fd_.reset(fd);
    file.path_ = path;
    return file;
}

bool SysfsFile::write(const std::string& text) const {
    if (!fd_) return false;
    // The kernel takes each write as one value; a plain file (a test tree) keeps only the last.
    const ssize_t n = ::pwrite(fd_.get(), text.data(), text.size(), 0);
    if (n != static_cast<ssize_t>(text.size())) {
        error_ = n < 0 ? errno : EIO;
        return false;
    }
    // A shorter value must not leave the end of a longer one behind in a plain file; sysfs
    // ignores the call, so it is made only when the text got shorter.
    if (text.size() < length_) {
        const int cut = ::ftruncate(fd_.get(), n);
        (void)cut;
    }
    length_ = text.size();
    return true;
}

bool SysfsFile::put(const std::string& text) const {
    if (write(text)) {
        if (failing_) core::log::info(path_ + " takes writes again");
        failing_ = false;
        return true;
    }
    if (!failing_) {
        core::log::warning(path_ + " refused \"" + text + "\": " + std::strerror(!fd_ ? EBADF : error_) +
                           " (logged once until a write succeeds)");
    }
    failing_ = true;
    return false;
}

}  // namespace ts::hardware
