# Run by `cmake --install` before anything is installed: makes each folder
# of the install tree that is not there yet (the prefix and the folders
# above it too), every one 0755, so that the tree is every user's whatever
# the installer's umask. A folder that is there is left as it is.
# KS_INSTALL_FOLDERS_LIST names the file listing the tree's folders below
# the prefix, one a line (written by cmake/KsInstall.cmake).

# Makes `path` and each missing folder above it, 0755.
function(ks_make_open_folder path)
  string(REPLACE "/" ";" parts "${path}")
  set(at "")
  set(first TRUE)
  foreach(part IN LISTS parts)
    if(first)
      set(at "${part}")  # empty for an absolute path
      set(first FALSE)
    else()
      set(at "${at}/${part}")
    endif()
    if(part STREQUAL "" OR part STREQUAL "." OR IS_DIRECTORY "${at}")
      continue()
    endif()
    file(MAKE_DIRECTORY "${at}")
    # Made under the umask: opened to what a folder of the tree is.
    file(CHMOD "${at}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()

set(_ks_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
ks_make_open_folder("${_ks_root}")
file(STRINGS "${KS_INSTALL_FOLDERS_LIST}" _ks_folders)
foreach(_ks_folder IN LISTS _ks_folders)
  ks_make_open_folder("${_ks_root}/${_ks_folder}")
endforeach()
