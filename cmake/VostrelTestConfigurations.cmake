# The configurations of the test programs, made from the source's config/app.conf.json text:
# shared by the end-to-end tests' variants (tests/e2e/CMakeLists.txt) and the benchmarks' tree
# (tests/e2e/build_app.cmake, a script). Each stops the configuration when the source lacks the
# entry it changes.

# The source's configuration with its update endpoint moved from the service origin (plain http
# in a test build, which the update plug-in refuses at start) to a test update server on loopback,
# https://localhost at port `port` + 4. With the source's empty public key, updates stay off and
# that server is never asked.
function(vostrel_test_configuration text port out)
  math(EXPR update_port "${port} + 4")
  string(REGEX REPLACE "\"endpoints\"[ \t]*:[ \t]*\\[[^\n]*\\]"
         "\"endpoints\": [\"https://localhost:${update_port}/desktop/{{target}}/{{arch}}/{{current_version}}\"]"
         changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the configuration has no updater endpoints")
  endif()
  set(${out} "${changed}" PARENT_SCOPE)
endfunction()

# The configuration with its window entry labelled "Main" instead of "main": the start-up must
# then fail.
function(vostrel_no_main_configuration text out)
  string(REGEX REPLACE "\"label\"[ \t]*:[ \t]*\"main\"" "\"label\": \"Main\"" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the configuration has no window entry labelled \"main\"")
  endif()
  set(${out} "${changed}" PARENT_SCOPE)
endfunction()

# The configuration with updates configured: the public key of a test-only minisign key pair made
# once in `key_dir` (key.pub and key.key, no password; the tests sign their update archives with
# it), and dangerousAcceptInvalidCerts, as the test update server's certificate is made for the run.
function(vostrel_updater_configuration text key_dir out)
  if(NOT EXISTS "${key_dir}/key.pub" OR NOT EXISTS "${key_dir}/key.key")
    find_program(VOSTREL_MINISIGN minisign REQUIRED)
    file(REMOVE_RECURSE "${key_dir}")
    file(MAKE_DIRECTORY "${key_dir}")
    execute_process(COMMAND "${VOSTREL_MINISIGN}" -G -W -p "${key_dir}/key.pub"
                            -s "${key_dir}/key.key"
                    RESULT_VARIABLE made OUTPUT_QUIET)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test key pair (${made})")
    endif()
  endif()
  # The configuration names the key by the Base64 of its whole public key file.
  execute_process(COMMAND base64 -w0 "${key_dir}/key.pub" OUTPUT_VARIABLE public_key
                  RESULT_VARIABLE encoded)
  if(NOT encoded EQUAL 0 OR public_key STREQUAL "")
    message(FATAL_ERROR "the test public key could not be encoded")
  endif()
  string(REGEX REPLACE "\"pubkey\"[ \t]*:[ \t]*\"\""
         "\"pubkey\": \"${public_key}\", \"dangerousAcceptInvalidCerts\": true" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the configuration has no updater entry with an empty public key")
  endif()
  set(${out} "${changed}" PARENT_SCOPE)
endfunction()
