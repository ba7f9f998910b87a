// The blocker's asynchronous work: level preparation, list downloads, the
// update pass, staging, list checks and the background cycle.

#include <algorithm>

#include <gio/gio.h>

#include <zub_async/blocking.hpp>
#include <zub_base/log.hpp>
#include <zub_base/owned.hpp>
#include <zub_part_http/response.hpp>
#include <zub_url/host_scope.hpp>
#include <zub_url/url.hpp>

#include "background.hpp"
#include "inner.hpp"

namespace velto_adblock {

namespace fs = std::filesystem;
using zub_async::Task;
using zub_base::Err;
using zub_base::Result;

// ---------- detached tasks ----------

namespace {

struct Detached {
    std::atomic<std::uint32_t> refs { 1 };
    std::mutex mutex;
    std::optional<Task<void>> task;
    std::atomic<std::uint8_t> state { 0 }; // 0 idle, 1 running, 2 woken while running, 3 done

    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

void run(Detached* d);

const zub_async::WakerVTable DETACHED_WAKER = {
    [](std::uintptr_t data) {
        reinterpret_cast<Detached*>(data)->retain();
        return data;
    },
    [](std::uintptr_t data) {
        auto* d = reinterpret_cast<Detached*>(data);
        run(d);
        d->release();
    },
    [](std::uintptr_t data) { run(reinterpret_cast<Detached*>(data)); },
    [](std::uintptr_t data) noexcept { reinterpret_cast<Detached*>(data)->release(); },
};

void run(Detached* d)
{
    // Either this thread polls, or the one polling is told to poll again. Retried until one of the two
    // holds: a poll that ends between a look and a mark would otherwise leave the task unpolled for good.
    std::uint8_t seen = d->state.load();
    for (;;) {
        if (seen == 0) {
            if (d->state.compare_exchange_weak(seen, 1))
                break;
        } else if (seen == 1) {
            if (d->state.compare_exchange_weak(seen, 2))
                return;
        } else {
            return; // already told, or done
        }
    }
    for (;;) {
        bool finished = true;
        {
            std::lock_guard lock(d->mutex);
            if (d->task) {
                d->retain();
                zub_async::Waker waker(&DETACHED_WAKER, reinterpret_cast<std::uintptr_t>(d));
                zub_async::Context cx(waker);
                try {
                    finished = d->task->poll(cx).is_ready();
                } catch (const std::exception& e) {
                    zub_base::log::write(zub_base::log::Level::Error, "velto_adblock",
                                         std::string("velto-adblock: a background task failed: ") + e.what());
                }
            }
        }
        if (finished) {
            std::optional<Task<void>> done;
            {
                std::lock_guard lock(d->mutex);
                done = std::move(d->task);
                d->task.reset();
            }
            d->state.store(3);
            return;
        }
        std::uint8_t running = 1;
        if (d->state.compare_exchange_strong(running, 0))
            return;
        d->state.store(1); // woken during the poll: poll again
    }
}

} // namespace

void spawn_detached(Task<void> task)
{
    auto* d = new Detached;
    d->task.emplace(std::move(task));
    run(d);
    d->release();
}

// ---------- level preparation ----------

Task<Result<void, Error>> compile_level(std::shared_ptr<Inner> inner, Settings settings, Level level)
{
    Level global;
    {
        std::shared_lock lock(inner->settings_lock);
        global = inner->settings.level;
    }
    auto [inputs, missing] = inner->inputs_in(settings, level);
    if (inputs.empty()) {
        std::unique_lock lock(inner->compiled_lock);
        inner->compiled.erase(level);
        co_return Result<void, Error> {};
    }
    std::uint64_t hash = inputs_hash(level, inputs);
    {
        std::shared_lock lock(inner->compiled_lock);
        if (auto it = inner->compiled.find(level); it != inner->compiled.end() && it->second->hash == hash)
            co_return Result<void, Error> {};
    }
    inner->compiling.fetch_add(1);
    inner->notify();
    auto job = zub_async::spawn_blocking(
        [dir = inner->dir, level, inputs = std::move(inputs), missing = std::move(missing)]() mutable {
            return load_or_build(dir, level, inputs, std::move(missing), zub_base::Sync::Later);
        });
    auto got = co_await job;
    inner->compiling.fetch_sub(1);
    Result<void, Error> outcome;
    if (got.is_error()) {
        outcome = Err { Error::job_not_run() };
    } else if (got.value().is_error()) {
        outcome = Err { got.value().error() };
    } else {
        {
            std::unique_lock lock(inner->compiled_lock);
            inner->compiled[level] = got.value().value();
        }
        if (level == global) {
            std::lock_guard lock(inner->error_lock);
            inner->last_error.reset();
        }
    }
    if (outcome.is_error() && level == global) {
        std::lock_guard lock(inner->error_lock);
        inner->last_error = outcome.error().text();
    }
    inner->notify();
    // Blocking is ready with the file in every reader's hands; the disk gets it now.
    if (outcome.is_ok() && got.value().value()->unflushed) {
        auto flush
            = zub_async::spawn_blocking([compiled = got.value().value()] { return flush_engine_file(*compiled); });
        auto flushed = co_await flush;
        // A file already replaced by a later build has nothing left to flush.
        if (flushed.is_ok() && flushed.value().is_error() && flushed.value().error().code != ENOENT)
            zub_base::log::write(zub_base::log::Level::Warn, "velto_adblock",
                                 "the engine of " + std::string(level.name())
                                     + " is not on the disk yet: " + flushed.value().error().message());
    }
    co_return outcome;
}

Task<Result<void, Error>> prepare_levels(std::shared_ptr<Inner> inner)
{
    Settings settings = inner->settings_copy();
    std::vector<Level> active = settings.active_levels();
    std::vector<Level> kept;
    {
        std::lock_guard lock(inner->kept_lock);
        kept = inner->kept_levels;
    }
    {
        std::unique_lock lock(inner->compiled_lock);
        for (auto it = inner->compiled.begin(); it != inner->compiled.end();) {
            bool keep = std::find(active.begin(), active.end(), it->first) != active.end()
                || std::find(kept.begin(), kept.end(), it->first) != kept.end();
            it = keep ? std::next(it) : inner->compiled.erase(it);
        }
    }
    std::optional<Error> error;
    for (const Level& level : active) {
        auto task = compile_level(inner, settings, level);
        auto r = co_await task;
        if (r.is_error())
            error = r.error();
    }
    if (error)
        co_return Err { *error };
    co_return Result<void, Error> {};
}

Task<Result<ContentRules, Error>> content_rules_for(std::shared_ptr<Inner> inner, Settings settings, Level level)
{
    auto [inputs, missing] = inner->inputs_in(settings, level);
    if (level.is_off() || inputs.empty())
        co_return ContentRules { "empty", {} };
    // The request filter decides alone until these rules are attached: their
    // conversion yields to whatever the user is waiting for.
    auto job = zub_async::spawn_blocking([dir = inner->dir, level, inputs = std::move(inputs), limit = inner->rules_per_list] {
        return detail::in_background([&] { return content_rules(dir, level, inputs, limit); });
    });
    auto got = co_await job;
    if (got.is_error())
        co_return Err { Error::job_not_run() };
    co_return std::move(got.value());
}

// ---------- downloads ----------

namespace {

ListState state_of(const std::shared_ptr<Inner>& inner, const SourceId& id)
{
    std::lock_guard lock(inner->states_lock);
    auto it = inner->states.find(id);
    return it == inner->states.end() ? ListState {} : it->second;
}

// As many redirects as the HTTP client follows by default.
constexpr std::uint32_t MAX_LIST_REDIRECTS = 10;

bool public_scope(zub_url::HostScope scope) { return scope == zub_url::HostScope::Public; }

// Whether a list address leads to the public internet: an address by its
// own range, a name by every address it resolves to (one that does not
// resolve reaches nothing and fails as a download). `unsure`: the answer
// when the look-up could not be run, the stricter one for the caller.
Task<bool> public_host(std::shared_ptr<Inner> inner, zub_url::Url url, bool unsure)
{
    if (inner->public_stand_ins.contains(std::string(url.host())))
        co_return true;
    std::string host(url.hostname());
    if (url.host_type() != zub_url::HostType::Domain)
        co_return public_scope(zub_url::host_scope(host));
    auto lookup = zub_async::spawn_blocking([host] {
        bool all_public = true;
        zub_base::Owned<GList, g_resolver_free_addresses> addresses(
            g_resolver_lookup_by_name(g_resolver_get_default(), host.c_str(), nullptr, nullptr));
        for (GList* a = addresses.get(); a; a = a->next) {
            zub_base::Owned<char, g_free> text(g_inet_address_to_string(G_INET_ADDRESS(a->data)));
            all_public = all_public && public_scope(zub_url::host_scope(text.get()));
        }
        return all_public;
    });
    auto looked = co_await lookup;
    co_return looked.is_ok() ? looked.value() : unsure;
}

// Fetches a list, following its redirects here rather than in the client,
// so that every hop is checked before it is asked for: each is https, and
// a list on a public host never turns to this machine or a local network.
// The look-ups here give a clear error early; what a hop connects to is
// decided by the transport on the address it connects to, so that a name
// whose answer changes after the look-up does not get through either.
Task<Result<zub_part_http::Response, std::string>> fetch_list(std::shared_ptr<Inner> inner,
                                                              zub_part_http::Request request)
{
    std::optional<bool> public_start;
    if (auto from = zub_url::Url::parse(request.url); from.is_ok()) {
        auto check = public_host(inner, from.value(), true);
        public_start = co_await check;
        request.allows_local_network = !*public_start;
    }
    for (std::uint32_t hops = 0;; ++hops) {
        auto fetch = inner->client.fetch_limited_future(request, inner->max_download);
        auto got = co_await fetch;
        if (got.is_error()) {
            const zub_part_http::HttpError& e = got.error();
            if (e.kind() == zub_part_http::HttpError::Kind::TooLarge)
                co_return Err { "the list is larger than " + std::to_string(inner->max_download) + " bytes" };
            co_return Err { e.to_string() };
        }
        zub_part_http::Response response = std::move(got).value();
        auto from = zub_url::Url::parse(request.url);
        std::uint16_t s = response.status;
        auto location = response.header("location");
        if ((s != 301 && s != 302 && s != 303 && s != 307 && s != 308) || !location || from.is_error())
            co_return response;
        auto to = zub_url::Url::parse(*location, &from.value());
        if (to.is_error())
            co_return response;
        std::string next(to.value().href());
        if (hops == MAX_LIST_REDIRECTS)
            co_return Err { std::string("too many redirects") };
        if (to.value().scheme() != "https")
            co_return Err { "the list's address redirects to " + next + ", which is not https" };
        if (public_start.value_or(true)) {
            auto check = public_host(inner, to.value(), false);
            if (!co_await check)
                co_return Err { "the list's address redirects to " + next
                                + ", which is on this machine or a local network" };
        }
        request.url = std::move(next);
    }
}

} // namespace

Task<FetchResults> fetch_sources(std::shared_ptr<Inner> inner, std::vector<Source> sources, bool force)
{
    FetchResults out;
    for (const Source& source : sources) {
        std::uint64_t now = inner->now();
        fs::path path = list_path(inner->dir, source.id);
        std::error_code ec;
        bool exists = fs::is_regular_file(path, ec);
        ListState stored = state_of(inner, source.id);
        if (exists && !force && stored.next_fetch && *stored.next_fetch > now) {
            out.results.emplace_back(source.id, UpdateOutcome::not_due());
            continue;
        }

        std::string pending = "the list has no download URL";
        std::optional<ListState> next;
        std::optional<std::string> text;
        UpdateOutcome outcome;
        for (const std::string& address : source.urls) {
            zub_part_http::Request request = zub_part_http::Request::get(address);
            request.header("Accept", "text/plain, */*;q=0.5");
            request.timeout = std::chrono::seconds(60);
            // Without a limit of its own a server that trickles bytes would
            // hold the cycle for as long as it likes.
            request.deadline = inner->download_deadline;
            bool conditional = exists && stored.url == address;
            if (conditional)
                request.conditional(zub_part_http::CacheValidators { stored.etag, stored.last_modified });
            auto fetch = fetch_list(inner, std::move(request));
            auto got = co_await fetch;
            if (got.is_error()) {
                pending = address + ": " + got.error();
                continue;
            }
            const zub_part_http::Response& response = got.value();
            if (response.status == 304 && conditional) {
                ListState s = stored;
                auto validators = zub_part_http::CacheValidators::updated(
                    zub_part_http::CacheValidators { stored.etag, stored.last_modified }, response);
                s.etag = validators.etag;
                s.last_modified = validators.last_modified;
                auto refresh = std::chrono::seconds(static_cast<std::int64_t>(stored.refresh_secs.value_or(86400)));
                succeed(s, source.id, now, refresh, UpdateOutcome::not_modified());
                outcome = UpdateOutcome::not_modified();
                next = std::move(s);
                break;
            }
            if (response.status >= 200 && response.status <= 299) {
                std::string body = response.text();
                auto counts = scan_list(body, source.format == ListFormat::Hosts);
                if (counts.is_error()) {
                    pending = address + ": " + counts.error();
                    continue;
                }
                ListState s;
                s.url = address;
                auto validators = zub_part_http::CacheValidators::updated(zub_part_http::CacheValidators {}, response);
                s.etag = validators.etag;
                s.last_modified = validators.last_modified;
                s.changed_at = now;
                auto refresh = refresh_interval(parse_expires(body));
                s.refresh_secs = static_cast<std::uint64_t>(refresh.count());
                s.bytes = body.size();
                s.content_hash = content_hash(body);
                s.rules = counts.value();
                succeed(s, source.id, now, refresh, UpdateOutcome::updated());
                outcome = UpdateOutcome::updated();
                next = std::move(s);
                text = std::move(body);
                break;
            }
            pending = address + ": HTTP " + std::to_string(response.status);
        }
        if (!next) {
            ListState s = stored;
            fail(s, source.id, now, pending);
            outcome = UpdateOutcome::failed(pending);
            next = std::move(s);
        }
        if (text) {
            auto job = zub_async::spawn_blocking([path, body = std::move(*text)] { return write_atomic(path, body); });
            auto written = co_await job;
            if (written.is_error()) {
                next = stored;
                outcome = UpdateOutcome::failed(Error::job_not_run().text());
            } else if (written.value().is_error()) {
                next = stored;
                outcome = UpdateOutcome::failed("could not store the list: " + written.value().error().message());
                next->last_result = outcome;
            } else {
                out.changed = true;
            }
        }
        {
            std::lock_guard lock(inner->states_lock);
            inner->states[source.id] = std::move(*next);
        }
        auto save = zub_async::spawn_blocking([inner] {
            std::lock_guard file(inner->state_file_lock);
            ListStates copy;
            {
                std::lock_guard lock(inner->states_lock);
                copy = inner->states;
            }
            (void)write_state(inner->dir, copy);
        });
        (void)co_await save;
        out.results.emplace_back(source.id, outcome);
        inner->notify();
    }
    co_return out;
}

namespace {
struct Release {
    std::atomic<bool>* flag;
    ~Release() { flag->store(false); }
};
} // namespace

Task<UpdateReport> update_pass(std::shared_ptr<Inner> inner, bool force)
{
    if (inner->updating.exchange(true)) {
        // The user asked for every list while the cycle's pass skips those not due: that pass fetches them next.
        if (force && !inner->forced_pass_running.load())
            inner->force_after.store(true);
        co_return UpdateReport { {}, false, true };
    }
    FetchResults fetched;
    {
        Release release { &inner->updating };
        inner->force_after.store(false);
        inner->forced_pass_running.store(force);
        auto pass = fetch_sources(inner, inner->active_sources(), force);
        fetched = co_await pass;
        while (inner->force_after.exchange(false)) {
            inner->forced_pass_running.store(true);
            auto again = fetch_sources(inner, inner->active_sources(), true);
            FetchResults more = co_await again;
            fetched.changed = fetched.changed || more.changed;
            for (auto& result : more.results)
                fetched.results.push_back(std::move(result));
        }
        inner->forced_pass_running.store(false);
    }
    bool prepare = fetched.changed;
    {
        std::shared_lock settings(inner->settings_lock);
        std::shared_lock engines(inner->compiled_lock);
        for (const Level& level : inner->settings.active_levels())
            if (!inner->compiled.contains(level))
                prepare = true;
    }
    bool recompiled = false;
    if (prepare) {
        std::vector<std::uint64_t> before = inner->engine_hashes();
        auto task = prepare_levels(inner);
        (void)co_await task;
        recompiled = before != inner->engine_hashes();
    }
    co_return UpdateReport { std::move(fetched.results), recompiled, false };
}

Task<StageReport> stage(std::shared_ptr<Inner> inner, Settings settings)
{
    std::vector<Level> levels = settings.active_levels();
    {
        std::lock_guard lock(inner->kept_lock);
        inner->kept_levels.insert(inner->kept_levels.end(), levels.begin(), levels.end());
    }
    std::vector<Source> absent;
    for (Source& s : sources_of(settings)) {
        std::error_code ec;
        if (!fs::exists(list_path(inner->dir, s.id), ec))
            absent.push_back(std::move(s));
    }
    StageReport report;
    auto pass = fetch_sources(inner, std::move(absent), true);
    report.results = (co_await pass).results;
    for (const Level& level : levels) {
        auto task = compile_level(inner, settings, level);
        auto r = co_await task;
        if (r.is_error())
            report.error = r.error().text();
        for (const SourceId& id : inner->inputs_in(settings, level).second)
            if (std::find(report.missing.begin(), report.missing.end(), id) == report.missing.end())
                report.missing.push_back(id);
    }
    co_return report;
}

bool valid_list_address(std::string_view address)
{
    if (!address.starts_with("https://"))
        return false;
    std::string_view rest = address.substr(8);
    if (rest.substr(0, rest.find_first_of("/?#")).empty())
        return false;
    for (char c : address)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            return false;
    return address.find("\xc2\xa0") == std::string_view::npos && address.find("\xe3\x80\x80") == std::string_view::npos;
}

Task<Result<CheckedList, std::string>> check_list(std::shared_ptr<Inner> inner, std::string address)
{
    Source source = Source::custom(address);
    if (!valid_list_address(source.urls.front()))
        co_return Err { std::string("a filter list address must start with https://") };
    auto pass = fetch_sources(inner, { source }, true);
    FetchResults fetched = co_await pass;
    if (fetched.results.empty())
        co_return Err { std::string("the list was not downloaded") };
    const UpdateOutcome& outcome = fetched.results.front().second;
    if (outcome.kind == UpdateOutcome::Kind::Failed)
        co_return Err { outcome.error };
    if (outcome.kind == UpdateOutcome::Kind::NotDue)
        co_return Err { std::string("the list was not downloaded") };
    ListState state = state_of(inner, source.id);
    auto read = zub_async::spawn_blocking([path = list_path(inner->dir, source.id)]() -> std::optional<std::string> {
        auto bytes = zub_base::read_file(path);
        if (!bytes || !bytes.value())
            return std::nullopt;
        return list_title(to_utf8(**bytes));
    });
    auto title = co_await read;
    if (title.is_ok() && title.value())
        source = source.with_title(*title.value());
    co_return CheckedList { std::move(source), state.rules };
}

// ---------- the background cycle ----------

namespace {

Task<void> cycle_task(std::shared_ptr<Inner> inner)
{
    {
        auto task = prepare_levels(inner);
        (void)co_await task;
    }
    {
        auto task = update_pass(inner, false);
        (void)co_await task;
    }
    if (!inner->started.load())
        co_return;
    std::uint64_t now = inner->now();
    auto next = inner->next_update();
    std::uint64_t delay = next && *next > now ? *next - now : 0;
    delay = std::max<std::uint64_t>(delay, 60);
    if (!next || delay >= 86400)
        delay = 86400;
    std::weak_ptr<Inner> weak = inner;
    zub_async::TimerId id = zub_async::schedule(std::chrono::seconds(static_cast<std::int64_t>(delay)), [weak] {
        if (auto strong = weak.lock(); strong && strong->started.load())
            cycle(strong);
    });
    std::optional<zub_async::TimerId> earlier;
    {
        std::lock_guard lock(inner->timer_lock);
        earlier = std::exchange(inner->timer, id);
    }
    if (earlier)
        zub_async::unschedule(*earlier);
}

} // namespace

void cycle(std::shared_ptr<Inner> inner) { spawn_detached(cycle_task(std::move(inner))); }

} // namespace velto_adblock
