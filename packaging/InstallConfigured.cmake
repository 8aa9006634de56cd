# Run at install time (install(CODE) in CMakeLists.txt): writes one file of
# the source tree with the installed folders in place of @VORQ_BINDIR@,
# @VORQ_SBINDIR@, @VORQ_DATADIR@, @VORQ_PREFIX@ (and @VORQ_FULL_SBINDIR@, the units' name for
# the second), gzipped if asked, and installs it. The prefix is known only
# now: the package installs under /usr what the build folder installs under
# /usr/local. Set by the caller: vorq_source, vorq_output, vorq_destination,
# vorq_gzip, vorq_program, vorq_bindir, vorq_sbindir, vorq_datadir (relative).
set(prefix "${CMAKE_INSTALL_PREFIX}")
file(READ "${vorq_source}" text)
string(REPLACE "@VORQ_BINDIR@" "${prefix}/${vorq_bindir}" text "${text}")
string(REPLACE "@VORQ_SBINDIR@" "${prefix}/${vorq_sbindir}" text "${text}")
string(REPLACE "@VORQ_FULL_SBINDIR@" "${prefix}/${vorq_sbindir}" text "${text}")
string(REPLACE "@VORQ_PREFIX@" "${prefix}" text "${text}")
string(REPLACE "@VORQ_DATADIR@" "${prefix}/${vorq_datadir}" text "${text}")
if(text MATCHES "@VORQ_[A-Z_]+@")
  message(FATAL_ERROR "${vorq_source}: ${CMAKE_MATCH_0} is not a folder this install knows")
endif()
get_filename_component(folder "${vorq_output}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${vorq_output}" "${text}")
set(installed "${vorq_output}")
if(vorq_gzip)
  # -n: no name or time in the header, so that the same page packs the same.
  execute_process(COMMAND gzip -9 -n -c "${vorq_output}" OUTPUT_FILE "${vorq_output}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${vorq_output}")
  endif()
  set(installed "${vorq_output}.gz")
endif()
if(vorq_program)
  set(permissions PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  set(permissions PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
file(INSTALL DESTINATION "${prefix}/${vorq_destination}" TYPE FILE ${permissions} FILES "${installed}")
