# The key of the realm that a legacy tracker may announce is a setting of the build: empty, and the realm stays
# closed, or 32 lowercase hexadecimal characters. Anything else stops the configuration, so that a mistyped key
# cannot pass unnoticed for no key at all. The key itself is never printed.
function(zorva_check_realm_key key)
    string(LENGTH "${key}" length)
    if(length EQUAL 0)
        return()
    endif()
    if(NOT length EQUAL 32 OR NOT key MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "ZORVA_REALM_KEY must be empty or 32 lowercase hexadecimal characters; the one given "
                            "has ${length} characters and is refused")
    endif()
endfunction()

# As a script (cmake -DZORVA_REALM_KEY=... -P ZorvaRealmKey.cmake) it checks that one key, for the tests.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    zorva_check_realm_key("${ZORVA_REALM_KEY}")
endif()
