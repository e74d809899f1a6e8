#include "cards/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcCards, "quillo.cards")

} // namespace quillo
