#pragma once

// This package's automation identifiers, declared under the identity its build gives it.

#include <zub_core/element_id/element_id.hpp>
