# Renders the SVG at each size a Windows icon is asked for and packs the
# pictures into one .ico; the 256-pixel one stays PNG, as Windows expects.
#   cmake -DSVG=in.svg -DICO=out.ico -DWORK=dir -DRSVG=rsvg-convert -DICOTOOL=icotool -P make_icon.cmake
foreach(var SVG ICO WORK RSVG ICOTOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_icon: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
set(small)
foreach(size 16 20 24 32 40 48 64)
  execute_process(COMMAND ${RSVG} -w ${size} -h ${size} -o ${WORK}/icon-${size}.png ${SVG}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "make_icon: ${RSVG} could not render ${SVG} at ${size} pixels")
  endif()
  list(APPEND small ${WORK}/icon-${size}.png)
endforeach()
execute_process(COMMAND ${RSVG} -w 256 -h 256 -o ${WORK}/icon-256.png ${SVG} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make_icon: ${RSVG} could not render ${SVG} at 256 pixels")
endif()
execute_process(COMMAND ${ICOTOOL} --create --output=${ICO} ${small} --raw=${WORK}/icon-256.png
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make_icon: ${ICOTOOL} could not write ${ICO}")
endif()
