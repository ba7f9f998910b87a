#pragma once

// Kinds that are not built in are realised by renderers: records of functions
// that a backend collects at start-up from one list. Also the typed view of a
// type-erased property record.

#include <any>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <zub_base/shared_function.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/placeholder.hpp>
#include <zub_spec/view.hpp>

namespace zub_spec {

class Toolkit;

struct Renderer {
    std::string_view kind; // a fixed text
    zub_base::SharedFunction<Handle(Toolkit&, const std::any& props, NodeId node)> make;
    zub_base::SharedFunction<void(Toolkit&, const Handle& view, const std::any& patch)> update;
    zub_base::SharedFunction<zub_geometry::Size(Toolkit&, const Handle& view, Proposal proposal)> measure;
    zub_base::SharedFunction<void(Toolkit&, const Handle& view)> release; // optional
};

using RendererFn = Renderer (*)();

inline constexpr std::string_view LOG_TARGET = "zub_spec";

// One per toolkit backend.
class Registry {
public:
    // Calls the functions in list order and registers each result.
    static Registry from_list(std::span<const RendererFn> list);

    // A later renderer for a kind replaces the earlier one, with a warning.
    void register_renderer(Renderer renderer);
    const Renderer* get(std::string_view kind) const;
    std::size_t size() const { return m_renderers.size(); }

    // The toolkit's release of a renderer kind: the renderer's release step
    // when it has one; nothing for a renderer without one or an unknown kind.
    void release(std::string_view kind, Toolkit& toolkit, const Handle& view) const;

private:
    std::map<std::string, Renderer, std::less<>> m_renderers;
};

namespace render {
// A renderer that fills what it is offered: an open dimension measures 0.
zub_geometry::Size fill_measure(Toolkit& toolkit, const Handle& view, Proposal proposal);
} // namespace render

// The record when it has the expected type; otherwise a placeholder report
// for the kind on that backend and null, and the backend shows a placeholder.
template <class T>
const T* props_of(std::string_view kind, std::string_view backend, const std::any& record)
{
    if (const T* typed = std::any_cast<T>(&record))
        return typed;
    placeholder::report(kind, backend);
    return nullptr;
}

} // namespace zub_spec
