#include <zub_fluent/bundle.hpp>

#include <zub_base/panic.hpp>
#include <zub_fluent/parser.hpp>

namespace zub_fluent {

Memoizer::Entry::Entry(Memoizer& m) : memoizer(m)
{
    if (memoizer.m_in_use)
        zub_base::panic("zub-fluent: the memoizer was entered again while in use; finish the outer use first");
    memoizer.m_in_use = true;
}

std::shared_ptr<const FluentResource> FluentResource::from_source(std::string_view source)
{
    auto parsed = parse(source);
    auto resource = std::make_shared<FluentResource>();
    resource->ast = std::move(parsed.resource);
    resource->errors = std::move(parsed.errors);
    return resource;
}

const ast::Pattern* MessageView::attribute(std::string_view name) const
{
    if (!attributes)
        return nullptr;
    for (const auto& attr : *attributes) {
        if (attr.id.name == name)
            return &attr.value;
    }
    return nullptr;
}

FluentBundle::FluentBundle(std::vector<LanguageIdentifier> locales)
    : m_locales(std::move(locales))
    , m_memoizer(std::make_unique<Memoizer>(m_locales.empty() ? LanguageIdentifier() : m_locales.front()))
{
}

std::vector<FluentError> FluentBundle::add_resource(std::shared_ptr<const FluentResource> resource)
{
    std::vector<FluentError> errors;
    for (const auto& entry : resource->ast.body) {
        if (const auto* message = std::get_if<ast::Message>(&entry.kind)) {
            if (!m_messages.emplace(message->id.name, message).second)
                errors.push_back(FluentError(OverridingError { EntryKind::Message, message->id.name }));
        } else if (const auto* term = std::get_if<ast::Term>(&entry.kind)) {
            if (!m_terms.emplace(term->id.name, term).second)
                errors.push_back(FluentError(OverridingError { EntryKind::Term, term->id.name }));
        }
    }
    m_resources.push_back(std::move(resource));
    return errors;
}

void FluentBundle::add_resource_overriding(std::shared_ptr<const FluentResource> resource)
{
    for (const auto& entry : resource->ast.body) {
        if (const auto* message = std::get_if<ast::Message>(&entry.kind))
            m_messages.insert_or_assign(message->id.name, message);
        else if (const auto* term = std::get_if<ast::Term>(&entry.kind))
            m_terms.insert_or_assign(term->id.name, term);
    }
    m_resources.push_back(std::move(resource));
}

zub_base::Result<void, FluentError> FluentBundle::add_function(std::string name, FluentFunction function)
{
    if (m_functions.contains(name))
        return zub_base::Err { FluentError(OverridingError { EntryKind::Function, std::move(name) }) };
    m_functions.emplace(std::move(name), std::move(function));
    return {};
}

bool FluentBundle::has_message(std::string_view id) const
{
    return message(id) != nullptr;
}

std::optional<MessageView> FluentBundle::get_message(std::string_view id) const
{
    const ast::Message* found = message(id);
    if (!found)
        return std::nullopt;
    return MessageView { found->value ? &*found->value : nullptr, &found->attributes };
}

const ast::Message* FluentBundle::message(std::string_view id) const
{
    auto it = m_messages.find(id);
    return it == m_messages.end() ? nullptr : it->second;
}

const ast::Term* FluentBundle::term(std::string_view id) const
{
    auto it = m_terms.find(id);
    return it == m_terms.end() ? nullptr : it->second;
}

const FluentFunction* FluentBundle::function(std::string_view name) const
{
    auto it = m_functions.find(name);
    return it == m_functions.end() ? nullptr : &it->second;
}

} // namespace zub_fluent
