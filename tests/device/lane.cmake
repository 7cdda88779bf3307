# The device lane's build: the project's own CMakeLists, configured by
# run-lane with -DCMAKE_PROJECT_INCLUDE=<this file>, plus the guest-only
# targets of targets.cmake once every directory has been read. The programs
# that go into the guest are linked statically, so its initramfs needs
# nothing but busybox.
set(KIVO_LANE_TARGETS ${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
cmake_language(DEFER CALL include ${KIVO_LANE_TARGETS})
