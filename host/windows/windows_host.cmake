# The Windows host's sources, resources and settings, for the program's own build (MSVC, with the
# engine on Qt) and for the MinGW build that runs it under Wine in the tests.
#   tarnel_windows_host(<executable target>)
# The target has the shared sources (engine_project.*, plugin_registrant.*) and links the engine
# (ui_engine) and the URL launcher plug-in itself.
set(TARNEL_WINDOWS_HOST_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tarnel_windows_host target)
  set(dir ${TARNEL_WINDOWS_HOST_DIR})
  target_sources(${target} PRIVATE
    ${dir}/command_line.cpp ${dir}/command_line.h
    ${dir}/console.cpp ${dir}/console.h
    ${dir}/engine_window.cpp ${dir}/engine_window.h
    ${dir}/main.cpp
    ${dir}/utf8_from_utf16.cpp ${dir}/utf8_from_utf16.h
    ${dir}/win32_window.cpp ${dir}/win32_window.h
    ${dir}/resources/resource.h
    ${dir}/resources/velto_qel_user.rc
  )
  # The resource compiler finds the icon and the manifest beside the script.
  target_include_directories(${target} PRIVATE ${dir} ${dir}/.. ${dir}/resources)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_libraries(${target} PRIVATE dwmapi ole32 shell32)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MSVC)
    # The resource script embeds the manifest; the linker must not add one of its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  elseif(MINGW)
    # The entry point is wWinMain.
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
