# System DLLs that NMBEnded.exe loads on the first call into them instead of
# at start-up, so a run that needs no window, shell or network pays for
# none of them. Modules name these libraries as usual (SYSLIBS); a target
# with the property NMB_DELAY_LOAD links them as delay imports.
set(NMB_DELAYABLE user32 gdi32 shell32 ole32 oleaut32 comctl32 wininet msimg32 uxtheme)

if(MINGW)
  string(REGEX REPLACE "-g\\+\\+(-posix)?$" "" nmb_tool_prefix ${CMAKE_CXX_COMPILER})
  set(nmb_sysroot /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(nmb_imp_prefix "__imp__")
    set(nmb_kill_at --kill-at)
  else()
    set(nmb_imp_prefix "__imp_")
    set(nmb_kill_at)
  endif()
  # dlltool names the library's members and symbols after the output path,
  # so it runs in the library's folder with relative names: the same bytes
  # from any build folder.
  set(nmb_delay_dir ${CMAKE_BINARY_DIR}/delayload)
  file(MAKE_DIRECTORY ${nmb_delay_dir})
  foreach(dll ${NMB_DELAYABLE})
    set(lib ${nmb_delay_dir}/lib${dll}_delay.a)
    # The import library's symbols make the export list of the delay library,
    # in an order that does not depend on the locale.
    add_custom_command(OUTPUT ${lib}
      COMMAND sh -c "echo LIBRARY ${dll}.dll > ${dll}.def; echo EXPORTS >> ${dll}.def; ${nmb_tool_prefix}-nm -g '${nmb_sysroot}/lib${dll}.a' | sed -n 's/^[0-9a-f]* I ${nmb_imp_prefix}//p' | LC_ALL=C sort -u >> ${dll}.def"
      COMMAND ${nmb_tool_prefix}-dlltool ${nmb_kill_at} --deterministic-libraries --temp-prefix ${dll}_delay
              --input-def ${dll}.def --output-delaylib lib${dll}_delay.a --dllname ${dll}.dll
      WORKING_DIRECTORY ${nmb_delay_dir}
      VERBATIM)
    add_custom_target(nmb_delay_${dll} DEPENDS ${lib})
  endforeach()
endif()

# The name to link for a system library: its delay library for targets that
# ask for delay loading, the library itself for every other target.
function(nmb_syslib out lib)
  if(MINGW AND lib IN_LIST NMB_DELAYABLE)
    set(${out} "$<IF:$<BOOL:$<TARGET_PROPERTY:NMB_DELAY_LOAD>>,${CMAKE_BINARY_DIR}/delayload/lib${lib}_delay.a,${lib}>" PARENT_SCOPE)
  else()
    set(${out} ${lib} PARENT_SCOPE)
  endif()
endfunction()

function(nmb_delay_load target)
  if(MSVC)
    foreach(dll ${NMB_DELAYABLE})
      target_link_options(${target} PRIVATE /DELAYLOAD:${dll}.dll)
    endforeach()
    target_link_libraries(${target} PRIVATE delayimp)
  elseif(MINGW)
    set_property(TARGET ${target} PROPERTY NMB_DELAY_LOAD ON)
    foreach(dll ${NMB_DELAYABLE})
      add_dependencies(${target} nmb_delay_${dll})
    endforeach()
  endif()
endfunction()
