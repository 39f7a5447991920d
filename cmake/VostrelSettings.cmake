# Build settings: where the service lives and who the application is. Test build trees may
# override them on the command line; the shipped build uses the defaults.
set(VOSTREL_SERVICE_DOMAIN "vostrel.fr" CACHE STRING "Domain of the remote service")
set(VOSTREL_SERVICE_ORIGIN "https://${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "Origin of the remote service")
set(VOSTREL_WWW_HOST "www.${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "The service's www host")
set(VOSTREL_SUPPORT_HOST "support.${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "Host of the support site")
set(VOSTREL_IDENTIFIER "fr.vostrel.desktop" CACHE STRING "Application identifier")
set(VOSTREL_LOOPBACK_HOST "localhost" CACHE STRING "Loopback host name of the development origins")
set(VOSTREL_LOOPBACK_IPV4 "127.0.0.1" CACHE STRING "IPv4 loopback address of the development origins")
# The capability's development origins (the loopback host and address on port 3000) reach every
# command it grants, so only development trees grant them; the shipped build leaves them out.
option(VOSTREL_DEV_ORIGINS "Grant the capability's development origins" OFF)

# The settings as generator arguments, in one place.
set(VOSTREL_SETTINGS_ARGS
    --service-domain=${VOSTREL_SERVICE_DOMAIN}
    --service-origin=${VOSTREL_SERVICE_ORIGIN}
    --www-host=${VOSTREL_WWW_HOST}
    --support-host=${VOSTREL_SUPPORT_HOST}
    --identifier=${VOSTREL_IDENTIFIER}
    --loopback-host=${VOSTREL_LOOPBACK_HOST}
    --loopback-ipv4=${VOSTREL_LOOPBACK_IPV4})

# The access-table generator's arguments: the settings, and whether it grants the development
# origins. The other generators do not take the switch.
set(VOSTREL_ACL_SETTINGS_ARGS ${VOSTREL_SETTINGS_ARGS})
if(VOSTREL_DEV_ORIGINS)
  list(APPEND VOSTREL_ACL_SETTINGS_ARGS --development-origins)
endif()
