#pragma once
// Everything is built hidden; TESSA_EXPORT gives a name default visibility, and each plug-in's
// version script (cli/tessaline.map, gui/tessapane.map) then picks which of those the host sees.
#define TESSA_EXPORT __attribute__((visibility("default")))
