# System libraries, each found once and exposed as an imported target.
# Packages link to these names; a package whose library is missing fails
# at configure time with the name of the Debian package to install.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  if(ZUB_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()

find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)

# pkg-config modules: name, module, Debian package
set(ZUB_PKG_MODULES
  "glib|glib-2.0 gobject-2.0 gio-2.0|libglib2.0-dev"
  "giounix|gio-unix-2.0|libglib2.0-dev"
  "gtk4|gtk4|libgtk-4-dev"
  "gtkunixprint|gtk4-unix-print|libgtk-4-dev"
  "epoxy|epoxy|libepoxy-dev"
  "x11|x11|libx11-dev"
  "xtst|x11 xtst|libxtst-dev"
  "atspi|atspi-2|libatspi2.0-dev"
  "webkitgtk|webkitgtk-6.0|libwebkitgtk-6.0-dev"
  "webkitgtk_ext|webkitgtk-web-process-extension-6.0|libwebkitgtk-6.0-dev"
  "soup|libsoup-3.0|libsoup-3.0-dev"
  "cairo|cairo cairo-pdf|libcairo2-dev"
  "pango|pango pangocairo pangoft2|libpango1.0-dev"
  "fontconfig|fontconfig|libfontconfig-dev"
  "psl|libpsl|libpsl-dev"
  "yamlcpp|yaml-cpp|libyaml-cpp-dev"
  "yaml|yaml-0.1|libyaml-dev"
  "uuid|uuid|uuid-dev"
  "png|libpng|libpng-dev"
  "jpeg|libjpeg|libjpeg62-turbo-dev"
  "webp|libwebp|libwebp-dev"
  "webpdemux|libwebpdemux|libwebp-dev"
  "webpmux|libwebpmux|libwebp-dev"
  "tiff|libtiff-4|libtiff-dev"
  "lcms2|lcms2|liblcms2-dev"
  "pixbuf|gdk-pixbuf-2.0|libgdk-pixbuf-2.0-dev"
  "gnutls|gnutls|libgnutls28-dev"
  "re2|re2|libre2-dev"
  "brotli|libbrotlidec libbrotlienc|libbrotli-dev"
)
foreach(entry IN LISTS ZUB_PKG_MODULES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 modules)
  list(GET parts 2 debian)
  separate_arguments(modules)
  pkg_check_modules(ZUBDEP_${name} QUIET IMPORTED_TARGET GLOBAL ${modules})
  if(ZUBDEP_${name}_FOUND)
    # GModule's "--export-dynamic" serves builder files that name handlers
    # found in the program; nothing here does, and exporting every symbol
    # costs each start a walk of a table of thousands.
    get_target_property(link_options PkgConfig::ZUBDEP_${name} INTERFACE_LINK_OPTIONS)
    if(link_options)
      list(REMOVE_ITEM link_options "-Wl,--export-dynamic")
      set_target_properties(PkgConfig::ZUBDEP_${name} PROPERTIES INTERFACE_LINK_OPTIONS "${link_options}")
    endif()
    add_library(dep::${name} ALIAS PkgConfig::ZUBDEP_${name})
  else()
    set(ZUB_DEBIAN_PACKAGE_${name} "${debian}" CACHE INTERNAL "")
  endif()
endforeach()

find_library(ZUB_GIF_LIBRARY gif)
if(ZUB_GIF_LIBRARY)
  add_library(dep::gif UNKNOWN IMPORTED GLOBAL)
  set_target_properties(dep::gif PROPERTIES IMPORTED_LOCATION "${ZUB_GIF_LIBRARY}")
endif()

# The shared conformance data lives beside the checkout; tests skip without it.
get_filename_component(ZUB_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
