#pragma once
// The admin-port stand-in as a process for the command-line client's tests.
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/handles.h"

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
    // Stops and resumes the daemon (SIGSTOP, SIGCONT): while stopped it accepts nothing.
    void pause();
    void resume();
    // Stops the daemon (SIGTERM) and returns its log.
    std::string stop_and_read_log();

private:
    pid_t pid_ = -1;
    bool listening_ = false;
    std::string logPath_;
};

// Connects to the listener at path until its backlog takes no more (a non-blocking connect
// fails with EAGAIN). The connections stay queued, even once closed, until someone accepts them.
std::vector<tessa::UniqueFd> fill_backlog(const std::string &path);
// True when a connect to path would have to wait for room in the listener's backlog.
bool backlog_full(const std::string &path);

// A listener that nobody accepts on, with its backlog full from the start (listen(fd, 0) and
// the connections that fill it): a connect to it waits until it gives up.
class FullListener {
public:
    explicit FullListener(const std::string &path);
    bool ok() const { return ok_; }

private:
    tessa::UniqueFd listener_;
    std::vector<tessa::UniqueFd> queued_;
    bool ok_ = false;
};

std::string racoon_binary();
int count_open_fds();

}  // namespace tessa::test
