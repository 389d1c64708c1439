// The PNG pictures inside ICO and CUR files, read on their own before the
// library's ICO reader sees them: told a PNG that the PNG library refuses
// (a checksum, a chunk out of place, data that does not inflate), that
// reader divides by zero on its way out and ends the process. The PNG
// reader reports the same faults as errors.
#pragma once

#include <string>

namespace ornavel::cli::images {

// InputError "cannot read the input image "<path>": its ICO picture N, a
// PNG, cannot be read (<the PNG reader's reason>)" for an ICO or CUR file
// (told by its first bytes) with a PNG picture that the PNG reader cannot
// read whole. Other files are left alone.
void RequireReadableIconPictures(const std::string& path);

} // namespace ornavel::cli::images
