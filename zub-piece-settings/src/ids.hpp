#pragma once

// This package's automation identifiers are declared under its own name.

#define ZUB_ELEMENT_ID_PACKAGE "zub-piece-settings"
#define ZUB_ELEMENT_ID_VERSION "2.0.0"
#include <zub_core/element_id/element_id.hpp>
