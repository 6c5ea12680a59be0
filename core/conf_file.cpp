// Opening and closing the racoon.conf files of both plug-ins.
#include "core/conf_file.h"

#include <fcntl.h>

#include <cstdio>

namespace tessa::conf_file {

FilePtr create(const UniqueFd &dir, const char *name) noexcept {
    if (!dir.valid()) return nullptr;
    UniqueFd fd(::openat(dir.get(), name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return nullptr;
    FilePtr file(::fdopen(fd.get(), "w+"));
    if (file) fd.release();
    return file;
}

bool close(FilePtr file) noexcept {
    const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

}  // namespace tessa::conf_file
