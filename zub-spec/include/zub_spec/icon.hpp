#pragma once

// The picture of a menu, toolbar or button entry.

#include <string>
#include <variant>

#include <zub_spec/symbol.hpp>

namespace zub_spec {

struct Icon {
    struct Named {
        // An image resource: looked up as a vector image first, then as a raster file.
        std::string name;
        friend bool operator==(const Named&, const Named&) = default;
    };
    std::variant<Symbol, Named> value = Symbol::Add;

    static Icon symbol(Symbol s) { return { s }; }
    static Icon named(std::string name) { return { Named { std::move(name) } }; }

    friend bool operator==(const Icon&, const Icon&) = default;
};

} // namespace zub_spec
