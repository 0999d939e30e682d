#include "platform/win32/pipe_security.h"

namespace {

// Connect (the client opens for writing data and attributes), read and write; no FILE_CREATE_PIPE_INSTANCE, no
// WRITE_DAC, no WRITE_OWNER.
constexpr DWORD world_access = FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

} // namespace

bool pipe_security_build(pipe_security* security) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID sid = security->world_sid;
    // SID declares room for one sub-authority, which is what the world's SID has.
    static_assert(sizeof security->world_sid >= sizeof(SID));
    if (!InitializeSid(sid, &world, 1)) return false;
    *GetSidSubAuthority(sid, 0) = SECURITY_WORLD_RID;
    auto* list = reinterpret_cast<ACL*>(security->access_list);
    static_assert(sizeof security->access_list >=
                  sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sizeof(SID));
    return InitializeAcl(list, sizeof security->access_list, ACL_REVISION) &&
           AddAccessAllowedAce(list, ACL_REVISION, world_access, sid) &&
           InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&security->descriptor, TRUE, list, FALSE);
}
