# The Debian package "zelt": every program, both libraries with their
# headers, pkg-config files and CMake packages, the desktop entry and icon.
# Built by `make package` from a Release tree configured for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZELT developers <zelt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radar signal-processing workbench (varnex) with its XDMA driver library")
set(CPACK_PACKAGE_DESCRIPTION
  "varnex transmits an LFM pulse train through an FPGA board on PCI Express (Xilinx XDMA) or a software loopback, shows the waveforms, spectra and the range-Doppler map, and records what it receives. The package also carries the board simulator xdma-sim, the tools zelt-rd, zelt-file and zelt-cli, the demos txdemo and rxdemo, and the libraries kovra and devlink for programs of your own (pkg-config and CMake packages).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zelt_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

# The runtime packages of what varnex and the tools link, named for apt on
# Debian 12. With dpkg-shlibdeps at hand it finds the libraries the binaries
# load, with their versions; Qt's network, svg (the logo) and print support
# are named anyway, as a build linking as needed may not show them to it.
find_program(ZELT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZELT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5network5, libqt5svg5, libqt5printsupport5")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5core5a, libqt5gui5, libqt5widgets5, libqt5network5, libqt5charts5, libqt5svg5, libqt5printsupport5, libqcustomplot2.1, libfftw3-single3, libfftw3-double3")
endif()
# Declares libkovra.so.1 and libdevlink.so.1 for packages built against
# them, and runs ldconfig on installation.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

include(CPack)
