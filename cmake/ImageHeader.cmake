# The PE header of every image the build links, the stand-ins and tests
# included, so they start the way the helper does: ASLR and DEP, 64-bit ASLR
# on x86_64, and 6.1 as subsystem and OS version (Windows 7, where the
# manifest starts and what _WIN32_WINNT asks for; an older version buys
# older window metrics and compatibility shims). Executables are also
# terminal-server aware, so Remote Desktop hosts map no INI files or
# registry for them; the loader reads that flag from the exe only.
# scripts/release.sh refuses release exes without these.
set(nmb_is_exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
if(MINGW)
  # Recent ld sets ASLR and DEP unasked; an older one would drop them quietly.
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat
                   LINKER:--major-subsystem-version,6 LINKER:--minor-subsystem-version,1
                   LINKER:--major-os-version,6 LINKER:--minor-os-version,1
                   "$<${nmb_is_exe}:LINKER:--tsaware>")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
elseif(MSVC)
  # link.exe sets the flags by default but writes 6.0 as the version; the
  # OS version follows the subsystem's. This /SUBSYSTEM comes after the one
  # CMake passes, and the last one counts.
  add_link_options(/DYNAMICBASE /NXCOMPAT "$<${nmb_is_exe}:/TSAWARE>"
                   "/SUBSYSTEM:$<IF:$<AND:${nmb_is_exe},$<NOT:$<BOOL:$<TARGET_PROPERTY:WIN32_EXECUTABLE>>>>,CONSOLE,WINDOWS>,6.01")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(/HIGHENTROPYVA)
  endif()
endif()
