#pragma once

#include <QString>

namespace quillo {

// `text` made safe as one file or folder name: each of : * ? " < > | \ / becomes "_", so does
// each CR-LF pair and each other ASCII control character; trailing full stops and blanks go;
// an empty result, "." or ".." becomes "_". Never fails; any thread.
QString sanitizedFileName(const QString &text);

} // namespace quillo
