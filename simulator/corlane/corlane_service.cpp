#include "corlane_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "corlane_protocol/clp_codec.h"
#include "platform/process.h"

namespace corlane_sim {

namespace {

constexpr int64_t send_timeout_us = 100000;
constexpr uint64_t pump_wait_us = 5000;

void quiet_sink(uint32_t, void*, const char*, const char*, log_tags, const log_properties*) {}
const log_sink codec_sink{&quiet_sink, 0, "corlane-sim", nullptr};

std::string unique_name() {
    static std::atomic<int> counter{0};
    return "zorva-corlane-sim-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

// An unsolicited package of `operation` about `id`, its record still to be filled in.
clp_packet pushed_package(uint32_t operation, uint32_t id) {
    clp_packet package;
    (void)clp_packet_init(&package);
    package.operation = operation;
    package.id = id;
    return package;
}

// Copies a blob into storage that the record owns and points the blob there.
void keep(clp_blob& blob, std::vector<bytes>& storage) {
    if (blob.data == nullptr || blob.size == 0) return;
    storage.emplace_back(blob.data, blob.data + blob.size);
    blob.data = storage.back().data();
}

// An embedded request points into the client's memory, valid only until its answer: keep what it refers to.
void keep_blobs(clp_packet& packet, std::vector<bytes>& storage) {
    if (packet.operation != CLP_OPERATION_ENUM_COMMAND_REQUEST) return;
    clp_command_request& r = packet.record.command_request;
    storage.reserve(2);
    switch (packet.id) {
    case CLP_COMMAND_ENUM_CONNECT:
        keep(r.connect.executable_directory, storage);
        keep(r.connect.executable_name, storage);
        break;
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND: keep(r.custom_command.data, storage); break;
    case CLP_COMMAND_ENUM_CALIBRATION_APPLY: keep(r.calibration, storage); break;
    default: break;
    }
}

} // namespace

request_key command(uint32_t command_id) {
    return {CLP_OPERATION_ENUM_COMMAND_REQUEST, command_id};
}
request_key property_get(uint32_t property) {
    return {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, property};
}
request_key property_set(uint32_t property) {
    return {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, property};
}
request_key enumeration(uint32_t property) {
    return {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, property};
}
request_key timesync() {
    return command(CLP_COMMAND_ENUM_TIMESYNC);
}

struct service::channel_server {
    struct slot_state {
        bool connected = false;
        bytes input; // bytes of a frame or record not yet whole
    };
    uint32_t channel;
    std::string url;
    std::vector<uint64_t> memory;
    transport_server_t* server = nullptr;
    std::vector<slot_state> slots;
    std::vector<uint32_t> to_close; // a slot is not closed while the server processes it
    std::size_t connections = 0;
    std::size_t messages = 0;
    service* owner = nullptr;
};

struct service::pending {
    std::chrono::steady_clock::time_point due;
    uint32_t channel;
    uint32_t slot;
    clp_packet response;
    answer how;
};

// A packet handed to an embedded client; the packet comes first, so its address is the holder's.
struct service::lent {
    clp_packet packet;
};

service::service(options given) : options_(std::move(given)) {
    if (options_.name.empty()) options_.name = unique_name();
    if (options_.scheme.empty()) options_.scheme = options_.mode == wire::embedded ? "clp-embedded://" : "zorva-clp://";
    command_url_ = options_.scheme + options_.name;
    subscription_url_ = options_.scheme + options_.name + "-sub";
    timesync_url_ = options_.scheme + options_.name + "-ts";
    std::strcpy(offer_.build_version, "corlane-sim 1.0");
    std::strcpy(offer_.device_info_text_1, "SIM-0001");
    tracker_time_ = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
}

service::~service() {
    stop();
    const std::lock_guard<service_mutex> lock(lent_mutex_);
    for (lent* l : lent_) delete l;
    lent_.clear();
}

std::string service::url() const {
    return command_url_;
}
std::string service::subscription_url() const {
    return subscription_url_;
}
std::string service::timesync_url() const {
    return timesync_url_;
}

bool service::start() {
    {
        const std::lock_guard<service_mutex> lock(mutex_);
        if (!servers_.empty()) return true;
        const std::pair<uint32_t, std::string> channels[] = {{TRANSPORT_CHANNEL_CLP_COMMAND, command_url_},
                                                             {TRANSPORT_CHANNEL_CLP_SUBSCRIPTION, subscription_url_},
                                                             {TRANSPORT_CHANNEL_CLP_TIMESYNC, timesync_url_}};
        for (const auto& [channel, url] : channels) {
            auto s = std::make_unique<channel_server>();
            s->channel = channel;
            s->url = url;
            s->owner = this;
            s->memory.resize(transport_server_memory_bytes(options_.slots) / 8 + 1);
            s->slots.resize(static_cast<std::size_t>(options_.slots));
            if (transport_server_create(&s->server, url.c_str(), channel, options_.slots, s->memory.data(),
                                        s->memory.size() * 8, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
                for (auto& made : servers_) (void)transport_server_destroy(made->server);
                servers_.clear();
                return false;
            }
            servers_.push_back(std::move(s));
        }
    }
    if (options_.mode == wire::serialized) {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    return true;
}

void service::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    const std::lock_guard<service_mutex> lock(mutex_);
    for (auto& s : servers_) (void)transport_server_destroy(s->server);
    servers_.clear();
    pending_.clear();
}

void service::run() {
    while (running_) {
        std::vector<transport_waitable*> waitables;
        {
            const std::lock_guard<service_mutex> lock(mutex_);
            for (auto& s : servers_) waitables.push_back(transport_server_get_waitable(s->server));
        }
        (void)transport_wait_any(waitables.data(), static_cast<int32_t>(waitables.size()), pump_wait_us, nullptr);
        pump();
    }
}

void service::pump() {
    const std::lock_guard<service_mutex> lock(mutex_);
    // Late answers were due before whatever has come in since.
    flush_due_locked();
    process_locked();
}

void service::process_locked() {
    for (auto& s : servers_) {
        (void)transport_server_process(s->server, &on_event, s.get());
        for (const uint32_t slot : s->to_close) {
            (void)transport_server_disconnect_client(s->server, static_cast<int32_t>(slot));
        }
        s->to_close.clear();
    }
}

bool service::on_event(const transport_server_event* event, transport_handshake_reply* reply, void* user) {
    auto* s = static_cast<channel_server*>(user);
    service* self = s->owner;
    switch (event->type) {
    case TRANSPORT_SERVER_HANDSHAKE_REQUEST: {
        const uint32_t slot = event->request.client;
        if (event->request.field == TRANSPORT_HANDSHAKE_FIELD_NUMBER) {
            constexpr uint32_t no_client = 0xFFFFFFFF;
            const bool unnamed =
                s->channel == TRANSPORT_CHANNEL_CLP_SUBSCRIPTION && !self->options_.assign_subscription_id;
            reply->number = s->channel == TRANSPORT_CHANNEL_CLP_TIMESYNC ? 0 : unnamed ? no_client : slot;
        } else if (s->channel == TRANSPORT_CHANNEL_CLP_COMMAND &&
                   event->request.field == TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT) {
            reply->text = self->options_.subscription_url_override.empty()
                              ? self->subscription_url_.c_str()
                              : self->options_.subscription_url_override.c_str();
        } else if (s->channel == TRANSPORT_CHANNEL_CLP_COMMAND &&
                   event->request.field == TRANSPORT_HANDSHAKE_FIELD_SECOND_TEXT) {
            reply->text = self->options_.offer_timesync_url ? self->timesync_url_.c_str() : "";
        } else {
            reply->text = "";
        }
        return true;
    }
    case TRANSPORT_SERVER_CONNECTED:
        s->slots[event->connected.client] = {true, {}};
        ++s->connections;
        return true;
    case TRANSPORT_SERVER_DISCONNECTED:
        s->slots[event->disconnected.client].connected = false;
        s->to_close.push_back(event->disconnected.client);
        return true;
    case TRANSPORT_SERVER_DATA:
        ++s->messages;
        self->take(*s, event->data.client, static_cast<const uint8_t*>(event->data.data), event->data.size);
        return true;
    default: return true;
    }
}

void service::take(channel_server& s, uint32_t slot, const uint8_t* data, uint64_t size) {
    bytes& input = s.slots[slot].input;
    input.insert(input.end(), data, data + size);
    // Timesync requests are frames in every mode, as are all requests of a serialized service.
    const bool records = options_.mode == wire::embedded && s.channel == TRANSPORT_CHANNEL_CLP_COMMAND;
    while (!input.empty()) {
        auto request = std::make_shared<request_record>();
        request->channel = s.channel;
        request->client = slot;
        if (records) {
            if (input.size() < embedded_message_bytes) return;
            embedded_message_t record{};
            std::memcpy(&record, input.data(), sizeof record);
            input.erase(input.begin(), input.begin() + embedded_message_bytes);
            std::memcpy(&request->packet, record.message, sizeof request->packet);
            keep_blobs(request->packet, request->storage);
        } else {
            uint64_t consumed = 0;
            clp_packet probe;
            const clp_error result = clp_deserialize(&codec_sink, input.data(), input.size(), &probe, &consumed);
            if (result == CLP_ERROR_NEED_MORE_DATA) return;
            if (result != CLP_ERROR_NO_ERROR) {
                ++bad_frames_;
                input.clear();
                return;
            }
            request->storage.emplace_back(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(consumed));
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(consumed));
            (void)clp_deserialize(&codec_sink, request->storage[0].data(), consumed, &request->packet, &consumed);
        }
        handle(s, slot, std::move(request));
    }
}

answer service::next_answer(request_key key) {
    auto found = scripts_.find(key);
    if (found == scripts_.end() || found->second.empty()) return {};
    answer how = found->second.front();
    found->second.pop_front();
    return how;
}

void service::handle(channel_server& s, uint32_t slot, std::shared_ptr<request_record> request) {
    received_.push_back(request);
    if (cut_due_locked()) {
        // This server is inside its processing, which must not close a slot under it; the others close theirs
        // after their own processing of this round or the next.
        for (auto& each : servers_) {
            for (uint32_t client = 0; client < each->slots.size(); ++client) {
                if (!each->slots[client].connected) continue;
                each->slots[client].connected = false;
                each->to_close.push_back(client);
            }
        }
        return;
    }
    const clp_packet& r = request->packet;
    const answer how = next_answer({r.operation, r.id});
    if (how.silent) return;
    if (how.drop) {
        s.slots[slot].connected = false;
        s.to_close.push_back(slot);
        return;
    }
    clp_packet response;
    build_answer(r, how, &response);
    if (how.delay_ms == 0) {
        deliver(s, slot, response, how);
    } else {
        pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(how.delay_ms), s.channel, slot,
                            response, how});
    }
}

void service::build_answer(const clp_packet& request, const answer& how, clp_packet* response) {
    (void)clp_packet_init(response);
    response->transaction_id = request.transaction_id + static_cast<uint32_t>(how.transaction_offset);
    response->operation = how.operation != 0 ? how.operation : clp_response_operation(request.operation);
    response->status = how.status;
    response->response_id = request.id + (how.wrong_id ? 1 : 0);
    clp_packet_record& out = response->record;
    switch (request.operation) {
    case CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST: out.property = properties_[request.id]; break;
    case CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST:
        if (how.status == 0) properties_[request.id] = request.record.property;
        break;
    case CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST:
        out.enumeration.count = static_cast<int32_t>(enumeration_.size());
        for (std::size_t i = 0; i < enumeration_.size() && i < clp_enumeration_values_max; ++i) {
            out.enumeration.values[i] = enumeration_[i];
        }
        break;
    case CLP_OPERATION_ENUM_COMMAND_REQUEST: {
        auto configured = command_responses_.find(request.id);
        if (configured != command_responses_.end()) out.command_response = configured->second;
        switch (request.id) {
        case CLP_COMMAND_ENUM_CONNECT: out.command_response.connect = offer_; break;
        case CLP_COMMAND_ENUM_TIMESYNC: out.command_response.tracker_time_us = tracker_time_(); break;
        case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START:
            if (configured != command_responses_.end()) break; // answered as set, whatever was asked
            out.command_response.notification_start.property = request.record.command_request.property;
            out.command_response.notification_start.value = properties_[request.record.command_request.property];
            break;
        case CLP_COMMAND_ENUM_STREAM_START:
        case CLP_COMMAND_ENUM_STREAM_STOP:
        case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP:
        case CLP_COMMAND_ENUM_CUSTOM_STREAM_START:
        case CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP:
        case CLP_COMMAND_ENUM_COMPOUND_STREAM_START:
        case CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP:
            out.command_response.echoed_id = request.record.command_request.stream;
            break;
        default: break;
        }
        break;
    }
    default: break;
    }
}

void service::deliver(channel_server& s, uint32_t slot, const clp_packet& response, const answer& how) {
    const bool frames = options_.mode == wire::serialized || s.channel == TRANSPORT_CHANNEL_CLP_TIMESYNC;
    if (how.garbage && frames) {
        const bytes junk(64, 0xA5);
        (void)transport_server_send(s.server, junk.data(), static_cast<int64_t>(junk.size()), slot, send_timeout_us);
        return;
    }
    (void)send_packet(s, slot, response, how.split_at);
    const bool wrong = how.transaction_offset != 0 || how.operation != 0 || how.wrong_id;
    if (wrong && how.then_correct) {
        clp_packet correct = response;
        correct.transaction_id -= static_cast<uint32_t>(how.transaction_offset);
        correct.response_id -= how.wrong_id ? 1 : 0;
        if (how.operation != 0) {
            const auto asked = std::find_if(received_.rbegin(), received_.rend(), [&](const request_ptr& r) {
                return r->packet.transaction_id == correct.transaction_id && r->channel == s.channel;
            });
            if (asked != received_.rend()) correct.operation = clp_response_operation((*asked)->packet.operation);
        }
        (void)send_packet(s, slot, correct, 0);
    }
}

bool service::send_packet(channel_server& s, uint32_t slot, const clp_packet& packet, uint32_t split_at) {
    if (!s.slots[slot].connected) return false;
    if (options_.mode == wire::embedded && s.channel != TRANSPORT_CHANNEL_CLP_TIMESYNC) {
        auto* l = new lent{packet};
        {
            const std::lock_guard<service_mutex> lock(lent_mutex_);
            lent_.insert(l);
        }
        const embedded_message_t record{&l->packet, &release, this};
        if (transport_server_send(s.server, &record, sizeof record, slot, send_timeout_us) ==
            TRANSPORT_ERROR_NO_ERROR) {
            return true;
        }
        const std::lock_guard<service_mutex> lock(lent_mutex_);
        lent_.erase(l);
        delete l;
        return false;
    }
    const bytes data = frame(packet);
    if (data.empty()) return false;
    const uint64_t cut = split_at != 0 && split_at < data.size() ? split_at : data.size();
    bool sent = transport_server_send(s.server, data.data(), static_cast<int64_t>(cut), slot, send_timeout_us) ==
                TRANSPORT_ERROR_NO_ERROR;
    if (sent && cut < data.size()) {
        sent = transport_server_send(s.server, data.data() + cut, static_cast<int64_t>(data.size() - cut), slot,
                                     send_timeout_us) == TRANSPORT_ERROR_NO_ERROR;
    }
    return sent;
}

void service::release(clp_packet* message, void* context) {
    auto* self = static_cast<service*>(context);
    auto* l = reinterpret_cast<lent*>(message);
    const std::lock_guard<service_mutex> lock(self->lent_mutex_);
    if (self->lent_.erase(l) == 0) {
        ++self->bad_releases_;
        return;
    }
    ++self->released_;
    delete l;
}

bytes service::frame(const clp_packet& packet) {
    bytes buffer(4096);
    for (;;) {
        uint64_t size = 0;
        const clp_error result = clp_serialize(&codec_sink, &packet, buffer.size(), buffer.data(), &size);
        if (result == CLP_ERROR_NO_ERROR) {
            buffer.resize(size);
            return buffer;
        }
        if (result != CLP_ERROR_BUFFER_TOO_SMALL) return {};
        buffer.resize(buffer.size() * 2);
    }
}

void service::flush_due_locked() {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pending_.size();) {
        if (pending_[i].due > now) {
            ++i;
            continue;
        }
        const pending due = pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        if (channel_server* s = server_of(due.channel)) deliver(*s, due.slot, due.response, due.how);
    }
}

const service::channel_server* service::server_of(uint32_t channel) const {
    for (const auto& s : servers_) {
        if (s->channel == channel) return s.get();
    }
    return nullptr;
}

service::channel_server* service::server_of(uint32_t channel) {
    return const_cast<channel_server*>(std::as_const(*this).server_of(channel));
}

void service::offer_everything() {
    const std::lock_guard<service_mutex> lock(mutex_);
    const auto fill = [](uint32_t* list, int32_t* count, uint32_t first, uint32_t end) {
        *count = 0;
        for (uint32_t id = first; id < end; ++id) list[(*count)++] = id;
    };
    fill(offer_.gettable_properties, &offer_.gettable_property_count, 1, CLP_PROPERTYCOUNT);
    fill(offer_.settable_properties, &offer_.settable_property_count, 1, CLP_PROPERTYCOUNT);
    fill(offer_.notification_properties, &offer_.notification_property_count, 1, CLP_PROPERTYCOUNT);
    fill(offer_.enumerable_properties, &offer_.enumerable_property_count, 1, CLP_PROPERTYCOUNT);
    fill(offer_.streams, &offer_.stream_count, 1, CLP_STREAMCOUNT);
    offer_.command_count = 0;
    for (uint32_t id = 1; id <= clp_command_last; ++id) {
        if (id != 19 && id != 20) offer_.commands[offer_.command_count++] = id; // 19 and 20 are not assigned
    }
    offer_.compound_stream_count = 0;
    for (uint32_t id = 1; id < CLP_COMPOUNDSTREAMCOUNT; ++id) {
        clp_compound_stream_entry& entry = offer_.compound_streams[offer_.compound_stream_count++];
        entry.id = id;
        fill(entry.streams, &entry.stream_count, CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER,
             CLP_STREAM_ENUM_WEARABLE_3D_GAZE_COMBINED + 1);
    }
}

void service::script(request_key key, const answer& how, int times) {
    const std::lock_guard<service_mutex> lock(mutex_);
    for (int i = 0; i < times; ++i) scripts_[key].push_back(how);
}

void service::set_property(uint32_t property, const clp_property_value& value) {
    const std::lock_guard<service_mutex> lock(mutex_);
    properties_[property] = value;
}

clp_property_value service::property(uint32_t property) const {
    const std::lock_guard<service_mutex> lock(mutex_);
    const auto found = properties_.find(property);
    return found != properties_.end() ? found->second : clp_property_value{};
}

void service::set_enumeration(const std::vector<uint32_t>& values) {
    const std::lock_guard<service_mutex> lock(mutex_);
    enumeration_ = values;
}

void service::set_command_response(uint32_t command_id, const clp_command_response& response) {
    const std::lock_guard<service_mutex> lock(mutex_);
    command_responses_[command_id] = response;
}

void service::set_tracker_time(std::function<int64_t()> clock) {
    const std::lock_guard<service_mutex> lock(mutex_);
    tracker_time_ = std::move(clock);
}

bool service::push(const clp_packet& package) {
    const std::lock_guard<service_mutex> lock(mutex_);
    channel_server* s = server_of(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION);
    if (s == nullptr) return false;
    if (cut_due_locked()) {
        drop_clients();
        return true;
    }
    bool all = true;
    for (uint32_t slot = 0; slot < s->slots.size(); ++slot) {
        if (s->slots[slot].connected) all = send_packet(*s, slot, package, 0) && all;
    }
    return all;
}

bool service::push_stream(uint32_t stream, const clp_stream_record& record) {
    clp_packet package = pushed_package(CLP_OPERATION_ENUM_STREAM_PACKAGE, stream);
    package.record.stream = record;
    return push(package);
}

bool service::push_compound(uint32_t compound_stream, const clp_compound_stream_record& record) {
    clp_packet package = pushed_package(CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, compound_stream);
    package.record.compound_stream = record;
    return push(package);
}

bool service::push_notification(uint32_t property, const clp_property_value& value) {
    clp_packet package = pushed_package(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, property);
    package.record.property = value;
    return push(package);
}

bool service::push_raw(const bytes& data) {
    return send_raw_to_all(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION, data);
}

bool service::send_command_raw(const bytes& data) {
    return send_raw_to_all(TRANSPORT_CHANNEL_CLP_COMMAND, data);
}

bool service::send_raw_to_all(uint32_t channel, const bytes& data) {
    const std::lock_guard<service_mutex> lock(mutex_);
    channel_server* s = server_of(channel);
    if (s == nullptr) return false;
    bool all = true;
    for (uint32_t slot = 0; slot < s->slots.size(); ++slot) {
        if (!s->slots[slot].connected) continue;
        all = transport_server_send(s->server, data.data(), static_cast<int64_t>(data.size()), slot, send_timeout_us) ==
                  TRANSPORT_ERROR_NO_ERROR &&
              all;
    }
    return all;
}

void service::drop_clients() {
    const std::lock_guard<service_mutex> lock(mutex_);
    for (auto& s : servers_) {
        for (uint32_t slot = 0; slot < s->slots.size(); ++slot) {
            if (!s->slots[slot].connected) continue;
            s->slots[slot] = {};
            (void)transport_server_disconnect_client(s->server, static_cast<int32_t>(slot));
        }
    }
}

void service::cut_at(uint64_t n) {
    const std::lock_guard<service_mutex> lock(mutex_);
    traffic_ = 0;
    cut_at_ = n;
}

uint64_t service::traffic() const {
    const std::lock_guard<service_mutex> lock(mutex_);
    return traffic_;
}

bool service::cut_due_locked() {
    return ++traffic_ == cut_at_;
}

std::vector<request_ptr> service::requests() const {
    const std::lock_guard<service_mutex> lock(mutex_);
    return received_;
}

std::vector<request_ptr> service::requests(request_key key) const {
    const std::lock_guard<service_mutex> lock(mutex_);
    std::vector<request_ptr> matching;
    for (const auto& r : received_) {
        if (r->packet.operation == key.operation && r->packet.id == key.id) matching.push_back(r);
    }
    return matching;
}

std::size_t service::connections(uint32_t channel) const {
    const std::lock_guard<service_mutex> lock(mutex_);
    const channel_server* s = server_of(channel);
    return s != nullptr ? s->connections : 0;
}

std::size_t service::connected(uint32_t channel) const {
    const std::lock_guard<service_mutex> lock(mutex_);
    std::size_t count = 0;
    for (const auto& s : servers_) {
        if (s->channel != channel) continue;
        for (const auto& slot : s->slots) count += slot.connected ? 1 : 0;
    }
    return count;
}

std::size_t service::messages(uint32_t channel) const {
    const std::lock_guard<service_mutex> lock(mutex_);
    const channel_server* s = server_of(channel);
    return s != nullptr ? s->messages : 0;
}

std::size_t service::bad_frames() const {
    const std::lock_guard<service_mutex> lock(mutex_);
    return bad_frames_;
}

bool service::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (options_.mode == wire::embedded) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int64_t service::outstanding() const {
    const std::lock_guard<service_mutex> lock(lent_mutex_);
    return static_cast<int64_t>(lent_.size());
}

uint64_t service::released() const {
    const std::lock_guard<service_mutex> lock(lent_mutex_);
    return released_;
}

uint64_t service::bad_releases() const {
    const std::lock_guard<service_mutex> lock(lent_mutex_);
    return bad_releases_;
}

} // namespace corlane_sim
