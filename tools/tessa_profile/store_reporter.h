#pragma once
// The core's store reports failures through show_error_message, which this program supplies:
// normally a line on standard error; while a capture is alive, kept so a command can show the
// reason beside the profile it belongs to.
#include <cstdarg>
#include <string_view>

namespace tessa::profile_tool {

class StoreMessageCapture {
public:
    StoreMessageCapture() noexcept;
    ~StoreMessageCapture();
    StoreMessageCapture(const StoreMessageCapture &) = delete;
    StoreMessageCapture &operator=(const StoreMessageCapture &) = delete;

    bool any() const noexcept { return text_[0] != '\0'; }
    std::string_view message() const noexcept { return text_; }
    // Called by show_error_message; the first message of a failure is the one kept.
    void keep(const char *format, std::va_list args) noexcept;

private:
    char text_[256] = {};
    StoreMessageCapture *outer_;
};

}  // namespace tessa::profile_tool
