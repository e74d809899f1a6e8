/*
 * Defines the logging category that filter rules address as quillo.editor.
 */
#include "editor/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcEditor, "quillo.editor")

} // namespace quillo
