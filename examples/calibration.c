/* Calibrates a tracker on five points of the display and prints what the calibration holds.
 *
 *     zorva_example_calibration [URL]
 *
 * Connects to URL, or to the first device that discovery finds; starts a calibration, collects data while the
 * user looks at each point, computes and applies the result, retrieves it as a blob and parses the blob, and
 * stops the calibration. A real application shows each point on the display and waits for the user's eyes to
 * settle on it before collecting. Exits 0 when the calibration was applied, 1 otherwise. */
#include <zorva/zorva.h>
#include <zorva/zorva_config.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define URL_SIZE 256

/* Normalised display coordinates: the corners, inset a little, and the middle. */
static const float points[][2] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.5f, 0.5f}, {0.1f, 0.9f}, {0.9f, 0.9f}};

typedef struct blob {
    void* data;
    uint64_t size;
} blob;

static void keep_first_url(const char* url, void* user) {
    char* first = (char*)user;
    if (first[0] == '\0' && strlen(url) < URL_SIZE) strcpy(first, url);
}

/* The data is valid only during the call, and the library may not be called from here: copy it. */
static void keep_blob(const void* data, uint64_t size, void* user) {
    blob* out = (blob*)user;
    out->data = malloc((size_t)size);
    if (out->data == NULL) return;
    memcpy(out->data, data, (size_t)size);
    out->size = size;
}

static void print_point(const zorva_calibration_point_data_t* point, void* user) {
    (void)user;
    printf("point %.2f, %.2f: left %.3f, %.3f (status %u), right %.3f, %.3f (status %u)\n", (double)point->point_x,
           (double)point->point_y, (double)point->left_x, (double)point->left_y, (unsigned)point->left_status,
           (double)point->right_x, (double)point->right_y, (unsigned)point->right_status);
}

static int fail(const char* what, zorva_error_t error) {
    fprintf(stderr, "%s: %s (%d)\n", what, zorva_error_message(error), (int)error);
    return 1;
}

static int calibrate(zorva_api_t* api, zorva_device_t* device) {
    blob result = {NULL, 0};
    size_t i;
    zorva_error_t error;
    for (i = 0; i < sizeof points / sizeof points[0]; ++i) {
        printf("look at %.1f, %.1f\n", (double)points[i][0], (double)points[i][1]);
        error = zorva_calibration_collect_data_2d(device, points[i][0], points[i][1]);
        if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_calibration_collect_data_2d", error);
    }
    error = zorva_calibration_compute_and_apply(device);
    if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_calibration_compute_and_apply", error);

    error = zorva_calibration_retrieve(device, keep_blob, &result);
    if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_calibration_retrieve", error);
    if (result.data == NULL) {
        fprintf(stderr, "no memory for the calibration data\n");
        return 1;
    }
    printf("calibration data: %llu bytes\n", (unsigned long long)result.size);
    error = zorva_calibration_parse(api, result.data, result.size, print_point, NULL);
    free(result.data);
    if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_calibration_parse", error);
    return 0;
}

static int run(zorva_api_t* api, const char* url) {
    zorva_device_t* device = NULL;
    zorva_error_t error = zorva_device_create(api, url, ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    int result;
    if (error != ZORVA_ERROR_NO_ERROR) {
        fprintf(stderr, "cannot connect to %s\n", url);
        return fail("zorva_device_create", error);
    }
    error = zorva_calibration_start(device);
    if (error != ZORVA_ERROR_NO_ERROR) {
        zorva_device_destroy(device);
        return fail("zorva_calibration_start", error);
    }
    result = calibrate(api, device);
    /* Stopped whatever happened, so that the tracker is not left calibrating. */
    error = zorva_calibration_stop(device);
    if (error != ZORVA_ERROR_NO_ERROR) result = fail("zorva_calibration_stop", error);
    zorva_device_destroy(device);
    return result;
}

int main(int argc, char** argv) {
    zorva_api_t* api = NULL;
    char url[URL_SIZE] = "";
    zorva_error_t error;
    int result;
    if (argc > 2 || (argc == 2 && strlen(argv[1]) >= URL_SIZE)) {
        fprintf(stderr, "usage: %s [URL]\n", argv[0]);
        return 1;
    }
    error = zorva_api_create(&api, NULL, NULL);
    if (error != ZORVA_ERROR_NO_ERROR) return fail("zorva_api_create", error);
    if (argc == 2) {
        strcpy(url, argv[1]);
    } else {
        error = zorva_enumerate_local_device_urls(api, keep_first_url, url);
        if (error != ZORVA_ERROR_NO_ERROR) fail("zorva_enumerate_local_device_urls", error);
    }
    if (url[0] == '\0') {
        fprintf(stderr, "no device found\n");
        result = 1;
    } else {
        result = run(api, url);
    }
    zorva_api_destroy(api);
    return result;
}
