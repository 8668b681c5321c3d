# Writes the remote patch folder (see CMakeLists.txt). Inputs: PACK (korel-pack), MODULES (the signed modules),
# DATAROOT (the package's built-in data root, for its full file map), REMOTE (the folder to write), LOGIC_VERSION,
# WORK (a scratch folder). Files are rewritten only when their content changes.
set(full_map_name "6716fa86a8799c699e893b43a51d30e4.bytes")
set(ver "files-2")

function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

if(NOT EXISTS ${DATAROOT}/${full_map_name})
  message(FATAL_ERROR "the package's full file map is missing: ${DATAROOT}/${full_map_name}")
endif()

# The newer launcher-update archive: the same module, one prefix block, and a marker that makes it a new version.
set(module ${MODULES}/AotUpdate.dll.bytes)
set(module_entry "AotUpdate.dll.bytes=${module}")
if(NOT EXISTS ${module})
  # Without a built module the archive still differs from the built-in one, which then holds a placeholder too.
  file(WRITE ${WORK}/AotUpdate.placeholder.txt "module AotUpdate.dll.bytes was not built\n")
  set(module_entry "AotUpdate.dll.bytes.placeholder.txt=${WORK}/AotUpdate.placeholder.txt")
endif()
file(WRITE ${WORK}/update_version.txt "launchaotupdate 2\n")
execute_process(
  COMMAND ${PACK} --out ${WORK}/launchaotupdate.korel3d --name launchaotupdate --prefix-blocks 1
          ${module_entry} update_version.txt=${WORK}/update_version.txt
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korel-pack failed (${rc})")
endif()
file(MD5 ${WORK}/launchaotupdate.korel3d archive_md5)

# The full file map of the patch: the package's, with the archive mapped to its new copy in the patch root.
file(READ ${DATAROOT}/${full_map_name} map)
string(JSON map SET "${map}" "launch/launchaotupdate.korel3d" "\"launch/${archive_md5}.korel3d\"")
string(MD5 map_md5 "${map}")

file(MAKE_DIRECTORY ${REMOTE}/${ver} ${REMOTE}/${LOGIC_VERSION})
file(GLOB stale ${REMOTE}/${ver}/*)
foreach(f ${stale})
  get_filename_component(n ${f} NAME)
  if(NOT n STREQUAL "${archive_md5}.korel3d" AND NOT n STREQUAL "6716fa86a8799c699e893b43a51d30e4_${map_md5}.bytes")
    file(REMOVE ${f})
  endif()
endforeach()
file(COPY_FILE ${WORK}/launchaotupdate.korel3d ${REMOTE}/${ver}/${archive_md5}.korel3d ONLY_IF_DIFFERENT)
write_if_changed(${REMOTE}/${ver}/6716fa86a8799c699e893b43a51d30e4_${map_md5}.bytes "${map}")

file(SIZE ${WORK}/launchaotupdate.korel3d archive_size)
string(LENGTH "${map}" map_size)
write_if_changed(${REMOTE}/${LOGIC_VERSION}/patch.json "{
  \"ver\": \"${ver}\",
  \"p\": 2,
  \"files\": [
    {\"path\": \"${full_map_name}\", \"md5\": \"${map_md5}\", \"size\": ${map_size}},
    {\"path\": \"launch/launchaotupdate.korel3d\", \"md5\": \"${archive_md5}\", \"size\": ${archive_size}}
  ]
}
")
message(STATUS "demo remote: launchaotupdate ${archive_md5}, map ${map_md5}")
