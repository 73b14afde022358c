# Writes the header of the test build's release key: the base64 of the
# minisign public-key file, as the application context carries it.
#   cmake -DPUBLIC_KEY=<release.pub> -DHEADER=<release_key.h> -P release_key.cmake
execute_process(COMMAND base64 -w0 ${PUBLIC_KEY} OUTPUT_VARIABLE encoded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot encode ${PUBLIC_KEY}")
endif()
file(WRITE ${HEADER} "#pragma once\ninline constexpr const char* kTestReleaseKey = \"${encoded}\";\n")
