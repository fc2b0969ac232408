# The flash image the program carries to its boards, named by the cache
# variable ZERODE60_FIRMWARE_IMAGE. The default is this project's stand-in
# (tools/make_firmware_image), which the link writes only into simulated
# boards; a release build names the board's real image.
#
# Configuring stops here when the file is not a whole flash image with an
# application header (FlashMap and AppHeader in firmware_header.h): 32768
# bytes, the magic "Z60A" at 0x2000 and a version after it that is not erased
# flash. Sets ZERODE_CARRIED_IMAGE (the absolute path) for embedding.

get_filename_component(stand_in ${CMAKE_CURRENT_LIST_DIR}/../resources/firmware/zerode60_firmware.bin ABSOLUTE)
set(ZERODE60_FIRMWARE_IMAGE ${stand_in} CACHE FILEPATH "Flash image (32768 bytes) the program brings the board's firmware to")

function(zerode_check_firmware_image image version_out)
    set(what "ZERODE60_FIRMWARE_IMAGE (${image})")
    if(NOT EXISTS "${image}" OR IS_DIRECTORY "${image}")
        message(FATAL_ERROR "${what}: no such file.")
    endif()
    file(SIZE "${image}" size)
    if(NOT size EQUAL 32768)
        message(FATAL_ERROR "${what} is ${size} bytes; a firmware image is the board's whole flash, 32768 bytes.")
    endif()
    file(READ "${image}" header OFFSET 8192 LIMIT 6 HEX)
    string(SUBSTRING "${header}" 0 8 magic)
    if(NOT magic STREQUAL "5a363041") # "Z60A"
        message(FATAL_ERROR "${what} has no application header: 0x2000 must start with \"Z60A\".")
    endif()
    string(SUBSTRING "${header}" 8 4 version)
    string(TOUPPER "${version}" version)
    if(version STREQUAL "FFFF")
        message(FATAL_ERROR "${what}: its application header carries no version (0xFFFF, erased flash).")
    endif()
    set(${version_out} "0x${version}" PARENT_SCOPE)
endfunction()

get_filename_component(ZERODE_CARRIED_IMAGE "${ZERODE60_FIRMWARE_IMAGE}" ABSOLUTE)
zerode_check_firmware_image("${ZERODE_CARRIED_IMAGE}" carried_version)
message(STATUS "Carried firmware image: ${ZERODE_CARRIED_IMAGE} (application ${carried_version})")
# A changed image is checked again before it is embedded.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZERODE_CARRIED_IMAGE}")
