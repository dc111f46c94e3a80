# cmake -DVEXO=program -DHELP2MAN=help2man -DSTATIC_PART=vexo.h2m -DOUTPUT=vexo.1 -P this
# The subcommands are read from the usage lines ("  vexo NAME ...") of `vexo --help`; the
# --help of each becomes one subsection of COMMANDS, kept as printed.
execute_process(COMMAND ${VEXO} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${VEXO} --help failed: ${status}")
endif()
string(REGEX MATCHALL "\n  vexo [a-z]+" lines "\n${usage}")
set(commands "[COMMANDS]\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* " "" name "${line}")
  execute_process(COMMAND ${VEXO} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VEXO} ${name} --help failed: ${status}")
  endif()
  # roff: a backslash prints as \e, a line starting with . or ' needs \& in front.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND commands ".SS vexo ${name}\n.nf\n${help}.fi\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(generated ${folder}/vexo-commands.h2m)
file(WRITE ${generated} "${commands}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr
    --name "import, inspect, convert and render old 3D models through the Vexo plug-ins"
    --include ${STATIC_PART} --include ${generated} --output ${OUTPUT} ${VEXO}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${VEXO}: ${status}")
endif()
