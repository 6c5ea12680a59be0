#include "tests/support/emulated_signals.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/child_exit.h"

namespace tessa::test {
namespace {

// binfmt_misc's magic for 32-bit little-endian x86 ELF programs, as its entries print it.
constexpr char kI386Magic[] = "magic 7f454c460101010000000000000000000200030";

std::string interpreter_of_enabled_i386_entry(const std::string &path) {
    std::ifstream entry(path);
    std::string line, interpreter;
    if (!std::getline(entry, line) || line != "enabled") return "";
    bool i386 = false;
    while (std::getline(entry, line)) {
        if (line.rfind("interpreter ", 0) == 0) interpreter = line.substr(12);
        if (line.rfind(kI386Magic, 0) == 0) i386 = true;
    }
    return i386 ? interpreter : "";
}

// Whether the system lets this process send sig at all: to a child that blocks every signal.
bool can_send(int sig) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t child = fork();
    if (child == 0) {
        pause();
        child_exit(0);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (child < 0) return true;
    const bool sent = kill(child, sig) == 0;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return sent;
}

}  // namespace

std::string i386_emulator() {
    if (sizeof(void *) != 4) return "";
    const char *const directory = "/proc/sys/fs/binfmt_misc";
    DIR *entries = opendir(directory);
    if (entries == nullptr) return "";
    std::string found;
    while (const dirent *e = readdir(entries)) {
        found = interpreter_of_enabled_i386_entry(std::string(directory) + "/" + e->d_name);
        if (!found.empty()) break;
    }
    closedir(entries);
    return found;
}

std::string untestable_signal(int sig, bool readGoesOn) {
    const std::string emulator = i386_emulator();
    if (emulator.empty()) return "";
    if (!can_send(sig))
        return "signal " + std::to_string(sig) + " cannot be sent here: the emulator " + emulator + " keeps it";
    if (readGoesOn && (sig == SIGSEGV || sig == SIGBUS))
        return "the emulator " + emulator + " cuts the read short on a SIGSEGV or SIGBUS that is sent, ignored or not";
    return "";
}

}  // namespace tessa::test
