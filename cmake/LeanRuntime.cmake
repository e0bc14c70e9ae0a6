# The C++ runtime's default terminate handler writes the type of an
# uncaught exception to stderr, demangled: that links the demangler and a
# printf implementation, about 70 KB of the program. A windowless program
# has no stderr to read, so std::terminate goes straight to abort() instead.
function(nmb_lean_runtime target)
  if(MINGW)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
      set(u "_")  # C symbols carry a leading underscore there
    else()
      set(u "")
    endif()
    target_link_options(${target} PRIVATE "LINKER:--defsym=${u}_ZN9__gnu_cxx27__verbose_terminate_handlerEv=${u}abort")
  endif()
endfunction()
