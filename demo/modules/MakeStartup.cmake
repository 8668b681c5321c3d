# Writes what the demo's start-up update fetches, beside "patch.json" in the remote folder: "startup.json" and the
# files it lists. It offers a "launchupdate" archive holding the signed logic module, so the start-up update of a
# run really downloads it into the patch root and maps it in the launch map.
# Inputs: PACK (korel-pack), MODULES (the signed modules), REMOTE, LOGIC_VERSION, WORK (a scratch folder).
set(module ${MODULES}/Assembly-CSharp.dll.bytes)
if(NOT EXISTS ${module})
  message(FATAL_ERROR "the signed logic module is missing: ${module}")
endif()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/startup_version.txt "launchupdate from the start-up update\n")
execute_process(
  COMMAND ${PACK} --out ${WORK}/launchupdate.korel3d --name launchupdate --prefix-blocks 1
          Assembly-CSharp.dll.bytes=${module} startup_version.txt=${WORK}/startup_version.txt
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korel-pack failed (${rc})")
endif()
file(MD5 ${WORK}/launchupdate.korel3d md5)
set(dir ${REMOTE}/${LOGIC_VERSION})
file(MAKE_DIRECTORY ${dir}/launch)
file(GLOB stale ${dir}/launch/*.korel3d)
foreach(f ${stale})
  get_filename_component(n ${f} NAME)
  if(NOT n STREQUAL "${md5}.korel3d")
    file(REMOVE ${f})
  endif()
endforeach()
file(COPY_FILE ${WORK}/launchupdate.korel3d ${dir}/launch/${md5}.korel3d ONLY_IF_DIFFERENT)
set(list "{\"files\": [{\"path\": \"launch/launchupdate.korel3d\", \"name\": \"launch/${md5}.korel3d\", \"md5\": \"${md5}\"}]}\n")
set(old "")
if(EXISTS ${dir}/startup.json)
  file(READ ${dir}/startup.json old)
endif()
if(NOT old STREQUAL list)
  file(WRITE ${dir}/startup.json "${list}")
endif()
