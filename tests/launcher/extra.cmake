# Stand-ins for the launcher's code modules, each variant named for what it does: the mini-game compatibility
# module, the logic module, and the launcher-update module of the start-up update.
foreach(variant Routine NoMethod Number)
  korel_test_module(launcher WxCompat${variant} ${CMAKE_CURRENT_SOURCE_DIR}/launcher/modules/WxCompat.cpp
    WX_VARIANT_${variant})
endforeach()
korel_test_module(launcher Logic ${CMAKE_CURRENT_SOURCE_DIR}/launcher/modules/Logic.cpp)
foreach(variant Good NoType Namespaced NoRun RunNull RunNumber DidNumber ResetKeepsFlag FailedNumber)
  korel_test_module(launcher Aot${variant} ${CMAKE_CURRENT_SOURCE_DIR}/launcher/modules/AotVariant.cpp
    AOT_VARIANT_${variant})
endforeach()

# The demo's code modules, tested from their libraries and signed by the test.
foreach(t demo_module_aotupdate demo_module_logic)
  if(TARGET ${t})
    add_dependencies(test_launcher ${t})
  endif()
endforeach()

# The warm-up preserve tests count compiled variants, and the archive and fetch tests open transfers, through the
# render and web services' private test access.
target_include_directories(test_launcher PRIVATE ${CMAKE_SOURCE_DIR}/engine/src)

# The self-update through the player on the demo package: restarts, kills at every install step, full disks. It
# takes minutes, so it is a suite of its own, run beside this one.
korel_test_suite(launcher_selfupdate ${CMAKE_CURRENT_SOURCE_DIR}/launcher/selfupdate)
