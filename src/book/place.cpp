#include "book/place.h"

#include <iterator>
#include <map>

#include "records/record.h"

namespace book {
namespace {

struct NameLess {
    bool operator()(const char *a, const char *b) const { return CompareNames(a, b) < 0; }
};

}  // namespace

// The first record not less than a name is always one of the records greater
// than every record before them (the running maxima): everything before it is
// less than the name, so it is greater than all of that. The maxima stand in
// strictly increasing name order, so a map finds it. A new record placed
// before it is itself such a maximum, and takes the place of the one it was
// placed before when the two names compare equal; no other record changes.
std::string PlaceRecords(std::string_view book, const std::vector<DATAREC> &added) {
    const size_t n = book.size() / REC_SIZE;
    const size_t m = added.size();
    const size_t end = n + m;  // the list's sentinel
    auto record = [&](size_t k) -> const char * {
        return k < n ? book.data() + k * REC_SIZE : reinterpret_cast<const char *>(&added[k - n]);
    };
    std::vector<uint32_t> next(end + 1), prev(end + 1);
    std::map<const char *, size_t, NameLess> maxima;
    size_t last = end;
    for (size_t k = 0; k < n; ++k) {
        prev[k] = static_cast<uint32_t>(last);
        next[last] = static_cast<uint32_t>(k);
        last = k;
        if (maxima.empty() || CompareNames(record(k), std::prev(maxima.end())->first) > 0)
            maxima.emplace_hint(maxima.end(), record(k), k);
    }
    next[last] = static_cast<uint32_t>(end);
    prev[end] = static_cast<uint32_t>(last);

    for (size_t k = n; k < end; ++k) {
        const char *name = record(k);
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

    std::string out;
    out.reserve(book.size() + m * REC_SIZE);
    for (size_t k = next[end]; k != end; k = next[k]) out.append(record(k), REC_SIZE);
    out.append(book.substr(n * REC_SIZE));
    return out;
}

}  // namespace book
