# The Debian package, built by `cpack -G DEB` in the build folder from the install rules: the programs in
# /usr/bin, the mail helper in /usr/libexec, and the desktop files, man pages and completion in /usr/share.
# dpkg-shlibdeps finds the libraries it depends on; what the programs load at run time without linking
# it is named here.
set(VMC_PACKAGE_MAINTAINER "velmorCron <velmorcron@example.org>"
    CACHE STRING "Who maintains the Debian package, with a mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorcron)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR velmor)
set(CPACK_PACKAGE_CONTACT ${VMC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop task scheduler with a German user interface")
# One string: the lines of the extended description, each shorter than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "velmorCron starts your own programs on time (once, daily inside a time window,\n"
       "weekly, monthly, or a number of minutes after it started), supervises them,\n"
       "records every event in an event log and a run history and can report each run\n"
       "by mail. It lives in the notification area of the desktop and can start at\n"
       "log-in.\n"
       "\n"
       "The daemon velmorcrond runs the same jobs on a server without a desktop, as a\n"
       "systemd user service; the jobs can also be exported as systemd timers or\n"
       "Kubernetes CronJobs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's X11 and Wayland platform plugins; Qt loads them, nothing links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts in German, and the desktop's default application for a job's document.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
if(VMC_HOMEPAGE_URL)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VMC_HOMEPAGE_URL})
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Every Debian package carries its copyright and its changelog in /usr/share/doc/<package>.
execute_process(COMMAND date -u -R -d "${VMC_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE VMC_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(SUBSTRING ${VMC_RELEASE_DATE} 0 4 VMC_RELEASE_YEAR)
set(vmc_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(debian/copyright.in ${vmc_doc}/copyright @ONLY)
configure_file(debian/changelog.in ${vmc_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${vmc_doc}/changelog.gz
                   COMMAND gzip -9 -n -c ${vmc_doc}/changelog > ${vmc_doc}/changelog.gz
                   DEPENDS ${vmc_doc}/changelog)
add_custom_target(vmc_package_doc ALL DEPENDS ${vmc_doc}/changelog.gz)
install(FILES ${vmc_doc}/copyright ${vmc_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmorcron)

include(CPack)
