// The exported admin payload writers, over the layouts in core/admin_formats, and byte_dump.
#include "core/norteladmin.h"

#include <cstdio>

#include "core/byte_cursor.h"
#include "core/require.h"

// The null-pointer stop is part of the interface. The null is spelled as the C headers spell
// it, so the report reads "out != ((void *)0)". Every layout is of fixed size, so a writer that
// failed is a fault of this file, not of any input: it stops the same way.

extern "C" TESSA_EXPORT int nortel_get_vendor_private_data(unsigned char *out, int capacity, int *outLen) {
    TESSA_REQUIRE(out != ((void *)0));
    (void)capacity;  // fixed size; every caller passes the inside of a 2048-byte buffer
    tessa::ByteWriter w(out, tessa::admin::kVendorPrivDataPayloadSize);
    TESSA_REQUIRE(tessa::admin::put_vendor_priv_data_request(w, tessa::admin::VendorPrivDataRequest{}));
    *outLen = static_cast<int>(w.size());
    return 0;
}

extern "C" TESSA_EXPORT int nortel_admin_replace_sainfo(unsigned char *out, int capacity, int *outLen,
                                                        uint32_t first, uint32_t second, uint32_t third) {
    TESSA_REQUIRE(out != ((void *)0));
    (void)capacity;
    // Only the listed fields are written; the caller's buffer is already zero.
    tessa::ByteWriter w(out, tessa::admin::kSaInfoPayloadSize);
    TESSA_REQUIRE(tessa::admin::put_replace_sainfo_request(w, tessa::admin::ReplaceSainfoRequest{first, second, third}));
    *outLen = static_cast<int>(tessa::admin::kSaInfoPayloadSize);
    return 0;
}

extern "C" TESSA_EXPORT void byte_dump(const char *label, const unsigned char *data, int count) {
    std::printf("%s: ", label);
    for (int i = 0; i < count; ++i) std::printf("%02X", static_cast<unsigned>(data[i]));
    std::printf("\n");
}
