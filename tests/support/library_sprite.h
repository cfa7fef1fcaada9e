// What the conversion library itself makes of a PNG file, for tests that
// compare a front end's output with it byte for byte.
#pragma once

#include <string>

#include "bytes.h"
#include "conversion/convert_file.h"

namespace sctest {

// The sprite file of the PNG file's bytes with the options: BuildSprite on
// the whole image, then WriteSprite with the name (which only assembler
// source shows).
TBytes LibrarySprite(const TBytes& png, const sprconv::TConvertOptions& options,
                     const std::string& name = "");

}  // namespace sctest
