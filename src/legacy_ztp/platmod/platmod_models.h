#pragma once
// Names of particular tracker models and generations that change what the module offers. They are settings of
// the build (cmake -DZORVA_PLATMOD_...=...); the defaults are names the simulated tracker can present. An empty
// name matches no tracker.

struct platmod_models {
    // Model prefixes, five characters, compared with the start of the first identity string.
    const char* display_area_always_writable; // offers the display area as writable whatever it answers
    const char* display_area_fixed[2];        // never offer the display area as writable
    const char* syncport_in_gaze;             // the sync word travels inside the gaze samples
    const char* without_images;               // never offers image or clean-IR streams
    // Model names, each compared over its own length; these trackers have a low-blink switch instead of
    // illumination modes.
    const char* low_blink[4];
    // The generation, three characters, whose presence the module estimates from gaze; configuration keys and
    // realms are refused when the generation string is exactly this.
    const char* presence_from_gaze;
    // The whole generation string of trackers that have no calibration.
    const char* without_calibration;
};

extern const platmod_models platmod_model_settings;
