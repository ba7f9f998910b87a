#pragma once

// Whole documents the browser keeps in the preferences (the downloads), read
// and written through the store the thread's typed preferences use, so that
// tests keep them in memory; and the saved session, kept in a file of its
// own so that a tab change never rewrites the whole preferences file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zub_part_preferences/store.hpp>

namespace zubapp::stored {

std::optional<std::string> get(std::string_view key);
void set(std::string_view key, std::string_view text);
// True when the key held a value.
bool remove(std::string_view key);

// Keeps a value that could not be read under key + ".corrupt", with a
// warning, so that writing a fresh value over the key loses nothing.
void move_aside(std::string_view key, std::string_view text, std::string_view target);

// The session's store: "session.json" in the data directory, one JSON object
// of string values like the preferences file, written to a temporary file,
// synced and renamed over the old one, private to the user, on the store's
// own thread at the end of the turn that changed it. Each thread may install
// a store of its own (tests do); none is back to the file.
std::shared_ptr<zub_part_preferences::typed::Store> session_store();
std::shared_ptr<zub_part_preferences::typed::Store>
install_session_store(std::shared_ptr<zub_part_preferences::typed::Store> store);

// The saved session under `key`. A profile that kept it in the preferences
// has it moved once: written to the session's store and made durable there,
// then dropped from the preferences.
std::optional<std::string> session(std::string_view key);
void set_session(std::string_view key, std::string_view text);
// Waits until every save of the session's file handed over so far is written.
void wait_for_session_saves();
void move_session_aside(std::string_view key, std::string_view text, std::string_view target);

} // namespace zubapp::stored
