#pragma once

#include "design/M8Theme.h"

namespace quillo {

// The size scale of the text buttons.
enum class M8ButtonSize { sm, md, lg };

// What a button size sets: the caption's text role (drawn bold), the label's padding on each
// side, its height and the corner radius of the button's shape.
struct M8ButtonMetrics {
    M8Theme::TextRole role;
    double padding;
    double height;
    double radius;

    bool operator==(const M8ButtonMetrics &) const = default;

    // sm: caption role, 13, 32, 4; md: small role, 18, 40, 6; lg: body role, 22, 50, 6.
    static M8ButtonMetrics of(M8ButtonSize size);
};

} // namespace quillo
