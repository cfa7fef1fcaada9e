# Renders a manual page as plain text (no bold, no underlines, no colour):
#   cmake -DGROFF=groff -DPAGE=page.1 -DTEXT=page.txt -P render_manual.cmake
get_filename_component(folder "${TEXT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${PAGE}"
                OUTPUT_FILE "${TEXT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
