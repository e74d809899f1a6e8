#pragma once

#include <string>

namespace quillo::unpack {

// Unpacks the LHA / LZH archive read from `archiveFd` (read from its start, twice) into the
// folder `destinationFd`: each regular member goes to a new file named 1, 2, … and never gets
// more bytes than its header declares. Folders and links are only listed; members of an unknown
// method are listed as unsupported. Returns the JSON listing. Throws Failure: too many entries
// or declared bytes, members that stop before the archive's end (a header cut or spoilt) —
// all three before any file is written —, a bad CRC or a short member, no member at all, or a
// file that cannot be written.
std::string extractLha(int archiveFd, int destinationFd);

} // namespace quillo::unpack
