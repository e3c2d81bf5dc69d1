# Run by cpack on the staged tree before it is packed. Directories made
# while installing take the builder's umask whatever mode they are asked
# for (mkdir masks it): under umask 077 they would be root's alone, and the
# package would differ from one builder to the next. Every file was given
# its mode by install(); the directories get theirs here.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                     WORLD_EXECUTE)
  endif()
endforeach()

