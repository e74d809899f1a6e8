#pragma once

#include <span>

namespace quillo::unpack {

// quillo-unpack with its arguments (without the program's name):
//   lha ARCHIVE FOLDER   unpacks into FOLDER, prints the JSON listing
//   dms ARCHIVE          prints the raw disk image
// An ARCHIVE that is no regular file (a FIFO, a device, a folder) is refused at once with
// "COULD NOT READ THE ARCHIVE", never waited on. The answer goes to `outFd`. Returns the exit
// status: 0 on success, else non-zero with the reason as the last line written to `errFd`.
int runUnpack(std::span<const char *const> arguments, int outFd, int errFd);

} // namespace quillo::unpack
