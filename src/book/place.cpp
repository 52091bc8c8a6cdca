#include "book/place.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>

#include "records/format.h"

namespace book {

// In a book in name order each new record goes ahead of the records not less
// than it, its equals included, and the book stays in order: the result is
// the book and the new records merged in name order, the new ones ahead of
// equal old ones and, among themselves, the later ahead of the earlier.
//
// In any other book the first record not less than a name is always one of
// the records greater than every record before them (the running maxima):
// everything before it is less than the name, so it is greater than all of
// that. The maxima stand in strictly increasing name order, so a map finds
// it. A new record placed before it is itself such a maximum, and takes the
// place of the one it was placed before when the two names compare equal; no
// other record changes.
namespace {

struct NameLess {
    bool operator()(const char *a, const char *b) const { return CompareNames(a, b) < 0; }
};

struct Key {
    std::array<char, NAME_SIZE> name;
    uint32_t index;
};

// The name as CompareNames sees it, folded up to its NUL and zeros after it:
// memcmp orders two of these as CompareNames orders the names, at a fraction
// of the cost, and CompareNames still takes them as the names.
void FoldedName(char *out, const char *name) {
    int n = FieldLength(name, NAME_SIZE);
    std::memcpy(out, name, static_cast<size_t>(n));
    std::memset(out + n, 0, static_cast<size_t>(NAME_SIZE - n));
    UpperAscii(out, n);
}

using Pieces = std::vector<std::string_view>;

std::string_view View(const DATAREC &r) { return {reinterpret_cast<const char *>(&r), REC_SIZE}; }

Pieces MergeIntoOrderedBook(std::string_view book, size_t n, std::span<const DATAREC> added) {
    // The new names side by side, the last first, so that a stable sort (a
    // merge sort, with few comparisons) leaves the later of equal names first.
    const size_t m = added.size();
    std::vector<Key> keys(m);
    for (size_t k = 0; k < m; ++k) {
        FoldedName(keys[k].name.data(), added[m - 1 - k].name);
        keys[k].index = static_cast<uint32_t>(m - 1 - k);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key &a, const Key &b) { return std::memcmp(a.name.data(), b.name.data(), NAME_SIZE) < 0; });
    Pieces out;
    out.reserve(n + m + 1);
    size_t o = 0;
    for (const Key &key : keys) {
        while (o < n && !PlacedBefore(key.name.data(), book.data() + o * REC_SIZE)) {
            out.push_back(book.substr(o * REC_SIZE, REC_SIZE));
            ++o;
        }
        out.push_back(View(added[key.index]));
    }
    for (; o < n; ++o) out.push_back(book.substr(o * REC_SIZE, REC_SIZE));
    if (book.size() > n * REC_SIZE) out.push_back(book.substr(n * REC_SIZE));
    return out;
}

Pieces PlaceIntoAnyBook(std::string_view book, size_t n, std::span<const DATAREC> added) {
    const size_t m = added.size();
    const size_t end = n + m;  // the list's sentinel
    auto record = [&](size_t k) -> const char * {
        return k < n ? book.data() + k * REC_SIZE : reinterpret_cast<const char *>(&added[k - n]);
    };
    // The names side by side, so that the comparisons of a search stay in the
    // cache instead of touching a record 384 bytes apart each time.
    std::vector<std::array<char, NAME_SIZE>> names(end);
    for (size_t k = 0; k < end; ++k) std::memcpy(names[k].data(), record(k), NAME_SIZE);
    std::vector<uint32_t> next(end + 1), prev(end + 1);
    std::map<const char *, size_t, NameLess> maxima;
    size_t last = end;
    for (size_t k = 0; k < n; ++k) {
        prev[k] = static_cast<uint32_t>(last);
        next[last] = static_cast<uint32_t>(k);
        last = k;
        if (maxima.empty() || CompareNames(names[k].data(), std::prev(maxima.end())->first) > 0)
            maxima.emplace_hint(maxima.end(), names[k].data(), k);
    }
    next[last] = static_cast<uint32_t>(end);
    prev[end] = static_cast<uint32_t>(last);

    for (size_t k = n; k < end; ++k) {
        const char *name = names[k].data();
        // The first maximum not less than the name: the first for which
        // PlacedBefore holds, since NameLess is CompareNames < 0.
        auto it = maxima.lower_bound(name);
        size_t before = it == maxima.end() ? end : it->second;
        size_t after = prev[before];
        next[after] = static_cast<uint32_t>(k);
        prev[k] = static_cast<uint32_t>(after);
        next[k] = static_cast<uint32_t>(before);
        prev[before] = static_cast<uint32_t>(k);
        if (it != maxima.end() && CompareNames(name, it->first) == 0) it = maxima.erase(it);
        maxima.emplace_hint(it, name, k);
    }

    Pieces out;
    out.reserve(end + 1);
    for (size_t k = next[end]; k != end; k = next[k]) out.emplace_back(record(k), REC_SIZE);
    if (book.size() > n * REC_SIZE) out.push_back(book.substr(n * REC_SIZE));
    return out;
}

}  // namespace

std::vector<std::string_view> PlaceOrder(std::string_view book, std::span<const DATAREC> added) {
    const size_t n = book.size() / REC_SIZE;
    bool ordered = true;
    for (size_t k = 1; k < n && ordered; ++k)
        ordered = CompareNames(book.data() + (k - 1) * REC_SIZE, book.data() + k * REC_SIZE) <= 0;
    return ordered ? MergeIntoOrderedBook(book, n, added) : PlaceIntoAnyBook(book, n, added);
}

std::string PlaceRecords(std::string_view book, std::span<const DATAREC> added) {
    std::string out;
    out.reserve(book.size() + added.size() * REC_SIZE);
    for (std::string_view piece : PlaceOrder(book, added)) out.append(piece);
    return out;
}

}  // namespace book
