# Packs VUVUZ.ZIP for the board's file area: the client, README.TXT with CR LF
# line ends (plain ASCII, which is CP437 text) and the sample configuration.
# Run as: cmake -DSOURCE=dir -DCLIENT=path -DSTAGE=dir -DOUTPUT=zip [-DSTRIP=strip]
#         [-DSOURCE_DATE_EPOCH=seconds] -P package.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(READ ${SOURCE}/README.TXT text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${STAGE}/README.TXT "${text}")
file(COPY ${SOURCE}/client.cfg DESTINATION ${STAGE})
# The program goes in as talvenik-client whatever the build named it.
file(COPY ${CLIENT} DESTINATION ${STAGE}/program)
get_filename_component(client_name ${CLIENT} NAME)
file(RENAME ${STAGE}/program/${client_name} ${STAGE}/talvenik-client)
if(STRIP)
  execute_process(COMMAND ${STRIP} ${STAGE}/talvenik-client)  # debug data is no use to a caller
endif()
# The same archive from every build of one commit: the files' modes set
# here, their times SOURCE_DATE_EPOCH's when it is given (-DSOURCE_DATE_EPOCH),
# written in UTC (zip keeps local times).
set(members ${STAGE}/talvenik-client ${STAGE}/README.TXT ${STAGE}/client.cfg)
file(CHMOD ${STAGE}/talvenik-client PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${STAGE}/README.TXT ${STAGE}/client.cfg PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
     WORLD_READ)
if(SOURCE_DATE_EPOCH)
  execute_process(COMMAND touch -d @${SOURCE_DATE_EPOCH} ${members} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "touch failed: ${failed}")
  endif()
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -j ${OUTPUT} ${members}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zip failed: ${failed}")
endif()
