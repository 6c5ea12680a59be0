/*
 * Starts programs as child processes and reads back what they leave, for the end-to-end tests.
 * One-shot programs go through run_program, which returns after the child is done; RacoonDaemon
 * forks by itself, because its process has to stay alive beside the test until the destructor
 * stops it. Both build their argument array with exec_argv. The remaining helpers turn raw results
 * into comparable values: block bytes, encoded passwords, XML text and the resolver settings.
 */
#include "tests/e2e/e2e_support.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <resolv.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "cli/tessaline.h"
#include "core/codec_settings.h"
#include "core/privdata.h"
#include "tests/support/temp_home.h"

namespace tessa::e2e {
namespace {

// The result points into program and args, so both must outlive it and stay unchanged. execv needs
// the closing null pointer and does not write to the strings, which permits the const_cast.
std::vector<char *> exec_argv(const std::string &program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

test::ChildResult run_program(const std::string &program, const std::vector<std::string> &args,
                              std::string_view input, unsigned timeoutSeconds) {
    const std::vector<char *> argv = exec_argv(program, args);
    return test::run_in_child(
        [&argv] {
            ::execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process; the return after it just gives the lambda its int
            // result.
            _exit(127);
            return 127;
        },
        input, timeoutSeconds);
}

test::ChildResult run_quillane_cli(const std::vector<std::string> &args, std::string_view input) {
    return run_program(TESSA_QUILLANE_CLI, args, input);
}

// Looks at the configured path only, not at whether a file exists there.
bool racoon_available() { return std::string(TESSA_RACOON).size() > 0; }

// Returns once the daemon reports that it is listening, or gives up. ready_ stays false when the
// output file cannot be opened, fork fails, the daemon ends early or the wait runs out, so callers
// check ready() first.
RacoonDaemon::RacoonDaemon(const TempDir &dir, const std::vector<std::string> &extraArgs)
    : socket_(dir.file("admin.sock")), log_(dir.file("racoon.log")), out_(dir.file("racoon.out")) {
    std::vector<std::string> args = {"--socket", socket_, "--log", log_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const std::string program = TESSA_RACOON;
    const std::vector<char *> argv = exec_argv(program, args);
    // O_CLOEXEC closes this descriptor at execv, while the copies dup2 makes on 1 and 2 stay open
    // for the daemon.
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out);
    // At most 500 rounds of 20 ms, about 10 seconds. A failed fork leaves pid_ at -1 and skips the
    // loop.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
        if (test::read_file(out_).find("listening on") != std::string::npos) {
            ready_ = true;
            return;
        }
        int status = 0;
        // WNOHANG gives 0 while the daemon runs. Once it has ended, this call reaps it, and pid_
        // is cleared so that the destructor cannot signal a process that was later given the same
        // number.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RacoonDaemon::~RacoonDaemon() {
    // Also keeps kill from being called with -1, which would address every process the user may
    // signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string RacoonDaemon::log() const { return test::read_file(log_); }

bool parse_block(const std::string &bytes, Block &out) {
    ByteReader in(bytes.data(), bytes.size());
    PrivDataFields f;
    // Bytes left over after the fields count as a failure, and out is then left unchanged.
    if (!get_privdata_block(in, f) || in.remaining() != 0) return false;
    out = Block{f.gatewayAddr, std::string(f.groupName), std::string(f.groupPasswd), std::string(f.userName),
                std::string(f.userPasswd)};
    return true;
}

std::string decode_group_password(const std::string &codecText) {
    // Loaded on the first call and kept for the life of the process; a failed load is remembered
    // as well.
    static void *lib = ::dlopen(TESSA_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return "(plug-in not loadable)";
    auto decode = reinterpret_cast<decltype(&nortel_decode)>(::dlsym(lib, "nortel_decode"));
    if (decode == nullptr) return "(no nortel_decode)";
    unsigned char plain[128] = {};
    // Passed in as the buffer size and read back as the length of the decoded text, so no
    // terminator is needed.
    uint32_t plainLen = sizeof plain;
    decode(codecText.c_str(), static_cast<int>(codecText.size()), plain, &plainLen,
           codec_settings::kKeyPhrase);
    return std::string(reinterpret_cast<char *>(plain), plainLen);
}

std::string element_text(const std::string &xml, const std::string &name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const std::size_t start = xml.find(open);
    // Only a bare tag matches: on kOfficeProfile, "vendor" gives "(absent)" because its tag
    // carries an attribute.
    if (start == std::string::npos) return xml.find("<" + name + "/>") != std::string::npos ? "" : "(absent)";
    const std::size_t from = start + open.size();
    const std::size_t end = xml.find(close, from);
    return end == std::string::npos ? "(unterminated)" : xml.substr(from, end - from);
}

ResolverView machine_resolver() {
    ResolverView view;
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0) return view;
    // inet_ntoa reuses one static buffer, so each address is copied into the vector before the
    // next call.
    for (int k = 0; k < state.nscount; ++k) view.servers.push_back(::inet_ntoa(state.nsaddr_list[k].sin_addr));
    for (int i = 0; i < 7 && state.dnsrch[i] != nullptr && state.dnsrch[i][0] != '\0'; ++i)
        view.search.push_back(state.dnsrch[i]);
    res_nclose(&state);
    return view;
}

}  // namespace tessa::e2e
