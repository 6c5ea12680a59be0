#pragma once
// The admin-port stand-in as a process for the command-line client's tests.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tessa::test {

class AdminDaemon {
public:
    // Starts tessa-racoon on socketPath in the given mode and waits for its "listening" line.
    AdminDaemon(const std::string &socketPath, const std::string &mode, const std::string &logPath,
                const std::vector<std::string> &extraArgs = {});
    ~AdminDaemon();
    AdminDaemon(const AdminDaemon &) = delete;
    AdminDaemon &operator=(const AdminDaemon &) = delete;

    bool listening() const { return listening_; }
    // Stops the daemon (SIGTERM) and returns its log.
    std::string stop_and_read_log();

private:
    pid_t pid_ = -1;
    bool listening_ = false;
    std::string logPath_;
};

std::string racoon_binary();
int count_open_fds();
std::string ipv4(const char *dotted);  // 4 bytes in network order, as a string
unsigned ipv4_value(const char *dotted);

}  // namespace tessa::test
