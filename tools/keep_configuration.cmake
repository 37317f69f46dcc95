# Puts the default TALVENIK.CFG at TARGET unless a configuration is there:
# then it is the sysop's, and is only marked as up to date.
#   cmake -DSOURCE=art/TALVENIK.CFG -DTARGET=build/TALVENIK.CFG -P keep_configuration.cmake
if(EXISTS ${TARGET})
  file(TOUCH ${TARGET})
else()
  configure_file(${SOURCE} ${TARGET} COPYONLY)
endif()
