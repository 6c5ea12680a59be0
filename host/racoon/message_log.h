#pragma once
// One entry per received admin-port message: its hex bytes and what they mean.
#include <cstddef>
#include <cstdio>

namespace tessa::racoon {

void log_message(std::FILE *log, const unsigned char *message, std::size_t length);
void log_line(std::FILE *log, const char *text);

}  // namespace tessa::racoon
