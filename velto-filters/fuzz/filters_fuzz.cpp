// Input: a filter list, a blank line, then one address per line. The list is
// parsed in both formats, built, round-tripped through its serialised form,
// converted to WebKit rules and asked about every address; the raw input is
// also offered to the loader as a serialised engine. Seeds are excerpts of
// real lists: a few dozen lines exercise every path, while a whole list would
// cost seconds an execution.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <velto_filters/content_rules.hpp>
#include <velto_filters/engine.hpp>

using namespace velto_filters;

constexpr std::size_t LONGEST_INPUT = 2048;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > LONGEST_INPUT)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    {
        Engine loaded;
        (void)loaded.deserialize(input);
    }
    std::size_t cut = input.find("\n\n");
    std::string_view list = input.substr(0, cut);
    std::string_view addresses = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 2);

    static constexpr std::string_view TYPES[] = { "document", "subdocument", "script", "stylesheet", "image", "font",
                                                  "media", "xmlhttprequest", "websocket", "ping", "object", "other" };
    for (ListFormat format : { ListFormat::Standard, ListFormat::Hosts }) {
        FilterSet set(DebugTexts::Keep);
        set.add_list(list, format);
        Engine built(set);
        Engine engine;
        if (engine.deserialize(built.serialize()).is_error())
            __builtin_trap(); // an engine must load what it wrote
        (void)rules_to_json(to_content_rules(set).rules);

        std::size_t n = 0;
        std::string_view rest = addresses;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view url = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            auto request = Request::make(url, n % 2 ? "https://www.example.com/" : url, TYPES[n % std::size(TYPES)]);
            ++n;
            if (!request)
                continue;
            CheckResult a = engine.check(*request), b = built.check(*request);
            if (a.matched != b.matched || a.exception != b.exception || a.important != b.important)
                __builtin_trap(); // a loaded engine answers as the one it came from
            (void)engine.check_subset(*request, Engine::EarlierMatch::Found, Engine::ExceptionSearch::WhenBlocked);
            (void)engine.filter_text(a.filter);
            CosmeticResources cosmetic = engine.cosmetic_resources(url);
            std::vector<std::string> names { std::string(request->host()), "ad", "banner" };
            SelectorSet exceptions(cosmetic.exceptions.begin(), cosmetic.exceptions.end());
            (void)engine.hidden_class_id_selectors(names, names, exceptions);
        }
    }
    return 0;
}
