// Starting the touch reader as a child: its standard output and standard error share one
// pipe, and nothing else of ours reaches it. Used by the touch thread only.
#pragma once

#include "../core/fd.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace ts::input {

struct ReaderProcess {
    pid_t pid = -1;
    core::Fd output;   // read end of the pipe carrying the child's stdout and stderr
    core::Fd exit_fd;  // readable once the child has ended; empty where the kernel has no pidfd
};

// Runs path with the argument vector {path}; stdin, working directory, environment and
// process group are ours; SIGPIPE and SIGXFSZ at their defaults and no signal blocked.
// Throws std::system_error carrying the system's reason when the child cannot be started.
ReaderProcess start_reader(const std::string& path);

// Without blocking: the exit status once the child has ended (the negative signal number
// when a signal ended it), reaping it; nothing while it runs.
std::optional<int> reap_if_exited(pid_t pid);

using ReaderLauncher = std::function<ReaderProcess(const std::string& path)>;

}  // namespace ts::input
