#include "platform/win32/pipe_security.h"

namespace {

// Connect (the client opens for writing data and attributes), read and write; no FILE_CREATE_PIPE_INSTANCE, no
// WRITE_DAC, no WRITE_OWNER.
constexpr DWORD world_access = FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// Creating an instance of an existing pipe needs this right in the pipe's access list, even for its creator.
constexpr DWORD owner_access = world_access | FILE_CREATE_PIPE_INSTANCE;

// A well-known SID with one sub-authority, built in place.
bool build_sid(unsigned char* storage, SID_IDENTIFIER_AUTHORITY authority, DWORD sub_authority) {
    PSID sid = storage;
    if (!InitializeSid(sid, &authority, 1)) return false;
    *GetSidSubAuthority(sid, 0) = sub_authority;
    return true;
}

} // namespace

bool pipe_security_build(pipe_security* security) {
    // SID declares room for one sub-authority, which is what both well-known SIDs have.
    static_assert(sizeof security->world_sid >= sizeof(SID) && sizeof security->owner_sid >= sizeof(SID));
    static_assert(sizeof security->access_list >=
                  sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sizeof(SID)));
    // "Owner rights" stands for whoever owns the pipe, which is the user this process runs as.
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    auto* list = reinterpret_cast<ACL*>(security->access_list);
    return build_sid(security->world_sid, SECURITY_WORLD_SID_AUTHORITY, SECURITY_WORLD_RID) &&
           build_sid(security->owner_sid, creator, SECURITY_CREATOR_OWNER_RIGHTS_RID) &&
           InitializeAcl(list, sizeof security->access_list, ACL_REVISION) &&
           AddAccessAllowedAce(list, ACL_REVISION, world_access, security->world_sid) &&
           AddAccessAllowedAce(list, ACL_REVISION, owner_access, security->owner_sid) &&
           InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&security->descriptor, TRUE, list, FALSE);
}
