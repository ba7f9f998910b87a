#pragma once

// What is known of each open library's search tables: how far they can be
// trusted, and what the last walk of each order found. Its upkeep sets the
// first, its reads the second.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <zub_persistence/container.hpp>

#include "store/search_tables.hpp"

namespace zubapp::store::detail {

enum class Indexed : bool { No, Yes };

// The search rows were found free of strays at `version`, and the index
// whole or not yet: what the last walks found is voided.
void library_verified(ModelContainer& c, std::int64_t version, Indexed indexed);
// The search rows are not checked yet: reads take the plain statements.
void library_unverified(ModelContainer& c);
// The index is whole again.
void library_indexed(ModelContainer& c);
// Whether the table of keys by id holds every record's key; until it does,
// the index's records take their keys from the search rows.
void library_keyed(ModelContainer& c, bool keyed);

// One record the walk found: its key in the order (the id last), its id
// and its folded text. A record of the index's answer carries its id alone:
// nothing reads the rest of its key once the answer is sorted, and a few
// thousand of them are kept at once.
struct Walked {
    std::vector<Value> key;
    Value id;
    std::string folded;
};

// What the last read in one order found: every record in the read stretch
// of the order that holds the needle. In a whole answer a record without
// its text may hold only an earlier needle that the index answered: past
// the first `limit` that hold this one, the texts are left unread until a
// keystroke needs them.
struct LastWalk {
    std::string needle;
    // Anything written since, by this connection or another, voids it.
    std::int64_t changes = -1;
    std::int64_t data_version = -1;
    std::vector<Walked> found;
    // The stretch was the whole order; otherwise it ends at the last record found.
    bool whole = false;
    // At most how many rows of the order the stretch holds.
    std::uint64_t rows = 0;
};

struct Library {
    // The data version at which the last open found no strays; another
    // connection's commit since then may have left some.
    std::int64_t verified_version = -1;
    // Until the search rows are checked, the plain statements answer; until
    // the index is whole again, the walks read without it.
    bool rows_checked = true;
    Indexed indexed = Indexed::Yes;
    // The table of keys by id is whole.
    bool keyed = false;
    std::map<std::string_view, LastWalk> last;
};

struct Walks {
    std::mutex mutex;
    std::map<std::weak_ptr<zub_persistence::ContainerInner>, Library, std::owner_less<>> libraries;
};

// How far the search tables of a library can be trusted.
struct Trust {
    bool rows_checked = true;
    Indexed indexed = Indexed::Yes;
    bool keyed = false;
};
Walks& walks();
Trust trust_of(ModelContainer& c);

} // namespace zubapp::store::detail
