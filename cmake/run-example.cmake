# Copies the program and the example configuration into one directory, runs
# the program there and shows its exit status, then what kestrum-config
# reports for that copy.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(COPY "${PROGRAM}" "${CONFIG}" DESTINATION "${WORKDIR}")
get_filename_component(name "${PROGRAM}" NAME)
execute_process(COMMAND "${WORKDIR}/${name}" RESULT_VARIABLE status)
message("${WORKDIR}/${name} with ${WORKDIR}/config.json beside it: exit status ${status}\n")
message("kestrum-config show --program ${WORKDIR}/${name}:")
execute_process(COMMAND "${TOOL}" show --program "${WORKDIR}/${name}")
