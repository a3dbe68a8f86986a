# Settings that come with a deployment: service hosts, the FTP base address of
# the log upload and the web-WeChat addresses. They become the generated header
# "DeploymentSettings.h" of the target zel_deployment. The defaults are
# placeholders under reserved example names.
set(ZEL_SERVICE_HOST "service.zel.example" CACHE STRING
    "Host (and :port) of the workbench site and the service's HTTP API")
set(ZEL_VERSION_CHECK_HOST "update.zel.example" CACHE STRING "Host (and :port) of the version check")
set(ZEL_LOG_UPLOAD_HOST "logs.zel.example" CACHE STRING "Host (and :port) of the log-upload check")
set(ZEL_FTP_SERVER "ftp.zel.example" CACHE STRING "Host (and :port) of the FTP server that takes log archives")
set(zel_ftp_user_placeholder "ftp-user-placeholder")
set(zel_ftp_password_placeholder "ftp-password-placeholder")
set(ZEL_FTP_USER "${zel_ftp_user_placeholder}" CACHE STRING "User name on the log FTP server")
set(ZEL_FTP_PASSWORD "${zel_ftp_password_placeholder}" CACHE STRING "Password on the log FTP server")
set(ZEL_FTP_FOLDER "/logs" CACHE STRING "Remote folder of the log archives: leading \"/\", none at the end")
set(ZEL_WECHAT_ORIGIN_1 "https://wx.wechat.example/" CACHE STRING "First origin of the web WeChat site")
set(ZEL_WECHAT_ORIGIN_2 "https://wx2.wechat.example/" CACHE STRING "Second origin of the web WeChat site")
set(ZEL_INJECTED_SCRIPT_URL "https://static.zel.example/wechat-inject.js" CACHE STRING
    "Script address under which the injected web-WeChat script runs")
mark_as_advanced(ZEL_FTP_USER ZEL_FTP_PASSWORD)

# Values go into C++ string literals; messages name the variable, never its value.
foreach(var ZEL_SERVICE_HOST ZEL_VERSION_CHECK_HOST ZEL_LOG_UPLOAD_HOST ZEL_FTP_SERVER ZEL_FTP_USER
            ZEL_FTP_PASSWORD ZEL_FTP_FOLDER ZEL_WECHAT_ORIGIN_1 ZEL_WECHAT_ORIGIN_2 ZEL_INJECTED_SCRIPT_URL)
  if("${${var}}" STREQUAL "" OR "${${var}}" MATCHES "[\"\\\\\n\r]")
    message(FATAL_ERROR "${var} must be set and may not hold a quote, a backslash or a line break")
  endif()
endforeach()
foreach(var ZEL_SERVICE_HOST ZEL_VERSION_CHECK_HOST ZEL_LOG_UPLOAD_HOST ZEL_FTP_SERVER)
  if(NOT "${${var}}" MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "${var} must be a host name with an optional :port")
  endif()
endforeach()
foreach(var ZEL_WECHAT_ORIGIN_1 ZEL_WECHAT_ORIGIN_2)
  if(NOT "${${var}}" MATCHES "^https://[^/]+/$")
    message(FATAL_ERROR "${var} must be \"https://\", a host and a closing \"/\"")
  endif()
endforeach()
if(NOT "${ZEL_FTP_FOLDER}" MATCHES "^/.*[^/]$")
  message(FATAL_ERROR "ZEL_FTP_FOLDER must start with \"/\" and not end with one")
endif()

# A deployment's own FTP user name and password are secrets; the
# placeholders are not (held as secrets, their words would leave every log
# record).
foreach(part USER PASSWORD)
  string(TOLOWER ${part} lower)
  if("${ZEL_FTP_${part}}" STREQUAL "${zel_ftp_${lower}_placeholder}")
    set(ZEL_FTP_${part}_IS_PLACEHOLDER true)
  else()
    set(ZEL_FTP_${part}_IS_PLACEHOLDER false)
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/DeploymentSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/DeploymentSettings.h @ONLY)
add_library(zel_deployment INTERFACE)
target_include_directories(zel_deployment INTERFACE ${PROJECT_BINARY_DIR}/generated)
