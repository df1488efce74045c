# Warnings for our own targets only; third-party headers come in as SYSTEM.
# The builds the test command makes turn them into errors (their compilers are Debian 12's, pinned
# by scripts/deps.sh); a plain build leaves them warnings, since another compiler may warn where
# ours does not.
option(ZELTA_WERROR "Treat warnings in our own code as errors" OFF)

function(zelta_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ZELTA_WERROR}>:/WX>)
  else()
    # Not for the resource compiler, which takes no such options.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic
      $<$<BOOL:${ZELTA_WERROR}>:-Werror>>)
  endif()
endfunction()
