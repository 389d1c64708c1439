# Fails when a source file of a host includes a header of the module (a file
# under PLUGIN_DIR, named from there or with a "plugin/" prefix) that is not
# one of the contract headers in ALLOWED. Run with cmake -P:
#   -DPLUGIN_DIR=<plugin folder> -DALLOWED=<header;...> -DSOURCES=<file;...>
set(violations "")
foreach(source IN LISTS SOURCES)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" name "${line}")
    string(REGEX REPLACE "^plugin/" "" inside "${name}")
    if(EXISTS ${PLUGIN_DIR}/${inside} AND NOT IS_DIRECTORY ${PLUGIN_DIR}/${inside})
      list(FIND ALLOWED "${inside}" allowed)
      if(allowed EQUAL -1)
        list(APPEND violations "${source}: #include \"${name}\"")
      endif()
    endif()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "These hosts include module internals; only the contract is theirs "
    "(${ALLOWED}):\n  ${text}")
endif()
