# Configures a scratch project that takes in protocol/carried_firmware.cmake as
# the program's configuration does, once per image named in
# ZERODE60_FIRMWARE_IMAGE: a broken image stops the configuration with its
# message, a whole one is accepted and its version reported.
#   cmake -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch folder> -P firmware_image_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/project/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.16)\n"
     "project(firmware_image_check NONE)\n"
     "include(${SOURCE_DIR}/protocol/carried_firmware.cmake)\n")

# Writes @p name: @p size bytes of filler with @p header at 0x2000 (none when empty).
function(make_image name size header)
    string(LENGTH "${header}" header_size)
    math(EXPR tail_size "${size} - 8192 - ${header_size}")
    string(REPEAT "x" 8192 head)
    string(REPEAT "x" ${tail_size} tail)
    file(WRITE ${WORK_DIR}/${name} "${head}${header}${tail}")
endfunction()

# Configures with the image @p name (none: the default) and checks the outcome
# (ACCEPTED or REFUSED) and that the output contains @p text.
function(expect name outcome text)
    set(image_option)
    set(image ${SOURCE_DIR}/resources/firmware/zerode60_firmware.bin)
    if(name)
        set(image ${WORK_DIR}/${name})
        set(image_option -DZERODE60_FIRMWARE_IMAGE=${image})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/project -B ${WORK_DIR}/build-${name} ${image_option}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REPLACE "\n" " " output "${out}${err}") # the message may be wrapped
    string(REGEX REPLACE " +" " " output "${output}")
    string(FIND "${output}" "${text}" found)
    set(got REFUSED)
    if(result EQUAL 0)
        set(got ACCEPTED)
    endif()
    if(got STREQUAL outcome AND found GREATER -1)
        return()
    endif()
    message(SEND_ERROR "${name}: expected ${outcome} with \"${text}\", got exit ${result}:\n${out}${err}")
endfunction()

string(ASCII 1 10 version_010A)
string(ASCII 255 255 erased)
make_image(short.bin 32767 "Z60A${version_010A}")
make_image(long.bin 32769 "Z60A${version_010A}")
make_image(headerless.bin 32768 "")
make_image(wrong-magic.bin 32768 "Z60B${version_010A}")
make_image(no-version.bin 32768 "Z60A${erased}")
make_image(real.bin 32768 "Z60A${version_010A}")

expect(missing.bin REFUSED "(${WORK_DIR}/missing.bin): no such file.")
expect(short.bin REFUSED "is 32767 bytes; a firmware image is the board's whole flash, 32768 bytes.")
expect(long.bin REFUSED "is 32769 bytes")
expect(headerless.bin REFUSED "has no application header: 0x2000 must start with \"Z60A\".")
expect(wrong-magic.bin REFUSED "has no application header")
expect(no-version.bin REFUSED "its application header carries no version (0xFFFF, erased flash).")
expect(real.bin ACCEPTED "Carried firmware image: ${WORK_DIR}/real.bin (application 0x010A)")
expect("" ACCEPTED "Carried firmware image: ${SOURCE_DIR}/resources/firmware/zerode60_firmware.bin (application 0x0109)")
