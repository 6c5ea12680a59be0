#pragma once
// Everything is hidden by default; the version scripts pick the host's interface.
#define TESSA_EXPORT __attribute__((visibility("default")))
