# cmake -DVEXO=program -DHELP2MAN=help2man -DSTATIC_PART=vexo.h2m -DOUTPUT=vexo.1 -P this
# The subcommands are read from the usage lines ("  vexo NAME ...") of `vexo --help`: each
# gives a SYNOPSIS line, and its own --help one subsection of COMMANDS, kept as printed.
execute_process(COMMAND ${VEXO} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${VEXO} --help failed: ${status}")
endif()
# roff: a backslash prints as \e, a minus as \-, a line starting with . or ' needs \& in front.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REGEX MATCHALL "\n  vexo [a-z]+[^\n]*" lines "\n${usage}")
set(synopsis "[SYNOPSIS]\n")
set(commands "[COMMANDS]\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n  vexo ([a-z]+).*" "\\1" name "${line}")
  string(REGEX REPLACE "^\n  vexo [a-z]+ ?" "" arguments "${line}")
  roff_escape(arguments "${arguments}")
  string(STRIP "${arguments} [options]" arguments)
  string(APPEND synopsis "\\fBvexo ${name}\\fR ${arguments}\n.br\n")
  execute_process(COMMAND ${VEXO} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VEXO} ${name} --help failed: ${status}")
  endif()
  roff_escape(help "${help}")
  string(APPEND commands ".SS vexo ${name}\n.nf\n${help}.fi\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(generated ${folder}/vexo-commands.h2m)
file(WRITE ${generated} "${synopsis}${commands}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr
    --name "import, inspect, convert and render old 3D models through the Vexo plug-ins"
    --include ${STATIC_PART} --include ${generated} --output ${OUTPUT} ${VEXO}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${VEXO}: ${status}")
endif()
