// The realm key is a setting of the build, never part of the sources; it reaches only this file.
#include "legacy_ztp/tracker/tracker.h"

#ifndef ZORVA_REALM_KEY
#define ZORVA_REALM_KEY ""
#endif

const char* tracker_configured_realm_key() {
    return ZORVA_REALM_KEY;
}
