# Compiler flags shared by every package.

set(ZUB_WARNINGS
  -Wall -Wextra -Wpedantic
  -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
  -Wimplicit-fallthrough -Wnull-dereference -Wformat=2
  -Wmisleading-indentation -Wduplicated-cond -Wlogical-op
)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(REMOVE_ITEM ZUB_WARNINGS -Wduplicated-cond -Wlogical-op)
endif()
if(ZUB_WERROR)
  list(APPEND ZUB_WARNINGS -Werror)
endif()

# Keep absolute build paths out of messages, file names in source locations and debug info.
add_compile_options(
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/"
)

# Compressed debug sections: the same information in a third of the disk,
# which matters with several build trees and a shared compiler cache.
add_compile_options(-gz)
add_link_options(-gz)

# lld links in a fifth of the default linker's time and a fraction of its
# memory, which is what several builds side by side run short of.
add_link_options(-fuse-ld=lld)

if(ZUB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ZUB_SANITIZE=1)
  # A sanitized test binary is up to a gigabyte and its link needs several:
  # two links at a time keep a parallel build within memory.
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS link=2)
  set(CMAKE_JOB_POOL_LINK link)
  # The web engine's JavaScript library, built without type information,
  # exports its copies of the standard library's inline functions, and the
  # loader would bind its calls to the program's copies instead: their type
  # checks cannot read its objects' types and stop the process. Kept inside
  # the program, each of the two runs its own copies on its own objects.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
  # One list of the system libraries' process-long allocations, for every test.
  set(ZUB_LSAN_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/cmake/lsan.supp" CACHE INTERNAL "")
endif()

if(ZUB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUB_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The invariant checks of zub_base/assert.hpp: on in the builds that are for
# finding faults, off in the optimised one.
if(ZUB_SANITIZE OR ZUB_FUZZ)
  add_compile_definitions(ZUB_ASSERTIONS=1)
else()
  add_compile_definitions($<$<CONFIG:Debug>:ZUB_ASSERTIONS=1>)
endif()

# Each function of a library in a section of its own, so that a program's link
# can place the functions its start runs side by side: the pages it maps are
# then those of the code it runs, not of everything near it.
function(zub_function_sections target)
  target_compile_options(${target} PRIVATE -ffunction-sections)
endfunction()

# Applied to the project's own targets only, so system headers stay quiet.
function(zub_target_warnings target)
  target_compile_options(${target} PRIVATE ${ZUB_WARNINGS})
endfunction()
