// Only the stand-in's SDDL security descriptors, as the file mappings take them.
//
// A descriptor from SDDL text gives a shared-memory object under a Global\ name its mode. The
// owner may always read and write; the group and others get read and write when an allow
// entry grants them (GA, GR, GW or FILE_MAP bits) to Everyone (WD), Authenticated Users
// (AU), Users (BU) or Interactive (IU) and no deny entry for those takes it back. Guests (BG)
// and anonymous logons (AN) do not exist on the host; entries for other trustees are checked
// and ignored. Without a descriptor an object is the user's alone (0600).
#pragma once

#include <cstdint>

#include "w32types.h"

typedef void* PSECURITY_DESCRIPTOR;
typedef void* HLOCAL;

#define SDDL_REVISION_1 1u

/// Parses SDDL text ("O:", "G:", "D:" and "S:" parts; entries of type A and D are weighed,
/// see above) into a descriptor that LocalFree gives back. ERROR_UNKNOWN_REVISION for a
/// revision other than 1, ERROR_INVALID_PARAMETER for text that is not SDDL, ERROR_INVALID_SID
/// for an unknown trustee.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size);
/// Frees a block the stand-in handed out (it allocates them with malloc); null for success.
HLOCAL LocalFree(HLOCAL memory);

namespace w32 {

/// The host permission bits a descriptor made by
/// ConvertStringSecurityDescriptorToSecurityDescriptorW gives an object; false for any other block.
bool DescriptorMode(const void* descriptor, uint32_t* mode);

}  // namespace w32
