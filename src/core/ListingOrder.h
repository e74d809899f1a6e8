#pragma once

#include <QCollator>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillo::ListingOrder {

// <0, 0 or >0 as `a` sorts before, with or after `b` in a listing: localized, without regard to
// case. Any thread.
int compare(const QString &a, const QString &b);

// This thread's name collator; every thread's orders alike.
const QCollator &collator();

// The collator's order of the printable ASCII characters: a rank for each, equal for characters
// it finds equal. For an English collator, which has no contractions or expansions there, two
// printable ASCII names compare as their ranks do, one character after the other; for other
// locales there are no ranks.
class AsciiRanks
{
public:
    explicit AsciiRanks(const QCollator &collator);

    bool ready() const { return m_ready; }

    // For two printable ASCII names: <0, 0 or >0 as the collator would compare them.
    int compare(const QString &a, const QString &b) const
    {
        const qsizetype common = std::min(a.size(), b.size());
        for (qsizetype at = 0; at < common; ++at) {
            const int difference = int(m_rank[a[at].unicode()]) - int(m_rank[b[at].unicode()]);
            if (difference != 0)
                return difference;
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }

private:
    std::array<std::uint8_t, 0x80> m_rank{};
    bool m_ready = false;
};

// The ranks of this process's collator.
const AsciiRanks &asciiRanks();

} // namespace quillo::ListingOrder
