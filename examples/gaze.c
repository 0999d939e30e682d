/* Prints where the user looks.
 *
 *     zorva_example_gaze [SECONDS [URL]]
 *
 * Connects to URL, or to the first device that discovery finds, subscribes to gaze points and prints them for
 * SECONDS (default 10). It keeps the tracker's clock in step with this computer's and reconnects when the
 * connection is lost. Exits 0 when it ran its time, 1 when it could not connect or subscribe. */
#include <zorva/zorva.h>
#include <zorva/zorva_streams.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define URL_SIZE 256
#define DEFAULT_SECONDS 10
/* The tracker's clock drifts against ours; measuring it again now and then keeps timestamps true. */
#define TIMESYNC_INTERVAL_US 5000000

static void keep_first_url(const char* url, void* user) {
    char* first = (char*)user;
    /* Discovery runs this as a callback of the library: keep the URL and use it afterwards. */
    if (first[0] == '\0' && strlen(url) < URL_SIZE) strcpy(first, url);
}

static void print_gaze_point(const zorva_gaze_point_t* gaze_point, void* user) {
    (void)user;
    if (gaze_point->validity == ZORVA_VALIDITY_VALID) {
        printf("%lld us: %.3f, %.3f\n", (long long)gaze_point->timestamp_us, (double)gaze_point->position[0],
               (double)gaze_point->position[1]);
    } else {
        printf("%lld us: no gaze\n", (long long)gaze_point->timestamp_us);
    }
}

static int fail(const char* what, zorva_error_t error) {
    fprintf(stderr, "%s: %s (%d)\n", what, zorva_error_message(error), (int)error);
    return 1;
}

static int run(zorva_api_t* api, const char* url, long seconds) {
    zorva_device_t* device = NULL;
    zorva_error_t error = zorva_device_create(api, url, ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    int64_t now_us = 0, end_us = 0, next_timesync_us = 0;
    if (error != ZORVA_ERROR_NO_ERROR) {
        fprintf(stderr, "cannot connect to %s\n", url);
        return fail("zorva_device_create", error);
    }
    error = zorva_gaze_point_subscribe(device, print_gaze_point, NULL);
    if (error != ZORVA_ERROR_NO_ERROR) {
        zorva_device_destroy(device);
        return fail("zorva_gaze_point_subscribe", error);
    }
    printf("connected to %s\n", url);

    zorva_system_clock(api, &now_us);
    end_us = now_us + (int64_t)seconds * 1000000;
    next_timesync_us = now_us + TIMESYNC_INTERVAL_US;
    while (now_us < end_us) {
        /* Waits about 100 ms at most, so the loop looks at the clock often enough. */
        zorva_wait_for_callbacks(1, &device);
        error = zorva_device_process_callbacks(device);
        if (error == ZORVA_ERROR_CONNECTION_FAILED) {
            fprintf(stderr, "connection lost, reconnecting\n");
            /* Restores the subscription too; a failure leaves the device as it was, to try again. */
            error = zorva_device_reconnect(device);
            if (error != ZORVA_ERROR_NO_ERROR) fail("zorva_device_reconnect", error);
        } else if (error != ZORVA_ERROR_NO_ERROR) {
            fail("zorva_device_process_callbacks", error);
        }
        zorva_system_clock(api, &now_us);
        if (now_us >= next_timesync_us) {
            error = zorva_update_timesync(device);
            if (error != ZORVA_ERROR_NO_ERROR) fail("zorva_update_timesync", error);
            next_timesync_us = now_us + TIMESYNC_INTERVAL_US;
        }
    }

    zorva_gaze_point_unsubscribe(device);
    zorva_device_destroy(device);
    return 0;
}

int main(int argc, char** argv) {
    zorva_api_t* api = NULL;
    char url[URL_SIZE] = "";
    long seconds = argc > 1 ? strtol(argv[1], NULL, 10) : DEFAULT_SECONDS;
    zorva_error_t error;
    int result;
    if (seconds <= 0 || argc > 3) {
        fprintf(stderr, "usage: %s [SECONDS [URL]]\n", argv[0]);
        return 1;
    }
    error = zorva_api_create(&api, NULL, NULL);
    if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_api_create", error);

    if (argc > 2) {
        if (strlen(argv[2]) >= URL_SIZE) {
            fprintf(stderr, "the URL is too long\n");
            zorva_api_destroy(api);
            return 1;
        }
        strcpy(url, argv[2]);
    } else {
        error = zorva_enumerate_local_device_urls(api, keep_first_url, url);
        if (error != ZORVA_ERROR_NO_ERROR) fail("zorva_enumerate_local_device_urls", error);
    }
    if (url[0] == '\0') {
        fprintf(stderr, "no device found\n");
        result = 1;
    } else {
        result = run(api, url, seconds);
    }
    zorva_api_destroy(api);
    return result;
}
