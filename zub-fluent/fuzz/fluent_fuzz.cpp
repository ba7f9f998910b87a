// Parses any input and formats every message and attribute it holds, with a
// few arguments: nothing may crash, hang or grow without bound. Seeds are
// excerpts of real resources; a few kilobytes reach every construct, and
// larger inputs only slow each execution down.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <zub_fluent/builtins.hpp>
#include <zub_fluent/bundle.hpp>

constexpr std::size_t LONGEST_INPUT = 2048;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > LONGEST_INPUT)
        return 0;
    using namespace zub_fluent;
    std::string_view source(reinterpret_cast<const char*>(data), size);
    auto resource = FluentResource::from_source(source);
    FluentBundle bundle({ LanguageIdentifier::parse("pl").value() });
    (void)bundle.add_resource(resource);
    (void)bundle.add_function("NUMBER", &number_function);
    FluentArgs args;
    args.set("n", 3.0);
    args.set("name", "Ana");
    std::vector<FluentError> errors;
    for (const auto& entry : resource->ast.body) {
        const auto* message = std::get_if<ast::Message>(&entry.kind);
        if (!message)
            continue;
        auto view = bundle.get_message(message->id.name);
        if (!view)
            continue;
        if (view->value)
            (void)bundle.format_pattern(*view->value, &args, errors);
        for (const auto& attr : *view->attributes)
            (void)bundle.format_pattern(attr.value, &args, errors);
    }
    return 0;
}
