#pragma once
// Cursors over untrusted and outgoing bytes. A reader checks the remaining length before every
// step and stays put on failure; a writer never goes past the capacity fixed at creation, and
// once one put has failed it refuses every later one, so a run of puts is checked once at the end.
// Every integer get and put names its byte order: _host copies the bytes as they lie in memory
// (the admin port and the credential block, whose two ends share the machine), _be is most
// significant byte first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessa {

// Reads the size bytes at data, which must outlive the reader and every view it hands out. A
// get or skip that returns false has read nothing: out is untouched and the position stays.
class ByteReader {
public:
    ByteReader(const void *data, std::size_t size) noexcept
        : data_(static_cast<const unsigned char *>(data)), size_(size) {}

    std::size_t remaining() const noexcept { return size_ - pos_; }
    std::size_t position() const noexcept { return pos_; }

    bool skip(std::size_t n) noexcept {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }
    bool get_u16_host(uint16_t &out) noexcept { return get_raw(&out, sizeof out); }
    bool get_u32_host(uint32_t &out) noexcept { return get_raw(&out, sizeof out); }
    bool get_u16_be(uint16_t &out) noexcept {
        unsigned char b[2];
        if (!get_raw(b, sizeof b)) return false;
        out = static_cast<uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    bool get_u32_be(uint32_t &out) noexcept {
        unsigned char b[4];
        if (!get_raw(b, sizeof b)) return false;
        out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
        return true;
    }
    bool get_raw(void *out, std::size_t n) noexcept {
        if (n > remaining()) return false;
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // The next n bytes as text, without copying: the view points into the reader's data.
    bool get_text(std::size_t n, std::string_view &out) noexcept {
        if (n > remaining()) return false;
        out = std::string_view(reinterpret_cast<const char *>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    // Text up to its NUL or the end of the data, whichever comes first; the NUL is consumed.
    // Never fails: at the end it gives an empty view.
    std::string_view get_text_until_nul() noexcept {
        const unsigned char *start = data_ + pos_;
        const void *nul = std::memchr(start, '\0', remaining());
        const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - start)
                                    : remaining();
        pos_ += len + (nul ? 1 : 0);
        return std::string_view(reinterpret_cast<const char *>(start), len);
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Writes into the capacity bytes at data, which must outlive the writer. size() is the cursor,
// which put_at does not move.
class ByteWriter {
public:
    ByteWriter(void *data, std::size_t capacity) noexcept
        : data_(static_cast<unsigned char *>(data)), capacity_(capacity) {}

    std::size_t size() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return capacity_ - pos_; }
    // False once any put has failed; a failed put writes nothing and does not move the cursor.
    bool ok() const noexcept { return !failed_; }

    bool put_raw(const void *src, std::size_t n) noexcept {
        if (failed_ || n > remaining()) return fail();
        if (n != 0) std::memcpy(data_ + pos_, src, n);
        pos_ += n;
        return true;
    }
    bool put_u16_host(uint16_t v) noexcept { return put_raw(&v, sizeof v); }
    bool put_u32_host(uint32_t v) noexcept { return put_raw(&v, sizeof v); }
    bool put_u16_be(uint16_t v) noexcept {
        const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        return put_raw(b, sizeof b);
    }
    bool put_u32_be(uint32_t v) noexcept {
        const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        return put_raw(b, sizeof b);
    }
    bool put_u8(uint8_t v) noexcept { return put_raw(&v, sizeof v); }
    bool put_text(std::string_view s) noexcept { return put_raw(s.data(), s.size()); }
    // Writes at an absolute offset without moving the cursor; fails, as any put does, when the
    // bytes would pass the capacity.
    bool put_at(std::size_t offset, const void *src, std::size_t n) noexcept {
        if (failed_ || offset > capacity_ || n > capacity_ - offset) return fail();
        if (n != 0) std::memcpy(data_ + offset, src, n);
        return true;
    }

private:
    bool fail() noexcept {
        failed_ = true;
        return false;
    }

    unsigned char *data_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace tessa
