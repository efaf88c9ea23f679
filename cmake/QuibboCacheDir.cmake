# quibbo_cache_dir(VAR ENV_NAME SUBDIR DOC): the cache variable VAR names the
# folder that a fetch script fills: $ENV_NAME if set, else ~/.cache/quibbo/SUBDIR
# (root's home when HOME is empty, as in some build sandboxes).
function(quibbo_cache_dir var env_name subdir doc)
  if(DEFINED ENV{${env_name}})
    set(default "$ENV{${env_name}}")
  elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(default "$ENV{HOME}/.cache/quibbo/${subdir}")
  else()
    set(default "/root/.cache/quibbo/${subdir}")
  endif()
  set(${var} "${default}" CACHE PATH "${doc}")
endfunction()
