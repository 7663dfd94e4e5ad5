// Where the system's own files are read and written: "/" on the machine, a fixture tree in the
// tests. Every path below /proc, /sys and the like goes through one mapping, so a stand-in
// root never reaches one reader and misses another.
#pragma once

#include <string>
#include <string_view>

namespace ts::core {

class Root {
public:
    // folder: the stand-in for "/"; empty means "/".
    explicit Root(std::string folder = "/");

    // The folder named by $TOUCHSCREEN_SYSFS_ROOT when set and not empty, else "/".
    static Root from_environment();

    // path ("/sys/class", "proc/stat") under the root; leading slashes are dropped, nothing
    // else is changed. Allocates only the result.
    std::string path(std::string_view p) const;
    // The folder, ending with '/'.
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace ts::core
