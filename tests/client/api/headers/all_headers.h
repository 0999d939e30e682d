/* Every public header: the layout checks see the records as an application that includes them all does. */
#include <zorva/zorva.h>
#include <zorva/zorva_advanced.h>
#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>
