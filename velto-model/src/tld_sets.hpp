#pragma once

// The top-level-domain sets of known_tld, sorted for binary search.

#include <string_view>

namespace velto_model::address::tld {

// Country codes.
constexpr std::string_view COUNTRY[] = {
    "ac", "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az", "ba",
    "bb", "bd", "be", "bf", "bg", "bh", "bi", "bj", "bm", "bn", "bo", "br", "bs", "bt", "bw", "by", "bz", "ca",
    "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co", "cr", "cu", "cv", "cw", "cx", "cy", "cz",
    "de", "dj", "dk", "dm", "do", "dz", "ec", "ee", "eg", "er", "es", "et", "eu", "fi", "fj", "fk", "fm", "fo",
    "fr", "ga", "gb", "gd", "ge", "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu",
    "gw", "gy", "hk", "hm", "hn", "hr", "ht", "hu", "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it",
    "je", "jm", "jo", "jp", "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc",
    "li", "lk", "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "me", "mg", "mh", "mk", "ml", "mm", "mn",
    "mo", "mp", "mq", "mr", "ms", "mt", "mu", "mv", "mw", "mx", "my", "mz", "na", "nc", "ne", "nf", "ng", "ni",
    "nl", "no", "np", "nr", "nu", "nz", "om", "pa", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn", "pr", "ps",
    "pt", "pw", "py", "qa", "re", "ro", "rs", "ru", "rw", "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sk",
    "sl", "sm", "sn", "so", "sr", "ss", "st", "su", "sv", "sx", "sy", "sz", "tc", "td", "tf", "tg", "th", "tj",
    "tk", "tl", "tm", "tn", "to", "tr", "tt", "tv", "tw", "tz", "ua", "ug", "uk", "us", "uy", "uz", "va", "vc",
    "ve", "vg", "vi", "vn", "vu", "wf", "ws", "ye", "yt", "za", "zm", "zw",
};

// Generic names (ai, sh and tv are in both sets).
constexpr std::string_view GENERIC[] = {
    "aero", "agency", "ai", "app", "arpa", "art", "asia", "bank", "bar", "beer", "berlin", "bike", "biz", "blog",
    "book", "build", "business", "cafe", "camp", "capital", "care", "cat", "center", "chat", "church", "city",
    "click", "cloud", "club", "codes", "coffee", "college", "com", "community", "company", "computer",
    "consulting", "coop", "design", "dev", "digital", "directory", "earth", "eco", "edu", "education", "email",
    "energy", "engineering", "eus", "events", "exchange", "expert", "farm", "film", "finance", "fish", "fit",
    "foo", "food", "foundation", "free", "fun", "fund", "game", "games", "garden", "gay", "gle", "global", "gmbh",
    "goog", "google", "gov", "green", "group", "guide", "guru", "health", "help", "host", "house", "info", "ink",
    "institute", "int", "jobs", "kitchen", "land", "lat", "law", "life", "link", "live", "llc", "lol", "london",
    "love", "ltd", "media", "menu", "mil", "mobi", "moe", "money", "museum", "music", "name", "net", "network",
    "new", "news", "nexus", "ngo", "ninja", "nyc", "one", "onion", "online", "ooo", "org", "page", "paris",
    "partners", "photo", "photography", "photos", "pics", "pink", "place", "plus", "post", "press", "pro",
    "productions", "quebec", "radio", "recipes", "red", "rest", "rocks", "run", "sale", "school", "science",
    "scot", "services", "sh", "shop", "show", "site", "social", "software", "solutions", "space", "store",
    "stream", "studio", "style", "support", "systems", "team", "tech", "technology", "tel", "test", "tips",
    "today", "tokyo", "tools", "top", "town", "toys", "trade", "travel", "tube", "tv", "uno", "vip", "vision",
    "wales", "wang", "watch", "web", "website", "wiki", "win", "wine", "work", "works", "world", "wtf", "xxx",
    "xyz", "yoga", "zone",
};

} // namespace velto_model::address::tld
