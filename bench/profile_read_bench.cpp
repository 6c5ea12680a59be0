// The cost of reading the costliest profiles the store still takes: each shape filled up to the
// profile bound (most attributes on the root, deepest nesting, most elements, longest text), read
// by the store's reader in a fresh process of its own. Prints, per shape, the median wall time of
// one read and the peak resident size of that process, beside a plain profile's figures and those
// of files the bound refuses (one byte over, a sparse 4 GB file).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "core/profile_store_file.h"

extern "C" int show_error_message(const char *, ...) { return 0; }

namespace {

constexpr std::size_t kBound = tessa::profile::kMaxProfileBytes;
constexpr char kHead[] = "<?xml version=\"1.0\"?>\n";
// libxml2 refuses a document nested deeper than 256 elements (the root is the first).
constexpr std::size_t kParserDepthLimit = 255;

// Distinct attribute names, shortest first: a, b, ..., Z, aa, ab, ...
std::string name_of(std::size_t n) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::size_t kLetters = sizeof letters - 1;
    std::string name;
    do {
        name += letters[n % kLetters];
        n /= kLetters;
    } while (n-- != 0);
    return name;
}

// Pads with a comment so that the document is exactly size bytes.
std::string padded(std::string body, const std::string &tail, std::size_t size) {
    const std::size_t used = body.size() + tail.size();
    if (used + 7 <= size) body += "<!--" + std::string(size - used - 7, 'p') + "-->";
    body += tail;
    while (body.size() < size) body.insert(body.size() - tail.size(), " ");
    return body;
}

// The root holding as many of the attributes attribute(0), attribute(1), ... as fit, then spaces.
template <typename Attribute>
std::string root_with(std::size_t size, Attribute attribute) {
    std::string doc = std::string(kHead) + "<vendor";
    const std::string tail = "/>\n";
    for (std::size_t n = 0;; ++n) {
        const std::string next = attribute(n);
        if (doc.size() + next.size() + tail.size() > size) break;
        doc += next;
    }
    doc += tail;
    while (doc.size() < size) doc.insert(doc.size() - tail.size(), " ");
    return doc;
}

std::string most_attributes(std::size_t size) {
    return root_with(size, [](std::size_t n) { return " " + name_of(n) + "=\"\""; });
}

// The root declaring namespaces, each checked against the others like attributes.
std::string most_namespaces(std::size_t size) {
    return root_with(size, [](std::size_t n) { return " xmlns:" + name_of(n) + "=\"u\""; });
}

// levels elements inside the root, or as many as the size allows when levels is 0.
std::string nesting(std::size_t size, std::size_t levels) {
    std::string open = std::string(kHead) + "<vendor>", close = "</vendor>\n";
    for (std::size_t level = 0; open.size() + close.size() + 7 <= size && (levels == 0 || level < levels); ++level) {
        open += "<a>";
        close.insert(0, "</a>");
    }
    return padded(open, close, size);
}

std::string most_elements(std::size_t size) {
    std::string doc = std::string(kHead) + "<vendor>";
    const std::string tail = "</vendor>\n";
    while (doc.size() + 4 + tail.size() <= size) doc += "<x/>";
    return padded(doc, tail, size);
}

std::string longest_text(std::size_t size) {
    const std::string head = std::string(kHead) + "<vendor><groupname>";
    const std::string tail = "</groupname></vendor>\n";
    return head + std::string(size - head.size() - tail.size(), 'g') + tail;
}

std::string most_references(std::size_t size) {
    const std::string head = std::string(kHead) + "<vendor><groupname>";
    const std::string tail = "</groupname></vendor>\n";
    std::string text;
    while (head.size() + text.size() + 5 + tail.size() <= size) text += "&amp;";
    return padded(head + text, tail, size);
}

std::string plain_profile() {
    return std::string(kHead) +
           "<vendor vendorname=\"nortel\">\n  <groupname>office</groupname>\n  <gatewayip>10.0.0.1</gatewayip>\n"
           "  <grouppasswd>07a1b2c3d4e5f60718</grouppasswd>\n  <username>alice</username>\n</vendor>\n";
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The child: one read first (its peak is the process's), then more for the median time.
int read_and_time(const char *path, int rounds) {
    std::vector<double> times;
    int result = 0;
    for (int i = 0; i < rounds; ++i) {
        char g[256], p[256], u[256];
        const double start = now();
        result = tessa::profile::read(path, {g, p, u, sizeof g});
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%d %.3f %.3f\n", result, times[times.size() / 2] * 1e3, times.back() * 1e3);
    return 0;
}

struct Figures {
    int result = -2;
    double medianMs = 0, worstMs = 0;
    long peakKb = 0;
};

Figures measure(const char *self, const std::string &path, int rounds) {
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const std::string count = std::to_string(rounds);
        ::execl(self, self, "--read", path.c_str(), count.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    char line[256] = {};
    std::size_t used = 0;
    ssize_t n;
    while (used < sizeof line - 1 && (n = ::read(out[0], line + used, sizeof line - 1 - used)) > 0) used += n;
    ::close(out[0]);
    rusage usage{};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    Figures f;
    if (std::sscanf(line, "%d %lf %lf", &f.result, &f.medianMs, &f.worstMs) != 3) f.result = -2;
    f.peakKb = usage.ru_maxrss;
    return f;
}

void write_file(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
    ::close(fd);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return read_and_time(argv[2], std::atoi(argv[3]));
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    char dir[] = "/tmp/tessa-bench-profile-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    const std::string path = std::string(dir) + "/profile";
    struct Shape {
        const char *name;
        std::string bytes;
    };
    const Shape shapes[] = {
        {"plain profile", plain_profile()},
        {"most attributes on the root", most_attributes(kBound)},
        {"most namespace declarations", most_namespaces(kBound)},
        {"deepest nesting the parser takes", nesting(kBound, kParserDepthLimit)},
        {"deepest nesting", nesting(kBound, 0)},
        {"most elements", most_elements(kBound)},
        {"longest text", longest_text(kBound)},
        {"most character references", most_references(kBound)},
        {"most attributes, one byte over", most_attributes(kBound + 1)},
    };
    std::printf("profile bound %zu bytes, %d reads per shape, each shape in a fresh process\n", kBound, rounds);
    std::printf("%-34s %8s %7s %11s %11s %9s\n", "shape", "bytes", "result", "median ms", "worst ms", "peak KB");
    const char *self = "/proc/self/exe";
    char exe[4096] = {};
    if (::readlink(self, exe, sizeof exe - 1) > 0) self = exe;
    for (const Shape &shape : shapes) {
        write_file(path, shape.bytes);
        const Figures f = measure(self, path, rounds);
        std::printf("%-34s %8zu %7d %11.3f %11.3f %9ld\n", shape.name, shape.bytes.size(), f.result, f.medianMs,
                    f.worstMs, f.peakKb);
    }
    // A sparse file of 4 GB: refused from its size, none of it read.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || ::ftruncate64(fd, off64_t{4} << 30) != 0) return 1;
    ::close(fd);
    const Figures f = measure(self, path, rounds);
    std::printf("%-34s %8s %7d %11.3f %11.3f %9ld\n", "sparse 4 GB file", "4 GB", f.result, f.medianMs, f.worstMs,
                f.peakKb);
    ::unlink(path.c_str());
    ::rmdir(dir);
    return 0;
}
