# Embeds every file under tests/fixtures/web into the program: one table entry
# per file, keyed by its path below that folder ("host/path"), in sorted order
# so that lookups can bisect. The bytes are included by the assembler, which
# keeps the generated header small and the files as they are.
function(velto_fixture_source out)
  set(root "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/web")
  file(GLOB_RECURSE files RELATIVE "${root}" CONFIGURE_DEPENDS "${root}/*")
  list(SORT files)
  set(asm "")
  set(decls "")
  set(entries "")
  set(index 0)
  set(absolute "")
  foreach(path IN LISTS files)
    set(sym "zubapp_fixture_${index}")
    string(APPEND asm "  .globl ${sym}\n  .hidden ${sym}\n  .globl ${sym}_end\n  .hidden ${sym}_end\n")
    string(APPEND asm "${sym}:\n  .incbin \"${root}/${path}\"\n${sym}_end:\n")
    string(APPEND decls "extern \"C\" ZUBAPP_HIDDEN const std::uint8_t ${sym}[];\n")
    string(APPEND decls "extern \"C\" ZUBAPP_HIDDEN const std::uint8_t ${sym}_end[];\n")
    string(APPEND entries "    File { \"${path}\", std::span<const std::uint8_t>(${sym}, ${sym}_end) }, \\\n")
    list(APPEND absolute "${root}/${path}")
    math(EXPR index "${index} + 1")
  endforeach()
  set(text "// Generated from src/tests/fixtures/web by src/res/fixtures.cmake; edit those files.\n")
  string(APPEND text "// Included by src/fixtures/fixture_files.cpp, which holds the table.\n\n")
  string(APPEND text "#define ZUBAPP_HIDDEN __attribute__((visibility(\"hidden\")))\n\n")
  string(APPEND text "__asm__(R\"(\n  .section .rodata.zubapp_fixtures,\"a\"\n  .balign 16\n${asm}  .previous\n)\");\n\n")
  string(APPEND text "${decls}\n#define ZUBAPP_FIXTURE_FILES \\\n${entries}\n")
  # The table itself is compiled from the source tree: the address sanitizer
  # records each global with the raw path of the file that declares it.
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/fixture_files.inc")
  set(source "${CMAKE_CURRENT_SOURCE_DIR}/src/fixtures/fixture_files.cpp")
  velto_write_if_changed("${generated}" "${text}")
  # The assembler reads the files, so the compiler's dependency scan does not see them.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${generated};${absolute}"
    INCLUDE_DIRECTORIES "${CMAKE_CURRENT_BINARY_DIR}")
  set(${out} "${source}" PARENT_SCOPE)
endfunction()
