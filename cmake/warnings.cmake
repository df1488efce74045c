# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(zelta_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    # Not for the resource compiler, which takes no such options.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic>)
  endif()
endfunction()
