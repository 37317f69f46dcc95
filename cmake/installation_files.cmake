# The installation's files for the build, the package and the client's
# embedded screens, read from the one table the door and the tools use
# (src/installation/installation_files.h), so that a new screen there is
# made from its art, installed and built into the client with no list here
# to change:
#   TALVENIK_SCREENS             every screen of kScreenFiles, in order
#   TALVENIK_BULLETIN_TEMPLATES  kBulletinTemplates
#   TALVENIK_CONFIGURATION_FILE  kConfigurationFile
#   TALVENIK_SCORE_FILE          kScoreFile
# The default installation's pictures are the build's own choice (the door
# takes whatever matches kPicturePattern): TALVENIK_DEFAULT_PICTURES.
set(talvenik_file_table ${CMAKE_SOURCE_DIR}/src/installation/installation_files.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${talvenik_file_table})
file(READ ${talvenik_file_table} talvenik_file_text)

# The quoted strings of the first match of regex in the table.
function(talvenik_table_strings variable regex)
  string(REGEX MATCH "${regex}" found "${talvenik_file_text}")
  string(REGEX MATCHALL "\"[^\"]*\"" quoted "${found}")
  string(REPLACE "\"" "" names "${quoted}")
  if(NOT names)
    message(FATAL_ERROR "${talvenik_file_table}: nothing matches ${regex}")
  endif()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()

set(TALVENIK_SCREENS)
string(REGEX MATCHALL "\\{Screen::k[A-Za-z]+, \"[^\"]+\"" talvenik_screen_rows "${talvenik_file_text}")
foreach(row IN LISTS talvenik_screen_rows)
  string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" name "${row}")
  list(APPEND TALVENIK_SCREENS ${name})
endforeach()
if(NOT TALVENIK_SCREENS)
  message(FATAL_ERROR "${talvenik_file_table}: no rows of kScreenFiles")
endif()
talvenik_table_strings(TALVENIK_BULLETIN_TEMPLATES "kBulletinTemplates = {[^}]*}")
talvenik_table_strings(TALVENIK_CONFIGURATION_FILE "kConfigurationFile\\[\\] = \"[^\"]*\"")
talvenik_table_strings(TALVENIK_SCORE_FILE "kScoreFile\\[\\] = \"[^\"]*\"")

set(TALVENIK_DEFAULT_PICTURES FIG1.PUZ FIG2.PUZ FIG3.PUZ)
