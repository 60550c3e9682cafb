# cmake -DCOMPILER=... -DFLAGS=<file> -DSOURCE=<file> -DHEADER=<h> -DEXPECT=seen|refused -P
# Compiles SOURCE, which includes HEADER, with the include directories of a library's own
# sources. "refused" passes only when the compiler fails for want of that very header.
# The compiler's own words, whatever language the user reads.
set(ENV{LC_ALL} C)
unset(ENV{LANGUAGE})
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -fPIC -fsyntax-only "@${FLAGS}" "${SOURCE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "seen")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "\"${HEADER}\" should compile here and does not:\n${out}${err}")
  endif()
elseif(EXPECT STREQUAL "refused")
  # GCC's words, then clang's.
  string(FIND "${err}" "${HEADER}: No such file or directory" gcc)
  string(FIND "${err}" "'${HEADER}' file not found" clang)
  if(rc EQUAL 0)
    message(FATAL_ERROR "\"${HEADER}\" compiles here: the layers let it through")
  elseif(gcc EQUAL -1 AND clang EQUAL -1)
    message(FATAL_ERROR "\"${HEADER}\" failed for another reason than its absence:\n${out}${err}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be seen or refused, not \"${EXPECT}\"")
endif()
