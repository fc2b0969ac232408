# Copies the pictures the program loads at run time into its run directory.
file(GLOB pictures ${SOURCE}/release/*.png)
file(GLOB icons ${SOURCE}/*.ico)
if(pictures)
    file(COPY ${pictures} DESTINATION ${TARGET}/release)
endif()
if(icons)
    file(COPY ${icons} DESTINATION ${TARGET})
endif()
