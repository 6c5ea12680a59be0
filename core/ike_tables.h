#pragma once
// Proposal text shared by both plug-ins' writers; the variants only choose the keywords. The
// writers take an open stream and do not check their writes.
#include <cstdio>

#include "core/nortel_core.h"

namespace tessa::ike {

// Keyword of row `index` of a table with `rows` keyword rows, or null for a null table or an
// index outside them. The text is the table's own.
const char *keyword_at(const IkeAttributeEntry *table, int rows, int index) noexcept;

// The six phase-1 proposal blocks (des, 3des, aes; each with md5 then sha1), every one with the
// same DH and authentication keywords, written as given (a null keyword as "").
void write_ph1_proposals(std::FILE *out, const char *dhKeyword, const char *authKeyword) noexcept;

// The phase-2 encryption, authentication and compression lines that follow the optional
// pfs_group line; returns the item count of the last write (1, or 0 on an output error).
int write_ph2_algorithms(std::FILE *out) noexcept;

}  // namespace tessa::ike
