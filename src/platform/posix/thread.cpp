#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>

static_assert(sizeof(pthread_t) <= sizeof(intptr_t));
static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

namespace {
std::atomic<int32_t> tls_slots_held{0};
// Nice values standing in for the seven relative priorities; a thread's nice value is its own on Linux.
constexpr int nice_by_priority[plat_thread_priority_count] = {19, 10, 5, 0, -5, -10, -20};

pthread_t native(const plat_thread* thread) {
    return static_cast<pthread_t>(thread->native);
}

int calling_thread() {
    return static_cast<int>(gettid());
}
} // namespace

bool plat_thread_start(plat_thread* thread, uint32_t stack_size, plat_thread_entry entry, void* argument) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool ready = true;
    if (stack_size != 0) {
        // The system refuses stacks below its minimum; a small request gets the smallest it allows.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        std::size_t bytes = stack_size < minimum ? minimum : stack_size;
        bytes = (bytes + page - 1) / page * page;
        ready = pthread_attr_setstacksize(&attributes, bytes) == 0;
    }
    pthread_t started{};
    ready = ready && pthread_create(&started, &attributes, entry, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (!ready) return false;
    thread->native = static_cast<intptr_t>(started);
    return true;
}

void plat_thread_join(plat_thread* thread) {
    pthread_join(native(thread), nullptr);
    thread->native = 0;
}

bool plat_thread_set_priority(uint32_t priority_index) {
    if (priority_index >= plat_thread_priority_count) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(calling_thread()), nice_by_priority[priority_index]) == 0;
}

uint32_t plat_thread_priority() {
    errno = 0;
    const int nice_value = getpriority(PRIO_PROCESS, static_cast<id_t>(calling_thread()));
    if (nice_value == -1 && errno != 0) return plat_thread_priority_unknown;
    for (uint32_t i = 0; i < plat_thread_priority_count; ++i) {
        if (nice_by_priority[i] == nice_value) return i;
    }
    return plat_thread_priority_unknown;
}

bool plat_thread_set_affinity(uint64_t processor_mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int bit = 0; bit < 64; ++bit) {
        if ((processor_mask >> bit) & 1U) CPU_SET(bit, &set);
    }
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

uint32_t plat_current_processor() {
    const int processor = sched_getcpu();
    return processor < 0 ? 0 : static_cast<uint32_t>(processor);
}

uint32_t plat_processor_count() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : static_cast<uint32_t>(online);
}

uint64_t plat_current_thread_id() {
    // Asked on every wait for a tracker: kept per thread, it costs the system call once. A forked child keeps
    // its parent's number for the thread that forked, which still tells that thread from every other.
    thread_local const uint64_t id = static_cast<uint64_t>(gettid());
    return id;
}

bool plat_tls_alloc(uint32_t* index) {
    // No destructor: a value left on an exiting thread belongs to whoever set it.
    pthread_key_t key{};
    if (pthread_key_create(&key, nullptr) != 0) return false;
    *index = static_cast<uint32_t>(key);
    ++tls_slots_held;
    return true;
}

void plat_tls_free(uint32_t index) {
    if (pthread_key_delete(static_cast<pthread_key_t>(index)) == 0) --tls_slots_held;
}
void* plat_tls_get(uint32_t index) {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}
bool plat_tls_set(uint32_t index, void* value) {
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

int32_t plat_tls_slots_held() {
    return tls_slots_held;
}
