#pragma once
// The legacy platform module: lifetime, the pump, waiting, buffers and the stream support checks. The host's
// stream, property and command operations are in platmod_host.h, the legacy-only operations in platmod_ztp.h.
//
// Calling order: platmod_create, platmod_start, any mix of the other operations, platmod_stop, platmod_destroy.
// The module has no thread: everything runs on its caller's thread. Tracker data reaches the module's rings on
// whichever thread pumps the tracker (platmod_process, or any thread waiting for a tracker answer); records
// leave the rings only inside platmod_process.

#include "legacy_ztp/platmod/platmod_types.h"

// 2 for a null out or memory, memory_size below platmod_memory_bytes, memory not 8-aligned, or a null url or
// device_id of 256 characters or more (nothing written then). Otherwise zeroes platmod_memory_bytes of memory,
// stores the API object, allocator, url and device id, sets *out and returns 0. Creates nothing else.
[[nodiscard]] uint32_t platmod_create(platmod_t** out, const platmod_create_params_t* params);
// Zeroes the instance; frees nothing. After platmod_stop. 0.
uint32_t platmod_destroy(platmod_t* p);
[[nodiscard]] int32_t platmod_get_api_version();
// Writes "Legacy ZTP (4.1.0/3)" into out (21 bytes at least). 0.
uint32_t platmod_get_build_version(platmod_t* p, char* out);
// All bits set, whatever the instance (null too).
[[nodiscard]] uint64_t platmod_invalid_device_handle(platmod_t* p);

// Creates the locks and the tracker client (which connects inside this call and runs the first restart), tries
// the services endpoint three times (about 150 ms more when it is absent), then calls change->fn once with
// handle 0 and the description. 0 when the tracker client exists and the description was delivered; 2 for a
// null host log function (nothing created); 1 when the locks cannot be had; the tracker's failure mapped (7
// when it cannot be reached). An endpoint that is absent does not fail the start. Blocks for the connect.
[[nodiscard]] uint32_t platmod_start(platmod_t* p, const platmod_device_change_t* change,
                                     const platmod_host_callbacks_t* host);
// Releases whatever exists, also after a failed start; not while another thread uses the instance. 0.
uint32_t platmod_stop(platmod_t* p);

// Reconnects the tracker (the restart runs inside), then the services endpoint when the start reached it, and
// reports every stream in use to it. 0; 7 when either connection fails; 1 for other tracker failures. Blocks.
[[nodiscard]] uint32_t platmod_reconnect(platmod_t* p);

// Lets the tracker deliver what it already sent, then drops everything queued (payloads freed).
void platmod_clear_buffers(platmod_t* p);
// 1 when any ring holds an entry, else 0.
[[nodiscard]] int32_t platmod_has_pending_data(platmod_t* p);

// Stores the offset (PC clock minus tracker clock, microseconds), reads what the tracker and the services
// endpoint sent, and drains every ring into the set slots on this thread, with the callback and data mutexes
// held: a slot callback must not wait for another thread that uses the module. Allocates nothing. 0; 7 when the
// tracker or the services connection failed (nothing drained then).
[[nodiscard]] uint32_t platmod_process(platmod_t* p, int64_t time_offset_us);

inline constexpr int32_t platmod_wait_handle_count = 4;
// Lends the handles an outside wait watches: the tracker's connection, its wake event, its data event and the
// services notification connection (null where not lent), taking the locks that keep other threads from
// reading those connections meanwhile. Without the tracker's lock (another thread is in a request) only the data
// event is lent and nothing is held for it. A second acquire on the same thread takes nothing more. 0; 1 when
// the tracker is not connected (nothing held). Pair every 0 with platmod_release_wait_handles on the same
// thread, which gives back only what this thread took, once. `services_quiet` tells that the wait found nothing
// on the services connection, so that the next processing need not look at it.
[[nodiscard]] uint32_t platmod_acquire_wait_handles(platmod_t* p,
                                                    transport_waitable* handles[platmod_wait_handle_count]);
void platmod_release_wait_handles(platmod_t* p, bool services_quiet = false);

// Whether the tracker listed the stream (tracker_enumerated_stream_type numbering) at its last connect; image
// and clean IR never on the image-less model. No side effect.
[[nodiscard]] bool stream_type_supported(const platmod_t* p, uint32_t enumerated_type);
// Whether the stream is listed and its column enumeration succeeds naming every wanted column id.
[[nodiscard]] bool stream_type_has_columns(platmod_t* p, uint32_t enumerated_type, const uint32_t* wanted,
                                           int32_t count);
// The enumerated stream type of a public legacy stream type (0 for a number without a tracker stream).
[[nodiscard]] uint32_t tracker_stream_type_from_api(uint32_t api_type);
// 1 when the public legacy stream type is available: head pose by the services endpoint, the digital syncport
// by its source, every other by the tracker's list.
[[nodiscard]] uint32_t legacy_api_stream_supported(const platmod_t* p, uint32_t api_type);
// The services endpoint is connected and offers head pose.
[[nodiscard]] bool platmod_head_pose_available(const platmod_t* p);
// The tracker's model has a syncport source, its own stream or the gaze samples'.
[[nodiscard]] bool platmod_has_syncport_source(const platmod_t* p);

// The module's code names; an unlisted code gives "Undefined platmod error (0x%x)." in a buffer of the calling
// thread that its next such call overwrites.
[[nodiscard]] const char* platmod_error_name(uint32_t code);

#include "legacy_ztp/platmod/platmod_host.h"
#include "legacy_ztp/platmod/platmod_ztp.h"
