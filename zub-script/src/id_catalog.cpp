// The identifier catalog of the running program, made once from the
// element-identifier registry.

#include <zub_script/script.hpp>

#include <zub_core/element_id/registry.hpp>

namespace zub_script {

using zub_script_protocol::ids::IdCatalog;
using zub_script_protocol::ids::IdDeclaration;

const zub_base::Result<IdCatalog, std::string>& id_catalog()
{
    // Leaked: the server thread may read it until the process ends.
    static const auto* catalog = [] {
        const auto& registry = zub_core::element_id::registry();
        if (registry.is_error())
            return new zub_base::Result<IdCatalog, std::string>(zub_base::Err { registry.error() });
        IdCatalog made;
        for (const auto& entry : registry.value())
            made.declarations.push_back(IdDeclaration { entry.name, entry.keyed == zub_core::element_id::KEYED,
                                                        entry.package, entry.version, entry.locations });
        return new zub_base::Result<IdCatalog, std::string>(std::move(made));
    }();
    return *catalog;
}

} // namespace zub_script
