#include "platform/directory_privacy.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <memory>
#include <vector>

namespace orvex::platform {

namespace {

// Rights that let their holder change a directory's entries or its protection, or a file's bytes
// when they are inherited by the files made in it.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// One SID from the process's token (its user, or the owner it gives what it creates), in
// `buffer`; null when the token cannot say.
PSID TokenSid(TOKEN_INFORMATION_CLASS which, std::vector<unsigned char>& buffer) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  buffer.assign(size, 0);
  const bool ok = size != 0 && ::GetTokenInformation(token, which, buffer.data(), size, &size);
  ::CloseHandle(token);
  if (!ok) return nullptr;
  if (which == TokenUser) return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  return reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  unsigned char known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  return ::CreateWellKnownSid(type, nullptr, known, &size) && ::EqualSid(sid, known);
}

// Whoever may write besides the user: anyone but the user, the system account, the
// administrators, and the creator-owner placeholder (which becomes the user on the files the
// user makes).
bool IsSomeoneElse(PSID sid, PSID user) {
  return !::EqualSid(sid, user) && !IsWellKnown(sid, WinLocalSystemSid) &&
         !IsWellKnown(sid, WinBuiltinAdministratorsSid) && !IsWellKnown(sid, WinCreatorOwnerSid);
}

// Whether the access list grants write to someone else. An entry of a kind this check cannot read
// counts as such a grant.
bool GrantsWriteToOthers(PACL dacl, PSID user) {
  ACL_SIZE_INFORMATION sizes{};
  if (!::GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation)) return true;
  for (DWORD i = 0; i < sizes.AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        // Both start with the header, the mask and the SID.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kWriteRights) != 0 &&
            IsSomeoneElse(reinterpret_cast<PSID>(&allowed->SidStart), user)) {
          return true;
        }
        break;
      }
      case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        return true;
      default:
        break;  // denials and audits grant nothing
    }
  }
  return false;
}

}  // namespace

bool DirectoryIsPrivate(const std::string& directory) {
  const DWORD attributes = ::GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  std::vector<unsigned char> userBuffer;
  std::vector<unsigned char> ownerBuffer;
  const PSID user = TokenSid(TokenUser, userBuffer);
  // What the user's own process makes gets this owner: the user, or the administrators for an
  // elevated administrator, whose data directory is then theirs.
  const PSID defaultOwner = TokenSid(TokenOwner, ownerBuffer);
  if (user == nullptr) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(directory.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFreeDeleter> hold(descriptor);
  // No access list at all lets everyone do everything.
  if (owner == nullptr || dacl == nullptr) return false;
  const bool ownersOwn =
      ::EqualSid(owner, user) || (defaultOwner != nullptr && ::EqualSid(owner, defaultOwner));
  return ownersOwn && !GrantsWriteToOthers(dacl, user);
}

bool LetEveryoneWrite(const std::string& directory) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(directory.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFreeDeleter> hold(descriptor);
  unsigned char everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return false;
  EXPLICIT_ACCESS_A entry{};
  entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPSTR>(everyone);
  PACL widened = nullptr;
  if (::SetEntriesInAclA(1, &entry, dacl, &widened) != ERROR_SUCCESS) return false;
  const std::unique_ptr<void, LocalFreeDeleter> holdWidened(widened);
  return ::SetNamedSecurityInfoA(const_cast<char*>(directory.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, widened,
                                 nullptr) == ERROR_SUCCESS;
}

}  // namespace orvex::platform
