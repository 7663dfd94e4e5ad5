#include "root.hpp"

#include <cstdlib>

namespace ts::core {

Root::Root(std::string folder) : folder_(std::move(folder)) {
    // An empty folder becomes "/", so path("/proc/stat") gives "/proc/stat"; "tree" becomes
    // "tree/", giving "tree/proc/stat".
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

Root Root::from_environment() {
    const char* env = std::getenv("TOUCHSCREEN_SYSFS_ROOT");
    return Root(env != nullptr ? env : "");
}

std::string Root::path(std::string_view p) const {
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    std::string out;
    out.reserve(folder_.size() + p.size());
    out += folder_;
    out += p;
    return out;
}

}  // namespace ts::core
