# Turns one preset list into a .vstpreset through the plug-in (cmake -P, from CMakeLists.txt):
# every "ID = text" line becomes a --set of fenmo-render, which sets it in the loaded Fenmo.vst3
# through the plug-in's own text parser and saves the resulting state. Blank lines and lines
# starting with # are skipped. Without a LIST it saves the state of a fresh instance (defaults).
#   -DRENDER=fenmo-render -DPLUGIN=Fenmo.vst3 [-DLIST=NAME.preset] -DPRESET=NAME.vstpreset
set(lines)
if(LIST)
    file(STRINGS "${LIST}" lines ENCODING UTF-8)
endif()
set(settings)
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^([a-z]+)[ \t]*=[ \t]*(.+)$")
        message(FATAL_ERROR "${LIST}: \"${line}\" is not ID = text")
    endif()
    list(APPEND settings --set "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
endforeach()
if(LIST AND NOT settings)
    message(FATAL_ERROR "${LIST} sets nothing")
endif()

get_filename_component(dir "${PRESET}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(
    COMMAND "${RENDER}" --plugin "${PLUGIN}" --list-parameters ${settings} --save-state "${PRESET}"
    RESULT_VARIABLE result
    OUTPUT_QUIET
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    file(REMOVE "${PRESET}")
    message(FATAL_ERROR "${LIST}: ${errors}")
endif()
