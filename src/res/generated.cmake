# Writes a generated source only when its text changed, so that a configure
# run does not make everything that includes it build again.
function(velto_write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()
