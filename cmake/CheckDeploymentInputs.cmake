# Refuses deployment inputs that would build a bootstrapper which can never
# install: each check names the variable and the fix. Included by
# Deployment.cmake for every build (the demo inputs pass), and runnable on its
# own, which is how a deployer (and the tests) check inputs without a
# configure:
#   cmake -DVANTOR_ROOT_CERT_DER=root.der -DVANTOR_DOWNLOAD_SERVER=https://... \
#         -DVANTOR_RUNTIME_DOWNLOAD_PAGE=https://... \
#         -DVANTOR_SYSTEM_REQUIREMENTS_PAGE=https://... -P cmake/CheckDeploymentInputs.cmake
# What is checked, and why the bootstrapper needs it:
# - VANTOR_ROOT_CERT_DER: one X.509 certificate in DER (the program parses the
#   bytes as DER and nothing else), self-signed with a signature that
#   verifies, not expired, a CA (basic constraints CA:TRUE) whose key usage
#   has keyCertSign (the chains end at it) and cRLSign (without it the lists
#   it signs fail, failures of the revocation stage are tolerated, and a
#   revoked intermediate would pass).
# - VANTOR_DOWNLOAD_SERVER: https://host[:port] and nothing else; the program
#   appends "/vantor/3/nai/..." to it, into a buffer of 512 bytes.
# - VANTOR_RUNTIME_DOWNLOAD_PAGE, VANTOR_SYSTEM_REQUIREMENTS_PAGE: https
#   addresses (users open them from the messages).
# Every value is compiled into a C string, so quotes, backslashes, blanks and
# control characters are refused too.
# Needs the openssl command line (package openssl).

set(_vdc_fix_pem "convert it: openssl x509 -in <root.pem> -outform DER -out root.der")
set(_vdc_fix_ca "make the root with: openssl req -x509 ... -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign (docs/deploying.md)")

function(_vdc_refuse variable text)
  message(FATAL_ERROR "${variable}: ${text}")
endfunction()

# host: DNS labels (letters, digits, inner hyphens) or a bracketed IPv6
# address; port 1-65535.
set(_vdc_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
set(_vdc_host "(${_vdc_label}(\\.${_vdc_label})*|\\[[0-9A-Fa-f:.]+\\])")

# Checks `value` as https://host[:port] followed by what `rest_regex`
# allows; refuses with reasons aimed at the usual mistakes.
function(_vdc_check_address variable value rest_regex rest_hint)
  if(value STREQUAL "")
    _vdc_refuse(${variable} "is empty; give an https address")
  endif()
  if(value MATCHES "[\"\\\\ \t\r\n]")
    _vdc_refuse(${variable} "\"${value}\" holds a quote, backslash, blank or control character; give a plain https address")
  endif()
  if(NOT value MATCHES "^https://")
    _vdc_refuse(${variable} "\"${value}\" is not an https address; the bootstrapper downloads and links over HTTPS only: write https://...")
  endif()
  string(REGEX REPLACE "^https://" "" _rest "${value}")
  if(_rest MATCHES "@")
    _vdc_refuse(${variable} "\"${value}\" carries user information (@); give the host only")
  endif()
  if(NOT _rest MATCHES "^${_vdc_host}(:[0-9]+)?(.*)$")
    _vdc_refuse(${variable} "\"${value}\" has no usable host name after https://")
  endif()
  # _vdc_host holds four groups.
  set(_tail "${CMAKE_MATCH_6}")
  if(_rest MATCHES "^${_vdc_host}:([0-9]+)")
    set(_port "${CMAKE_MATCH_5}")
    if(_port LESS 1 OR _port GREATER 65535)
      _vdc_refuse(${variable} "\"${value}\": port ${_port} is not between 1 and 65535")
    endif()
  endif()
  if(NOT _tail MATCHES "${rest_regex}")
    _vdc_refuse(${variable} "\"${value}\": ${rest_hint}")
  endif()
endfunction()

function(vantor_check_download_server value)
  set(_hint "give scheme, host and optional port only (https://host[:port]); the bootstrapper appends /vantor/3/nai/... itself")
  if(value MATCHES "^https://.*/$")
    string(REGEX REPLACE "/+$" "" _fixed "${value}")
    set(_hint "remove the trailing \"/\" (-DVANTOR_DOWNLOAD_SERVER=${_fixed}): the bootstrapper appends /vantor/3/nai/..., and a server does not serve //vantor/...")
  endif()
  _vdc_check_address(VANTOR_DOWNLOAD_SERVER "${value}" "^$" "${_hint}")
  string(LENGTH "${value}" _length)
  if(_length GREATER 400)
    _vdc_refuse(VANTOR_DOWNLOAD_SERVER "is ${_length} characters long; the download addresses must fit 512 bytes, so keep it under 400")
  endif()
endfunction()

function(vantor_check_page variable value)
  _vdc_check_address(${variable} "${value}" "^(/.*)?$" "after the host and port only a path may follow (/...)")
endfunction()

function(vantor_check_root_cert path)
  set(_v VANTOR_ROOT_CERT_DER)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    _vdc_refuse(${_v} "${path} is not a file; give the DER file of your root certificate")
  endif()
  find_program(VANTOR_OPENSSL_EXECUTABLE openssl)
  if(NOT VANTOR_OPENSSL_EXECUTABLE)
    _vdc_refuse(${_v} "cannot check ${path}: the openssl command is missing (apt-get install openssl)")
  endif()
  set(_ossl "${VANTOR_OPENSSL_EXECUTABLE}")

  execute_process(COMMAND "${_ossl}" x509 -inform DER -in "${path}" -noout
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    execute_process(COMMAND "${_ossl}" x509 -inform PEM -in "${path}" -noout
                    RESULT_VARIABLE _pem OUTPUT_QUIET ERROR_QUIET)
    if(_pem EQUAL 0)
      _vdc_refuse(${_v} "${path} is PEM, the bootstrapper holds DER; ${_vdc_fix_pem}")
    endif()
    _vdc_refuse(${_v} "${path} does not parse as an X.509 certificate in DER form; give the DER file of your root certificate (${_vdc_fix_pem} when you have PEM)")
  endif()

  # Exactly one certificate: the program parses the bytes it holds, and any
  # bytes after the first certificate are a sign of the wrong file.
  execute_process(COMMAND "${_ossl}" x509 -inform DER -in "${path}" -outform DER
                  COMMAND wc -c
                  OUTPUT_VARIABLE _again RESULT_VARIABLE _rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(SIZE "${path}" _size)
  if(NOT _size EQUAL _again)
    _vdc_refuse(${_v} "${path} holds ${_size} bytes but its certificate is ${_again}: give a file with exactly one DER certificate")
  endif()

  execute_process(COMMAND "${_ossl}" x509 -inform DER -in "${path}" -noout -nameopt RFC2253 -subject -issuer
                  OUTPUT_VARIABLE _names RESULT_VARIABLE _rc ERROR_QUIET)
  string(REGEX MATCH "subject=([^\n]*)" _ "${_names}")
  set(_subject "${CMAKE_MATCH_1}")
  string(REGEX MATCH "issuer=([^\n]*)" _ "${_names}")
  set(_issuer "${CMAKE_MATCH_1}")
  if(NOT _subject STREQUAL _issuer)
    _vdc_refuse(${_v} "${path} is not self-signed: \"${_subject}\" is issued by \"${_issuer}\" (an intermediate or end certificate?); give the root at the top of your chain")
  endif()

  execute_process(COMMAND "${_ossl}" x509 -inform DER -in "${path}" -noout -ext basicConstraints,keyUsage
                  OUTPUT_VARIABLE _ext RESULT_VARIABLE _rc ERROR_QUIET)
  if(NOT _ext MATCHES "CA:TRUE")
    _vdc_refuse(${_v} "${path} is not a CA certificate (basic constraints CA:TRUE missing); ${_vdc_fix_ca}")
  endif()
  if(NOT _ext MATCHES "Key Usage")
    _vdc_refuse(${_v} "${path} has no key usage extension; the root must allow keyCertSign and cRLSign; ${_vdc_fix_ca}")
  endif()
  foreach(_usage "Certificate Sign;keyCertSign" "CRL Sign;cRLSign")
    list(GET _usage 0 _printed)
    list(GET _usage 1 _name)
    if(NOT _ext MATCHES "${_printed}")
      _vdc_refuse(${_v} "${path}: key usage lacks ${_name} (the bootstrapper would not accept what the root signs, or would tolerate every revocation list it signs); ${_vdc_fix_ca}")
    endif()
  endforeach()

  # The self-signature and the validity period, as a chain ending at this
  # anchor would be checked.
  # openssl verify reads its anchors as PEM; the copy goes to a private
  # folder (the script may run where nothing can be written).
  if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(_tmp "$ENV{TMPDIR}")
  else()
    set(_tmp /tmp)
  endif()
  string(RANDOM LENGTH 16 _tag)
  set(_dir "${_tmp}/vantor-root-check-${_tag}")
  file(MAKE_DIRECTORY "${_dir}")
  file(CHMOD "${_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(_pem "${_dir}/root.pem")
  execute_process(COMMAND "${_ossl}" x509 -inform DER -in "${path}" -out "${_pem}" OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${_ossl}" verify -no-CApath -no-CAstore -check_ss_sig -CAfile "${_pem}" "${_pem}"
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  file(REMOVE_RECURSE "${_dir}")
  if(NOT _rc EQUAL 0)
    string(REGEX MATCH "error [0-9]+ at [0-9]+ depth lookup: [^\n]*" _why "${_out}${_err}")
    if(_why STREQUAL "")
      set(_why "${_out}${_err}")
    endif()
    _vdc_refuse(${_v} "${path} does not verify as its own anchor (${_why}); give a valid self-signed root")
  endif()
endfunction()

function(vantor_check_deployment_inputs)
  vantor_check_root_cert("${VANTOR_ROOT_CERT_DER}")
  vantor_check_download_server("${VANTOR_DOWNLOAD_SERVER}")
  vantor_check_page(VANTOR_RUNTIME_DOWNLOAD_PAGE "${VANTOR_RUNTIME_DOWNLOAD_PAGE}")
  vantor_check_page(VANTOR_SYSTEM_REQUIREMENTS_PAGE "${VANTOR_SYSTEM_REQUIREMENTS_PAGE}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(_v VANTOR_ROOT_CERT_DER VANTOR_DOWNLOAD_SERVER VANTOR_RUNTIME_DOWNLOAD_PAGE VANTOR_SYSTEM_REQUIREMENTS_PAGE)
    if(NOT DEFINED ${_v})
      message(FATAL_ERROR "${_v} is not set (-D${_v}=...)")
    endif()
  endforeach()
  vantor_check_deployment_inputs()
  message(STATUS "Deployment inputs accepted")
endif()
