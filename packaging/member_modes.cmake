# Run by cpack on each package it has made. The package is an ar archive
# whose three members carry the modes their files had when cpack wrote
# them, the builder's umask included; every member is written 0644 here,
# as dpkg-deb writes them.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" package_size)
  set(offset 8) # past "!<arch>\n"
  while(offset LESS package_size)
    # A member's header: name 16, date 12, owner 6, group 6, mode 8, size 10.
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none" "${package}" ${mode_offset}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
