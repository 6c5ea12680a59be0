// The password prompt on a real terminal: echo off only while reading.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/prompt.h"

namespace {

bool echo_on(int fd) {
    termios t{};
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// Reads what the child writes until it closes the terminal.
std::string drain(int master) {
    std::string s;
    char buf[256];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has gone
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

TEST(PasswordPrompt, EchoOffWhileReadingOnATerminal) {
    int master = -1;
    // The child starts reading only once the parent has seen the new terminal echo.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(3);
        char password[128] = "unchanged";
        tessa::cli::getPassword(password);
        std::printf("[%s] echo %s\n", password, echo_on(STDIN_FILENO) ? "on" : "off");
        std::fflush(stdout);
        _exit(0);
    }
    close(go[0]);
    const bool echoedAtFirst = echo_on(master);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    ASSERT_TRUE(echoedAtFirst) << "a new terminal echoes";
    // Typing only once echo is off: what is typed before would be echoed by the terminal itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo_on(master) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(echo_on(master)) << "echo never went off";
    // Blank lines keep the prompt waiting; the first word is taken, the rest stays unread.
    const std::string typed = "\n   \n  first second\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string shown = drain(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shown, "\r\n[first] echo on\r\n");
}

}  // namespace
